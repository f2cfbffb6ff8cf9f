#!/usr/bin/env bash
# Runs shellcheck over every shell script of the repository: the files named *.sh and the files
# that start with a shell's #! line, under tools/, tests/, .ci/, packaging/ and bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --tests

scripts=()
while IFS= read -r -d '' file; do
    case "$file" in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#!.*\b(ba|da)?sh\b' && scripts+=("$file") ;;
    esac
done < <(find tools tests .ci packaging bench -type f -print0 | sort -z)

echo "shellcheck: ${#scripts[@]} scripts"
# Sourced files are followed from the folder of the script that sources them.
shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}"
