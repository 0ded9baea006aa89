# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# What `cmake --install` puts where, and the Debian package made of it.

install(TARGETS veska veska-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET veska-log)
  install(TARGETS veska-log RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/VESKA.MSG examples/EQUIP.TXT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(VESKA_MAINTAINER "VESKA developers <veska@example.org>" CACHE STRING "The Debian package's maintainer")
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
