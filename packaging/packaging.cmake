# Installation and the Debian package: the program, its manual page, desktop entry,
# icons, AppStream metainfo, a demo and the licence notices. Included once from the
# top-level CMakeLists.txt, after the tangleburr target is defined.
#
# The version comes from project(VERSION) alone: --version, the manual page, the
# metainfo release and the package all use PROJECT_VERSION.

include(GNUInstallDirs)

set(TANGLEBURR_APP_ID io.github.tangleburr.Tangleburr)
# The day of the release named by PROJECT_VERSION; change the two together.
set(TANGLEBURR_RELEASE_DATE 2026-12-22)

set(TANGLEBURR_DEMO_DIR ${CMAKE_INSTALL_FULL_DATADIR}/tangleburr/demos)
set(TANGLEBURR_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})

set(_pkg ${CMAKE_CURRENT_LIST_DIR})
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)

configure_file(${_pkg}/tangleburr.6.in ${_pkg_out}/tangleburr.6 @ONLY)
configure_file(${_pkg}/${TANGLEBURR_APP_ID}.metainfo.xml.in
               ${_pkg_out}/${TANGLEBURR_APP_ID}.metainfo.xml @ONLY)

# Everything that belongs in the package is in this component, so that install
# rules added elsewhere (for tests, say) stay out of the .deb.
set(_component game)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tangleburr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${_component})
# The manual page goes in compressed, as manual pages are installed on Debian; -n leaves the
# name and time out of the archive, so that the same page compresses to the same bytes.
find_program(TANGLEBURR_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${_pkg_out}/tangleburr.6.gz
                   COMMAND ${TANGLEBURR_GZIP} -9 -n -k -f ${_pkg_out}/tangleburr.6
                   DEPENDS ${_pkg}/tangleburr.6.in
                   COMMENT "Compressing the manual page" VERBATIM)
add_custom_target(tangleburr_manual ALL DEPENDS ${_pkg_out}/tangleburr.6.gz)
install(FILES ${_pkg_out}/tangleburr.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT ${_component})
install(FILES ${_pkg}/${TANGLEBURR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${_component})
# Demo files open in the viewer: their MIME type (known by the first line, TANGLEBURR-DEMO 1, and
# by *.demo), and the entry that opens them, kept out of the menus.
install(FILES ${_pkg}/${TANGLEBURR_APP_ID}.Watch.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${_component})
install(FILES ${_pkg}/${TANGLEBURR_APP_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${TANGLEBURR_APP_ID}.xml
        COMPONENT ${_component})
install(FILES ${_pkg_out}/${TANGLEBURR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${_component})
foreach(_size 16 32 48 64 128 256)
  install(FILES ${_pkg}/icons/${_size}x${_size}/${TANGLEBURR_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          COMPONENT ${_component})
endforeach()
install(FILES ${_pkg}/icons/scalable/${TANGLEBURR_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT ${_component})
install(FILES ${_pkg}/demos/attract.demo
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tangleburr/demos COMPONENT ${_component})
install(FILES ${_pkg}/copyright ${_pkg}/font-LICENSE ${PROJECT_SOURCE_DIR}/docs/faithfulness.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT ${_component})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT ${_component})

# The Debian package (cpack -G DEB, or tools/check_package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tangleburr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tangleburr developers")
set(CPACK_PACKAGE_CONTACT "The Tangleburr developers <tangleburr@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "snake of single pixels on a walled 320x200 playfield")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A small arcade game in the manner of the DOS era, 320x200 pixels in 256\n"
    "colours: steer a snake of flickering single pixels around a walled\n"
    "playfield, eat the food to grow, and keep clear of the wall, the ten\n"
    "obstacles and your own tail.\n"
    "\n"
    "A run can be recorded as a demo and played back exactly, with or without\n"
    "a window, writing a trace of every tick and a PNG screenshot.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/tangleburr/tangleburr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${_component};/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
include(CPack)
