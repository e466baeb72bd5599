# The game's code; the behaviour-state, movement and object helpers.
target_link_libraries(${target} PRIVATE trov3game)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../vehicles ${CMAKE_CURRENT_LIST_DIR}/../aistates
                                             ${CMAKE_CURRENT_LIST_DIR}/../aimove)
