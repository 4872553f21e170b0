# Run by cmake --install and cpack (COMPONENT server): the server's configuration, from the
# example, and its systemd units, with the paths of the prefix being installed to:
# zvserver.service for one server, zvserver@.service for one per configuration file
# (zvserver@NAME reads zvserver/NAME.conf). A /usr installation (a package) keeps its
# configuration in /etc, as distributions do.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(etc "/etc")
else()
  set(etc "${prefix}/etc")
endif()
file(INSTALL "${ZVSERVER_SOURCE}/zvserver.conf.example" DESTINATION "${etc}"
     RENAME zvserver.conf)
set(ZV_BIN "${prefix}/${ZVSERVER_BINDIR}")
# Each installation writes its units apart: two installs of one build tree may run at once.
string(SHA1 tag "$ENV{DESTDIR}${prefix}")
set(units "${ZVSERVER_BINARY}/units-${tag}")
foreach(unit zvserver zvserver@)
  if(unit STREQUAL "zvserver")
    set(ZV_UNIT_NAME "")
    set(ZV_UNIT_CONFIG "${etc}/zvserver.conf")
    set(ZV_UNIT_STATE zvserver)
    set(ZV_UNIT_NOTE "Edit ${ZV_UNIT_CONFIG}, then: systemctl enable --now zvserver")
  else()
    set(ZV_UNIT_NAME " %i")
    set(ZV_UNIT_CONFIG "${etc}/zvserver/%i.conf")
    set(ZV_UNIT_STATE zvserver/%i)
    set(ZV_UNIT_NOTE "One server per configuration: zvserver@NAME reads ${ZV_UNIT_CONFIG}.")
  endif()
  configure_file("${ZVSERVER_SOURCE}/zvserver.service.in" "${units}/${unit}.service" @ONLY)
  file(INSTALL "${units}/${unit}.service" DESTINATION "${prefix}/lib/systemd/system")
endforeach()
file(REMOVE_RECURSE "${units}")
