# What the program installs and its Debian package. The same install rules serve the package
# (prefix /usr, through CPack) and the per-user copy (scripts/user-install, prefix ~/.local).

# Installing builds nothing but what it installs (the tests and benchmarks are not built first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(LUMORA_APP_ID com.lumoracast.app)
install(TARGETS lumoracast RUNTIME DESTINATION bin)
foreach(size IN ITEMS 32x32 128x128)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${size}.png
          DESTINATION share/icons/hicolor/${size}/apps RENAME ${LUMORA_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png
        DESTINATION share/icons/hicolor/256x256/apps RENAME ${LUMORA_APP_ID}.png)

# The desktop entry names the program by its full path under the prefix it is installed to,
# known only when it is installed.
install(CODE "set(LUMORA_SOURCE_DIR [[${CMAKE_SOURCE_DIR}]])
set(LUMORA_BINARY_DIR [[${CMAKE_BINARY_DIR}]])
include([[${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake]])")

# What Debian asks of every package: the copyright file and, for a package without a Debian
# revision, the changelog as changelog.gz; and a manual page for the program. Compressed without
# a time stamp.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog LUMORA_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT LUMORA_CHANGELOG_TOP MATCHES "^lumoracast \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog must begin with an entry for ${PROJECT_VERSION}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/lumoracast.1.in
               ${CMAKE_BINARY_DIR}/packaging/lumoracast.1 @ONLY)
set(LUMORA_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(LUMORA_MANUAL_GZ ${CMAKE_BINARY_DIR}/packaging/lumoracast.1.gz)
add_custom_command(
  OUTPUT ${LUMORA_CHANGELOG_GZ} ${LUMORA_MANUAL_GZ}
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${LUMORA_CHANGELOG_GZ}
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/lumoracast.1 > ${LUMORA_MANUAL_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/lumoracast.1
  VERBATIM)
add_custom_target(lumora_package_docs DEPENDS ${LUMORA_CHANGELOG_GZ} ${LUMORA_MANUAL_GZ})
add_dependencies(lumoracast lumora_package_docs)
# The per-user copy installs the component Unspecified alone, without these.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${LUMORA_CHANGELOG_GZ}
        DESTINATION share/doc/lumoracast COMPONENT package_docs)
install(FILES ${LUMORA_MANUAL_GZ} DESTINATION share/man/man1 COMPONENT package_docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumoracast)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The install code sees the package's own prefix (/usr), not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(LUMORA_PACKAGE_MAINTAINER "Lumoracast maintainers <maintainers@lumoracast.invalid>"
    CACHE STRING "The Debian package's Maintainer field")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop IPTV player for M3U playlists and Xtream accounts")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Lumoracast downloads the catalogue of an M3U playlist or an Xtream-style
provider account (live channels, movies, series) into a local database,
lets you browse and search it, keep favourites and a viewing history, and
plays streams with libmpv, optionally through an HTTP or SOCKS5 proxy.")
include(CPack)
