# `cmake --install`: the game, the level tool, the run-time files, a
# launcher that runs the game from a directory of the user's own, the
# desktop entry, its icons, the software-centre metadata and the manual
# pages. The generators, tests and benchmarks are not installed.
#
# The same files go into two layouts. The plain one, under any prefix, is
# what `cmake --install` installs. The Debian one puts the programs into
# games/ and the files into share/games/ as the policy for games asks, with
# a copyright file and a changelog beside; its rules belong to the component
# `debian`, left out of a plain install, which `cpack -G DEB` packages
# (cmake/package.cmake).
include(GNUInstallDirs)

# The manual pages, with the version and date of this release, gzipped
# without a time stamp so that every build gives the same bytes.
set(ISOBOX_MAN_PAGES isobox.6 isobox-tool.6)
set(ISOBOX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
find_program(ISOBOX_GZIP gzip REQUIRED)
set(gzipped "")
foreach(page ${ISOBOX_MAN_PAGES})
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.in ${ISOBOX_MAN_DIR}/${page} @ONLY)
  add_custom_command(OUTPUT ${ISOBOX_MAN_DIR}/${page}.gz
    COMMAND ${ISOBOX_GZIP} -9 -n -c ${page} > ${page}.gz
    DEPENDS ${ISOBOX_MAN_DIR}/${page} WORKING_DIRECTORY ${ISOBOX_MAN_DIR} VERBATIM)
  list(APPEND gzipped ${ISOBOX_MAN_DIR}/${page}.gz)
endforeach()

# The Debian package's copyright file quotes each licence whole from the
# one file that holds it, each line indented and a blank line as " ." (the
# second pass for blank lines that follow one another).
function(isobox_copyright_text var file from)
  file(READ ${CMAKE_SOURCE_DIR}/${file} text)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${file})
  string(REGEX MATCH "${from}" text "${text}")
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(${var} " ${text}" PARENT_SCOPE)
endfunction()
isobox_copyright_text(ISOBOX_MIT_TEXT LICENSE "Permission is hereby granted.*SOFTWARE\\.")
isobox_copyright_text(ISOBOX_OFL_TEXT data/LICENSE-font.txt "SIL OPEN FONT LICENSE.*DEALINGS IN THE FONT SOFTWARE\\.")
set(ISOBOX_DEB_DOC ${CMAKE_BINARY_DIR}/debian-doc)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${ISOBOX_DEB_DOC}/copyright @ONLY)
add_custom_command(OUTPUT ${ISOBOX_DEB_DOC}/changelog.gz
  COMMAND ${ISOBOX_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog WORKING_DIRECTORY ${ISOBOX_DEB_DOC} VERBATIM)
add_custom_target(isobox_install_files ALL DEPENDS ${gzipped} ${ISOBOX_DEB_DOC}/changelog.gz)

# One layout: where the programs (BIN), the game itself (GAME), its files
# (SHARE), the shared files of desktops (DATA) and the manual pages (MAN)
# go, relative to the prefix; extra arguments go to every install() rule
# (the component).
function(isobox_install_layout name)
  cmake_parse_arguments(L "" "BIN;GAME;SHARE;DATA;MAN" "" ${ARGN})
  set(rule ${L_UNPARSED_ARGUMENTS})
  install(TARGETS isobox RUNTIME DESTINATION ${L_GAME} ${rule})
  install(TARGETS isobox-tool RUNTIME DESTINATION ${L_BIN} ${rule})
  install(FILES
    ${CMAKE_SOURCE_DIR}/data/maintiles.dat
    ${CMAKE_SOURCE_DIR}/data/player.dat
    ${CMAKE_SOURCE_DIR}/data/fonts.dat
    ${CMAKE_SOURCE_DIR}/data/backs.dat
    ${CMAKE_SOURCE_DIR}/data/marked.dat
    ${CMAKE_SOURCE_DIR}/data/sounds.dat
    ${CMAKE_SOURCE_DIR}/data/LICENSE-font.txt
    DESTINATION ${L_SHARE}/data ${rule})
  # Each pack with the index of its levels' hints beside it.
  install(FILES
    ${CMAKE_SOURCE_DIR}/levels/standard.pck
    ${CMAKE_SOURCE_DIR}/levels/standard.hints
    ${CMAKE_SOURCE_DIR}/levels/challenge.pck
    ${CMAKE_SOURCE_DIR}/levels/challenge.hints
    DESTINATION ${L_SHARE}/levels ${rule})

  # The launcher finds the game and its files relative to its own place, so
  # that `cmake --install --prefix`, DESTDIR, a package and a moved tree all
  # work. With relative directories that holds for any prefix; absolute
  # ones are taken as they were configured.
  if(IS_ABSOLUTE "${L_BIN}" OR IS_ABSOLUTE "${L_GAME}" OR IS_ABSOLUTE "${L_SHARE}")
    set(prefix "")
    foreach(dir BIN GAME SHARE)
      if(NOT IS_ABSOLUTE "${L_${dir}}")
        set(L_${dir} ${CMAKE_INSTALL_PREFIX}/${L_${dir}})
      endif()
    endforeach()
  else()
    set(prefix /prefix/)
  endif()
  file(RELATIVE_PATH ISOBOX_REL_GAME ${prefix}${L_BIN} ${prefix}${L_GAME}/isobox)
  file(RELATIVE_PATH ISOBOX_REL_SHARE ${prefix}${L_BIN} ${prefix}${L_SHARE})
  configure_file(${CMAKE_SOURCE_DIR}/desktop/isobox.in ${CMAKE_BINARY_DIR}/launcher/${name}/isobox @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher/${name}/isobox DESTINATION ${L_BIN} ${rule})

  install(FILES ${CMAKE_SOURCE_DIR}/desktop/isobox.desktop DESTINATION ${L_DATA}/applications ${rule})
  foreach(size 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/isobox-${size}.png
      DESTINATION ${L_DATA}/icons/hicolor/${size}x${size}/apps RENAME isobox.png ${rule})
  endforeach()
  # Software centres look the metadata up by its component id.
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/isobox.metainfo.xml DESTINATION ${L_DATA}/metainfo
    RENAME ${ISOBOX_APPSTREAM_ID}.metainfo.xml ${rule})
  install(FILES ${gzipped} DESTINATION ${L_MAN}/man6 ${rule})
endfunction()

if(TARGET isobox AND TARGET isobox-tool)
  # The launcher takes the name isobox in bin/; the game itself lives apart.
  isobox_install_layout(plain BIN ${CMAKE_INSTALL_BINDIR} GAME ${CMAKE_INSTALL_LIBEXECDIR}/isobox
    SHARE ${CMAKE_INSTALL_DATADIR}/isobox DATA ${CMAKE_INSTALL_DATADIR} MAN ${CMAKE_INSTALL_MANDIR})
  isobox_install_layout(debian BIN games GAME lib/games/isobox SHARE share/games/isobox
    DATA share MAN share/man COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${ISOBOX_DEB_DOC}/copyright ${ISOBOX_DEB_DOC}/changelog.gz DESTINATION share/doc/isobox
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()
