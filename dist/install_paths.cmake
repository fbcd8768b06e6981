# Runs at install time: writes the systemd units and the example crontab
# with the programs' installed path, and lists them in the manifest as
# CMake lists what it installs itself, without DESTDIR.
set(BINDIR "${CMAKE_INSTALL_PREFIX}/${TW_BINDIR}")
set(PACKAGE "${TW_PACKAGE}")

function(tw_install_configured template path)
  set(out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${path}")
  message(STATUS "Installing: ${out}")
  configure_file("${TW_DIST_DIR}/${template}" "${out}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${path}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}"
      PARENT_SCOPE)
endfunction()

foreach(PROGRAM tw2fx tw2uupc)
  if(PROGRAM STREQUAL "tw2fx")
    set(TRANSPORT FXUUCICO)
    set(WATCHED "transport system")
    set(EXAMPLE /srv/fido/c/FX/SPOOL/NEIGHBR)
  else()
    set(TRANSPORT UUPC/extended)
    set(WATCHED "transport inbound")
    set(EXAMPLE /srv/fido/c/UUPC/SPOOL/hubsys/X)
  endif()
  foreach(kind service timer path)
    tw_install_configured("converter@.${kind}.in"
                          "lib/systemd/system/${PROGRAM}@.${kind}")
  endforeach()
endforeach()
tw_install_configured(crontab.in "${TW_DOC_DIR}/examples/crontab")
