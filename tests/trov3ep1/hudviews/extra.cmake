# The game's code and the reference scene the views render.
target_link_libraries(${target} PRIVATE trov3game refscene)
add_dependencies(${target} trov3ep1 trov3Msg)
target_compile_definitions(${target} PRIVATE HUD_VIEWS_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
