# What the benchmarks' run.sh scripts share; sourced by them, after their own `set -euo pipefail`:
#   source "$(dirname "$0")/../common.sh"
# Leaves the shell in the repo root and gives:
#   build_release TARGET...   configures build/ as the release build and builds the targets
#   use_software_vulkan       lavapipe unless VK_ICD_FILENAMES already names a driver
#   print_machine_load        one line with the load averages, for reading figures of a busy machine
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
