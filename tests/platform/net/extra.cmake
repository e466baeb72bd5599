# The network fuzz targets' bodies, so their seed corpora replay as tests.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/net_fuzz_inputs.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
if(TARGET trov3Msg)
  add_dependencies(${target} trov3Msg)
endif()
