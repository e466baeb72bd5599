# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
# The golden image draws a walker in the shared reference scene.
if(TARGET refscene)
  target_link_libraries(${target} PRIVATE refscene)
  target_compile_definitions(${target} PRIVATE TROV_VIEW_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
endif()
