# The game's code and the message library the menu texts come from.
target_link_libraries(${target} PRIVATE trov3game)
add_dependencies(${target} trov3ep1 trov3Msg)
# The lab's model tests write their vehicle library with the node-library writer.
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The staged tree: the screens pictured with the files the game ships.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
