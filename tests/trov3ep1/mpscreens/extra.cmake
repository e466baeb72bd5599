# The game's code and the message library the screens' texts come from.
target_link_libraries(${target} PRIVATE trov3game)
add_dependencies(${target} trov3ep1 trov3Msg)
# The front-end screens' fixtures, and the staged tree for the pictures.
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/trov3ep1/frontend)
add_dependencies(${target} stage)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
