# The game's code; a program of its own, so the built-in programs' persistent
# ids never meet the network tests of the AI foundation.
target_link_libraries(${target} PRIVATE trov3game)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../vehicles)
