# The battle loads from the staged tree through the game's mission loader.
target_link_libraries(${target} PRIVATE trov3game battlelayout)
add_dependencies(${target} stage trov3Msg)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
