#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
#
# Whoever builds the package names its maintainer when configuring:
# -DVESKA_MAINTAINER="Name <address>" becomes the package's Maintainer, and
# anything else stops the configuration with a message that says why
# (configured only, in directories of their own).
#   maintainer_test.sh SOURCE_DIR
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'wait; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
configure() {  # DIR MAINTAINER
  cmake -S "$top" -B "$work/$1" -DVESKA_TESTS=OFF -DVESKA_PGO=OFF "-DVESKA_MAINTAINER=$2" >"$work/$1.log" 2>&1
}

# Each configuration in a directory of its own, all at once.
configure good 'Ann Example <ann@example.net>' &
good=$!
bad_values=('ann@example.net' 'Ann Example' 'Ann <ann>')
bad_jobs=()
for i in "${!bad_values[@]}"; do
  configure "bad$i" "${bad_values[$i]}" &
  bad_jobs+=($!)
done

wait "$good" || { cat "$work/good.log" >&2; fail "configure"; }
grep -qF 'set(CPACK_PACKAGE_CONTACT "Ann Example <ann@example.net>")' "$work/good/CPackConfig.cmake" ||
  fail "the maintainer given is not the package's: $(grep CPACK_PACKAGE_CONTACT "$work/good/CPackConfig.cmake")"

for i in "${!bad_values[@]}"; do
  bad=${bad_values[$i]}
  if wait "${bad_jobs[$i]}"; then fail "configured with VESKA_MAINTAINER=$bad"; fi
  tr -s ' \n' ' ' <"$work/bad$i.log" | grep -qF "VESKA_MAINTAINER is \"$bad\": a name and an address are needed" ||
    { cat "$work/bad$i.log" >&2; fail "no message for VESKA_MAINTAINER=$bad"; }
done
echo "ok"
