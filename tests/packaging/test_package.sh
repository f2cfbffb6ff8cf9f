#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a scratch root and checks
# that a desktop would accept it: the programs run, the desktop entry and the file type
# validate, ".zlk" files map to the type and the type to the player.
#   test_package.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack"; }
debs=("$scratch"/out/zelk_*.deb)
{ [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "expected one zelk_*.deb, got: ${debs[*]}"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6dbus6 libvorbisfile3 libportaudio2 libsndfile1 qt6-qpa-plugins; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib"
done

root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/bin/zelk usr/bin/zelk-song usr/share/applications/zelk.desktop \
         usr/share/mime/packages/zelk.xml usr/share/zelk/demo.zlk \
         usr/share/icons/hicolor/48x48/apps/zelk.png usr/share/icons/hicolor/256x256/apps/zelk.png; do
    [ -s "$root/$f" ] || fail "missing from the package: /$f"
done
file -b "$root/usr/share/icons/hicolor/48x48/apps/zelk.png" | grep -q "PNG image data, 48 x 48" ||
    fail "the 48x48 icon is not a 48x48 PNG"

# The programs run from where they were unpacked, and the tool reads the demo song.
"$root/usr/bin/zelk" -version | grep -q "3.0.0" || fail "zelk -version"
"$root/usr/bin/zelk-song" info "$root/usr/share/zelk/demo.zlk" >"$scratch/info.txt" ||
    fail "zelk-song info on the installed demo song"

desktop=$root/usr/share/applications/zelk.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=zelk -load %f' "$desktop" || fail "the desktop entry does not open the file with -load"
grep -qx 'MimeType=application/x-zelk-song;' "$desktop" || fail "the desktop entry names no file type"

mime=$root/usr/share/mime
xmllint --noout "$mime/packages/zelk.xml" || fail "the file type is not well-formed XML"
XDG_DATA_DIRS="$root/usr/share" update-mime-database "$mime" 2>"$scratch/mime.log" || { cat "$scratch/mime.log" >&2; fail "update-mime-database"; }
[ ! -s "$scratch/mime.log" ] || { cat "$scratch/mime.log" >&2; fail "update-mime-database warned"; }
grep -q '^50:application/x-zelk-song:\*\.zlk$' "$mime/globs2" || fail "*.zlk does not map to the type"
grep -q 'application/x-zelk-song' "$mime/magic" || fail "the type has no magic"
[ -f "$mime/application/x-zelk-song.xml" ] || fail "the type was not registered"
echo "package ok: $(basename "$deb")"
