# End-to-end cases through the real headless driver (set-up, dispatcher, runtime, iptv.db).
if(TARGET lumoracast-headless)
  add_test(NAME headless.driver
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/headless/driver_test.py
                   $<TARGET_FILE:lumoracast-headless>)
  set_tests_properties(headless.driver PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endif()
if(TARGET lumoracast-headless)
  add_test(NAME headless.import
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/headless/import_test.py
                   $<TARGET_FILE:lumoracast-headless>)
  set_tests_properties(headless.import PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endif()
# The driver killed during saves: an import's, an update's and a refresh's, 50 times each.
if(TARGET lumoracast-headless)
  foreach(scenario import update refresh)
    add_test(NAME headless.kill_${scenario}
             COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/headless/kill_test.py
                     $<TARGET_FILE:lumoracast-headless> ${scenario})
    set_tests_properties(headless.kill_${scenario} PROPERTIES TIMEOUT 900
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endforeach()
endif()
