# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
# The path net fuzz body, so its seed corpus replays here.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/fuzz_inputs.cpp ${PROJECT_SOURCE_DIR}/fuzz/inputs_pathnet.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
