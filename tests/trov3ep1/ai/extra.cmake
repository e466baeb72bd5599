# The game's code, and the AI fuzz body so its seed corpus replays here.
target_link_libraries(${target} PRIVATE trov3game)
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/fuzz_inputs.cpp ${PROJECT_SOURCE_DIR}/fuzz/inputs_ai.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
# The valve mission test makes its animation file with the animation writer's code.
if(TARGET qanimtext)
  target_link_libraries(${target} PRIVATE qanimtext)
endif()
