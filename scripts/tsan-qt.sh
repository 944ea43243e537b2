# The Qt that the ThreadSanitizer runs link: Debian's own qtbase and qtwayland
# sources, of the versions installed, built with -fsanitize=thread into a cache
# folder outside the checkout, so that TSan sees every access and every lock of
# the toolkit as it sees the program's.
# shellcheck shell=bash

# scripts/test-release keeps one of its own per release, bind-mounted into its chroots.
TSAN_QT_CACHE="${TSAN_QT_CACHE:-/var/cache/fretlark/tsan-qt}"
# Six jobs where the machine is idle enough, four where others are building.
tsan_qt_jobs() {
    local load
    load=$(cut -d' ' -f1 /proc/loadavg)
    if [ "${TSAN_QT_JOBS:-}" ]; then echo "$TSAN_QT_JOBS"
    elif awk -v l="$load" 'BEGIN { exit !(l < 8) }'; then echo 6
    else echo 4; fi
}
# What the build reads, by Debian package name: the compilers, and the
# development files of the libraries Debian's Qt links the modules below with.
TSAN_QT_PACKAGES=(
    g++ cmake ninja-build pkgconf perl dpkg-dev util-linux   # dpkg-dev: apt-get source; util-linux: flock
    qt6-base-dev-tools qt6-wayland-dev-tools qt6-wayland-dev   # Debian's moc, rcc, uic and Wayland scanners, of the same versions
    libglib2.0-dev libicu-dev libpcre2-dev zlib1g-dev libdouble-conversion-dev libb2-dev libzstd-dev
    libssl-dev libpng-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev libmd4c-dev libmd4c-html0-dev
    libgl-dev libegl-dev libdrm-dev libwayland-dev libxkbcommon-dev libxkbcommon-x11-dev
    libx11-dev libx11-xcb-dev libxcb1-dev libxcb-glx0-dev libxcb-icccm4-dev libxcb-image0-dev
    libxcb-keysyms1-dev libxcb-randr0-dev libxcb-render-util0-dev libxcb-render0-dev libxcb-shape0-dev
    libxcb-shm0-dev libxcb-sync-dev libxcb-util-dev libxcb-xfixes0-dev libxcb-xinerama0-dev
    libxcb-xinput-dev libxcb-xkb-dev
)
# The differences of Qt 6.5 and later (Debian 13's 6.8) from 6.4, chosen by the
# version of Debian's Qt installed, so that 6.4's inputs, and its hash, stay as they were.
tsan_qt_is_6_5_or_later() {
    dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null)" ge 6.5~
}
if tsan_qt_is_6_5_or_later; then
    TSAN_QT_PACKAGES+=(libxcb-cursor-dev)   # the xcb platform's cursors, a library of their own since 6.5
fi
# Debian's qtbase as its rules configure it, but for the modules and plugins
# Fretlark and its tests load (Core, Gui, Widgets, Test, Network, OpenGL for
# the Wayland title bar of Qt 6.4; the xcb, offscreen and Wayland platforms),
# with the system's fontconfig, FreeType, HarfBuzz, ICU and glib; no D-Bus, so
# no accessibility bridge or portal talks to a bus the tests never start.
TSAN_QT_BASE_OPTIONS=(
    -DFEATURE_sanitize_thread=ON
    # The build tools are Debian's own: built with TSan, moc alone would cost
    # several times its time in every build, this one's and the project's.
    -DQT_FORCE_FIND_TOOLS=ON -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=-g1" "-DCMAKE_CXX_FLAGS=-g1"
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_glib=ON -DFEATURE_icu=ON -DFEATURE_doubleconversion=ON -DFEATURE_system_pcre2=ON
    -DFEATURE_system_zlib=ON -DFEATURE_system_png=ON -DFEATURE_system_libb2=ON
    -DFEATURE_fontconfig=ON -DFEATURE_freetype=ON -DFEATURE_system_freetype=ON
    -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=ON -DFEATURE_system_textmarkdownreader=ON
    -DFEATURE_mimetype_database=OFF
    -DFEATURE_xcb=ON -DFEATURE_xkbcommon=ON -DFEATURE_opengl=ON -DFEATURE_egl=ON -DFEATURE_vulkan=OFF
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_libproxy=OFF -DFEATURE_gssapi=OFF
    -DFEATURE_gtk3=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
    -DFEATURE_eglfs=OFF -DFEATURE_linuxfb=OFF -DFEATURE_vnc=OFF -DFEATURE_directfb=OFF
    -DFEATURE_libinput=OFF -DFEATURE_evdev=OFF -DFEATURE_tslib=OFF -DFEATURE_mtdev=OFF
)
# The Wayland client and its plugins; no compositor.
TSAN_QT_WAYLAND_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=-g1" "-DCMAKE_CXX_FLAGS=-g1"
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_wayland_server=OFF -DFEATURE_wayland_client=ON
)

