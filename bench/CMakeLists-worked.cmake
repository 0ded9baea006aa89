# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# veska-worked-bench: worked before on a million-record log (see bench/README.md).
add_executable(veska-worked-bench ${CMAKE_CURRENT_LIST_DIR}/worked_before.cpp)
target_link_libraries(veska-worked-bench PRIVATE veska_test_harness veska_network)
add_dependencies(veska-worked-bench veska)
set_target_properties(veska-worked-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
