# The engine loaders' fuzz bodies, so their seed corpora replay as tests.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/engine_loaders.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
# Golden images of the model drawing's own scenes.
target_compile_definitions(${target} PRIVATE TROV_MODEL_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
