#!/usr/bin/env bash
# Fails when a source file under src/ includes a header of a layer it may not use: each layer
# sees only itself and the layers below it (see src/CMakeLists.txt).
#   check_layers.sh SRC_DIR
set -u
src=${1:?usage: check_layers.sh SRC_DIR}

allowed() {
    case "$1" in
        base)     echo "base" ;;
        # With the parser that the build generates from pref.g.
        prefs)    echo "prefs PrefLexer.hpp PrefParser.hpp" ;;
        model)    echo "base model" ;;
        songfile) echo "base model songfile prefs" ;;
        audio)    echo "base model audio" ;;
        encode)   echo "base encode" ;;
        stems)    echo "base stems" ;;
        output)   echo "base output" ;;
        songmaker) echo "base model songfile encode stems songmaker prefs" ;;
        doc)      echo "base model songfile audio output doc prefs" ;;
        gui)      echo "base model songfile audio output doc stems songmaker gui prefs" ;;
        app)      echo "base model songfile audio output doc stems songmaker gui app prefs" ;;
        *)        echo "" ;;
    esac
}

status=0
while IFS= read -r file; do
    relative=${file#"$src"/}
    layer=${relative%%/*}
    ok=$(allowed "$layer")
    if [ -z "$ok" ]; then
        echo "$relative: not in a layer folder"
        status=1
        continue
    fi
    # Quoted includes name their layer: "model/song.h".
    while IFS=: read -r line target; do
        used=${target%%/*}
        case " $ok " in
            *" $used "*) ;;
            *) echo "src/$relative:$line: the $layer layer includes \"$target\""; status=1 ;;
        esac
    done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
                      t = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", t); sub(/"$/, "", t)
                      print FNR ":" t }' "$file")
done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

[ $status -eq 0 ] && echo "layering: every include runs down"
exit $status
