# The battle loads from the staged tree through the game's mission loader,
# and plays to its end through the launcher.
target_link_libraries(${target} PRIVATE trov3game battlelayout trovlaunchlib)
add_dependencies(${target} stage trov3Msg)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage"
  TROV_BATTLE_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The battle played to its end on the 3D device takes about nine minutes
# under the sanitizers on a busy machine: more than the suite's default.
set(TEST_TIMEOUT 1500)
