# Shared by the scripts: install what is missing, start a private Xvfb,
# configure and build into build/.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/xvfb.sh"

# What each script needs, by Debian package name; a script installs the lists it names.
# Building and running the program.
BUILD_PACKAGES=(
    cmake g++ make pkgconf
    qt6-base-dev          # Qt 6 Widgets, its PNG reader, Qt Test
    libwayland-dev        # with Qt 6.4, start-up asks a Wayland compositor whether it frames windows itself
    qt6-wayland           # the Wayland platform plugin
)
# scripts/test: the tests, the benchmarks they build, and the .deb the package test makes.
TEST_PACKAGES=(
    xvfb xdotool x11-utils libx11-dev libxtst-dev   # tests in a real X window
    strace                # tst_commandline traces the threads start-up makes
    weston                # tests/wayland: a private compositor the program runs in
    qt6-base-private-dev  # the accessibility test switches Qt's accessibility on as a screen reader does
    fonts-noto-cjk        # the system's Japanese faces, which tst_fonts shows the embedded one wins over
    fonts-dejavu-core     # the only fonts left when the font tests hide the CJK ones
    build-essential dpkg-dev debhelper file   # the package test builds the package as scripts/package does, and reads its icons
    desktop-file-utils    # the package test validates the desktop entry
    libbenchmark-dev libxdamage-dev   # bench/, built with the tests
    lintian appstream appstream-compose man-db python3   # the package test lints the .deb, its metainfo and manual page
    librsvg2-common       # appstreamcli compose reads the SVG icon through it
    ccache                # the test builds share compiled objects across clones and runs
)
# scripts/memcheck, beside what the tests need.
MEMCHECK_PACKAGES=(
    valgrind
)
# scripts/test's second compiler.
CLANG_PACKAGES=(
    clang
)
# scripts/bench, beside what the tests need.
BENCH_PACKAGES=(
    python3               # its summary
)
# scripts/screenshot, beside what the program needs.
SCREENSHOT_PACKAGES=(
    xvfb xdotool          # the program in a real X window, pressed
    x11-apps netpbm       # xwd captures the window, netpbm reads its pixels and writes the PNG
)
# scripts/package, beside the build dependencies in debian/control.
PACKAGE_PACKAGES=(
    build-essential dpkg-dev debhelper   # dpkg-buildpackage and dh
    lintian               # the packages are checked as Debian checks them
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
    # Waits for another package manager (an unattended upgrade, say) instead of failing.
    local wait=(-o DPkg::Lock::Timeout=900)
    apt-get "${wait[@]}" update -qq
    apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# Compiles through ccache where it is installed (FRETLARK_CCACHE=0: never),
# with one cache for every clone: paths under the clone are hashed relative to
# it, and the working directory is left out of the hash. Sets the CMake option
# that chooses it in LAUNCHER_OPTION.
use_ccache() {
    LAUNCHER_OPTION=-UCMAKE_CXX_COMPILER_LAUNCHER
    if [ "${FRETLARK_CCACHE:-1}" = 0 ] || ! command -v ccache >/dev/null; then
        return 0
    fi
    if [ -z "${CCACHE_DIR:-}" ] && mkdir -p /var/cache/fretlark/ccache 2>/dev/null \
        && [ -w /var/cache/fretlark/ccache ]; then
        export CCACHE_DIR=/var/cache/fretlark/ccache
    fi
    export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
    LAUNCHER_OPTION=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
}

# Configures BUILD_DIR on first use, or again with the CMake options given, and
# builds it: every target, or only those named in BUILD_TARGETS.
build() {
    use_ccache
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || [ $# -gt 0 ]; then
        say "Configuring $BUILD_DIR"
        cmake -S "$ROOT" -B "$BUILD_DIR" ${BUILD_TYPE:+-DCMAKE_BUILD_TYPE="$BUILD_TYPE"} "$LAUNCHER_OPTION" "$@"
    fi
    local targets=()
    if [ -n "${BUILD_TARGETS:-}" ]; then
        read -ra targets <<<"$BUILD_TARGETS"
        targets=(--target "${targets[@]}")
    fi
    say "Building $BUILD_DIR"
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
}

# A cache entry outside the checkout that one run builds and many use: the
# run holds LOCK_FILE shared until it ends (the descriptor in the variable
# named FD_VAR, inherited by what it starts), and builds the entry first with
# the command given, under the lock held exclusive, unless IS_WHOLE (a
# command) says it is whole. So concurrent runs wait for the one that builds
# instead of building twice, and no run removes an entry another is using.
# The build command checks again whether the entry is whole: another run may
# have built it while this one waited.
#   cache_hold FD_VAR LOCK_FILE IS_WHOLE BUILD [ARGUMENTS...]
cache_hold() {
    local fd_var=$1 lock_file=$2 is_whole=$3 fd
    shift 3
    mkdir -p "$(dirname "$lock_file")"
    exec {fd}>>"$lock_file"
    printf -v "$fd_var" '%s' "$fd"
    if ! flock --shared --nonblock "$fd"; then
        say "Waiting for $lock_file: another run is building what it guards"
        flock --shared "$fd"
    fi
    "$is_whole" && return 0
    flock --unlock "$fd"
    flock --exclusive "$fd"
    "$@"
    flock --shared "$fd"
}

# Debian's source of PACKAGE at VERSION with Debian's patches, unpacked once
# into FOLDER (FOLDER/.complete marks it whole). apt-get source needs a
# deb-src entry: one run at a time adds it, fetches and removes it again,
# however the fetch ends.
#   debian_source PACKAGE VERSION FOLDER
DEB_SRC_ENTRY=/etc/apt/sources.list.d/fretlark-deb-src.$([ -f /etc/apt/sources.list.d/debian.sources ] && echo sources || echo list)
debian_source() {
    local package=$1 version=$2 folder=$3 lock
    [ -f "$folder/.complete" ] && return 0
    mkdir -p /var/cache/fretlark "$(dirname "$folder")"
    exec {lock}>>/var/cache/fretlark/deb-src.lock
    flock --exclusive "$lock"
    # A subshell, so that its traps are its own.
    (
        [ -f "$folder/.complete" ] && exit 0
        say "Fetching Debian's $package $version source (through a deb-src entry, removed again after)"
        trap remove_deb_src_entry EXIT
        trap 'exit 130' INT
        trap 'exit 143' TERM
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources
        else
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list
        fi >"$DEB_SRC_ENTRY"
        apt-get -o DPkg::Lock::Timeout=900 update -qq || exit 1
        rm -rf "$folder.tmp" && mkdir -p "$folder.tmp"
        (cd "$folder.tmp" && apt-get source -qq "$package=$version") || exit 1
        unpacked=$(find "$folder.tmp" -mindepth 1 -maxdepth 1 -type d -name "$package-*")
        rm -rf "$folder" && mv "$unpacked" "$folder" && rm -rf "$folder.tmp" || exit 1
        touch "$folder/.complete"
    ) >&2 || { exec {lock}>&-; return 1; }
    exec {lock}>&-
}
remove_deb_src_entry() {
    [ -f "$DEB_SRC_ENTRY" ] || return 0
    rm -f "$DEB_SRC_ENTRY"
    apt-get -o DPkg::Lock::Timeout=900 update -qq >&2 || true
}

# The program alone. A first build leaves the tests out, and what they need to
# build; scripts/test turns them on in the same tree.
build_program() {
    local options=()
    [ -f "$BUILD_DIR/CMakeCache.txt" ] || options=(-DBUILD_TESTING=OFF)
    BUILD_TARGETS=fretlark build "${options[@]}"
}

# Lints the Debian packages of a .changes file as the newest lintian does: any
# error, warning or pedantic tag fails. A lintian older than the package's
# Standards-Version (Debian 12's knows 4.6.2) fails on errors and warnings but
# the one that says so.
lint_packages() {
    local standards options=(--fail-on error,warning,pedantic)
    standards=$(sed -n 's/^Standards-Version: *//p' "$ROOT/debian/control")
    grep -Eq "\"${standards//./\\.}(\\.0)?\"" /usr/share/lintian/data/debian-policy/releases.json \
        || options=(--fail-on error,warning --suppress-tags newer-standards-version)
    lintian --pedantic "${options[@]}" --tag-display-limit 0 "$1"
}
