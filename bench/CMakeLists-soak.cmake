# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# veska-soak: random line bytes and keys into a real veska for N minutes
# (see bench/README.md); build it in the sanitizer build.
add_executable(veska-soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp)
target_link_libraries(veska-soak PRIVATE veska_test_harness)
add_dependencies(veska-soak veska)
set_target_properties(veska-soak PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
