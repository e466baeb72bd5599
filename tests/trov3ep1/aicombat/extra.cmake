# The game's code; the behaviour-state, movement and object helpers.
target_link_libraries(${target} PRIVATE trov3game)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../vehicles ${CMAKE_CURRENT_LIST_DIR}/../aistates
                                             ${CMAKE_CURRENT_LIST_DIR}/../aimove ${CMAKE_CURRENT_LIST_DIR}/../hud)
# The command screen's picture reads the message library's texts.
add_dependencies(${target} trov3Msg)
