# The playback tests draw into real X11 windows of their own.
if(TARGET test_mpv)
  pkg_check_modules(X11_TEST REQUIRED IMPORTED_TARGET x11)
  target_link_libraries(test_mpv PRIVATE PkgConfig::X11_TEST)
endif()
