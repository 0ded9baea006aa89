# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# Hamlib for the hamlib: line backend. veska compiles against its header but
# does not link it: the library is loaded when a hamlib: line is opened, by
# the soname of the library pkg-config names, so that a station without such
# a line never maps it. VESKA_HAMLIB_SONAME is that soname, and
# VESKA_HAMLIB_PACKAGE the Debian package that holds it (libfoo.so.N is in
# libfooN, libfoo2.so.N in libfoo2-N).
pkg_check_modules(HAMLIB REQUIRED IMPORTED_TARGET hamlib)

find_library(VESKA_HAMLIB_LIBRARY NAMES hamlib HINTS ${HAMLIB_LIBRARY_DIRS} NO_CACHE)
if(NOT VESKA_HAMLIB_LIBRARY)
  message(FATAL_ERROR "Hamlib's shared library (libhamlib-dev) not found in ${HAMLIB_LIBRARY_DIRS}")
endif()
if(NOT CMAKE_OBJDUMP)
  message(FATAL_ERROR "objdump (binutils) is needed to read Hamlib's soname")
endif()
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${VESKA_HAMLIB_LIBRARY}
                OUTPUT_VARIABLE hamlib_headers RESULT_VARIABLE hamlib_objdump_status)
string(REGEX MATCH "SONAME +([^ \t\r\n]+)" hamlib_soname_line "${hamlib_headers}")
if(NOT hamlib_objdump_status EQUAL 0 OR NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "no soname in ${VESKA_HAMLIB_LIBRARY}")
endif()
set(VESKA_HAMLIB_SONAME ${CMAKE_MATCH_1})
string(REGEX REPLACE "^(.*)\\.so\\.(.*)$" "\\1;\\2" hamlib_name_parts "${VESKA_HAMLIB_SONAME}")
list(GET hamlib_name_parts 0 hamlib_stem)
list(GET hamlib_name_parts 1 hamlib_version)
if(hamlib_stem MATCHES "[0-9]$")
  set(VESKA_HAMLIB_PACKAGE "${hamlib_stem}-${hamlib_version}")
else()
  set(VESKA_HAMLIB_PACKAGE "${hamlib_stem}${hamlib_version}")
endif()
string(TOLOWER "${VESKA_HAMLIB_PACKAGE}" VESKA_HAMLIB_PACKAGE)
string(REPLACE "_" "-" VESKA_HAMLIB_PACKAGE "${VESKA_HAMLIB_PACKAGE}")
message(STATUS "Hamlib loaded at run time as ${VESKA_HAMLIB_SONAME} (${VESKA_HAMLIB_PACKAGE})")
