# Flags for the project's own targets only; nothing here leaks to consumers.
function(phrasemeter_strict_flags target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  endif()
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
endfunction()

# 32-bit x86 computes in x87 extended precision unless told otherwise, and
# the measure (like the literal reference it is compared with) must round as
# in double precision; the library refuses x87 arithmetic.
function(phrasemeter_double_precision target scope)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86|x86)$"
     AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} ${scope} -msse2 -mfpmath=sse)
  endif()
endfunction()

# Leaves out a part of the build whose package is missing, and says so, so
# that a compiler, CMake and Ninja are enough for the library and program.
function(phrasemeter_leave_out part package)
  message(WARNING "phrasemeter: ${part} left out: ${package} not found")
  set_property(GLOBAL APPEND PROPERTY PHRASEMETER_LEFT_OUT "${part}")
endfunction()

# For what is installed: sources are named relative to the project in debug
# information, not by the paths of the machine that built them.
function(phrasemeter_relative_source_paths target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
  endif()
endfunction()
