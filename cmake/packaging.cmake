# The notices of what the programs carry, and the packages: a .deb of the
# launcher and kestrel on Linux, a zip on Windows (cpack in the build folder).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt
              ${PROJECT_SOURCE_DIR}/resources/fonts/OFL.txt
        DESTINATION ${LAUNCHER_NOTICE_FOLDER})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/licences/Apache-2.0.txt
        DESTINATION ${LAUNCHER_NOTICE_FOLDER}/licences)

set(CPACK_PACKAGE_NAME kestrelmor-launcher)
set(CPACK_PACKAGE_VENDOR "DayZ Kestrelmor community")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "DayZ Kestrelmor launcher and updater, and kestrel (publish, serve, sync)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "DayZ Kestrelmor community <admins@kestrelmor.example.org>")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "kestrelmor-launcher-${PROJECT_VERSION}-windows-x64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  # The shared libraries the programs link, as Debian names them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
