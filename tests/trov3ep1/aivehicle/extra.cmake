# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
