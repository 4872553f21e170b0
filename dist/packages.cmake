# cpack (run in a build tree): Debian packages of the install's three parts, laid out for /usr
# as a distribution lays out its packages: zelvo-data (the data set, for any architecture),
# zelvo (the game; it pulls in the data) and zelvo-server (zvserver, zvload, the configuration in
# /etc and the systemd units; the data too, none of the game's graphics libraries).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Zelvo developers <zelvo@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so the install-time paths (the units, /etc) are the package's own.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL data server)
if(ZV_GAME)
  list(APPEND CPACK_COMPONENTS_ALL game)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the binaries link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(ZV_DATA_DEPENDS "zelvo-data (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME zelvo-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
# The first line of a description is the package's summary.
set(CPACK_DEBIAN_DATA_DESCRIPTION "Data of the Zelvo dirt-bike racing game
The default track, bikes, pictures and sounds, for the game and its race server.")

set(CPACK_DEBIAN_GAME_PACKAGE_NAME zelvo)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS ${ZV_DATA_DEPENDS})
# Mesa draws the game where no other OpenGL driver is installed.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS libgl1-mesa-dri)
set(CPACK_DEBIAN_GAME_DESCRIPTION "Dirt-bike racing on a track that ruts under the tires
Ride a bike simulated as seven rigid bodies on a dirt track whose ground ruts under the
tires, against robot riders that learn lines, in time trials and points series, or online
on a race server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME zelvo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS ${ZV_DATA_DEPENDS})
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The configuration is the administrator's once installed.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/deb/zelvo-server/conffiles)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "Race server of the Zelvo dirt-bike racing game
zvserver hosts online races over UDP; systemd units (Type=notify, with a watchdog) run one
or many, and it speaks Agones' SDK interface when run in a fleet. zvload puts simulated
riders on a server to measure it.")
include(CPack)
