# Shared by package-windows and test-windows: the MinGW-w64 toolchain, the
# static Qt built from Debian's own qt6-base source into a cache folder outside
# the checkout, and the Windows build of Fretlark against it.
# shellcheck shell=bash

WINDOWS_CACHE="${WINDOWS_CACHE:-/var/cache/fretlark/windows}"
WINDOWS_BUILD_DIR="${WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
WINDOWS_TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
# Parallel jobs of the builds (on a machine others share, fewer or more than its CPUs).
WINDOWS_JOBS="${WINDOWS_JOBS:-$(nproc)}"
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix   # the compilers, with POSIX threads for std::thread and std::async
    qt6-base-dev-tools qt6-base-dev   # moc, rcc, uic and their CMake packages, run on this machine
    cmake ninja-build
    dpkg-dev                     # apt-get source unpacks with dpkg-source
    zip
    icoutils                     # fretlark.exe's icon, made from the packaged PNGs
    wixl                         # makes the installer
    msitools                     # msiinfo, which the checks read the installer with
    util-linux                   # flock, which the cache is taken under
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
    # Every function and datum in a section of its own, for the linker to drop
    # what the program never reaches.
    -DFEATURE_gc_binaries=ON
    # Widgets, dialogs and formats that neither the program nor its tests show,
    # but which the styles and the application object would otherwise pull in.
    # (Not the message box and the input dialog: Qt 6.4's accessibility code and
    # its Windows Vista style include their headers without asking.)
    -DFEATURE_errormessage=OFF -DFEATURE_colordialog=OFF
    -DFEATURE_filedialog=OFF -DFEATURE_fontdialog=OFF -DFEATURE_progressdialog=OFF
    -DFEATURE_wizard=OFF -DFEATURE_mdiarea=OFF
    -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF -DFEATURE_dial=OFF
    -DFEATURE_lcdnumber=OFF -DFEATURE_toolbox=OFF -DFEATURE_commandlinkbutton=OFF
    -DFEATURE_fontcombobox=OFF -DFEATURE_keysequenceedit=OFF -DFEATURE_splashscreen=OFF
    -DFEATURE_undoview=OFF -DFEATURE_columnview=OFF -DFEATURE_datawidgetmapper=OFF
    -DFEATURE_graphicsview=OFF -DFEATURE_syntaxhighlighter=OFF -DFEATURE_textbrowser=OFF
    -DFEATURE_tablewidget=OFF -DFEATURE_treewidget=OFF -DFEATURE_listwidget=OFF
    -DFEATURE_filesystemmodel=OFF -DFEATURE_fscompleter=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_pdf=OFF -DFEATURE_movie=OFF -DFEATURE_systemtrayicon=OFF -DFEATURE_sessionmanager=OFF
    -DFEATURE_ico=OFF -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF
    -DFEATURE_mimetype=OFF -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF
    # No plugins read from disk: every plugin is linked in, and a static
    # program that looked for more would look in the folder its Qt was built for.
    -DFEATURE_library=OFF
    # Installed for a prefix that names no folder of the building machine (the
    # files go where DESTDIR says); the stack protector and fortified string
    # functions MinGW-w64 provides; the source and build folders (@SOURCE@ and
    # @BUILD@, named when it is configured) written as qtbase/ and qtbase-build/
    # wherever a file's path reaches the program (__FILE__ in Qt's warnings).
    -DCMAKE_INSTALL_PREFIX=/qt
    "-DCMAKE_C_FLAGS=-fstack-protector-strong -D_FORTIFY_SOURCE=2 -ffile-prefix-map=@SOURCE@=qtbase -ffile-prefix-map=@BUILD@=qtbase-build"
    "-DCMAKE_CXX_FLAGS=-fstack-protector-strong -D_FORTIFY_SOURCE=2 -ffile-prefix-map=@SOURCE@=qtbase -ffile-prefix-map=@BUILD@=qtbase-build"
)
# Debian's source, patched: a Qt without OpenGL skips the Direct3D 9 probe at
# every window's creation, which serves only the placing of OpenGL windows.
QT_PATCHES=("$ROOT/packaging/windows/qt-skip-gpu-probe.patch")
HOST_QT_OPTIONS=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

# The packages whose versions the static Qt depends on.
QT_INPUT_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    qt6-base-dev-tools cmake ninja-build)

qt_source_version() { dpkg-query -W -f='${source:Version}' qt6-base-dev-tools; }

# Everything the static Qt is made from; other inputs make another Qt, in a
# folder of its own.
qt_inputs_hash() {
    {
        qt_source_version; echo
        printf '%s\n' "${QT_OPTIONS[@]}" "${HOST_QT_OPTIONS[@]}"
        cat "${QT_PATCHES[@]}"
        dpkg-query -W -f='${Package} ${Version}\n' "${QT_INPUT_PACKAGES[@]}"
        cat "$WINDOWS_TOOLCHAIN"
    } | sha256sum | cut -d' ' -f1
}

