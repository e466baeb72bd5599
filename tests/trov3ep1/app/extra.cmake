# The game's code, and the program and libraries the start-up tests run.
target_link_libraries(${target} PRIVATE trov3game)
add_dependencies(${target} trov3ep1 trov3Msg)
