# The test runs the texture maker and reads its archives with the engine's pools.
add_dependencies(${target} texgen)
target_link_libraries(${target} PRIVATE walkernames cataloguetable)
