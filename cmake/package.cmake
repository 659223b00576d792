# The Debian package: `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (dist/package.sh does both) writes
# vornic_VERSION_ARCH.deb with what `cmake --install` puts in place.
set(VORNIC_MAINTAINER "vornic maintainers <maintainers@users.noreply.c-seed-6e8c7c6e.example>"
  CACHE STRING "The package's maintainer, as Debian's Maintainer field takes it")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornic)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VORNIC_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time 3D game drawn in text")
set(CPACK_PACKAGE_DESCRIPTION
  "A software renderer draws a height-map landscape with water that mirrors
what stands above it, static 3D models and a layered character-cell player
sprite into a grid of code page 437 glyphs with foreground and background
colours. The game plays in the terminal it was started from, in its own X11
window (OpenGL 4.5), or as a shared world that one server draws for many
players who join it, locally or through ssh.

The package holds the game, its demo content, the tools that make and draw
that content, a load generator for the server, and a systemd unit that runs
the shared world.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link are found by dpkg-shlibdeps; adduser makes
# the server's account when the package is configured.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
# The window needs an OpenGL driver; the terminal game and the server do not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The unit and the manual pages name the configured prefix, so the package
# installs there; dist/package-config.cmake refuses any prefix but /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/dist/package-config.cmake)
include(CPack)
