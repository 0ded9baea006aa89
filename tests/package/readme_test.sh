#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# The README's sample station file is the example that is installed and
# that tools/dev demo starts with: its block, copied as it stands, is the
# file (the notes stand beside it, not in it).
#   readme_test.sh SOURCE_DIR
set -euo pipefail
top=$1
sample=$(awk '/^## The station file/ {s = 1} s && /^```/ {n++; next} s && n == 1' "$top/README.md")
if [ "$sample" != "$(cat "$top/examples/VESKA.MSG")" ]; then
  echo "FAIL: the README's station file differs from examples/VESKA.MSG:" >&2
  diff <(echo "$sample") "$top/examples/VESKA.MSG" >&2 || true
  exit 1
fi
grep -q 'examples/VESKA.MSG' "$top/tools/dev" || { echo "FAIL: tools/dev demo does not start from examples/VESKA.MSG" >&2; exit 1; }
