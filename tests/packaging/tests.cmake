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
# install-deps while another package manager run holds apt's and dpkg's locks (root only).
add_test(NAME packaging.install_deps
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/packaging/install_deps_test.py
                 ${CMAKE_SOURCE_DIR})
set_tests_properties(packaging.install_deps PROPERTIES TIMEOUT 600 SKIP_REGULAR_EXPRESSION
                     "skipped=")
# The Release program and the headless driver, as make run and make package build them, print no
# warning.
add_test(NAME packaging.release_warnings
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/packaging/release_warnings_test.py
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(packaging.release_warnings PROPERTIES TIMEOUT 1800)
