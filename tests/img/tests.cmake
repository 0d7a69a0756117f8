# The img scheme through the real headless driver (loopback server, tinyproxy).
if(TARGET lumoracast-headless)
  add_test(NAME img.headless_img
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/img/headless_img_test.py
                   $<TARGET_FILE:lumoracast-headless>)
  set_tests_properties(img.headless_img PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endif()
