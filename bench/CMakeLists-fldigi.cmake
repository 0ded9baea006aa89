# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# veska-fldigi-bench: the fldigi: line's idle CPU and latencies (see bench/README.md).
add_executable(veska-fldigi-bench ${CMAKE_CURRENT_LIST_DIR}/fldigi_line.cpp)
target_link_libraries(veska-fldigi-bench PRIVATE veska_test_harness)
add_dependencies(veska-fldigi-bench veska)
set_target_properties(veska-fldigi-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
