#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# A hand build on a machine without GoogleTest: it configures, leaves the
# tests out, and keeps warnings as warnings.
#   hand_build_test.sh SOURCE_DIR
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'kill ${insisting:-} 2>/dev/null || true; wait; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# -DVESKA_TESTS=ON insists on them; configured beside the plain build, in a
# directory of its own.
cmake -S "$top" -B "$work/on" -DVESKA_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null 2>&1 &
insisting=$!

cmake -S "$top" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure without GoogleTest"; }
grep -q "Tests not built" "$work/configure.log" || fail "no word that the tests are left out"
grep -q '^VESKA_WERROR:BOOL=OFF$' "$work/CMakeCache.txt" || fail "warnings are errors by default"
targets=$(cmake --build "$work" --target help)
grep -q '\.\.\. veska$' <<<"$targets" || fail "no veska target"
if grep -q '_tests$' <<<"$targets"; then fail "test targets without GoogleTest"; fi

if wait "$insisting"; then
  fail "VESKA_TESTS=ON configured without GoogleTest"
fi
