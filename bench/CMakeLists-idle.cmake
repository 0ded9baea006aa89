# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# veska-idle-bench: CPU used by an idle station (see bench/README.md).
add_executable(veska-idle-bench ${CMAKE_CURRENT_LIST_DIR}/idle_cpu.cpp)
target_link_libraries(veska-idle-bench PRIVATE veska_test_harness)
add_dependencies(veska-idle-bench veska)
set_target_properties(veska-idle-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
