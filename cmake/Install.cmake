# Installing the game: the executable and data.lib together in
# <prefix>/lib/zorvane/ (the game finds its archive beside the real path of
# the running program), <prefix>/bin/zorvane a link to it, the archive tool,
# desktop integration, manual pages; and a Debian package of all that.
include(GNUInstallDirs)

set(ZV_GAME_DIR lib/zorvane)

install(TARGETS zorvane RUNTIME DESTINATION ${ZV_GAME_DIR})
install(FILES ${CMAKE_BINARY_DIR}/data.lib DESTINATION ${ZV_GAME_DIR})
# The headless build is for testing an installed tree; it is not packaged.
install(TARGETS zorvane-headless RUNTIME DESTINATION ${ZV_GAME_DIR} COMPONENT headless
        EXCLUDE_FROM_ALL)
install(TARGETS zorvane-lib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A relative link, so that the tree works under DESTDIR and when moved.
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  file(CREATE_LINK ../${ZV_GAME_DIR}/zorvane \"\${bindir}/zorvane\" SYMBOLIC)
  message(STATUS \"Installing: \${bindir}/zorvane -> ../${ZV_GAME_DIR}/zorvane\")
")

# The icon is the player's ship, drawn by the asset generator.
set(ZV_ICON_SIZES 32 64 128 256)
set(ZV_ICONS)
foreach(size IN LISTS ZV_ICON_SIZES)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}/zorvane.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
    COMMAND zorvane-assets --icon ${size} ${icon}
    DEPENDS zorvane-assets
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND ZV_ICONS ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${ZV_ICONS})

install(FILES dist/net.zorvane.Zorvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/net.zorvane.Zorvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES dist/zorvane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES dist/zorvane-lib.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB in the build folder makes the Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR "Zorvane developers")
set(CPACK_PACKAGE_CONTACT "Zorvane developers <maintainers@zorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast 2-D arcade space shooter")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Slide your ship with the mouse and shoot down waves of enemy ships that spiral out\n of a portal. One hit ends the game; the ten best scores are kept per user.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package carries no debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The installed tree, tried out: a scratch prefix, the per-user scores, --scale.
if(ZORVANE_TESTS AND TARGET zorvane)
  add_test(NAME install.prefix
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install.prefix PROPERTIES LABELS install TIMEOUT 300)
endif()
