#!/usr/bin/env bash
# The web interface's suites: unit tests (Vitest), then browser tests (headless Chromium over the
# built page with the fake bridge). Screenshots land in ui/test-results/.
set -euo pipefail
cd "$(dirname "$0")/../../ui"

[ -d node_modules ] || bash ../scripts/setup.d/50-ui.sh
[ -f dist/index.html ] || bash ../scripts/build.d/50-ui.sh
npx --no-install vitest run
npm run --silent build:test-pages  # the tests' page: the built page plus a handle for the tests
node --test --test-concurrency=1 tests/browser/*.test.mjs