# The cache, one folder per set of inputs: qt-HASH/{source,build,stage} while it
# is built, qt-HASH/prefix once it is whole. A run holds qt-HASH.lock shared
# while it builds against that Qt; the one run that builds it holds it
# exclusive, so concurrent runs wait for it instead of building it twice, and
# no run removes a Qt that another may be using.
QT_HASH="${QT_HASH:-}"
qt_folder() {
    [ -n "$QT_HASH" ] || QT_HASH=$(qt_inputs_hash)
    echo "$WINDOWS_CACHE/qt-$QT_HASH"
}

# Debian's qt6-base source, as the installed host tools were built from it,
# with Debian's patches, in WINDOWS_CACHE/source-VERSION (lib.sh's debian_source).
qt_source_folder() { echo "$WINDOWS_CACHE/source-$(qt_source_version)"; }
ensure_qt_source() { debian_source qt6-base "$(qt_source_version)" "$(qt_source_folder)"; }

# Whether the static Qt of the present inputs is built; not knowable, and so
# false, while the packages it is made with are not all installed.
qt_is_cached() {
    local package
    for package in "${QT_INPUT_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || return 1
    done
    [ -f "$(qt_folder)/prefix/.complete" ]
}

# Builds the static Qt of the present inputs into its folder, unless it is
# there; run with the folder's lock held exclusive.
build_qt() {
    local folder source build stage
    folder=$(qt_folder)
    [ -f "$folder/prefix/.complete" ] && return 0
    source=$(qt_source_folder)
    build="$folder/build"
    stage="$folder/stage"
    ensure_qt_source
    # The patched source: Debian's, linked file by file, the patched files copied.
    if [ ! -f "$folder/source/.complete" ]; then
        rm -rf "$folder/source" && mkdir -p "$folder"
        cp -al "$source" "$folder/source"
        local patch
        for patch in "${QT_PATCHES[@]}"; do
            patch --quiet --directory="$folder/source" --strip=1 --input="$patch"
        done
        touch "$folder/source/.complete"
    fi
    # Qt's build keeps the toolchain file's path: a copy in the cache outlives the checkout.
    cp "$WINDOWS_TOOLCHAIN" "$folder/toolchain.cmake"
    if [ ! -f "$build/build.ninja" ]; then
        say "Configuring the static Qt in $build"
        local options=("${QT_OPTIONS[@]//@SOURCE@/$folder/source}")
        options=("${options[@]//@BUILD@/$build}")
        cmake -S "$folder/source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$folder/toolchain.cmake" \
            "${HOST_QT_OPTIONS[@]}" "${options[@]}"
    fi
    say "Building the static Qt (18 minutes on eight CPUs at be234cb: docs/results.md)"
    cmake --build "$build" --parallel "$WINDOWS_JOBS"
    rm -rf "$stage"
    DESTDIR="$stage" cmake --install "$build" >/dev/null
    rm -rf "$folder/prefix" && mv "$stage/qt" "$folder/prefix"
    rm -rf "$stage" "$build" "$folder/source"
    touch "$folder/prefix/.complete"
    say "Static Qt installed in $folder/prefix"
}

# The static Qt of the present inputs, built once; QT_PREFIX names it. The run
# holds its folder's lock shared until it ends (QT_LOCK_FD; lib.sh's cache_hold).
ensure_qt() {
    local folder
    folder=$(qt_folder)
    cache_hold QT_LOCK_FD "$folder.lock" qt_is_cached build_qt
    say "Static Qt in $folder/prefix is up to date"
    QT_PREFIX="$folder/prefix"
}

# Configures WINDOWS_BUILD_DIR against the static Qt (with the in-process tests,
# run under Wine through scripts/wine-test) and builds the targets given; a tree
# configured for another Qt is configured afresh. Optimised with debug
# information, which package-windows moves into a file of its own. Every file
# is stamped with SOURCE_DATE_EPOCH (the last commit's time unless set), which
# the linker and strip write into the PE header in place of the present time.
# FRETLARK_WINDOWS_CMAKE_ARGS: more CMake options, for measuring (docs/windows.md).
build_windows() {
    local extra=()
    read -ra extra <<<"${FRETLARK_WINDOWS_CMAKE_ARGS:-}"
    use_ccache
    if [ "$(cat "$WINDOWS_BUILD_DIR/.qt-prefix" 2>/dev/null)" != "$QT_PREFIX ${extra[*]}" ]; then
        say "Configuring $WINDOWS_BUILD_DIR"
        rm -rf "$WINDOWS_BUILD_DIR" && mkdir -p "$WINDOWS_BUILD_DIR"
        cmake -S "$ROOT" -B "$WINDOWS_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$LAUNCHER_OPTION" \
            -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DCMAKE_FIND_ROOT_PATH="$QT_PREFIX" \
            -DCMAKE_PREFIX_PATH="$QT_PREFIX" \
            "${HOST_QT_OPTIONS[@]}" -DBUILD_TESTING=ON \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-test" "${extra[@]}"
        echo "$QT_PREFIX ${extra[*]}" >"$WINDOWS_BUILD_DIR/.qt-prefix"
    fi
    # The time is an input of the program's link: a commit that changes no
    # source still changes the stamp, as a fresh build of it has it.
    local epoch
    epoch=$(source_date_epoch)
    if [ "$(windows_build_epoch)" != "$epoch" ]; then
        rm -f "$WINDOWS_BUILD_DIR/fretlark.exe"
        echo "$epoch" >"$WINDOWS_BUILD_DIR/.source-date-epoch"
    fi
    say "Building $WINDOWS_BUILD_DIR: $*"
    SOURCE_DATE_EPOCH=$epoch cmake --build "$WINDOWS_BUILD_DIR" --parallel "$WINDOWS_JOBS" --target "$@"
}

