include(CheckCXXSourceCompiles)

# Sets `result` to whether this compiler builds and links a libFuzzer target
# (clang++ with its runtime; g++ has none).
function(phrasemeter_fuzzer_supported result)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(${result} OFF PARENT_SCOPE)
    return()
  endif()
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
  ]] phrasemeter_libfuzzer_links)
  set(${result} ${phrasemeter_libfuzzer_links} PARENT_SCOPE)
endfunction()
