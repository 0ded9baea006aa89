# Received-text benchmarks (see bench/README.md): CPU per received byte
# beside picocom, and terminal bytes per received character at 1,200 baud.
add_executable(veska-flood-cpu-bench ${CMAKE_CURRENT_LIST_DIR}/flood_cpu.cpp)
add_executable(veska-flood-bytes-bench ${CMAKE_CURRENT_LIST_DIR}/flood_terminal_bytes.cpp)
foreach(bench IN ITEMS veska-flood-cpu-bench veska-flood-bytes-bench)
  target_link_libraries(${bench} PRIVATE veska_test_harness)
  add_dependencies(${bench} veska)
  set_target_properties(${bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