# The SOURCE_DATE_EPOCH that WINDOWS_BUILD_DIR's fretlark.exe was stamped with.
windows_build_epoch() { cat "$WINDOWS_BUILD_DIR/.source-date-epoch" 2>/dev/null || true; }

source_date_epoch() {
    echo "${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || echo 0)}"
}

# The version WINDOWS_BUILD_DIR is configured for.
windows_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WINDOWS_BUILD_DIR/CMakeCache.txt"; }

# The packages package-windows writes.
windows_zip() { echo "$WINDOWS_BUILD_DIR/fretlark-$(windows_version)-windows-x86_64.zip"; }
windows_msi() { echo "$WINDOWS_BUILD_DIR/fretlark-$(windows_version)-windows-x86_64.msi"; }

# The installer of the program staged in the folder given (fretlark.exe and its
# licences), as the version given, written to the file given. Its product code
# follows from the version, its upgrade code never changes: a newer version
# replaces an older one, and the same version built again is the same product.
make_msi() {
    local stage=$1 version=$2 out=$3 product fragment
    product=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID("5b0e4b9e-6f3c-4d0e-9c59-6d1f3b7c2a10"), sys.argv[1])).upper())' "$version")
    fragment=$(mktemp --suffix=.wxs)
    cp "$WINDOWS_BUILD_DIR/src/shell/fretlark.ico" "$stage/fretlark.ico"
    # wixl reads its sources relative to the folder it runs in; the licences'
    # folder goes in file by file, as components of the install folder.
    (cd "$stage" && find licenses -type f | LC_ALL=C sort | wixl-heat --win64 --prefix licenses/ \
        --var var.Licenses --directory-ref LicensesFolder --component-group Licenses) >"$fragment"
    (cd "$stage" && wixl --arch x64 --output "$out" -D Version="$version" -D ProductCode="$product" \
        -D Stage=. -D Licenses=licenses -D Win64=yes "$ROOT/packaging/windows/fretlark.wxs" "$fragment")
    rm -f "$fragment" "$stage/fretlark.ico"
}

# Wine, for test-windows: 64-bit only, each run in a prefix of its own.
WINE_PACKAGES=(wine64 fonts-wine xvfb xdotool x11-utils unzip)
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG="${WINEDEBUG:--all}" WINEARCH=win64
# No prompts to install Wine's .NET and HTML engines, which nothing here uses,
# and no menu entries, icons and file associations made for the Linux desktop
# (winemenubuilder writes them into the home folder, outside the prefix, for
# every shortcut and program it sees, and never removes them).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A prefix for this run in the folder given, reporting Windows 10: a copy of the
# cache's, which is made once per Wine version under the cache's Wine lock.
make_wine_prefix() {
    local folder=$1 template stamp lock
    stamp="$(dpkg-query -W -f='${Version}' wine64) win10"
    template="$WINDOWS_CACHE/wine-prefix-$(echo "$stamp" | tr -c 'A-Za-z0-9.\n' -)"
    exec {lock}>>"$template.lock"
    flock --exclusive "$lock"
    if [ ! -f "$template/.complete" ]; then
        say "Making the Wine prefix $template"
        rm -rf "$template"
        WINEPREFIX="$template" "$WINE" wineboot --init >/dev/null 2>&1
        WINEPREFIX="$template" "$WINE" reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >/dev/null 2>&1
        WINEPREFIX="$template" "$WINESERVER" --kill 2>/dev/null || true
        WINEPREFIX="$template" "$WINESERVER" --wait 2>/dev/null || true
        touch "$template/.complete"
    fi
    rm -rf "$folder" && cp -a "$template" "$folder"
    exec {lock}>&-
    export WINEPREFIX="$folder"
}

# Ends this run's wineserver and with it every Wine process of this run's prefix alone.
end_wine() {
    [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || return 0
    "$WINESERVER" --kill 2>/dev/null || true
    "$WINESERVER" --wait 2>/dev/null || true
}
