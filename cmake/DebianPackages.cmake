# The game and the service as Debian packages, built by CPack from this build tree
# (scripts/package): hexabrawl_VERSION_amd64.deb from the install component "game",
# tarvo-backend_VERSION_amd64.deb from "backend". Their dependencies come from what the
# programs link, through dpkg-shlibdeps.
include(GNUInstallDirs)
set(DEBIAN_MAINTAINER "The Hexabrawl developers <maintainers@users.noreply.c-seed-fdb4b259.example>")

# Every package carries its copyright and a changelog (gzip -9n: the same bytes on every build).
set(debian_changelogs)
foreach(component game backend)
  if(component STREQUAL game)
    set(DEBIAN_PACKAGE hexabrawl)
  else()
    set(DEBIAN_PACKAGE tarvo-backend)
  endif()
  set(docs ${PROJECT_BINARY_DIR}/debian/${DEBIAN_PACKAGE})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${docs}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${docs}/changelog @ONLY)
  add_custom_command(OUTPUT ${docs}/changelog.gz
    COMMAND gzip -9nkf ${docs}/changelog
    DEPENDS ${docs}/changelog)
  list(APPEND debian_changelogs ${docs}/changelog.gz)
  install(FILES ${docs}/copyright ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${DEBIAN_PACKAGE}
          COMPONENT ${component})
endforeach()
add_custom_target(debian_changelogs ALL DEPENDS ${debian_changelogs})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game backend)
set(CPACK_PACKAGE_NAME hexabrawl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DEBIAN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME hexabrawl)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_GAME_DESCRIPTION "free-to-play fighting game
Hexabrawl is a fighting game of 25 levels: pick a hero, punch and kick your
way through the rivals of each level, and earn coins for the next. It plays in
a window with a keyboard or a gamepad, or headless for scripted and automated
play.")

set(CPACK_DEBIAN_BACKEND_PACKAGE_NAME tarvo-backend)
set(CPACK_DEBIAN_BACKEND_PACKAGE_SECTION net)
set(CPACK_DEBIAN_BACKEND_PACKAGE_DEPENDS "adduser, init-system-helpers (>= 1.52)")
set(CPACK_DEBIAN_BACKEND_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/tarvo-backend/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/tarvo-backend/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/tarvo-backend/postrm
    ${CMAKE_CURRENT_LIST_DIR}/debian/tarvo-backend/conffiles)
set(CPACK_DEBIAN_BACKEND_DESCRIPTION "backend service for games built with the Tarvo SDK
The service a studio runs for its games: remote configuration, advertising
waterfalls, analytics ingest and the operator's commands that set and read
them. It runs as a systemd service under its own user, keeps its data in
/var/lib/tarvo-backend and reads its settings from /etc/tarvo-backend.")

include(CPack)
