#!/usr/bin/env bash
# Installs what the build needs on a Debian 12 machine: the Debian packages (through sudo when not root)
# and the pinned SQLite amalgamation. Safe to run again: it installs only what is missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

packages=(
    build-essential cmake ninja-build pkg-config git ca-certificates openssl
    qt6-base-dev libgl-dev qt6-image-formats-plugins qt6-multimedia-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libfmt-dev libicu-dev
    libarchive-dev libpugixml-dev libpoppler-cpp-dev libmagic-dev libzstd-dev
    nettle-dev zlib1g-dev libdeflate-dev
    xdg-utils dbus-bin
    xvfb xauth clang-format
    openbox xdotool x11-utils imagemagick
)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

"$here/fetch-sqlite.sh" "${1:-$here/../build/_deps/sqlite}"
