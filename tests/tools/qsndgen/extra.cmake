# The test runs the tool.
add_dependencies(${target} qsndgen)
# The sample sets are opened from the staged sound archives.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
target_link_libraries(${target} PRIVATE worldshape)
