# The golden-image tests draw the shared reference scene.
if(TARGET refscene)
  target_link_libraries(${target} PRIVATE refscene)
  target_compile_definitions(${target} PRIVATE TROV_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
endif()
# The node library test runs the library writer.
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The engine loaders' fuzz bodies, so their seed corpora replay as tests.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/engine_loaders.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
