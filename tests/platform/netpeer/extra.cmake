add_dependencies(${target} netpeer)
# Several peer processes with real timers: run alone, not beside the suite.
set(TEST_RUN_SERIAL ON)
