# The library's sources: the one list that every build compiling the library
# reads (the library itself, its position-independent copy, the fuzz target,
# the WebAssembly build, coverage and clang-tidy). Run as a script
# (`cmake -P src/sources.cmake`), it prints them, one path a line, for the
# shell scripts that compile the library as a user's own build would.
set(PHRASEMETER_SOURCES
  lib.cpp
  dispatch.cpp
  kernel_baseline.cpp
  kernel_avx2.cpp
  kernel_avx512.cpp)
list(TRANSFORM PHRASEMETER_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(source IN LISTS PHRASEMETER_SOURCES)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${source}")
  endforeach()
endif()
