# The staged tree the build makes: the program started in a copy of it, and
# its dialogs read by the engine's 2D layer.
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
