#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright The VESKA developers
# Every dependency points down: each file under src/ includes only headers
# of its own folder or of the folders src/README.md's table says it uses,
# directly or through them.
set -euo pipefail
src=$1/src
declare -A uses=()
while IFS='|' read -r _ folder _ used _; do
  folder=$(echo "$folder" | sed 's/[` ]//g; s|/$||')
  used=$(echo "$used" | sed 's/—//; s/,/ /g')
  uses[$folder]=$used
done < <(grep -E '^\| `[a-z0-9/]+/` \|' "$src/README.md")

reach() {  # FOLDER: itself and every folder it uses, transitively
  local -A seen=()
  local todo=("$1") f u
  while [ ${#todo[@]} -gt 0 ]; do
    f=${todo[0]}; todo=("${todo[@]:1}")
    [ -n "${seen[$f]:-}" ] && continue
    seen[$f]=1
    for u in ${uses[$f]:-}; do todo+=("$u"); done
  done
  echo "${!seen[@]}"
}

failed=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  folder=$(dirname "$rel")
  if [ -z "${uses[$folder]+set}" ]; then
    echo "$rel: folder $folder is not in src/README.md's table"; failed=1; continue
  fi
  allowed=" $(reach "$folder") "
  while IFS= read -r header; do
    target=$(dirname "$header")
    [[ $allowed == *" $target "* ]] || { echo "$rel includes $header: $folder does not use $target"; failed=1; }
  done < <(sed -n 's/^#include "\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h')
[ $failed -eq 0 ] && echo "every include in src/ points down"
exit $failed
