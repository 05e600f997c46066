# `cpack -G DEB` in the build tree: isobox_VERSION_ARCH.deb, the component
# `debian` of cmake/install.cmake (the programs in /usr/games, the game
# itself in /usr/lib/games/isobox, its files in /usr/share/games/isobox),
# stripped, with Depends worked out by dpkg-shlibdeps from the libraries
# the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME isobox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the isobox developers")
set(CPACK_PACKAGE_CONTACT "${ISOBOX_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "isometric 3D box-pushing puzzle game")
set(CPACK_PACKAGE_DESCRIPTION "Bring a box onto every mark in a small three-dimensional world drawn in an
isometric view that turns in quarter turns. Bob walks on floors and walls,
climbs stairs, pushes boxes, shoves them or lifts them onto a step, and
boxes fall: a box that falls on Bob ends the attempt. Every move can be
undone; the game gives hints and says when a level can no longer be
finished, and remembers each level's fewest moves.
.
Two packs of levels come with it. The level tool isobox-tool builds,
checks, solves, renders and plays levels without a screen, and imports 2D
Sokoban collections as level packs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ISOBOX_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the Debian layout, and the directories with the usual permissions
# whatever the umask of the one who packs.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};isobox;debian;/")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
