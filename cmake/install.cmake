# `cmake --install`: the game, the level tool, the run-time files, a
# launcher that runs the game from a directory of the user's own, the
# desktop entry and its icons. The generators, tests and benchmarks are not
# installed.
include(GNUInstallDirs)

if(TARGET isobox AND TARGET isobox-tool)
  # The launcher takes the name isobox in bin/; the game itself lives apart.
  set(ISOBOX_GAME_DIR ${CMAKE_INSTALL_LIBEXECDIR}/isobox)
  set(ISOBOX_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/isobox)

  install(TARGETS isobox RUNTIME DESTINATION ${ISOBOX_GAME_DIR})
  install(TARGETS isobox-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES
    ${CMAKE_SOURCE_DIR}/data/maintiles.dat
    ${CMAKE_SOURCE_DIR}/data/player.dat
    ${CMAKE_SOURCE_DIR}/data/fonts.dat
    ${CMAKE_SOURCE_DIR}/data/backs.dat
    ${CMAKE_SOURCE_DIR}/data/marked.dat
    ${CMAKE_SOURCE_DIR}/data/sounds.dat
    ${CMAKE_SOURCE_DIR}/data/LICENSE-font.txt
    DESTINATION ${ISOBOX_SHARE_DIR}/data)
  # Each pack with the index of its levels' hints beside it.
  install(FILES
    ${CMAKE_SOURCE_DIR}/levels/standard.pck
    ${CMAKE_SOURCE_DIR}/levels/standard.hints
    ${CMAKE_SOURCE_DIR}/levels/challenge.pck
    ${CMAKE_SOURCE_DIR}/levels/challenge.hints
    DESTINATION ${ISOBOX_SHARE_DIR}/levels)

  # The launcher finds the game and its files relative to its own place, so
  # that `cmake --install --prefix`, DESTDIR and a moved tree all work. With
  # the usual relative directories that holds for any prefix; absolute ones
  # are taken as they were configured.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBEXECDIR}"
     OR IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
    set(bin ${CMAKE_INSTALL_FULL_BINDIR})
    set(game ${CMAKE_INSTALL_FULL_LIBEXECDIR}/isobox/isobox)
    set(share ${CMAKE_INSTALL_FULL_DATADIR}/isobox)
  else()
    set(bin /prefix/${CMAKE_INSTALL_BINDIR})
    set(game /prefix/${ISOBOX_GAME_DIR}/isobox)
    set(share /prefix/${ISOBOX_SHARE_DIR})
  endif()
  file(RELATIVE_PATH ISOBOX_REL_GAME ${bin} ${game})
  file(RELATIVE_PATH ISOBOX_REL_SHARE ${bin} ${share})
  configure_file(${CMAKE_SOURCE_DIR}/desktop/isobox.in ${CMAKE_BINARY_DIR}/launcher/isobox @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/isobox DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${CMAKE_SOURCE_DIR}/desktop/isobox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/isobox-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME isobox.png)
  endforeach()
endif()
