# The scene-word test compares a script-built scene with its golden image.
target_compile_definitions(${target} PRIVATE TROV_INTERP_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The package tool's test runs the tool.
if(TARGET qinterppack)
  add_dependencies(${target} qinterppack)
endif()
# The fuzz targets' bodies, so their seed corpora replay as ordinary tests.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/fuzz_inputs.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