tsan_qt_base_version() { dpkg-query -W -f='${source:Version}' qt6-base-dev; }
tsan_qt_wayland_version() { dpkg-query -W -f='${source:Version}' qt6-wayland; }

# Everything this Qt is made from; other inputs make another one, in a folder of its own.
tsan_qt_inputs_hash() {
    {
        echo "qt6-base $(tsan_qt_base_version) qt6-wayland $(tsan_qt_wayland_version)"
        printf '%s\n' "${TSAN_QT_BASE_OPTIONS[@]}" -- "${TSAN_QT_WAYLAND_OPTIONS[@]}"
        dpkg-query -W -f='${Package} ${Version}\n' "${TSAN_QT_PACKAGES[@]}"
    } | sha256sum | cut -c1-16
}

tsan_qt_folder() {
    [ -n "${TSAN_QT_HASH:-}" ] || TSAN_QT_HASH=$(tsan_qt_inputs_hash)
    echo "$TSAN_QT_CACHE/qt-$TSAN_QT_HASH"
}

# Debian's source of the package and version given, with Debian's patches, in
# TSAN_QT_CACHE/source-PACKAGE-VERSION (lib.sh's debian_source); prints the folder.
tsan_qt_source() {
    local folder="$TSAN_QT_CACHE/source-$1-$2"
    debian_source "$1" "$2" "$folder" || return 1
    echo "$folder"
}

# Builds this Qt into FOLDER/prefix unless it is whole there; run with the
# folder's lock held exclusive. The prefix is marked whole (.complete) only
# once both modules are installed in it, and a run uses no prefix without it.
tsan_qt_build() {
    local folder=$1 base wayland jobs
    [ -f "$folder/prefix/.complete" ] && return 0
    base=$(tsan_qt_source qt6-base "$(tsan_qt_base_version)")
    wayland=$(tsan_qt_source qt6-wayland "$(tsan_qt_wayland_version)")
    jobs=$(tsan_qt_jobs)
    # A build stopped part way goes on where it stopped.
    rm -rf "$folder/prefix"
    mkdir -p "$folder"
    say "Building qtbase with ThreadSanitizer in $folder (once: with qtwayland, some 100 CPU-minutes of 6.4, more of 6.8)"
    cmake -S "$base" -B "$folder/build-base" -G Ninja -DCMAKE_INSTALL_PREFIX="$folder/prefix" \
        "${TSAN_QT_BASE_OPTIONS[@]}" >"$folder/configure-base.log" || { tail -40 "$folder/configure-base.log"; return 1; }
    cmake --build "$folder/build-base" --parallel "$jobs"
    cmake --install "$folder/build-base" >/dev/null
    say "Building qtwayland with ThreadSanitizer"
    "$folder/prefix/bin/qt-cmake" -S "$wayland" -B "$folder/build-wayland" -G Ninja \
        "${TSAN_QT_WAYLAND_OPTIONS[@]}" >"$folder/configure-wayland.log" || { tail -40 "$folder/configure-wayland.log"; return 1; }
    cmake --build "$folder/build-wayland" --parallel "$jobs"
    cmake --install "$folder/build-wayland" >/dev/null
    rm -rf "$folder/build-base" "$folder/build-wayland"
    touch "$folder/prefix/.complete"
    say "Qt with ThreadSanitizer installed in $folder/prefix"
}

# This Qt, built once; TSAN_QT_PREFIX names it. The run holds its folder's lock
# shared until it ends (TSAN_QT_LOCK_FD; lib.sh's cache_hold).
tsan_qt_is_whole() { [ -f "$(tsan_qt_folder)/prefix/.complete" ]; }
ensure_tsan_qt() {
    local folder
    ensure_packages "${TSAN_QT_PACKAGES[@]}"
    folder=$(tsan_qt_folder)
    cache_hold TSAN_QT_LOCK_FD "$folder.lock" tsan_qt_is_whole tsan_qt_build "$folder"
    say "Qt with ThreadSanitizer in $folder/prefix is up to date"
    TSAN_QT_PREFIX="$folder/prefix"
}
