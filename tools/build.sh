#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   tools/build.sh [release|asan|tsan] [target...]   (default: release, all targets)
# Each flavour has its own directory: build/, build-asan/, build-tsan/. With ZELK_WERROR=ON in the
# environment (as CI sets it) warnings fail the build; the build directory keeps the last value.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
    release) dir=build; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan)    dir=build-asan; extra=(-DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=address) ;;
    tsan)    dir=build-tsan; extra=(-DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=thread) ;;
    *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

tools/install-deps.sh
werror=()
[ -z "${ZELK_WERROR:-}" ] || werror=(-DZELK_WERROR="$ZELK_WERROR")
if [ ! -f "$dir/build.ninja" ] || [ ${#werror[@]} -gt 0 ]; then
    cmake -S . -B "$dir" -G Ninja "${extra[@]}" "${werror[@]}"
fi
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" "${targets[@]}"
