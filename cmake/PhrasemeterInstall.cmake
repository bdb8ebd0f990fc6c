# Installs the library, its header, a CMake package and a pkg-config file,
# all relocatable: every path inside them is relative to where they end up.
include(CMakePackageConfigHelpers)

set(phrasemeter_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/phrasemeter")

install(TARGETS phrasemeter EXPORT phrasemeterTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES lib.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/phrasemeter")
install(EXPORT phrasemeterTargets
  NAMESPACE phrasemeter::
  DESTINATION "${phrasemeter_cmake_dir}")

configure_package_config_file(cmake/phrasemeterConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/phrasemeterConfig.cmake"
  INSTALL_DESTINATION "${phrasemeter_cmake_dir}")
write_basic_package_version_file(
  "${CMAKE_CURRENT_BINARY_DIR}/phrasemeterConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/phrasemeterConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/phrasemeterConfigVersion.cmake"
  DESTINATION "${phrasemeter_cmake_dir}")

# pkg-config finds the prefix from the folder of the .pc file itself.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "phrasemeter installs relocatably: give CMAKE_INSTALL_LIBDIR "
    "and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
file(RELATIVE_PATH phrasemeter_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" phrasemeter_pc_to_prefix "${phrasemeter_pc_to_prefix}")
set(phrasemeter_pc_cflags "")
if(phrasemeter_type STREQUAL "STATIC_LIBRARY")
  set(phrasemeter_pc_cflags " -DPHRASEMETER_STATIC")
endif()
configure_file(cmake/phrasemeter.pc.in "${CMAKE_CURRENT_BINARY_DIR}/phrasemeter.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/phrasemeter.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# `cpack` makes a Debian package and a .tar.gz of the installed tree.
set(CPACK_PACKAGE_NAME phrasemeter)
set(CPACK_PACKAGE_VENDOR "phrasemeter maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PhrasemeterCPackOptions.cmake")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "phrasemeter maintainers")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
include(CPack)
