#!/usr/bin/env bash
# Every program and shared library in a build tree searches for its libraries only in absolute
# folders or in folders named from its own ($ORIGIN): an empty entry in a run path (RUNPATH or
# RPATH) means the current folder, and a relative one a folder under it, so a library planted in
# whatever folder the program is started from would be loaded into it.
#   run_paths_test.sh <build dir>
set -euo pipefail
build_dir=$1

# Prints one line for each entry of `run_path` (a run path of `file`) that is empty or relative.
faults_of() {
  local file=$1 kind=$2 run_path=$3 entry
  local -a entries
  # read -a drops a trailing empty field: the entries are split by hand.
  entries=()
  while :; do
    entry=${run_path%%:*}
    entries+=("$entry")
    [ "$entry" != "$run_path" ] || break
    run_path=${run_path#*:}
  done
  for entry in "${entries[@]}"; do
    case "$entry" in
      /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
      '') echo "$file: its $kind holds an empty entry (the current folder)" ;;
      *) echo "$file: its $kind holds the relative entry '$entry'" ;;
    esac
  done
}

checked=0
faults=""
while IFS= read -r -d '' file; do
  magic=$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')
  [ "$magic" = 7f454c46 ] || continue
  # Read whole before matching: a matcher that stops early would end readelf by SIGPIPE.
  if ! dynamic=$(readelf -d "$file" 2>/dev/null); then
    [ -e "$file" ] || continue  # removed while the walk went on
    faults+="$file: readelf cannot read it"$'\n'
    continue
  fi
  checked=$((checked + 1))
  while IFS= read -r line; do
    if [[ "$line" =~ \((RUNPATH|RPATH)\).*\[(.*)\]$ ]]; then
      faults+=$(faults_of "$file" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")
      faults+=$'\n'
    fi
  done <<<"$dynamic"
done < <(find "$build_dir" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)

faults=$(sed '/^$/d' <<<"$faults")
if [ -n "$faults" ]; then
  echo "$faults" >&2
  exit 1
fi
if [ "$checked" -eq 0 ]; then
  echo "no program or library found under $build_dir" >&2
  exit 1
fi
echo "run paths of $checked programs and libraries hold no empty or relative entry"
