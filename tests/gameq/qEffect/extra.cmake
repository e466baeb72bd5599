# The animation files of the tests are made with the animation writer's code.
if(TARGET qanimtext)
  target_link_libraries(${target} PRIVATE qanimtext)
endif()
if(TARGET qanimtool)
  add_dependencies(${target} qanimtool)
endif()
