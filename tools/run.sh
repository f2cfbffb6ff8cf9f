#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh release >&2
exec build/src/zelk "$@"
