# `cpack` makes Debian packages, split as Debian splits such a project, and a
# .tar.gz of the whole installed tree. Configure with
# -DCMAKE_INSTALL_PREFIX=/usr, so that the folders are Debian's own
# (lib/<multiarch>, where libpam looks for modules under security/).
set(CPACK_PACKAGE_NAME phrasemeter)
set(CPACK_PACKAGE_VENDOR "the phrasemeter authors")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# Empty, so that each Debian package's own synopsis (the first line of its
# description below) is not preceded by the project's.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PhrasemeterCPackOptions.cmake")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(PHRASEMETER_PACKAGE_MAINTAINER "phrasemeter authors <phrasemeter@example.org>" CACHE STRING
  "Maintainer of the Debian packages, as a name and an address: Name <address>")
if(NOT PHRASEMETER_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "PHRASEMETER_PACKAGE_MAINTAINER is '${PHRASEMETER_PACKAGE_MAINTAINER}', "
    "not a name and an address such as 'Jane Doe <jane@example.org>'")
endif()
set(CPACK_PACKAGE_CONTACT "${PHRASEMETER_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PHRASEMETER_PACKAGE_MAINTAINER}")
# Every package is built from this one source.
set(CPACK_DEBIAN_PACKAGE_SOURCE phrasemeter)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The Debian revision is the latest entry's in the Debian changelog, which
# must be for this version: a new version needs a new entry.
set(phrasemeter_debian "${PROJECT_SOURCE_DIR}/cmake/debian")
# Read here, so a change to either configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${phrasemeter_debian}/changelog" "${CPACK_RESOURCE_FILE_LICENSE}")
file(STRINGS "${phrasemeter_debian}/changelog" phrasemeter_changelog_head LIMIT_COUNT 1)
if(NOT phrasemeter_changelog_head MATCHES "^phrasemeter \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "cmake/debian/changelog does not start with an entry 'phrasemeter (VERSION-REVISION) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the latest entry of cmake/debian/changelog is for ${CMAKE_MATCH_1}, "
    "not ${PROJECT_VERSION}: add one for this version")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE "${CMAKE_MATCH_2}")
set(phrasemeter_debian_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
# Compressed as Debian's policy asks: gzip -9n, no name or time stamp inside,
# so the same changelog gives the same bytes.
set(CPACK_PHRASEMETER_DEBIAN_CHANGELOG "${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/debian")
execute_process(COMMAND "${PHRASEMETER_GZIP}" -9n -c "${phrasemeter_debian}/changelog"
  OUTPUT_FILE "${CPACK_PHRASEMETER_DEBIAN_CHANGELOG}" COMMAND_ERROR_IS_FATAL ANY)

# The copyright file in Debian's machine-readable form, from LICENSE: its
# title names the licence, its copyright line the holders, and the rest is
# the text, each line indented and a blank line written as " .".
file(READ "${CPACK_RESOURCE_FILE_LICENSE}" phrasemeter_license_text)
if(NOT phrasemeter_license_text MATCHES "^([^\n]+) License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE does not read 'NAME License', 'Copyright (c) YEAR HOLDERS', then the text")
endif()
set(phrasemeter_license "${CMAKE_MATCH_1}")
set(phrasemeter_copyright "${CMAKE_MATCH_2}")
string(REPLACE "\n\n" "\n.\n" phrasemeter_license_text "${CMAKE_MATCH_3}")
string(REPLACE "\n" "\n " phrasemeter_license_text " ${phrasemeter_license_text}")
set(CPACK_PHRASEMETER_DEBIAN_COPYRIGHT "${PROJECT_BINARY_DIR}/debian/copyright")
configure_file("${phrasemeter_debian}/copyright.in" "${CPACK_PHRASEMETER_DEBIAN_COPYRIGHT}" @ONLY)
set(CPACK_PHRASEMETER_LINTIAN_OVERRIDES "${phrasemeter_debian}/lintian-overrides")
set(CPACK_PHRASEMETER_DOCDIR "${CMAKE_INSTALL_FULL_DOCDIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${phrasemeter_debian}/stage-docs.cmake")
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
  # A shlibs file, so that what links the library depends on this package
  # from this version on (any 0.x release keeps the interface), and a
  # trigger for ldconfig when it is installed or removed. CPack would write
  # a postinst and postrm that run ldconfig themselves unless the package
  # has scripts of those names: naming ones that do not exist keeps them out
  # (cpack warns that they are missing).
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_PHRASEMETER_LIBRARY_PACKAGE_CONTROL_EXTRA "${phrasemeter_debian}/library/triggers"
    "${phrasemeter_debian}/library/none/postinst" "${phrasemeter_debian}/library/none/postrm")
  set(CPACK_DEBIAN_PHRASEMETER_DEVELOPMENT_PACKAGE_DEPENDS
    "libphrasemeter${PROJECT_VERSION_MAJOR} (= ${phrasemeter_debian_version})")
  # dpkg-shlibdeps finds the library where it is staged, but no shlibs file
  # of an installed package to name it by.
  set(CPACK_DEBIAN_PHRASEMETER_PROGRAM_PACKAGE_DEPENDS
    "libphrasemeter${PROJECT_VERSION_MAJOR} (>= ${phrasemeter_debian_version})")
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
