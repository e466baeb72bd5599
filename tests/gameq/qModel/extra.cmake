# The engine loaders' fuzz bodies, so their seed corpora replay as tests.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/engine_loaders.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
