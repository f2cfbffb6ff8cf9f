#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a scratch root and checks
# that a desktop would accept it: the programs run, the desktop entry and the file type
# validate, ".zlk" files map to the type and the type to the player; lintian and
# appstreamcli, where installed, find nothing to report. Then installs into a prefix and
# checks that the install made the file type and the desktop entry known there.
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
ddebs=("$scratch"/out/zelk-dbgsym_*.ddeb)
[ -f "${ddebs[0]}" ] || fail "no package of debugging symbols (zelk-dbgsym_*.ddeb)"
# The symbols' package must check out once installed: its sums name the files it holds.
dpkg-deb -I "${ddebs[0]}" md5sums | grep -qv '  usr/lib/debug/.build-id/' &&
    fail "the debugging symbols' md5sums name other paths: $(dpkg-deb -I "${ddebs[0]}" md5sums)"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6dbus6 libvorbisfile3 libportaudio2 libsndfile1 librubberband2 qt6-qpa-plugins; do
    [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib"
done

root=$scratch/root
dpkg -x "$deb" "$root"
metainfo=$(dpkg -c "$deb" | grep -o 'usr/share/metainfo/[^ ]*\.metainfo\.xml$' || true)
[ -n "$metainfo" ] || fail "no AppStream metainfo in the package"
for f in usr/bin/zelk usr/bin/zelk-song usr/share/applications/zelk.desktop \
         usr/share/mime/packages/zelk.xml usr/share/zelk/demo.zlk "$metainfo" \
         usr/share/man/man1/zelk.1.gz usr/share/man/man1/zelk-song.1.gz \
         usr/share/doc/zelk/copyright usr/share/doc/zelk/changelog.gz \
         usr/share/icons/hicolor/48x48/apps/zelk.png usr/share/icons/hicolor/256x256/apps/zelk.png; do
    [ -s "$root/$f" ] || fail "missing from the package: /$f"
done
for program in zelk zelk-song; do
    file -b "$root/usr/bin/$program" | grep -q ", stripped" || fail "/usr/bin/$program is not stripped"
done
for page in zelk zelk-song; do
    # What apropos and whatis read from the page.
    lexgrog "$root/usr/share/man/man1/$page.1.gz" | grep -qF ": \"$page - " ||
        fail "the manual page of $page has no NAME line for it"
done
file -b "$root/usr/share/icons/hicolor/48x48/apps/zelk.png" | grep -q "PNG image data, 48 x 48" ||
    fail "the 48x48 icon is not a 48x48 PNG"

# The programs run from where they were unpacked, and the tool reads the demo song.
"$root/usr/bin/zelk" -version | grep -q "3.0.0" || fail "zelk -version"
"$root/usr/bin/zelk-song" info "$root/usr/share/zelk/demo.zlk" >"$scratch/info.txt" ||
    fail "zelk-song info on the installed demo song"

desktop=$root/usr/share/applications/zelk.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=zelk %f' "$desktop" || fail "the desktop entry does not hand the file to zelk"
grep -qx 'MimeType=application/x-zelk-song;' "$desktop" || fail "the desktop entry names no file type"

mime=$root/usr/share/mime
xmllint --noout "$mime/packages/zelk.xml" || fail "the file type is not well-formed XML"
XDG_DATA_DIRS="$root/usr/share" update-mime-database "$mime" 2>"$scratch/mime.log" || { cat "$scratch/mime.log" >&2; fail "update-mime-database"; }
[ ! -s "$scratch/mime.log" ] || { cat "$scratch/mime.log" >&2; fail "update-mime-database warned"; }
grep -q '^50:application/x-zelk-song:\*\.zlk$' "$mime/globs2" || fail "*.zlk does not map to the type"
grep -q 'application/x-zelk-song' "$mime/magic" || fail "the type has no magic"
[ -f "$mime/application/x-zelk-song.xml" ] || fail "the type was not registered"
grep -q '<screenshot type="default">' "$root/$metainfo" || fail "the metainfo shows no screenshot"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/$metainfo" || fail "appstreamcli validate"
else
    echo "appstreamcli is not installed: the metainfo is not validated"
fi
if command -v lintian >/dev/null; then
    # Errors and warnings fail; info and pedantic notes are shown only.
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" "${ddebs[0]}" || fail "lintian"
else
    echo "lintian is not installed: the package is not checked"
fi

# An install into a prefix of one's own makes ".zlk" files known there and opens them with
# the player, as dpkg's triggers do for the package.
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install"; }
if command -v update-mime-database >/dev/null; then
    grep -q '^50:application/x-zelk-song:\*\.zlk$' "$prefix/share/mime/globs2" 2>/dev/null ||
        fail "the install did not refresh the file types in its prefix"
fi
if command -v update-desktop-database >/dev/null; then
    grep -q '^application/x-zelk-song=zelk.desktop;' "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
        fail "the install did not refresh the desktop entries in its prefix"
fi
echo "package ok: $(basename "$deb")"
