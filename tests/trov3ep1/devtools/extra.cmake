# The game's code, and the message library the dialogs' texts come from.
target_link_libraries(${target} PRIVATE trov3game)
add_dependencies(${target} trov3ep1 trov3Msg)
