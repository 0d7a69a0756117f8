# The shell's unit tests link the shell library (the desktop shell is not part of lumora_core).
if(TARGET test_shell AND TARGET lumora_shell)
  target_link_libraries(test_shell PRIVATE lumora_shell)
endif()
