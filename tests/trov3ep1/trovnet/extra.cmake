# The game's code and the generated walker the Trov's messages are read from.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skins come from the staged skin archive.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_SKINS_DIR="${CMAKE_BINARY_DIR}/stage/game/qbd")
# The chat window's prompts come from the message library.
if(TARGET trov3Msg)
  add_dependencies(${target} trov3Msg)
endif()
