# Shared by the scripts: install what is missing, configure and build into build/.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# Everything the program, its tests and its benchmarks need, by Debian package name.
PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev          # Qt 6 Widgets, its PNG reader, Qt Test
    qt6-base-private-dev  # the accessibility test switches Qt's accessibility on as a screen reader does
    libwayland-dev        # start-up asks a Wayland compositor whether it frames windows itself
    qt6-wayland           # the Wayland platform plugin
    weston                # tests/wayland: a private compositor the program runs in
    fonts-noto-cjk        # real glyphs for the Japanese status line and banner
    libbenchmark-dev      # bench/
    xvfb xdotool x11-utils libx11-dev libxtst-dev   # tests in a real X window
    valgrind              # scripts/memcheck
    fonts-dejavu-core     # the only fonts left when the font tests hide the CJK ones
    dpkg-dev file         # scripts/package: CPack's dpkg-shlibdeps and its ELF check
    desktop-file-utils    # the package test validates the desktop entry
    python3-fonttools     # assets/fonts/make_subset.py (run by hand)
    libxdamage-dev python3   # scripts/bench: its frame counter and its summary
)

say() { printf '==> %s\n' "$*"; }

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    say "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    ensure_packages "${PACKAGES[@]}"
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        say "Configuring $BUILD_DIR"
        cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
    fi
    say "Building $BUILD_DIR"
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}
