# The game's code, the generated walker and gaits, and the library tool the
# tests turn the walker's scene into a vehicle library with.
target_link_libraries(${target} PRIVATE trov3game trovgenlib gaitgenlib)
if(TARGET qnodelib)
  add_dependencies(${target} qnodelib)
endif()
# The walkers' skin archives are drawn by texgen from the chassis listing.
add_dependencies(${target} texgen)
# The golden image of a Trov standing on sloped ground.
target_compile_definitions(${target} PRIVATE TROV_BODY_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
