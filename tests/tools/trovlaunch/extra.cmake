# The free game on a developers' database, launched by the launcher over the
# staged tree.
target_link_libraries(${target} PRIVATE trov3game trovlaunchlib)
add_dependencies(${target} stage trov3Msg)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage"
  TROV_LAUNCH_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_dependencies(${target} trovlaunch)
