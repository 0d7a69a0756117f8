# Asio, nlohmann/json, fmt and GoogleTest take seconds to parse in every translation unit that
# includes them, most of them through our own headers. Each group of targets compiled with the same
# flags parses them once: the core library's group and the tests' group.
option(LUMORA_PCH "Precompile the heavy library headers" ON)
if(NOT LUMORA_PCH)
  return()
endif()

set(LUMORA_PCH_HEADERS <asio.hpp> <nlohmann/json.hpp> <fmt/format.h> <algorithm> <chrono>
    <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional> <string>
    <string_view> <thread> <unordered_map> <variant> <vector>)

# A header is used only with the flags it was made with. GLib's flags bring -pthread (which defines
# _REENTRANT) to the platform layer and its tests: everything above the core library takes it.
target_compile_options(lumora_core PUBLIC -pthread)
target_precompile_headers(lumora_core PRIVATE ${LUMORA_PCH_HEADERS})
foreach(target IN ITEMS lumora_platform lumoracast-headless)
  if(TARGET ${target})
    target_precompile_headers(${target} REUSE_FROM lumora_core)
  endif()
endforeach()

# ccache caches compiles that use a precompiled header only when told that the header's macros and
# time stamps may be taken as they are.
foreach(lang IN ITEMS C CXX)
  if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache")
    foreach(target IN ITEMS lumora_core lumora_platform lumoracast-headless ${LUMORA_TEST_TARGETS})
      if(TARGET ${target})
        set_property(TARGET ${target} PROPERTY ${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
          CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
          ${CMAKE_${lang}_COMPILER_LAUNCHER})
      endif()
    endforeach()
  endif()
endforeach()

# The tests share one, with GoogleTest and GoogleMock in it.
list(POP_FRONT LUMORA_TEST_TARGETS first_test)
if(first_test)
  target_precompile_headers(${first_test} PRIVATE ${LUMORA_PCH_HEADERS} <gtest/gtest.h>
                            <gmock/gmock.h>)
  foreach(target IN LISTS LUMORA_TEST_TARGETS)
    target_precompile_headers(${target} REUSE_FROM ${first_test})
  endforeach()
endif()
