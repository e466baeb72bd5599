# The test runs the definition maker and its checker, and reads the files
# with the game's own definition code.
add_dependencies(${target} dfngen loadoutcheck qnodelib trovgen)
target_link_libraries(${target} PRIVATE loadoutlib)
# The team skins' test draws the skin archives with the texture maker.
add_dependencies(${target} texgen)
