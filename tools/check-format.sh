#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says, with Debian 12's clang-format
# (14; other versions lay some lines out differently). Changes nothing: names the first line
# that differs in each file and fails when there is one.
#   tools/check-format.sh [FILE...]   (default: every .cpp and .h under src/, tests/ and tools/)
# To lay files out: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    mapfile -d '' files < <(find src tests tools -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi

# One complaint a file: "FILE:LINE:COLUMN: error: code should be clang-formatted".
report=$(clang-format --dry-run -Werror --ferror-limit=1 "${files[@]}" 2>&1 >/dev/null |
    grep -E '^[^ ]+:[0-9]+:[0-9]+: (error|warning):' || true)
if [ -n "$report" ]; then
    cut -d: -f1-3 <<<"$report"
    echo "$(echo "$report" | wc -l) of ${#files[@]} files are not laid out as .clang-format says" \
        "($(clang-format --version)); clang-format -i FILE... lays them out" >&2
    exit 1
fi
echo "${#files[@]} files laid out as .clang-format says"
