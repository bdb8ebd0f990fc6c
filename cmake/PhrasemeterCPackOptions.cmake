# Read by cpack once for each generator: the Debian package installs under
# /usr, while the .tar.gz holds the installed tree as it is, from its root.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
