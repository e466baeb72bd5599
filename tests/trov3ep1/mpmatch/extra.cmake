# The game's code and the generated walker; the match runs this program again
# as the players' processes, and netpeer as the hostile one. The processes
# keep real time: the match has the machine to itself.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
add_dependencies(${target} netpeer)
set(TEST_RUN_SERIAL ON)
# The round's texts come from the message library.
if(TARGET trov3Msg)
  add_dependencies(${target} trov3Msg)
endif()
# The walkers' skins come from the staged skin archive.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_SKINS_DIR="${CMAKE_BINARY_DIR}/stage/game/qbd")
