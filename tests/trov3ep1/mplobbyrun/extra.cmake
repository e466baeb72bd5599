# The game's code and the message library the screens' texts come from; the
# screens' fixtures; netpeer for the hostile peer. The run starts processes
# of its own and times them, so it runs alone.
target_link_libraries(${target} PRIVATE trov3game)
add_dependencies(${target} trov3ep1 trov3Msg netpeer)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/trov3ep1/frontend
                                             ${PROJECT_SOURCE_DIR}/tests/trov3ep1/mpscreens)
set(TEST_RUN_SERIAL ON)
