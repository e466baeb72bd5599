# The game's code and the message library the campaign-loss texts come from.
target_link_libraries(${target} PRIVATE trov3game)
add_dependencies(${target} trov3Msg)
