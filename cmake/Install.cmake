# Installing the game: the executable and data.lib together in
# <prefix>/lib/zorvane/ (the game finds its archive beside the real path of
# the running program), <prefix>/games/zorvane (where Debian puts games) and
# <prefix>/bin/zorvane links to it, the archive tool, the hall of fame server
# (where it is built) with its system service, desktop integration,
# compressed manual pages, the copyright and changelog; and a Debian package
# of all that.
include(GNUInstallDirs)

set(ZV_GAME_DIR lib/zorvane)

install(TARGETS zorvane RUNTIME DESTINATION ${ZV_GAME_DIR})
install(FILES ${CMAKE_BINARY_DIR}/data.lib DESTINATION ${ZV_GAME_DIR})
# The headless build is for testing an installed tree; it is not packaged.
install(TARGETS zorvane-headless RUNTIME DESTINATION ${ZV_GAME_DIR} COMPONENT headless
        EXCLUDE_FROM_ALL)
install(TARGETS zorvane-lib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The hall of fame server beside the game's data.lib (it plays replays with
# it), a link to it on the PATH, its manual page and its system service
# (installed, not enabled).
if(TARGET zorvane-hall)
  install(TARGETS zorvane-hall RUNTIME DESTINATION ${ZV_GAME_DIR})
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${dir}\")
    file(CREATE_LINK ../${ZV_GAME_DIR}/zorvane-hall \"\${dir}/zorvane-hall\" SYMBOLIC)
    message(STATUS \"Installing: \${dir}/zorvane-hall -> ../${ZV_GAME_DIR}/zorvane-hall\")
  ")
  install(FILES dist/zorvane-hall.service DESTINATION lib/systemd/system)
endif()
# Stripping (cpack, cmake --install --strip) drops the compiler's notes too,
# as Debian's own packages do.
set(ZV_STRIPPED ${ZV_GAME_DIR}/zorvane ${CMAKE_INSTALL_BINDIR}/zorvane-lib)
if(TARGET zorvane-hall)
  list(APPEND ZV_STRIPPED ${ZV_GAME_DIR}/zorvane-hall)
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${ZV_STRIPPED})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
    endforeach()
  endif()
")

# Relative links, so that the tree works under DESTDIR and when moved.
foreach(linkdir ${CMAKE_INSTALL_BINDIR} games)
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${linkdir}\")
    file(MAKE_DIRECTORY \"\${dir}\")
    file(CREATE_LINK ../${ZV_GAME_DIR}/zorvane \"\${dir}/zorvane\" SYMBOLIC)
    message(STATUS \"Installing: \${dir}/zorvane -> ../${ZV_GAME_DIR}/zorvane\")
  ")
endforeach()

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

# Manual pages and the changelog go compressed, the copyright as it is.
find_program(GZIP gzip REQUIRED)
set(ZV_COMPRESSED)
set(ZV_PAGES zorvane.6 zorvane-lib.1 changelog)
if(TARGET zorvane-hall)
  list(APPEND ZV_PAGES zorvane-hall.1)
endif()
foreach(file ${ZV_PAGES})
  set(out ${CMAKE_BINARY_DIR}/dist/${file})
  add_custom_command(
    OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/dist/${file} ${out}
    COMMAND ${GZIP} -9nf ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/dist/${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  list(APPEND ZV_COMPRESSED ${out}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${ZV_COMPRESSED})
install(FILES ${CMAKE_BINARY_DIR}/dist/zorvane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/dist/zorvane-lib.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET zorvane-hall)
  install(FILES ${CMAKE_BINARY_DIR}/dist/zorvane-hall.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES dist/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB in the build folder makes the Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VENDOR "Zorvane developers")
set(CPACK_PACKAGE_CONTACT "Zorvane developers <maintainers@zorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast 2-D arcade space shooter")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Slide your ship with the mouse and shoot down waves of enemy ships that\nspiral out of a portal. One hit ends the game; the ten best scores are kept\nper user. zorvane-hall, a hall of fame server, plays every game sent to it\nagain before it takes its score.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The hall client loads libcurl when a hall is set, so the programs' links
# do not name it: the package does (shlibdeps adds the rest).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package carries no debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
