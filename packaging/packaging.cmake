# What `cmake --install` and the Debian package hold beside the programs
# (whose rules are in their own folders): the manual pages gzipped, the bash
# completion, the README, the copyright file and the changelog. `cpack`
# builds the package from these rules (the package preset: see README).

set(KVX_MAINTAINER "kvxtab maintainers <maintainers@users.noreply.c-seed-28c6838c.example>"
    CACHE STRING "The Maintainer of the Debian package")

# Debian's tools want the pages and the changelog compressed, without the
# time of the build in the file (-n), so that two builds give the same bytes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(kvx_gzipped)
foreach(source docs/loadtab.1 docs/dumptab.1 ${CMAKE_BINARY_DIR}/packaging/changelog)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
  cmake_path(GET source FILENAME name)
  set(gzipped ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
                     COMMAND gzip -9n -c ${source} > ${gzipped}
                     DEPENDS ${source} VERBATIM)
  list(APPEND kvx_gzipped ${gzipped})
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${kvx_gzipped})

install(FILES ${CMAKE_BINARY_DIR}/packaging/loadtab.1.gz ${CMAKE_BINARY_DIR}/packaging/dumptab.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# bash-completion loads a command's completion from a file of its name.
foreach(program loadtab dumptab)
  install(FILES packaging/kvxtab-completion.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvxtab)
set(CPACK_PACKAGE_VERSION ${KVX_VERSION})
set(CPACK_PACKAGE_CONTACT ${KVX_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert between comma-delimited ASCII files and dBASE tables")
# CPack puts the summary in front of the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "LOADTAB builds a dBASE III table (.dbf) from a comma-delimited ASCII file and
a definition file that gives the width, type and name of each column.
DUMPTAB writes the records of any dBASE table (dBASE II to 7, FoxBASE,
FoxPro, Visual FoxPro) with its memo file to an ASCII file, and on request a
definition file that LOADTAB rebuilds the table from.
.
Both show a field editor on an 80 x 25 terminal screen before they convert,
and both run without a screen (--batch) in scripts.")
include(CPack)
