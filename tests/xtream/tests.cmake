# The Xtream detail commands through the real headless driver against the fake provider.
if(TARGET lumoracast-headless)
  add_test(NAME xtream.headless
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/xtream/headless_xtream_test.py
                   $<TARGET_FILE:lumoracast-headless>)
  set_tests_properties(xtream.headless PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endif()
