# The Linux desktop application: what `cmake --install` lays out (GNUInstallDirs, so any
# prefix and DESTDIR work) and the .deb that CPack builds from it (`make package`).
include(GNUInstallDirs)

set(TAMROK_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
set(TAMROK_ICON_SIZES 16 22 24 32 48 64 128 256 512)

# Folders made by the installation get 0755 whatever the umask of the one building (a umask of
# 002 would otherwise give group-writable folders in the .deb). Files get install()'s own
# explicit modes: 0644, and 0755 for the executable.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The desktop entry, its metadata, icons and manual page describe the window: without the
# window there is nothing for them to start, so none of them is installed.
if(TARGET tamrok)
  # Only the command-line file carries the version, so a new version recompiles one file.
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/shell/gtk/command_line.cpp APPEND PROPERTY
               COMPILE_DEFINITIONS TAMROK_VERSION="${PROJECT_VERSION}")
  install(TARGETS tamrok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${TAMROK_DATA_DIR}/tamrok.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # "Send with Tamrok" in the file managers that read an action from a file: Nemo's action and
  # Dolphin's service menu (Nautilus's scripts live in each user's home: docs/sending.md).
  install(FILES ${TAMROK_DATA_DIR}/tamrok-send.nemo_action DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)
  install(FILES ${TAMROK_DATA_DIR}/tamrok-send-servicemenu.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME tamrok-send.desktop)
  install(FILES ${TAMROK_DATA_DIR}/app.tamrok.Tamrok.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${TAMROK_DATA_DIR}/icons/tamrok.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size IN LISTS TAMROK_ICON_SIZES)
    install(FILES ${TAMROK_DATA_DIR}/icons/${size}/tamrok.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# The manual page and the Debian documentation files, compressed as Debian wants them
# (gzip -9n: no name or time stamp, so the package is reproducible).
set(TAMROK_GZ_DIR ${CMAKE_BINARY_DIR}/desktop)
file(MAKE_DIRECTORY ${TAMROK_GZ_DIR})
foreach(pair "tamrok.1;tamrok.1.gz" "changelog;changelog.gz")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(
    OUTPUT ${TAMROK_GZ_DIR}/${to}
    COMMAND gzip -9nc ${TAMROK_DATA_DIR}/${from} > ${TAMROK_GZ_DIR}/${to}
    DEPENDS ${TAMROK_DATA_DIR}/${from}
    VERBATIM)
  list(APPEND tamrok_gz_files ${TAMROK_GZ_DIR}/${to})
endforeach()
add_custom_target(tamrok_desktop_docs ALL DEPENDS ${tamrok_gz_files})
if(TARGET tamrok)
  install(FILES ${TAMROK_GZ_DIR}/tamrok.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${TAMROK_DATA_DIR}/copyright ${TAMROK_GZ_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- the .deb ------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamrok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tamrok team")
set(CPACK_PACKAGE_CONTACT "The Tamrok team <packages@tamrok.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send files and folders to your contacts")
set(CPACK_PACKAGE_DESCRIPTION
    "Tamrok sends files and whole folders to the people in your contact\n"
    "list through a store-and-forward relay, and the recipient accepts and\n"
    "downloads them later. This is the desktop client: one window hosting\n"
    "the application's page, with desktop notifications and a way from\n"
    "each download to the file manager.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tamrok.app)
# The dependencies are the packages of the shared libraries the executable links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
