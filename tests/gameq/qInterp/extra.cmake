# The scene-word test compares a script-built scene with its golden image.
target_compile_definitions(${target} PRIVATE TROV_INTERP_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The package tool's test runs the tool.
if(TARGET qinterppack)
  add_dependencies(${target} qinterppack)
endif()
