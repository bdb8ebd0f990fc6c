# `cpack` makes Debian packages, split as Debian splits such a project, and a
# .tar.gz of the whole installed tree. Configure with
# -DCMAKE_INSTALL_PREFIX=/usr, so that the folders are Debian's own
# (lib/<multiarch>, where libpam looks for modules under security/).
set(CPACK_PACKAGE_NAME phrasemeter)
set(CPACK_PACKAGE_VENDOR "phrasemeter maintainers")
# Empty, so that each Debian package's own synopsis (the first line of its
# description below) is not preceded by the project's.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PhrasemeterCPackOptions.cmake")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "phrasemeter maintainers")
# Depends from the shared libraries each package's files need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PHRASEMETER_DEVELOPMENT_PACKAGE_NAME libphrasemeter-dev)
set(CPACK_DEBIAN_PHRASEMETER_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PHRASEMETER_DEVELOPMENT_DESCRIPTION
  "${PROJECT_DESCRIPTION} (development files)
The phrasemeter C++ library measures the Shannon entropy of a passphrase's
bytes and judges it against a minimum. This package holds the header, the
library to link, and its CMake and pkg-config files.")

set(CPACK_DEBIAN_PHRASEMETER_LIBRARY_PACKAGE_NAME libphrasemeter${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_PHRASEMETER_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PHRASEMETER_LIBRARY_DESCRIPTION
  "${PROJECT_DESCRIPTION} (shared library)
The phrasemeter C++ library measures the Shannon entropy of a passphrase's
bytes and judges it against a minimum.")
if(phrasemeter_type STREQUAL "SHARED_LIBRARY")
  set(CPACK_DEBIAN_PHRASEMETER_DEVELOPMENT_PACKAGE_DEPENDS
    "libphrasemeter${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
endif()

set(CPACK_DEBIAN_PHRASEMETER_PROGRAM_PACKAGE_NAME phrasemeter)
set(CPACK_DEBIAN_PHRASEMETER_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PHRASEMETER_PROGRAM_DESCRIPTION
  "${PROJECT_DESCRIPTION} (command-line program)
phrasemeter judges passphrases read from files or standard input by the
Shannon entropy of their bytes, for scripts and audits of whole lists.")

set(CPACK_DEBIAN_PHRASEMETER_PAM_PACKAGE_NAME libpam-phrasemeter)
set(CPACK_DEBIAN_PHRASEMETER_PAM_PACKAGE_SECTION admin)
# pam-auth-update, which the maintainer scripts run.
set(CPACK_DEBIAN_PHRASEMETER_PAM_PACKAGE_DEPENDS "libpam-runtime")
set(CPACK_DEBIAN_PHRASEMETER_PAM_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/pam/debian/postinst;${PROJECT_SOURCE_DIR}/pam/debian/prerm;${PROJECT_SOURCE_DIR}/pam/debian/conffiles")
set(CPACK_DEBIAN_PHRASEMETER_PAM_DESCRIPTION
  "PAM module refusing passwords of low byte entropy
pam_phrasemeter, stacked before pam_unix, refuses a new password whose
Shannon entropy per byte is not above a minimum, whenever passwd, chpasswd
or an expired-password login changes one.")

if(TARGET phrasemeter_postgres)
  # Debian names a server's modules after the server's major version.
  set(CPACK_DEBIAN_PHRASEMETER_POSTGRES_PACKAGE_NAME
    "postgresql-${PHRASEMETER_POSTGRES_MAJOR}-phrasemeter")
  set(CPACK_DEBIAN_PHRASEMETER_POSTGRES_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_PHRASEMETER_POSTGRES_PACKAGE_DEPENDS "postgresql-${PHRASEMETER_POSTGRES_MAJOR}")
  set(CPACK_DEBIAN_PHRASEMETER_POSTGRES_DESCRIPTION
    "PostgreSQL module refusing role passwords of low byte entropy
phrasemeter, loaded through shared_preload_libraries, refuses a role's new
password whose Shannon entropy per byte is not above a minimum, whenever
CREATE ROLE or ALTER ROLE sets one.")
endif()
include(CPack)
