#!/usr/bin/env bash
# The web interface is a step of the native build whose inputs are the page's sources,
# configuration and lock file: in a build of an unchanged checkout it has nothing to do. (Run it
# after a build: it reads ninja's graph and the files' times.)
#   page_build_step_test.sh <ninja> <build folder> <source folder> <stamp of the page step>
set -euo pipefail
ninja=$1 build=$2 source=$3 stamp=$4

# The paths listed under "input:" (what follows "outputs:" is what depends on the step).
inputs=$("$ninja" -C "$build" -t query "$stamp" | awk '/^  input:/ {on = 1; next} /^  [a-z]/ {on = 0} on')
for file in ui/package-lock.json ui/package.json ui/vite.config.ts ui/tsconfig.json ui/index.html \
            ui/src/main.tsx; do
  if ! grep -qxF "    $source/$file" <<<"$inputs"; then
    echo "not an input of the page step: $file"
    echo "$inputs"
    exit 1
  fi
done

# What ninja compares: once built, the step is newer than all its inputs, so it does not run again.
[ -e "$build/$stamp" ] || { echo "the page step has not run"; exit 1; }
while read -r input; do
  [ -e "$input" ] || continue
  if [ "$input" -nt "$build/$stamp" ]; then
    echo "the page step would run again: $input is newer than its last run"
    exit 1
  fi
done < <(sed -n 's/^ *\(\/.*\)$/\1/p' <<<"$inputs")
