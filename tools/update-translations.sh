#!/usr/bin/env bash
# Refreshes the translations from the sources: texts new in the sources are added to every
# translations/zelk_LANG.ts as unfinished, texts no longer there are dropped.
#   tools/update-translations.sh            every language there is
#   tools/update-translations.sh fr pt_BR   also starts these languages
# Then translate what is unfinished (Qt Linguist, or the <translation> elements by hand) and
# build: the build compiles the .ts files into the player. The translations test fails while a
# text has no finished translation.
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=$(command -v lupdate || true)
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
if [ ! -x "$lupdate" ]; then
    echo "lupdate not found: install qt6-l10n-tools (tools/install-deps.sh does)" >&2
    exit 1
fi

files=()
for lang in "$@"; do
    files+=("translations/zelk_$lang.ts")
done
for ts in translations/zelk_*.ts; do
    [ -e "$ts" ] && files+=("$ts")
done
[ ${#files[@]} -gt 0 ] || { echo "no languages: name one, e.g. tools/update-translations.sh de" >&2; exit 2; }

for ts in $(printf '%s\n' "${files[@]}" | sort -u); do
    lang=$(basename "$ts" .ts)
    lang=${lang#zelk_}
    "$lupdate" -silent -locations none -no-obsolete -target-language "$lang" src -ts "$ts"
    echo "$ts"
done
