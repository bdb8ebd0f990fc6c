# The library's builds with this project's toolchain, each set up by one
# function from the one list of sources: the library users get (static or
# shared, as BUILD_SHARED_LIBS says), the position-independent copy that the
# loadable modules link, a static copy for the tests of a shared build, and
# the fuzz target's instrumented copy.
#
# phrasemeter_add_library_variant(NAME [TYPE STATIC|SHARED] [EXCLUDE_FROM_ALL]
#   [POSITION_INDEPENDENT] [COMPILE_OPTIONS option...])
function(phrasemeter_add_library_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EXCLUDE_FROM_ALL;POSITION_INDEPENDENT" "TYPE"
    "COMPILE_OPTIONS")
  set(exclude "")
  if(arg_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(${name} ${arg_TYPE} ${exclude} ${PHRASEMETER_SOURCES})
  target_include_directories(${name} PUBLIC
    "$<BUILD_INTERFACE:${PHRASEMETER_INCLUDE_DIR}>"
    "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  target_compile_features(${name} PUBLIC cxx_std_17)
  # A shared build exports what the header marks PHRASEMETER_API and nothing
  # else; a module linking a static copy exports none of it.
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(arg_POSITION_INDEPENDENT)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    target_compile_definitions(${name} PUBLIC PHRASEMETER_SHARED PRIVATE PHRASEMETER_BUILDING)
  endif()
  phrasemeter_strict_flags(${name})
  phrasemeter_relative_source_paths(${name})
  phrasemeter_double_precision(${name} PRIVATE)
  target_compile_options(${name} PRIVATE ${arg_COMPILE_OPTIONS})
endfunction()
