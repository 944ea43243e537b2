# Shared by package-windows and test-windows: the MinGW-w64 toolchain, the
# static Qt built from Debian's own qt6-base source into a cache folder outside
# the checkout, and the Windows build of Fretlark against it.
# shellcheck shell=bash

WINDOWS_CACHE="${WINDOWS_CACHE:-/var/cache/fretlark/windows}"
WINDOWS_BUILD_DIR="${WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
WINDOWS_TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
QT_PREFIX="$WINDOWS_CACHE/qt"
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix   # the compilers, with POSIX threads for std::thread and std::async
    qt6-base-dev-tools qt6-base-dev   # moc, rcc, uic and their CMake packages, run on this machine
    cmake ninja-build
    dpkg-dev                     # apt-get source unpacks with dpkg-source
    zip
    icoutils                     # fretlark.exe's icon, made from the packaged PNGs
)
# A small qtbase: what Fretlark and its tests use, every third-party library
# bundled, no system or GPU APIs it does not need.
QT_OPTIONS=(
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_direct2d1_1=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_png=ON
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
    # Debian's source leaves out the Wintab headers (their licence allows no
    # changes), which tablet input on Windows needs; Fretlark takes mouse presses.
    -DFEATURE_tabletevent=OFF
    # Qt 6.4 compiles its DirectWrite 3 font database only with Direct2D, which
    # is off here; windows draw text through the GDI one unless told otherwise.
    -DFEATURE_directwrite3=OFF
)
HOST_QT_OPTIONS=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
DEB_SRC_LIST=/etc/apt/sources.list.d/fretlark-windows-deb-src.sources

# The packages whose versions the static Qt depends on.
QT_INPUT_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    qt6-base-dev-tools cmake ninja-build)

qt_source_version() { dpkg-query -W -f='${source:Version}' qt6-base-dev-tools; }

# Everything the static Qt is made from; a cache with other inputs is rebuilt.
qt_inputs_hash() {
    {
        qt_source_version; echo
        printf '%s\n' "${QT_OPTIONS[@]}" "${HOST_QT_OPTIONS[@]}"
        dpkg-query -W -f='${Package} ${Version}\n' "${QT_INPUT_PACKAGES[@]}"
        cat "$WINDOWS_TOOLCHAIN"
    } | sha256sum | cut -d' ' -f1
}

remove_deb_src() {
    [ -f "$DEB_SRC_LIST" ] || return 0
    rm -f "$DEB_SRC_LIST"
    apt-get update -qq || true
}

