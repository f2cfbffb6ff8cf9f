#!/usr/bin/env bash
# Installs the Debian packages the project needs. Quick when everything is present.
#   tools/install-deps.sh          what building and running the player needs
#   tools/install-deps.sh --tests  that and what the tests, benchmarks, fuzzing and CI need
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev qt6-l10n-tools qt6-translations-l10n libxkbcommon-dev fonts-dejavu-core
    fonts-liberation2 libvorbis-dev libogg-dev portaudio19-dev libsndfile1-dev libsamplerate0-dev
    librubberband-dev libasound2-plugins
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    antlr libantlr-dev default-jre-headless
)
if [ "${1:-}" = --tests ]; then
    packages+=(
        libgtest-dev libgmock-dev libbenchmark-dev
        clang libclang-rt-14-dev time clang-format shellcheck
        xvfb xauth xdotool imagemagick pulseaudio pulseaudio-utils sox vorbis-tools
        dpkg-dev file desktop-file-utils shared-mime-info libxml2-utils dbus lintian appstream
        python3 python3-pyatspi at-spi2-core
        ffmpeg
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
