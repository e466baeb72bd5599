if(TARGET trov3Msg)
  add_dependencies(${target} trov3Msg)
endif()
