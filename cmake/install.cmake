# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# What `cmake --install` puts where, and the Debian package made of it.

set(veska_programs veska veska-sim)
if(TARGET veska-log)
  list(APPEND veska_programs veska-log)
endif()
if(TARGET veska-web)
  list(APPEND veska_programs veska-web)
  # What lintian says of veska-web's page and is wrong for it, with why.
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME veska)
  # The operator's service for a shack that serves the station always.
  install(FILES packaging/veska-web.service DESTINATION lib/systemd/user)
endif()
install(TARGETS ${veska_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and the package) strips as
# Debian's dh_strip does: the compiler's name in .comment and the .note
# section go too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${veska_programs})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The licence's terms (the machine-readable copyright file Debian reads) and
# the release history go with the programs; the README and the changelog
# compressed, as Debian keeps what is larger than a few kilobytes in
# /usr/share/doc.
set(veska_doc ${CMAKE_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${veska_doc}/README.md.gz ${veska_doc}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${veska_doc}
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/README.md > ${veska_doc}/README.md.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${veska_doc}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(veska_doc ALL DEPENDS ${veska_doc}/README.md.gz ${veska_doc}/changelog.gz)
install(FILES packaging/copyright ${veska_doc}/README.md.gz ${veska_doc}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/VESKA.MSG examples/EQUIP.TXT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Whoever builds the package for a distribution names themselves here.
set(VESKA_MAINTAINER "VESKA developers <veska@example.org>" CACHE STRING
  "The Debian package's maintainer, as Name <address>")
if(NOT VESKA_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "VESKA_MAINTAINER is \"${VESKA_MAINTAINER}\": a name and an address are needed, "
                      "as in \"Ann Example <ann@example.org>\"")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veska)
set(CPACK_PACKAGE_VENDOR "VESKA")
set(CPACK_PACKAGE_CONTACT "${VESKA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends as dpkg-shlibdeps computes it from the programs' libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# veska loads Hamlib only for a hamlib: line, so dpkg-shlibdeps does not see
# it: most stations have a TS-440 on a serial port and run without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ${VESKA_HAMLIB_PACKAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "station control for a PK-232 data controller and a TS-440 transceiver")
# The long description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VESKA is a full-screen terminal for the amateur-radio operator who works
the digital modes (AMTOR ARQ and FEC, Baudot RTTY, ASCII, Morse, packet)
with a PK-232 multimode data controller and a TS-440 transceiver on two
serial lines. Function keys switch both devices between receive and
transmit, change their mode together, send canned messages, tune the
transceiver, keep a log of contacts and capture or print received text.

A simulated PK-232 and TS-440 are built in, and veska-sim serves either on
a pseudo-terminal, so the program can be tried without a radio.")
include(CPack)
