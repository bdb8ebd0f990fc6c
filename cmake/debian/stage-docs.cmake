# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once the files of a generator are
# staged, before they are packed. Each Debian package gets what Debian's
# policy asks of every package, in /usr/share/doc/<package>: its copyright
# file, its changelog and the lintian overrides that every package shares; the
# archive gets the licence in the project's documentation folder. These are
# packaging files, so a plain install leaves them out. Last, the folders of
# both are made 0755.

# stage(FILE FOLDER NAME): FILE copied to FOLDER/NAME, readable by all
# whatever the umask.
function(stage file folder name)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${file}" "${folder}/${name}")
  file(CHMOD "${folder}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  # dpkg-shlibdeps, which finds the Depends of each package, looks for a
  # library of a sibling package (the shared library, for the program) where
  # that package is staged; the dependency on it is the package's own.
  file(GLOB_RECURSE libraries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.so.*")
  foreach(library IN LISTS libraries)
    get_filename_component(folder "${library}" DIRECTORY)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${folder}")
  endforeach()
  # One staging folder for each component that has files.
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}")
    if(NOT IS_DIRECTORY "${root}")
      continue()
    endif()
    string(TOUPPER "${component}" upper)
    set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
    if(NOT package)
      message(FATAL_ERROR "no Debian package name for the component ${component}")
    endif()
    stage("${CPACK_PHRASEMETER_DEBIAN_COPYRIGHT}" "${root}/usr/share/doc/${package}" copyright)
    stage("${CPACK_PHRASEMETER_DEBIAN_CHANGELOG}" "${root}/usr/share/doc/${package}"
      changelog.Debian.gz)
    stage("${CPACK_PHRASEMETER_LINTIAN_OVERRIDES}" "${root}/usr/share/lintian/overrides" "${package}")
  endforeach()
else()
  stage("${CPACK_RESOURCE_FILE_LICENSE}" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PHRASEMETER_DOCDIR}"
    LICENSE)
endif()

# Every folder staged, whether made by an install rule or here, open to all
# as Debian's policy has it (0755), where the umask of whoever packs made it
# tighter.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
