# The whole game run in each player's process over the staged tree (with
# its multiplayer maps): the run starts processes of its own and times
# them, so it runs alone.
target_link_libraries(${target} PRIVATE trov3game)
add_dependencies(${target} trov3ep1 trov3Msg stage)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/trov3ep1/startpath)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
set(TEST_RUN_SERIAL ON)
# Each run plays whole games in three (or two) processes: about a minute
# plain, several times that under the sanitizers on a busy machine.
set(TEST_TIMEOUT 1500)
