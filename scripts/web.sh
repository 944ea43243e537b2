# Shared by package-web, test-web and run-web: a Debian 13 chroot with
# Debian's emscripten and the host Qt tools, a static Qt for WebAssembly built
# in it from Debian's own qt6-base source, and the web build of Fretlark
# against that Qt. Everything lives in WEB_CACHE (/var/cache/fretlark/web),
# each piece named by a hash of what it is made from, and is used only once
# whole. A run works in a throw-away overlay of the chroot, inside a mount and
# process namespace of its own, and unmounts and ends what it started on exit.
# shellcheck shell=bash

source "$ROOT/scripts/chroot.sh"

WEB_CACHE="${WEB_CACHE:-/var/cache/fretlark/web}"
WEB_BUILD_DIR="${WEB_BUILD_DIR:-$ROOT/build-web}"
WEB_RELEASE=trixie
WEB_MIRROR=http://deb.debian.org/debian
# The chroot that builds: emscripten, the host Qt's moc, rcc and uic with its
# CMake packages, dpkg-source for apt-get source, and what packs the zip.
WEB_BUILD_PACKAGES=(
    emscripten
    qt6-base-dev qt6-base-dev-tools
    cmake ninja-build
    dpkg-dev
    zip python3
    nodejs                # what runs emscripten, and the page checks
)
# A layer on it for the checks in a browser: Debian's headless Chromium, npm
# for puppeteer-core (kept in a cache of its own), and brotli for the
# compressed sizes.
WEB_BROWSER_PACKAGES=(chromium npm brotli)
# A small qtbase for the browser: Core, Gui, Widgets with the PNG reader, and
# Test for the in-process suites. The wasm platform plugin and its raster
# backing store build only with OpenGL ES 2 on. Graphics view, item views and
# the style sheet style, which the program never uses, take 1.9 MB of the
# .wasm (docs/web.md); item views go only with the style sheet style.
WEB_QT_OPTIONS=(
    -static -release
    -opengl es2
    -no-feature-sql -no-feature-network -no-feature-dbus -no-feature-printsupport
    -no-feature-xml -no-feature-concurrent -no-feature-icu
    -no-feature-jpeg -no-feature-gif -feature-png
    -nomake examples -nomake tests
    -no-feature-graphicsview -no-feature-itemviews -no-feature-style-stylesheet
)
# Options on top of those, for a Qt measured beside the shipped one
# (scripts/test-web --sizes): it is kept apart and never replaces it.
WEB_QT_EXTRA_OPTIONS=()
# Where the chroot keeps the Qt, in the chroot and out of it alike.
WEB_QT_INPUT_PACKAGES=(emscripten qt6-base-dev-tools cmake ninja-build)

# The hash that names a cache entry, of what is written to it on stdin.
web_key() { sha256sum | cut -c1-16; }

# Runs the script given with its arguments in a namespace of its own
# (scripts/chroot.sh). Returns only inside it.
web_enter_namespace() {
    [ "${FRETLARK_IN_WEB_NAMESPACE:-}" = 1 ] && return 0
    ensure_packages debootstrap
    mkdir -p "$WEB_CACHE"
    chroot_enter_namespace FRETLARK_IN_WEB_NAMESPACE 1 "$@"
}

web_run=
web_finish() {
    local status=$?
    chroot_release
    [ -z "$web_run" ] || rm -rf "$web_run"
    exit "$status"
}

# The system's mounts (scripts/chroot.sh), the web cache and the checkout, at
# the same paths as outside.
web_mount_system() {
    local root=$1
    chroot_mount_system "$root" "$WEB_CACHE/debs"
    mkdir -p "$root$WEB_CACHE" "$root$ROOT"
    chroot_mount --bind "$WEB_CACHE" "$root$WEB_CACHE"
    chroot_mount --bind "$ROOT" "$root$ROOT"
    # The host's certificate authorities, for npm's registry behind this network's proxy.
    [ ! -f /etc/ssl/certs/ca-certificates.crt ] || cp /etc/ssl/certs/ca-certificates.crt "$root/etc/host-ca-certificates.crt"
}
# The command given, as root in chroot $1 with a clean environment.
web_in_root() {
    local root=$1
    shift
    chroot_waited chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive ROOT="$ROOT" \
        WEB_CACHE="$WEB_CACHE" WEB_BUILD_DIR="$WEB_BUILD_DIR" FRETLARK_IN_WEB_CHROOT=1 \
        ${CI:+CI="$CI"} ${WEB_EXTRA_ENV[@]+"${WEB_EXTRA_ENV[@]}"} "$@"
}
# Layer $1 made, unless it exists, from layer $2 by running the shell script $3 in it.
web_make_layer() {
    local layer=$1 from=$2 script=$3
    [ -d "$layer" ] && return 0
    say "Making $layer"
    rm -rf "$layer.partial"
    cp -a "$from" "$layer.partial"
    web_mount_system "$layer.partial"
    web_in_root "$layer.partial" sh -ec "$script" >"$web_run/layer.log" 2>&1 \
        || { tail -n 30 "$web_run/layer.log" >&2; exit 1; }
    chroot_unmount_all
    mv "$layer.partial" "$layer"
}

