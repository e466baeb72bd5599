# The WAVE fuzz target's body, so its seed corpus replays as an ordinary test.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/fuzz_inputs.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
