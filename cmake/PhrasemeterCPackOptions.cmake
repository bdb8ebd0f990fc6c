# Read by cpack once for each generator: the Debian package installs under
# /usr, while the .tar.gz holds the installed tree as it is, from the root of
# the file system: under the install prefix, and the PAM module's settings
# file in /etc/security where the prefix is /usr. (Staged through DESTDIR,
# so that a file of an absolute folder never goes into the packing
# machine's own.)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
  # Debian ships programs and modules stripped; the build folder keeps the
  # unstripped ones for a debugger.
  set(CPACK_STRIP_FILES ON)
else()
  set(CPACK_SET_DESTDIR ON)
endif()
