# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# veska-web in Debian's Chromium (see bench/README.md): received text to the
# browser's screen, a key to the line, bytes over the WebSocket. The
# veska-web-bench target builds what it needs; build/veska-web-bench runs it.
if(TARGET veska-web AND TARGET veska_web_test_modules)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/veska-web-bench
    CONTENT "#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# veska-web-bench [seconds] [rounds]
VESKA_WEB_BINARY='$<TARGET_FILE:veska-web>' VESKA_SOURCE_DIR='${CMAKE_SOURCE_DIR}' \\
VESKA_WEB_NODE_MODULES='${CMAKE_BINARY_DIR}/tests/web/npm/node_modules' \\
  exec '${VESKA_NODE}' '${CMAKE_CURRENT_LIST_DIR}/web/web_bench.js' \"$@\"
"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_target(veska-web-bench DEPENDS veska-web veska_web_test_modules)
endif()
