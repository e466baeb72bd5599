# The training ground t1, the lab's floor and the developers' grounds dev1
# and dev2: each database's terrain textures, its scene archive and script
# <db>.gs, and its animation file qbd/<db>/anim.qbd (the shared effects of
# data/anim/common.anim, then the database's own recipe where it has one:
# t1's four lesson starts, dev1's and dev2's free-game starts). Their
# missions' records and objectives are reader files under data/<db>/qrdr/aipath.
# Included by recipes.cmake, whose lists it extends.
foreach(db t1 lab dev1 dev2)
  set(anim_recipes ${PROJECT_SOURCE_DIR}/data/anim/common.anim)
  if(EXISTS ${PROJECT_SOURCE_DIR}/data/anim/${db}.anim)
    list(APPEND anim_recipes ${PROJECT_SOURCE_DIR}/data/anim/${db}.anim)
  endif()
  list(APPEND cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/game/qbd/${db}
    COMMAND $<TARGET_FILE:texgen> terrain ${TROV_STAGE}/game/qbd/${db}/texture.qbd
    COMMAND $<TARGET_FILE:worldgen> database ${TROV_STAGE}/data/common/qrdr/soils.qrd ${TROV_STAGE}/game --database ${db}
    COMMAND $<TARGET_FILE:animgen> --set chassis=${chassis_names} ${TROV_STAGE}/game/qbd/${db}/anim.qbd ${anim_recipes})
endforeach()
