# The program's libraries compile in batches of source files (one translation unit per batch):
# their sources share our heavy headers (Asio's coroutines, the JSON and store types), which each
# file would otherwise parse, instantiate and generate code for again. Tests stay one unit a file.
option(LUMORA_UNITY "Compile the program's libraries in unity batches" ON)
if(NOT LUMORA_UNITY)
  return()
endif()

foreach(target IN ITEMS lumora_core lumora_platform lumora_shell)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A type of a file's anonymous namespace, used in another type of that file, looks to GCC
    # like a header's type with internal linkage once the file is included in a batch.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endforeach()
