#!/usr/bin/env bash
# Type-checks the web interface and builds it into ui/dist, which the native build embeds. The
# native build runs it as a step of its own whenever the page's inputs changed (src/main/shell.cmake);
# the page suites run it when ui/dist is missing.
set -euo pipefail
cd "$(dirname "$0")/../../ui"

bash ../scripts/setup.d/50-ui.sh  # a changed lock file installs its packages first
npx --no-install tsc --noEmit
npx --no-install vite build --logLevel warn
