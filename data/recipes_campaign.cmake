# The ten campaign missions, each in its operation's AI folder: the vehicle
# records (player, squad, squad mate, enemies), objectives and valves made
# by aivgen on the map's ground, and the nets written by the net writer.
foreach(m RANGE 1 10)
  trov_campaign_database(${m} db)
  set(aipath ${TROV_STAGE}/data/${db}/qrdr/aipath/m${m})
  set(nets ${gen}/nets_${db}m${m})
  list(APPEND cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${aipath} ${nets}
    COMMAND $<TARGET_FILE:aivgen> ${chassis_listing} ${aipath}/aiv.qrd ${nets} --mission m${m}
    COMMAND ${CMAKE_COMMAND} -DWRITER=$<TARGET_FILE:ainetwrite> -DFROM=${nets} -DTO=${aipath}
      -P ${PROJECT_SOURCE_DIR}/tools/aivgen/write_nets.cmake)
endforeach()
