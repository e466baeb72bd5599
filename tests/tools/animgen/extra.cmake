# The test runs the animation maker and loads what it makes with the
# engine's animation module, in the scene fixture of the module's own tests.
add_dependencies(${target} animgen)
target_link_libraries(${target} PRIVATE animrecipe qanimtext)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/gameq/qEffect)
