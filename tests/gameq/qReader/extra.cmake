# The fuzz targets' bodies, so their seed corpora replay as ordinary tests;
# and the tools that the tool tests run.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/fuzz_inputs.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_tables.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_anim.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_weapons.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_game_weapons.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_controls.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_trov.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_pilot.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_ai.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_vehicles.cpp
                                  ${PROJECT_SOURCE_DIR}/fuzz/inputs_population.cpp)
target_link_libraries(${target} PRIVATE trov3game)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
foreach(dep qrdrc qbdtool)
  if(TARGET ${dep})
    add_dependencies(${target} ${dep})
  endif()
endforeach()
