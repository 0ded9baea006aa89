# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# Received-text benchmarks (see bench/README.md): CPU per received byte in
# a flood, and terminal bytes and delay per character at 1,200 baud, each
# beside picocom and minicom.
add_executable(veska-flood-cpu-bench ${CMAKE_CURRENT_LIST_DIR}/flood_cpu.cpp)
add_executable(veska-line-rate-bench ${CMAKE_CURRENT_LIST_DIR}/line_rate.cpp)
foreach(bench IN ITEMS veska-flood-cpu-bench veska-line-rate-bench)
  target_link_libraries(${bench} PRIVATE veska_test_harness)
  add_dependencies(${bench} veska)
  set_target_properties(${bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
