# The game's code, and the dispatch fuzz body whose seeds replay here.
target_link_libraries(${target} PRIVATE trov3game)
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/inputs_mp.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
