# What the benchmarks' run.sh scripts share; sourced by them, after their own `set -euo pipefail`:
#   source "$(dirname "$0")/../common.sh"
# Leaves the shell in the repo root and gives:
#   build_release TARGET...   configures build/ as the release build and builds the targets
#   use_software_vulkan       lavapipe unless VK_ICD_FILENAMES already names a driver
#   print_machine_load        one line with the load averages, for reading figures of a busy machine
#   build_in_tree TREE TARGET builds TARGET of an exported tree (export_revision) in TREE/build
#   resolve_before SOURCE TARGET [MARKER]
#                             sets `before` and `label` from VELTO_BENCH_BEFORE (see below)
#   run_before_and_now NOW BEFORE LABEL ARGS...
#                             runs BEFORE (if given) then NOW with ARGS, printing both; their outputs
#                             stay in the files "$then" and "$now" for a before/after table
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_release() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target "$@" -j4 >/dev/null
}

use_software_vulkan() {
  export VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
}

print_machine_load() {
  echo "machine load: $(uptime | sed 's/.*load average/load average/')"
}

# Exports the tree of git revision $1 into build/bench/before-<short rev> (once) for a before/after
# run, with the fetched wgpu-native linked in, and prints the folder.
export_revision() {
  local rev tree
  rev=$(git rev-parse --short "$1^{commit}")
  tree=build/bench/before-$rev
  if [ ! -e "$tree/CMakeLists.txt" ]; then
    rm -rf "$tree"
    mkdir -p "$tree"
    git archive "$rev" | tar -x -C "$tree"
    ln -sfn "$PWD/.cache" "$tree/.cache"
  fi
  echo "$tree"
}

build_in_tree() {
  cmake -S "$1" -B "$1/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$1/build" --target "$2" -j4 >/dev/null
}

# Sets `before` (the earlier benchmark to run, empty without one) and `label` from
# VELTO_BENCH_BEFORE: a built benchmark as it is, or a git revision, whose tree is exported
# (export_revision) and built there with this benchmark's SOURCE, so that both play the same rows.
# With MARKER, a tree whose CMakeLists.txt beside SOURCE lacks TARGET gets the current file's
# section from the line MARKER on.
resolve_before() {
  local source=$1 target=$2 marker=${3:-} tree dir
  dir=$(dirname "$source")
  before=${VELTO_BENCH_BEFORE:-}
  label="before ($before)"
  if [ -z "$before" ] || [ -x "$before" ]; then return 0; fi
  tree=$(export_revision "$before")
  cmp -s "$source" "$tree/$source" || cp "$source" "$tree/$source"
  if [ -n "$marker" ] && ! grep -q "$target" "$tree/$dir/CMakeLists.txt"; then
    sed -n "/^$marker/,\$p" "$dir/CMakeLists.txt" >>"$tree/$dir/CMakeLists.txt"
  fi
  build_in_tree "$tree" "$target"
  before=$tree/build/$dir/$target
  label="before (${tree#build/bench/before-})"
}

run_before_and_now() {
  local current=$1 earlier=$2 label=$3
  shift 3
  use_software_vulkan
  print_machine_load
  now=$(mktemp)
  then=
  trap 'rm -f "$now" "${then:-}"' EXIT
  if [ -n "$earlier" ]; then
    then=$(mktemp)
    echo "== $label"
    "$earlier" "$@" 2>/dev/null | tee "$then"
    echo "== now"
  fi
  "$current" "$@" 2>/dev/null | tee "$now"
  print_machine_load
}
