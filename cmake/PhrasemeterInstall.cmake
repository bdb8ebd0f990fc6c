# Installs the library, its header, a CMake package and a pkg-config file,
# all relocatable: every path inside them is relative to where they end up.
include(CMakePackageConfigHelpers)

set(phrasemeter_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/phrasemeter")

# Components, which the Debian packages follow: phrasemeter_development
# (static library or link name, header, CMake and pkg-config files),
# phrasemeter_library (a shared library), phrasemeter_program (the program
# and its man page) and phrasemeter_pam (the module, its settings file,
# profile and man page).
install(TARGETS phrasemeter EXPORT phrasemeterTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT phrasemeter_development
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT phrasemeter_library
    NAMELINK_COMPONENT phrasemeter_development
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT phrasemeter_library)
install(FILES include/phrasemeter/lib.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/phrasemeter"
  COMPONENT phrasemeter_development)
install(EXPORT phrasemeterTargets
  NAMESPACE phrasemeter::
  DESTINATION "${phrasemeter_cmake_dir}"
  COMPONENT phrasemeter_development)

configure_package_config_file(cmake/phrasemeterConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/phrasemeterConfig.cmake"
  INSTALL_DESTINATION "${phrasemeter_cmake_dir}")
write_basic_package_version_file(
  "${CMAKE_CURRENT_BINARY_DIR}/phrasemeterConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/phrasemeterConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/phrasemeterConfigVersion.cmake"
  DESTINATION "${phrasemeter_cmake_dir}"
  COMPONENT phrasemeter_development)

# With folders relative to the prefix, pkg-config finds the prefix from the
# folder of the .pc file itself, so that the tree can move; absolute folders,
# as some packagers give, are written as they are.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(phrasemeter_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(phrasemeter_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH phrasemeter_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" phrasemeter_pc_to_prefix "${phrasemeter_pc_to_prefix}")
  set(phrasemeter_pc_prefix "\${pcfiledir}/${phrasemeter_pc_to_prefix}")
  set(phrasemeter_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(phrasemeter_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(phrasemeter_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(phrasemeter_pc_cflags "")
if(phrasemeter_type STREQUAL "SHARED_LIBRARY")
  set(phrasemeter_pc_cflags " -DPHRASEMETER_SHARED")
endif()
configure_file(cmake/phrasemeter.pc.in "${CMAKE_CURRENT_BINARY_DIR}/phrasemeter.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/phrasemeter.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT phrasemeter_development)

# phrasemeter_install_man_page(PAGE COMPONENT): doc/PAGE, compressed as
# Debian's policy asks (gzip -9n: no name or time stamp inside), into the
# folder of its section of the manual.
find_program(PHRASEMETER_GZIP gzip REQUIRED)
function(phrasemeter_install_man_page page component)
  string(REGEX MATCH "[1-9]$" section "${page}")
  set(copy "${PROJECT_BINARY_DIR}/doc/${page}")
  add_custom_command(OUTPUT "${copy}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/doc/${page}" "${copy}"
    COMMAND "${PHRASEMETER_GZIP}" -9nf "${copy}"
    DEPENDS "${PROJECT_SOURCE_DIR}/doc/${page}"
    VERBATIM)
  add_custom_target("phrasemeter_man_${page}" ALL DEPENDS "${copy}.gz")
  install(FILES "${copy}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}"
    COMPONENT ${component})
endfunction()
