# The game's code; the animation files of the tests are made with the
# animation writer's code; the turret file's fuzz body replays its corpus.
target_link_libraries(${target} PRIVATE trov3game)
foreach(lib qanimtext toolkit)
  if(TARGET ${lib})
    target_link_libraries(${target} PRIVATE ${lib})
  endif()
endforeach()
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/inputs_turret.cpp ${PROJECT_SOURCE_DIR}/fuzz/fuzz_inputs.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz ${PROJECT_SOURCE_DIR}/tools/qanimtool)
# The player's Trov of the headless run: the generated walker and its gaits.
target_link_libraries(${target} PRIVATE trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skins come from the staged skin archive.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_SKINS_DIR="${CMAKE_BINARY_DIR}/stage/game/qbd")
