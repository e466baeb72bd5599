# The multiplayer maps: mp1 and mp2 on each battle map's ground, their spawn
# records, objectives, base targets and field-base station network in the
# mission's aipath folder. Included by
# recipes.cmake before the data linter, which checks them.
foreach(db ${TROV_BATTLE_DATABASES})
  foreach(m ${TROV_MP_MISSIONS})
    set(aipath ${TROV_STAGE}/data/${db}/qrdr/aipath/${m})
    list(APPEND cmds
      COMMAND ${CMAKE_COMMAND} -E make_directory ${aipath} ${gen}/nets_${db}${m}
      COMMAND $<TARGET_FILE:aivgen> ${chassis_listing} ${aipath}/aiv.qrd ${gen}/nets_${db}${m} --database ${db}
        --mission ${m}
      COMMAND ${CMAKE_COMMAND} -DWRITER=$<TARGET_FILE:ainetwrite> -DFROM=${gen}/nets_${db}${m} -DTO=${aipath}
        -P ${PROJECT_SOURCE_DIR}/tools/aivgen/write_nets.cmake)
  endforeach()
endforeach()
