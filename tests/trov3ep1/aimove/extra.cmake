# The game's code; the behaviour-state fixture and the object helpers.
target_link_libraries(${target} PRIVATE trov3game)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../vehicles ${CMAKE_CURRENT_LIST_DIR}/../aistates)
