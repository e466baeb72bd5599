# Every operation's missions load from the staged tree through the game's
# mission loader, with the battle test's fixture.
target_link_libraries(${target} PRIVATE trov3game battlelayout)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../battle)
add_dependencies(${target} stage trov3Msg)
target_compile_definitions(${target} PRIVATE TROV_STAGE_DIR="${CMAKE_BINARY_DIR}/stage")
