#!/usr/bin/env bash
# Installs the web interface's npm packages, exactly as pinned in ui/package-lock.json.
# Skipped when node_modules already matches the lock file.
set -euo pipefail
cd "$(dirname "$0")/../../ui"

stamp=node_modules/.velto-lock
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error >/dev/null
cp package-lock.json "$stamp"
