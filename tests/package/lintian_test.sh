#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
#
# Debian's package checker on the package of this build: no error, no
# warning, and no informational tag either (hardening and stripping are
# reported there).
# Where a tag is wrong for this package, a line of
# /usr/share/lintian/overrides/veska overrides it, after a comment with the
# reason (packaging/lintian-overrides, installed with veska-web); an override that no longer matches is itself an
# informational tag, so none can outlive its tag.
#   lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "one package expected: ${debs[*]}"

# Pedantic tags are shown, for the reader, but do not fail the test: they
# come and go with lintian's versions.
if ! lintian --display-info --pedantic --fail-on error,warning,info "${debs[0]}" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian"
fi
grep -v 'running with root privileges' "$work/lintian.log" || true
echo "ok: lintian $(lintian --version | grep -o '[0-9][0-9.a-z+~-]*$') on $(basename "${debs[0]}")"
