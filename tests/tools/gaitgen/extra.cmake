# The test runs the tool and reads its scripts with the engine's script loader.
add_dependencies(${target} gaitgen)
target_link_libraries(${target} PRIVATE gaitgenlib trovgenlib)
