# The game's code.
target_link_libraries(${target} PRIVATE trov3game)
# The lobby's fuzz bodies, so their seed corpora replay as tests.
target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/inputs_lobby.cpp)
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
