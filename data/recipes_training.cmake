# The training ground t1, the lab's floor and the developers' grounds dev1
# and dev2: each database's terrain textures, its scene archive and script
# <db>.gs, and its animation file qbd/<db>/anim.qbd (the shared effects of
# data/anim/common.anim, then the database's own recipe where it has one:
# t1's four lesson starts, dev1's and dev2's free-game starts). Their
# missions' records and objectives are reader files under data/<db>/qrdr/aipath.
# Included by recipes.cmake, whose lists it extends.
list(APPEND cmds
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/game/qbd/t1
  COMMAND $<TARGET_FILE:texgen> terrain ${TROV_STAGE}/game/qbd/t1/texture.qbd
  COMMAND $<TARGET_FILE:worldgen> database ${TROV_STAGE}/data/common/qrdr/soils.qrd ${TROV_STAGE}/game --database t1
  COMMAND $<TARGET_FILE:animgen> --set chassis=${chassis_names} ${TROV_STAGE}/game/qbd/t1/anim.qbd
    ${PROJECT_SOURCE_DIR}/data/anim/common.anim ${PROJECT_SOURCE_DIR}/data/anim/t1.anim)
list(APPEND cmds
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/game/qbd/lab
  COMMAND $<TARGET_FILE:texgen> terrain ${TROV_STAGE}/game/qbd/lab/texture.qbd
  COMMAND $<TARGET_FILE:worldgen> database ${TROV_STAGE}/data/common/qrdr/soils.qrd ${TROV_STAGE}/game --database lab
  COMMAND $<TARGET_FILE:animgen> --set chassis=${chassis_names} ${TROV_STAGE}/game/qbd/lab/anim.qbd
    ${PROJECT_SOURCE_DIR}/data/anim/common.anim)
list(APPEND cmds
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/game/qbd/dev1
  COMMAND $<TARGET_FILE:texgen> terrain ${TROV_STAGE}/game/qbd/dev1/texture.qbd
  COMMAND $<TARGET_FILE:worldgen> database ${TROV_STAGE}/data/common/qrdr/soils.qrd ${TROV_STAGE}/game --database dev1
  COMMAND $<TARGET_FILE:animgen> --set chassis=${chassis_names} ${TROV_STAGE}/game/qbd/dev1/anim.qbd
    ${PROJECT_SOURCE_DIR}/data/anim/common.anim ${PROJECT_SOURCE_DIR}/data/anim/dev1.anim)
list(APPEND cmds
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TROV_STAGE}/game/qbd/dev2
  COMMAND $<TARGET_FILE:texgen> terrain ${TROV_STAGE}/game/qbd/dev2/texture.qbd
  COMMAND $<TARGET_FILE:worldgen> database ${TROV_STAGE}/data/common/qrdr/soils.qrd ${TROV_STAGE}/game --database dev2
  COMMAND $<TARGET_FILE:animgen> --set chassis=${chassis_names} ${TROV_STAGE}/game/qbd/dev2/anim.qbd
    ${PROJECT_SOURCE_DIR}/data/anim/common.anim ${PROJECT_SOURCE_DIR}/data/anim/dev2.anim)
