#!/usr/bin/env bash
# Makes the Debian package from a build tree in a scratch folder, checks what
# it holds and declares, then starts the unpacked program on an X display of
# its own and closes its window as a user would.
# Usage: test_package.sh BUILD_DIR VERSION CLOSE_WINDOW_TOOL
set -euo pipefail
build_dir=$1
version=$2
close_window=$3
source "$(dirname "$0")/../../scripts/xvfb.sh"

scratch=$(mktemp -d)
XVFB_PID=
program_pid=
finish() {
    if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
say() { printf '==> %s\n' "$*"; }

# Fixed file times, so that two packages of one build must be the same bytes.
make_package() {
    if ! SOURCE_DATE_EPOCH=1700000000 cpack --config "$build_dir/CPackConfig.cmake" -B "$1" >"$1.log" 2>&1; then
        cat "$1.log" >&2
        fail "cpack failed"
    fi
    local debs=("$1"/*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "expected one .deb in $1"; fi
    printf '%s\n' "${debs[0]}"
}

say "Making the package twice"
deb=$(make_package "$scratch/first")
again=$(make_package "$scratch/second")
[ "$(basename "$deb")" = "fretlark_${version}_$(dpkg --print-architecture).deb" ] \
    || fail "unexpected file name $(basename "$deb")"
cmp -s "$deb" "$again" || fail "two packages of the same build differ"

say "Checking the metadata"
field() { dpkg-deb -f "$deb" "$1"; }
has() { tr ',|' '\n' | sed 's/(.*)//; s/ //g' | grep -qx "$1"; }
[ "$(field Package)" = fretlark ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = education ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
for dependency in libqt6widgets6 libqt6gui6 libqt6core6 libc6 fonts-noto-cjk; do
    field Depends | has "$dependency" || fail "Depends lacks $dependency: $(field Depends)"
done
field Recommends | has qt6-wayland || fail "Recommends lacks qt6-wayland: $(field Recommends)"

say "Checking the contents"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
icon=org.fretlark.Fretlark
expected=(./usr/bin/fretlark "./usr/share/applications/$icon.desktop"
          "./usr/share/icons/hicolor/scalable/apps/$icon.svg")
for size in 16 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$icon.png")
done
actual=$(cd "$root" && find . ! -type d ! -path './usr/share/doc/*' | sort)
diff <(printf '%s\n' "${expected[@]}" | sort) <(printf '%s\n' "$actual") >&2 \
    || fail "the package holds other files than expected (diff above: < expected, > found)"
[ -f "$root/usr/share/doc/fretlark/copyright" ] || fail "no copyright file"
grep -q 'SIL OPEN FONT LICENSE Version 1.1' "$root/usr/share/doc/fretlark/OFL.txt" \
    || fail "the embedded font's licence is missing"
[ -x "$root/usr/bin/fretlark" ] || fail "the program is not executable"
for size in 16 32 48 64 128 256; do
    file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" \
        | grep -q "^PNG image data, $size x $size," || fail "the ${size}px icon is not a ${size}x${size} PNG"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "the scalable icon is no SVG"

entry=$root/usr/share/applications/$icon.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
entry_value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(entry_value Name)" = Fretlark ] || fail "Name=$(entry_value Name)"
[ "$(entry_value Exec)" = fretlark ] || fail "Exec=$(entry_value Exec)"
[ "$(entry_value Icon)" = "$icon" ] || fail "Icon=$(entry_value Icon)"

say "Starting the unpacked program"
start_xvfb "$scratch" || fail "Xvfb did not start"
timeout 60 "$root/usr/bin/fretlark" >"$scratch/program.log" 2>&1 &
program_pid=$!
if ! window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Fretlark$'); then
    cat "$scratch/program.log" >&2
    fail "no Fretlark window appeared"
fi
window=${window%%$'\n'*}
xprop -id "$window" WM_CLASS | grep -q '"fretlark"' || fail "WM_CLASS does not match StartupWMClass"
icons=$(xprop -len 10000000 -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u || true)
for size in 16 32 48 64 128 256; do
    grep -qx "Icon ($size x $size)" <<<"$icons" || fail "the window offers no ${size}px icon"
done

say "Closing its window"
"$close_window" "$window" || fail "could not ask the window to close"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || { cat "$scratch/program.log" >&2; fail "the program exited with status $status"; }
say "The package is complete and its program starts and closes cleanly"
