# The fake Xtream provider itself: answers, scripted outcomes, log, port modes, streamed lists.
add_test(NAME fake_provider.provider
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/fake_provider/provider_test.py)
set_tests_properties(fake_provider.provider PROPERTIES TIMEOUT 300)
