# Flags for the project's own targets only; nothing here leaks to consumers.
function(phrasemeter_strict_flags target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic
      # The entropy sum must round exactly as written, multiply then
      # subtract; a fused multiply-add (e.g. under -march=native) would
      # change the last bit and, near a whole number, the truncated result.
      -ffp-contract=off)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 /fp:precise)
  endif()
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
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
