#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
#
# Every source file under src/, tools/, bench/ and tests/, and the build's
# and CI's own (CMakeLists.txt, cmake/, .ci/), begins with the licence's
# SPDX line and the copyright line (after the #! line of a script), in the
# file's own comments: // in C++ and JavaScript, # elsewhere. What is not
# source there is the documentation (*.md), the fuzz targets' seeds and npm's
# package files (JSON, which has no comments: package.json names the
# licence).
#   licence_test.sh SOURCE_DIR
set -euo pipefail
top=$1
cd "$top"
spdx='SPDX-License-Identifier: GPL-3.0-or-later'
holder='Copyright The VESKA developers'
# LICENSE names the same licence.
grep -qx "$spdx" LICENSE || { echo "FAIL: LICENSE does not say $spdx" >&2; exit 1; }
failed=0
checked=0
while IFS= read -r -d '' file; do
  case $file in
    *.cpp | *.h | *.c | *.js) comment=// ;;
    *) comment='#' ;;
  esac
  first=$(head -n 1 "$file")
  if [[ $first == '#!'* ]]; then
    head=$(sed -n '2,3p' "$file")
  else
    head=$(head -n 2 "$file")
  fi
  if [ "$head" != "$comment $spdx"$'\n'"$comment $holder" ]; then
    echo "FAIL: $file does not begin with \"$comment $spdx\" and \"$comment $holder\"" >&2
    failed=1
  fi
  checked=$((checked + 1))
done < <(find src tools bench tests cmake .ci CMakeLists.txt man/CMakeLists.txt -type f ! -name '*.md' ! -name '*.json' \
           ! -path 'tests/fuzz/corpus/*' ! -name '.*' ! -name '*~' -print0 | sort -z)
[ $checked -gt 0 ] || { echo "FAIL: no source files under $top" >&2; exit 1; }
[ $failed -eq 0 ] && echo "ok: $checked source files"
exit $failed
