# The linter runs over the source data and over the staged tree the build makes.
add_dependencies(${target} qrdlint qbdtool stage)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
# Some rows remake the animation file.
add_dependencies(${target} animgen)
# Some rows rewrite a scene archive with the engine's own calls.
target_link_libraries(${target} PRIVATE datagen)
# Some rows remake the skin archives or the walkers' model library.
add_dependencies(${target} texgen trovgen qnodelib)
