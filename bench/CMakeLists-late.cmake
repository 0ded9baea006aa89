# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# veska-late-joiner-bench: a station joining a site's group late (see bench/README.md).
add_executable(veska-late-joiner-bench ${CMAKE_CURRENT_LIST_DIR}/late_joiner.cpp)
target_link_libraries(veska-late-joiner-bench PRIVATE veska_test_harness veska_wsjtx)
add_dependencies(veska-late-joiner-bench veska)
set_target_properties(veska-late-joiner-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
