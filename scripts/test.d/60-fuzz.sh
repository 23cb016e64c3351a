#!/usr/bin/env bash
# Fuzzing smoke run: each libFuzzer target for a few seconds over its seeds (scripts/fuzz --smoke).
# The long runs are `scripts/fuzz [seconds]`, outside CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/fuzz --smoke "${VELTO_FUZZ_SMOKE_SECONDS:-8}"
