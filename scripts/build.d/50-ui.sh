#!/usr/bin/env bash
# Type-checks the web interface and builds it into ui/dist, which the native build embeds.
set -euo pipefail
cd "$(dirname "$0")/../../ui"

[ -d node_modules ] || bash ../scripts/setup.d/50-ui.sh
npx --no-install tsc --noEmit
npx --no-install vite build --logLevel warn
