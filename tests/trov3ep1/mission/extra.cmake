# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
# The objective texts come from the message library.
add_dependencies(${target} trov3Msg)
# The objectives fuzz body, so its seed corpus replays as a test.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/inputs_mission.cpp ${PROJECT_SOURCE_DIR}/fuzz/fuzz_inputs.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
# The fixture mission's golden frames.
target_compile_definitions(${target} PRIVATE TROV_MISSION_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The player's Trov of the fixture missions: the generated walker and its
# gaits, turned into a vehicle library by the library tool.
target_link_libraries(${target} PRIVATE trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