# Inside the namespace: the chroot's layers made where missing (the browser's
# too when $1 is "browser") and a throw-away overlay of the top one mounted at
# WEB_ROOT, where web_in_chroot runs commands.
web_open_chroot() {
    local want=${1:-build} base build_layer browser_layer top
    trap web_finish EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mkdir -p "$WEB_CACHE/debs"
    # One maker of layers at a time. Each run holds a lock on its own folder
    # while it lasts; a folder nobody holds was left by a run ended by force.
    exec 9>"$WEB_CACHE/lock"
    flock 9
    web_run=$(mktemp -d "$WEB_CACHE/run.XXXXXX")
    exec 8>"$web_run/lock"
    flock -s 8
    local old
    for old in "$WEB_CACHE"/run.*; do
        [ "$old" = "$web_run" ] || ! flock -n "$old/lock" true 2>/dev/null || rm -rf "$old"
    done
    base=$WEB_CACHE/base-$WEB_RELEASE-$(printf '%s\n' "$WEB_RELEASE" "$WEB_MIRROR" | web_key)
    if [ ! -d "$base" ]; then
        say "Debootstrapping $WEB_RELEASE into $base"
        rm -rf "$base.partial"
        chroot_waited debootstrap --variant=minbase --cache-dir="$WEB_CACHE/debs" "$WEB_RELEASE" "$base.partial" \
            "$WEB_MIRROR" >"$web_run/debootstrap.log" 2>&1 || { tail -n 30 "$web_run/debootstrap.log" >&2; exit 1; }
        mv "$base.partial" "$base"
    fi
    build_layer=$WEB_CACHE/chroot-build-$(printf '%s\n' "$base" "${WEB_BUILD_PACKAGES[@]}" | web_key)
    web_make_layer "$build_layer" "$base" "
        echo 'deb-src $WEB_MIRROR $WEB_RELEASE main' >/etc/apt/sources.list.d/deb-src.list
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends ${WEB_BUILD_PACKAGES[*]}"
    top=$build_layer
    if [ "$want" = browser ]; then
        browser_layer=$WEB_CACHE/chroot-browser-$(printf '%s\n' "$build_layer" "${WEB_BROWSER_PACKAGES[@]}" | web_key)
        web_make_layer "$browser_layer" "$build_layer" "
            apt-get install -y -qq --no-install-recommends ${WEB_BROWSER_PACKAGES[*]}"
        top=$browser_layer
    fi
    flock -u 9
    WEB_ROOT=$web_run/root
    mkdir -p "$WEB_ROOT.upper" "$WEB_ROOT.work" "$WEB_ROOT"
    chroot_mount -t overlay overlay -o "lowerdir=$top,upperdir=$WEB_ROOT.upper,workdir=$WEB_ROOT.work" "$WEB_ROOT"
    web_mount_system "$WEB_ROOT"
}
web_in_chroot() { web_in_root "$WEB_ROOT" "$@"; }

# In the chroot: the qt6-base source version the host tools were built from.
web_qt_source_version() { dpkg-query -W -f='${source:Version}' qt6-base-dev-tools; }

# In the chroot: everything the static Qt is made from.
web_qt_key() {
    {
        web_qt_source_version; echo
        printf '%s\n' "${WEB_QT_OPTIONS[@]}" ${WEB_QT_EXTRA_OPTIONS[@]+"${WEB_QT_EXTRA_OPTIONS[@]}"}
        dpkg-query -W -f='${Package} ${Version}\n' "${WEB_QT_INPUT_PACKAGES[@]}"
    } | web_key
}
# In the chroot: where the static Qt of the present inputs is (or will be).
web_qt_prefix() { echo "$WEB_CACHE/qt-$(web_qt_key)"; }

# In the chroot: Debian's qt6-base source of the installed host tools, with
# Debian's patches, unpacked once into the cache.
web_qt_source() {
    local version folder
    version=$(web_qt_source_version)
    folder=$WEB_CACHE/qt6-base-source-$version
    if [ ! -f "$folder/.complete" ]; then
        say "Fetching Debian's qt6-base $version source" >&2
        apt-get update -qq >&2
        rm -rf "$folder.partial" && mkdir -p "$folder.partial"
        (cd "$folder.partial" && apt-get source -qq "qt6-base=$version") >&2
        rm -rf "$folder"
        mv "$(find "$folder.partial" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')" "$folder"
        rm -rf "$folder.partial"
        touch "$folder/.complete"
    fi
    echo "$folder"
}

