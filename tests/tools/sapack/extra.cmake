# The tests run the packer and the reader compiler, and list the staged
# mission through the game's own code.
add_dependencies(${target} sapack qrdrc stage)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
target_link_libraries(${target} PRIVATE trov3game)
