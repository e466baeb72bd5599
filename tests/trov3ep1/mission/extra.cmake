# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
# The objective texts come from the message library.
add_dependencies(${target} trov3Msg)
