# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
#
# The hardening Debian builds its packages with (dpkg-buildflags with
# hardening=+all): the programs read bytes from serial lines and the
# network, so a fault in a parser should end in a stopped program, not in
# code run for the sender. Position-independent executables, a stack
# protector and stack-clash probes, checked buffer functions, control-flow
# protection where the target has it, and a read-only relocation table
# bound at start. Every flag is tried first, so another compiler or target
# builds with what it has.
#
# The sanitizer and fuzzer builds leave it out: they check more than it
# does, and AddressSanitizer replaces the functions it would check.
if(VESKA_SANITIZE OR VESKA_FUZZ)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "VESKA_HAVE${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have})
    add_compile_options(${flag})
  endif()
endforeach()
# A format string from a variable is a warning (an error in tools/dev and CI).
add_compile_options(-Wformat -Wformat-security)

# The checked functions need the optimiser; a compiler that defines a level
# of its own gets this one.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()

foreach(flag -Wl,-z,relro -Wl,-z,now)
  string(MAKE_C_IDENTIFIER "VESKA_HAVE${flag}" have)
  check_linker_flag(CXX ${flag} ${have})
  if(${have})
    add_link_options(${flag})
  endif()
endforeach()
