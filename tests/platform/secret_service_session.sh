#!/usr/bin/env bash
# Runs the Secret Service tests of the platform suite against a real secret store: inside a
# private D-Bus session (started by ctest with dbus-run-session), a GNOME keyring daemon with a
# login keyring unlocked by a throwaway password, in a temporary home.
set -euo pipefail
tests=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'velto-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
VELTO_SECRET_SERVICE_SESSION=1 "$tests" --gtest_filter='SecretServiceSession.*'
