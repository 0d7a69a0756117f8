# The Linux layer's tests link it (the core library does not).
foreach(target IN ITEMS test_platform test_platform_vault)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE lumora_platform)
  endif()
endforeach()