# Debian's qt6-base source, as the installed host tools were built from it,
# unpacked with Debian's patches into the cache folder.
fetch_qt_source() {
    local version="$1" folder="$2"
    [ -f "$folder/.complete" ] && return 0
    say "Fetching qt6-base $version source (a deb-src entry, removed again on exit)"
    trap remove_deb_src EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$DEB_SRC_LIST"
    apt-get update -qq
    rm -rf "$folder.tmp" && mkdir -p "$folder.tmp"
    (cd "$folder.tmp" && apt-get source -qq "qt6-base=$version")
    remove_deb_src
    trap - EXIT INT TERM
    local unpacked
    unpacked=$(find "$folder.tmp" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
    rm -rf "$folder" && mv "$unpacked" "$folder" && rm -rf "$folder.tmp"
    touch "$folder/.complete"
}

# Whether QT_PREFIX holds the static Qt of the present inputs; not knowable,
# and so false, while the packages it is made with are not all installed.
qt_is_cached() {
    local package
    for package in "${QT_INPUT_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || return 1
    done
    [ "$(cat "$QT_PREFIX/.inputs" 2>/dev/null)" = "$(qt_inputs_hash)" ]
}

# The static Qt in QT_PREFIX, built once per set of inputs. The build folder is
# named by the inputs, so an interrupted build resumes; the installed Qt only
# replaces the old one once it is whole.
ensure_qt() {
    local hash version source build stage
    if qt_is_cached; then
        say "Static Qt in $QT_PREFIX is up to date"
        return 0
    fi
    hash=$(qt_inputs_hash)
    version=$(qt_source_version)
    source="$WINDOWS_CACHE/source-$version"
    build="$WINDOWS_CACHE/qt-build-$hash"
    stage="$WINDOWS_CACHE/qt-stage"
    mkdir -p "$WINDOWS_CACHE"
    fetch_qt_source "$version" "$source"
    find "$WINDOWS_CACHE" -mindepth 1 -maxdepth 1 -name 'qt-build-*' ! -path "$build" -exec rm -rf {} +
    # Qt's build keeps the toolchain file's path: a copy in the cache outlives the checkout.
    cp "$WINDOWS_TOOLCHAIN" "$WINDOWS_CACHE/mingw-w64-x86_64.cmake"
    if [ ! -f "$build/build.ninja" ]; then
        say "Configuring the static Qt in $build"
        cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_CACHE/mingw-w64-x86_64.cmake" \
            -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" "${HOST_QT_OPTIONS[@]}" "${QT_OPTIONS[@]}"
    fi
    say "Building the static Qt (about 40 minutes on two cores the first time)"
    cmake --build "$build" --parallel "$(nproc)"
    rm -rf "$stage"
    DESTDIR="$stage" cmake --install "$build" >/dev/null
    echo "$hash" >"$stage$QT_PREFIX/.inputs"
    rm -rf "$QT_PREFIX" && mv "$stage$QT_PREFIX" "$QT_PREFIX"
    rm -rf "$stage" "$build"
    say "Static Qt installed in $QT_PREFIX"
}

# Configures WINDOWS_BUILD_DIR against the static Qt (with the in-process tests,
# run under Wine through scripts/wine-test) and builds the targets given.
build_windows() {
    if [ ! -f "$WINDOWS_BUILD_DIR/CMakeCache.txt" ]; then
        say "Configuring $WINDOWS_BUILD_DIR"
        cmake -S "$ROOT" -B "$WINDOWS_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DCMAKE_FIND_ROOT_PATH="$QT_PREFIX" \
            -DCMAKE_PREFIX_PATH="$QT_PREFIX" \
            "${HOST_QT_OPTIONS[@]}" -DBUILD_TESTING=ON \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-test"
    fi
    say "Building $WINDOWS_BUILD_DIR: $*"
    cmake --build "$WINDOWS_BUILD_DIR" --parallel "$(nproc)" --target "$@"
}

# The version WINDOWS_BUILD_DIR is configured for.
windows_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WINDOWS_BUILD_DIR/CMakeCache.txt"; }

# The zip package-windows writes.
windows_zip() { echo "$WINDOWS_BUILD_DIR/fretlark-$(windows_version)-windows-x86_64.zip"; }

# Wine, for test-windows: 64-bit only, in a prefix of its own.
WINE_PACKAGES=(wine64 fonts-wine xvfb xdotool x11-utils unzip)
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
export WINEPREFIX="$WINDOWS_CACHE/wine-prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEARCH=win64
# No prompts to install Wine's .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="

# The prefix, made once per Wine version and reporting Windows 10; a new one
# replaces the old only once it is whole.
ensure_wine_prefix() {
    local stamp
    stamp="$(dpkg-query -W -f='${Version}' wine64) win10"
    [ "$(cat "$WINEPREFIX/.fretlark" 2>/dev/null)" = "$stamp" ] && return 0
    say "Making the Wine prefix $WINEPREFIX"
    local final="$WINEPREFIX"
    export WINEPREFIX="$final.tmp"
    rm -rf "$WINEPREFIX"
    "$WINE" wineboot --init >/dev/null 2>&1
    "$WINE" reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
    "$WINESERVER" --wait
    echo "$stamp" >"$WINEPREFIX/.fretlark"
    rm -rf "$final" && mv "$WINEPREFIX" "$final"
    export WINEPREFIX="$final"
}

# Ends the prefix's wineserver and with it every Wine process of this prefix alone.
end_wine() {
    [ -d "$WINEPREFIX" ] || return 0
    "$WINESERVER" --kill 2>/dev/null || true
    "$WINESERVER" --wait 2>/dev/null || true
}
