# The Debian package and the per-user install, made from this build tree (in CI the Debug one:
# the package test stages, strips and packs the same program make package packs in Release).
if(TARGET lumoracast)
  add_test(NAME packaging.package
           COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/packaging/package_test.py
                   ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.package PROPERTIES TIMEOUT 600)
endif()
# What make run, package, install, bench and load build (read with make -n; nothing runs).
add_test(NAME packaging.make_goals
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/packaging/make_goals_test.py ${CMAKE_SOURCE_DIR})
