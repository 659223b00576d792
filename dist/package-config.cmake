# Read by cpack when it packages: a Debian package installs under /usr, where
# its unit and manual pages say the programs and the content are.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "a Debian package installs under /usr: configure the build with "
    "-DCMAKE_INSTALL_PREFIX=/usr (dist/package.sh does), not ${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()
