#!/bin/sh
# The builds' compiler launcher (top CMakeLists.txt): runs one compile through ccache, with the
# cache folder worked out at each compile from the environment of whoever runs the build, so that
# the build's rules name nobody's folder and a build made under one HOME is up to date under
# another. The folder: CCACHE_DIR when set, else $XDG_CACHE_HOME/velto-ccache, else
# ~/.cache/velto-ccache. Paths under the source folder are hashed relative to it, and the build
# folder's own path is left out of the hash.
#   ccache.sh <ccache> <source folder> <compiler> [arguments...]
ccache=$1
CCACHE_BASEDIR=$2
shift 2
if [ -z "${CCACHE_DIR:-}" ]; then
  if [ -n "${XDG_CACHE_HOME:-}" ]; then
    CCACHE_DIR=$XDG_CACHE_HOME/velto-ccache
  else
    CCACHE_DIR=$HOME/.cache/velto-ccache
  fi
fi
CCACHE_NOHASHDIR=1
CCACHE_MAXSIZE=10G
export CCACHE_DIR CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_MAXSIZE
exec "$ccache" "$@"
