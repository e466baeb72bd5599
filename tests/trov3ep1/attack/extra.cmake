# The game's code; the object helpers of the vehicle tests and the weapons'
# small world.
target_link_libraries(${target} PRIVATE trov3game)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../vehicles ${CMAKE_CURRENT_LIST_DIR}/../weapons)
