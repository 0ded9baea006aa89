# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# Profile-guided optimisation of the optimised GCC builds. A received byte
# takes a long row of small steps through the emulated PC, the driver and
# the main loop, and how fast they go depends on which the compiler inlines,
# how it lays out their branches and where it keeps their values; from a
# profile of them running it chooses far better than from the source alone
# (a received byte costs about a quarter less CPU).
#
# The build first makes an instrumented veska of its own (in pgo-training/
# under the build directory, with the same compiler and build type), runs it
# on a flood of received text (tools/pgo_train.cpp), and compiles the
# station's libraries from the counts; whatever the run did not reach is
# optimised as without a profile. A machine that cannot run the training
# gets the plain optimised build.
#
#   VESKA_PGO: AUTO (GCC's Release and RelWithDebInfo builds, without the
#   sanitizers or the fuzzer), ON (the same, and an error where it cannot
#   be), OFF.
set(VESKA_PGO AUTO CACHE STRING "Profile-guided optimisation: AUTO, ON or OFF")
# Set by the build for the instrumented veska it makes: the directory its
# counts go to.
set(VESKA_PGO_TRAINING "" CACHE STRING "For the instrumented build only: where its profile goes")
mark_as_advanced(VESKA_PGO_TRAINING)

# Object files are named relative to the build directory in the profile,
# so that the two builds find each other's.
set(veska_pgo_common -fprofile-prefix-path=${CMAKE_BINARY_DIR})

if(VESKA_PGO_TRAINING)
  add_compile_options(-fprofile-generate=${VESKA_PGO_TRAINING} ${veska_pgo_common})
  add_link_options(-fprofile-generate=${VESKA_PGO_TRAINING})
  set(VESKA_PGO_ACTIVE OFF)
  return()
endif()

set(VESKA_PGO_ACTIVE OFF)
set(veska_pgo_possible OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$"
   AND NOT VESKA_SANITIZE AND NOT VESKA_FUZZ)
  # GCC 11 and later name the profile's files relative to a directory.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fprofile-prefix-path=${CMAKE_BINARY_DIR} VESKA_HAVE_PROFILE_PREFIX_PATH)
  if(VESKA_HAVE_PROFILE_PREFIX_PATH)
    set(veska_pgo_possible ON)
  endif()
endif()
if(VESKA_PGO STREQUAL "ON" AND NOT veska_pgo_possible)
  message(FATAL_ERROR "VESKA_PGO=ON needs GCC 11 or later and a Release or RelWithDebInfo build without sanitizers")
endif()
if(NOT VESKA_PGO STREQUAL "OFF" AND veska_pgo_possible)
  set(VESKA_PGO_ACTIVE ON)
endif()
if(NOT VESKA_PGO_ACTIVE)
  return()
endif()

set(VESKA_PGO_PROFILE_DIR ${CMAKE_BINARY_DIR}/pgo-profile)
# The instrumented build runs inside this one's build step, where make's
# job server does not reach: it takes every core itself.
cmake_host_system_information(RESULT veska_pgo_jobs QUERY NUMBER_OF_LOGICAL_CORES)
include(ExternalProject)
ExternalProject_Add(veska_pgo_training
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/pgo-training
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
             -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
             -DVESKA_WERROR=${VESKA_WERROR}
             -DVESKA_TESTS=OFF
             -DVESKA_PGO=OFF
             -DVESKA_WEB=OFF
             -DVESKA_PGO_TRAINING=${VESKA_PGO_PROFILE_DIR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target veska_pgo_profile --parallel ${veska_pgo_jobs}
  # Its own build knows when veska changed and the run must be done again.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  EXCLUDE_FROM_ALL ON)

add_compile_options(-fprofile-use=${VESKA_PGO_PROFILE_DIR} -fprofile-partial-training ${veska_pgo_common}
                    -Wno-missing-profile -Wno-coverage-mismatch)
add_link_options(-fprofile-use=${VESKA_PGO_PROFILE_DIR} -fprofile-partial-training)

# Every target of `dir` is compiled after the training run.
function(veska_pgo_after_training dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      add_dependencies(${target} veska_pgo_training)
    endif()
  endforeach()
  # One folder a library: the libraries are in the folders below.
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    veska_pgo_after_training(${subdir})
  endforeach()
endfunction()
