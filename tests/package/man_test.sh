#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# The manual pages render without a warning and say something.
#   man_test.sh DIR   (the build's man directory, version filled in)
set -euo pipefail
status=0
pages=("$1"/*.[1-8])
[ -f "${pages[0]}" ] || { echo "FAIL: no pages in $1" >&2; exit 1; }
for page in "${pages[@]}"; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then echo "FAIL: $(basename "$page"): $warnings" >&2; status=1; fi
  # On a terminal, with tables laid out (tbl), as man lays a page out for
  # one of 80 columns and one of 120 (lintian's width): two columns less.
  for width in -rLL=78n -rLL=118n; do
    warnings=$(groff -t -man -Tutf8 -ww -z $width "$page" 2>&1)
    if [ -n "$warnings" ]; then echo "FAIL: $(basename "$page") at ${width#-rLL=}: $warnings" >&2; status=1; fi
  done
  if grep -q '@[A-Z_]*@' "$page"; then echo "FAIL: $(basename "$page"): unfilled @VARIABLE@" >&2; status=1; fi
  text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
  for heading in NAME SYNOPSIS DESCRIPTION; do
    [[ $page == *.5 && $heading == SYNOPSIS ]] && continue
    grep -q "^$heading" <<<"$text" || { echo "FAIL: $(basename "$page") has no $heading" >&2; status=1; }
  done
done
exit $status
