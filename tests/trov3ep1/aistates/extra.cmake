# The game's code; a program of its own, so the built-in programs' persistent
# ids never meet the network tests of the AI foundation.
target_link_libraries(${target} PRIVATE trov3game)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../vehicles)
# The AI net fuzz body, so its seed corpus replays here.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/fuzz_inputs.cpp ${PROJECT_SOURCE_DIR}/fuzz/inputs_ai.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
