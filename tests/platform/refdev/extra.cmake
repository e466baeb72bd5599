# The device's golden images live beside its tests.
target_compile_definitions(${target} PRIVATE TROV_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