# In the chroot: the static Qt for WebAssembly of the present inputs, built
# once. The run holds its lock shared until it ends (WEB_QT_LOCK_FD; lib.sh's
# cache_hold), so no other run removes it meanwhile.
web_qt_is_whole() { [ -f "$(web_qt_prefix)/.complete" ]; }
web_ensure_qt() {
    local prefix
    prefix=$(web_qt_prefix)
    cache_hold WEB_QT_LOCK_FD "$prefix.lock" web_qt_is_whole web_build_qt "$prefix"
    say "Qt for WebAssembly in $prefix is up to date"
}

# In the chroot: builds the Qt into PREFIX unless it is whole there, with its
# lock held exclusive. It is built and installed into folders of their own and
# renamed into place only when whole.
web_build_qt() {
    local prefix=$1 source build stage started other lock
    [ -f "$prefix/.complete" ] && return 0
    source=$(web_qt_source)
    # The build folder is named by the inputs, so an interrupted build resumes.
    build=$prefix.build
    stage=$prefix.stage
    rm -rf "$stage" "$stage.time"
    started=$(date +%s)
    if [ ! -f "$build/build.ninja" ]; then
        say "Configuring Qt for WebAssembly in $build"
        rm -rf "$build" && mkdir -p "$build"
        (cd "$build" && EMSDK=/usr/share/emscripten "$source/configure" -platform wasm-emscripten -qt-host-path /usr \
            -prefix "$prefix" "${WEB_QT_OPTIONS[@]}" ${WEB_QT_EXTRA_OPTIONS[@]+"${WEB_QT_EXTRA_OPTIONS[@]}"} -- -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) \
            >"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; exit 1; }
    fi
    say "Building Qt for WebAssembly (46 CPU-minutes at f2b5bdc: docs/results.md)"
    local TIMEFORMAT="Qt build: %R s, CPU %U s user + %S s system"
    { time EMSDK=/usr/share/emscripten nice -n 5 cmake --build "$build" --parallel "$(nproc)" >>"$build.log" 2>&1 \
        || { tail -n 40 "$build.log" >&2; exit 1; }; } 2>&1 | tee "$stage.time"
    DESTDIR=$stage cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; exit 1; }
    mv "$stage.time" "$stage$prefix/build-time.txt"
    touch "$stage$prefix/.complete"
    mv "$stage$prefix" "$prefix"
    rm -rf "$stage" "$build"
    say "Qt for WebAssembly installed in $prefix in $(($(date +%s) - started)) s"
    # Qt of other inputs is of no further use once the shipped one is new (not
    # for a Qt measured beside it), each once no run is using it (a run holds
    # its lock) or building it.
    [ ${#WEB_QT_EXTRA_OPTIONS[@]} -eq 0 ] || return 0
    for other in "$WEB_CACHE"/qt-*.lock; do
        [ "$other" != "$prefix.lock" ] || continue
        exec {lock}>>"$other"
        if flock --exclusive --nonblock "$lock"; then
            rm -rf "${other%.lock}" "${other%.lock}".{build,stage,build.log,stage.time}
        fi
        exec {lock}>&-
    done
}

# In the chroot: configures WEB_BUILD_DIR against the static Qt, with the
# in-process suites (each run in a page) and the options in WEB_CONFIGURE_ARGS
# (an array), and builds the targets given. Debian's
# Qt leaves out the automatic import of static plugins, without which the page
# has no platform and stays blank: the build asks for it back.
web_build() {
    local prefix
    prefix=$(web_qt_prefix)
    if [ ! -f "$WEB_BUILD_DIR/CMakeCache.txt" ]; then
        say "Configuring $WEB_BUILD_DIR"
        EMSDK=/usr/share/emscripten "$prefix/bin/qt-cmake" -S "$ROOT" -B "$WEB_BUILD_DIR" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DQT_SKIP_AUTO_PLUGIN_INCLUSION=OFF -DBUILD_TESTING=ON \
            -DQT_WASM_EXTRA_EXPORTED_METHODS=ENV \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/tests/web/suite-run" ${WEB_CONFIGURE_ARGS[@]+"${WEB_CONFIGURE_ARGS[@]}"}
    fi
    say "Building $WEB_BUILD_DIR: $*"
    EMSDK=/usr/share/emscripten cmake --build "$WEB_BUILD_DIR" --parallel "$(nproc)" --target "$@"
}

# The version WEB_BUILD_DIR is configured for.
web_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WEB_BUILD_DIR/CMakeCache.txt"; }

# The zip package-web writes.
web_zip() { echo "$WEB_BUILD_DIR/fretlark-$(web_version)-web.zip"; }

# In the chroot: the page, its script, the .wasm, the icon and the licences,
# zipped with the file times of the last commit.
web_pack() {
    local zip name stage source icons=$ROOT/packaging/icons/hicolor
    zip=$(web_zip)
    name=$(basename "$zip" .zip)
    stage=$WEB_BUILD_DIR/$name
    source=$(web_qt_source)
    say "Packing $zip"
    rm -rf "$stage" "$zip" && mkdir -p "$stage"
    cp "$ROOT/web/index.html" "$stage/index.html"
    cp "$WEB_BUILD_DIR"/fretlark.{js,wasm} "$WEB_BUILD_DIR/qtloader.js" "$stage/"
    cp "$icons/scalable/apps/org.fretlark.Fretlark.svg" "$stage/fretlark.svg"
    cp "$icons/32x32/apps/org.fretlark.Fretlark.png" "$stage/fretlark-32.png"
    cp "$ROOT/LICENSE" "$stage/LICENSE.txt"
    cp "$ROOT/assets/fonts/OFL.txt" "$stage/OFL.txt"
    # Qt is linked in under the LGPL 3, with the libraries it bundles under theirs.
    mkdir -p "$stage/licenses/qt"
    cp "$source"/LICENSES/{LGPL-3.0-only,GPL-3.0-only}.txt "$stage/licenses/qt/"
    local bundled
    for bundled in freetype harfbuzz-ng libpng zlib pcre2 double-conversion md4c tinycbor wasm; do
        [ -d "$source/src/3rdparty/$bundled" ] || continue
        mkdir -p "$stage/licenses/$bundled"
        find "$source/src/3rdparty/$bundled" -maxdepth 1 -type f \( -iname '*licen[cs]e*' -o -iname 'copying*' \) \
            -exec cp {} "$stage/licenses/$bundled/" \;
    done
    cat >"$stage/README.txt" <<TEXT
Fretlark $(web_version) for the browser

Fretlark teaches bass players where every note lies on the neck of a
four-string bass in standard tuning (E A D G). The page shows a fretboard, the
name of a note and a status line in Japanese. Click or tap every place of that
note (one per string, frets 0 to 11); each press toggles a blue mark. When
exactly the right places are marked, a new note follows.

Serve this folder from any static web server that sends .wasm files as
application/wasm, and open index.html. Opened from the disk (file://) the
page does not start: browsers load WebAssembly only over HTTP(S).

LICENSE.txt  the licence of Fretlark (MIT)
OFL.txt      the licence of its embedded Japanese font (SIL Open Font License)
licenses/    the licences of Qt (GNU LGPL 3), which fretlark.wasm contains,
             and of the libraries Qt bundles

Qt was built from the source of Debian's qt6-base $(web_qt_source_version) with
Debian's emscripten; with Fretlark's source, scripts/package-web builds it again.
TEXT
    local epoch
    epoch="${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)}"
    find "$stage" -exec touch -h -d "@$epoch" {} +
    (cd "$WEB_BUILD_DIR" && find "$name" | LC_ALL=C sort | zip -q -X -@ "$name.zip")
    say "Wrote $zip"
}

# In the chroot: npm's puppeteer-core at the version tests/web/package-lock.json
# names, installed once into the cache, found by node through NODE_PATH. It
# drives Debian's chromium; it never downloads a browser.
web_ensure_puppeteer() {
    local folder
    folder=$WEB_CACHE/npm-$(cat "$ROOT/tests/web/package.json" "$ROOT/tests/web/package-lock.json" | web_key)
    if [ ! -f "$folder/.complete" ]; then
        say "Installing puppeteer-core from npm into $folder"
        rm -rf "$folder.partial" && mkdir -p "$folder.partial"
        cp "$ROOT/tests/web/package.json" "$ROOT/tests/web/package-lock.json" "$folder.partial/"
        (cd "$folder.partial" && NODE_EXTRA_CA_CERTS=/etc/host-ca-certificates.crt PUPPETEER_SKIP_DOWNLOAD=1 \
            npm ci --ignore-scripts --no-audit --no-fund --cache "$WEB_CACHE/npm-cache")
        touch "$folder.partial/.complete"
        rm -rf "$folder" && mv "$folder.partial" "$folder"
    fi
    export NODE_PATH=$folder/node_modules
}
