# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# veska-web in Debian's Chromium beside shellinabox (Debian's shellinaboxd)
# and wetty (npm's, the version bench/web/package-lock.json pins, installed
# by `npm ci` into the build tree with its node-pty built), each with the
# same veska behind it (see bench/README.md): received text to the page's
# terminal, bytes over the connections. The veska-web-bench target builds
# what it needs; build/veska-web-bench runs it.
if(TARGET veska-web AND TARGET veska_web_test_modules)
  find_program(VESKA_SHELLINABOXD shellinaboxd PATHS /usr/bin /usr/sbin)
  if(NOT VESKA_SHELLINABOXD)
    set(VESKA_SHELLINABOXD shellinaboxd)
    message(STATUS "veska-web-bench needs shellinaboxd (tools/dev bench installs Debian's shellinabox)")
  endif()
  set(peers_dir ${CMAKE_CURRENT_BINARY_DIR}/web-peers)
  set(peers_lock ${CMAKE_CURRENT_LIST_DIR}/web/package.json ${CMAKE_CURRENT_LIST_DIR}/web/package-lock.json)
  file(MAKE_DIRECTORY ${peers_dir})
  add_custom_command(OUTPUT ${peers_dir}/node_modules/wetty/package.json
    COMMAND ${CMAKE_COMMAND} -E copy ${peers_lock} ${peers_dir}
    COMMAND ${CMAKE_COMMAND} -E env npm_config_update_notifier=false
            ${VESKA_TEST_NPM} ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${peers_dir}
    DEPENDS ${peers_lock}
    COMMENT "Installing wetty for veska-web-bench (npm ci, node-pty built)"
    VERBATIM)
  add_custom_target(veska_web_bench_peers DEPENDS ${peers_dir}/node_modules/wetty/package.json)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/veska-web-bench
    CONTENT "#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# veska-web-bench [seconds] [rounds]
VESKA_WEB_BINARY='$<TARGET_FILE:veska-web>' VESKA_BINARY='$<TARGET_FILE:veska>' VESKA_SOURCE_DIR='${CMAKE_SOURCE_DIR}' \\
VESKA_WEB_NODE_MODULES='${CMAKE_BINARY_DIR}/tests/web/npm/node_modules' \\
VESKA_WETTY='${peers_dir}/node_modules/wetty/build/main.js' VESKA_SHELLINABOXD='${VESKA_SHELLINABOXD}' \\
  exec '${VESKA_NODE}' '${CMAKE_CURRENT_LIST_DIR}/web/web_bench.js' \"$@\"
"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_target(veska-web-bench DEPENDS veska veska-web veska_web_test_modules veska_web_bench_peers)
endif()
