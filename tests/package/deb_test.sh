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
grep -Eq '^[^<>@]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
for f in bin/veska bin/veska-sim share/man/man1/veska.1.gz share/man/man1/veska-sim.1.gz \
         share/man/man5/veska.5.gz share/doc/veska/README.md.gz share/doc/veska/examples/VESKA.MSG \
         share/doc/veska/copyright share/doc/veska/changelog.gz; do
  [ -f "$root/$f" ] || fail "missing /usr/$f"
done
doc=$root/share/doc/veska
cmp -s "$doc/copyright" "$(dirname "$0")/../../packaging/copyright" || fail "copyright is not packaging/copyright"
# The changelog's first entry is this version, in the format dpkg reads.
zcat "$doc/changelog.gz" >"$work/changelog"
first=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || fail "changelog"
[ "$first" = "$version" ] || fail "the changelog's first entry is $first, not $version"
# What is larger than a few kilobytes is compressed, as Debian keeps it.
big=$(find "$doc" -type f ! -name '*.gz' ! -name copyright -size +4k)
[ -z "$big" ] || fail "uncompressed documentation: $big"
# veska-web's page, where veska-web looks for it beside bin/.
if [ -f "$root/bin/veska-web" ]; then
  for f in index.html veska.js veska.css xterm.js xterm.css; do
    [ -f "$root/share/veska/web/$f" ] || fail "missing /usr/share/veska/web/$f"
  done
  [[ $depends == *libwebsockets* ]] || fail "Depends lacks libwebsockets: $depends"
  # The operator's service runs the installed program.
  unit="$root/lib/systemd/user/veska-web.service"
  [ -f "$unit" ] || fail "missing /usr/lib/systemd/user/veska-web.service"
  grep -q '^ExecStart=/usr/bin/veska-web ' "$unit" || fail "the service does not start /usr/bin/veska-web"
fi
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
# A first start without a station file: after the template, standard error
# gives the cp line of the example the package installed, and that line,
# run as it stands, makes a station file the program takes.
station=$work/station
mkdir "$station"
status=0
(cd "$station" && "$root/bin/veska" >"$work/first.out" 2>"$work/first.err") || status=$?
[ "$status" -eq 1 ] || fail "no station file: status $status"
head -n1 "$work/first.out" | grep -qx "UNABLE TO OPEN 'VESKA.MSG'" || fail "no template: $(cat "$work/first.out")"
cp_line=$(sed -n 's/^veska: to start from the example station file: //p' "$work/first.err")
[ "$cp_line" = "cp $root/share/doc/veska/examples/VESKA.MSG ." ] ||
  fail "the cp line names another path: ${cp_line:-none in} $(cat "$work/first.err")"
grep -q 'man 5 veska' "$work/first.err" || fail "no word of man 5 veska: $(cat "$work/first.err")"
(cd "$station" && eval "$cp_line")
status=0
(cd "$station" && VESKA_COM1=/nonexistent/ttyUSB0 "$root/bin/veska" >"$work/second.out" 2>"$work/second.err") ||
  status=$?
[ "$status" -eq 1 ] && [ "$(cat "$work/second.out")" = "Error Opening COM1 (PK232)." ] ||
  fail "the example was not taken: status $status, $(cat "$work/second.out" "$work/second.err")"
grep -qx 'veska: to try VESKA without a radio: VESKA_COM1=sim:pk232' "$work/second.err" ||
  fail "no way to try without a radio: $(cat "$work/second.err")"

# Nothing outside /usr, nothing left unstripped.
[ "$(ls "$work/root")" = usr ] || fail "files outside /usr: $(ls "$work/root")"
if file "$root"/bin/* | grep -q 'not stripped'; then fail "unstripped programs"; fi
echo "ok: $(basename "$deb"), Depends: $depends"
