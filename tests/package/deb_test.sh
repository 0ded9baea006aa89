#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# The Debian package as a user gets it: built with CPack from this build,
# unpacked with dpkg-deb, and its programs run from the unpacked tree.
#   deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "one package expected: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = veska ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = hamradio ] || fail "Section: $(field Section)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "a long description expected: $description"
# Depends as dpkg-shlibdeps found it: the C library and terminfo's, versioned.
depends=$(field Depends)
for lib in 'libc6 (>= ' 'libtinfo6 (>= ' 'libstdc++6 (>= '; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# Hamlib is loaded only for a hamlib: line: recommended, not depended on.
[[ $depends != *libhamlib* ]] || fail "Depends names Hamlib: $depends"
[[ "$(field Recommends)" == libhamlib* ]] || fail "Recommends: $(field Recommends)"

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
for f in bin/veska bin/veska-sim share/man/man1/veska.1.gz share/man/man1/veska-sim.1.gz \
         share/man/man5/veska.5.gz share/doc/veska/README.md share/doc/veska/examples/VESKA.MSG; do
  [ -f "$root/$f" ] || fail "missing /usr/$f"
done
# Every program answers --version with its name and the project's version,
# every page renders without a warning.
for program in "$root"/bin/*; do
  name=$(basename "$program")
  out=$("$program" --version) || fail "$name --version: status $?"
  [ "$out" = "$name $version" ] || fail "$name --version: $out"
  [ -f "$root/share/man/man1/$name.1.gz" ] || fail "no manual page for $name"
done
for page in "$root"/share/man/man*/*.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1) || fail "groff: $page"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
# Nothing outside /usr, nothing left unstripped.
[ "$(ls "$work/root")" = usr ] || fail "files outside /usr: $(ls "$work/root")"
if file "$root"/bin/* | grep -q 'not stripped'; then fail "unstripped programs"; fi
echo "ok: $(basename "$deb"), Depends: $depends"
