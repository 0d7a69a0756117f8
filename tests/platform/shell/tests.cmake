# The shell's unit tests link the shell library.
if(TARGET test_platform_shell AND TARGET lumora_shell)
  target_link_libraries(test_platform_shell PRIVATE lumora_shell)
endif()
