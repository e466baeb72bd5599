# Golden images of the model drawing's own scenes.
target_compile_definitions(${target} PRIVATE TROV_MODEL_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
