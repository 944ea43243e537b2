#!/usr/bin/env bash
# Builds the Debian packages twice with scripts/package (dpkg-buildpackage,
# then lintian on the .changes) in two scratch folders, checks that the two
# builds gave the same bytes, then checks what the binary package holds and
# declares, validates its software-centre metadata, manual page and copyright,
# and starts the unpacked program on an X display of its own and closes its
# window as a user would.
# Usage: test_package.sh VERSION CLOSE_WINDOW_TOOL (VERSION: the program's own)
set -euo pipefail
version=$1
close_window=$2
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The Debian version: the program's, then the packaging's revision.
package_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
source "$source_dir/scripts/xvfb.sh"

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

# The suites ran already; the package's build-time run of them is debian/rules'.
make_packages() {
    if ! PACKAGE_DIR="$1" DEB_BUILD_OPTIONS=nocheck "$source_dir/scripts/package" >"$1.log" 2>&1; then
        cat "$1.log" >&2
        fail "scripts/package failed in $1 (above)"
    fi
}

say "Building the packages twice, in two folders"
make_packages "$scratch/first"
make_packages "$scratch/second"
[[ $package_version =~ ^"$version"-[0-9]+$ ]] || fail "debian/changelog's version $package_version is not $version-REVISION"
arch=$(dpkg --print-architecture)
deb=$scratch/first/fretlark_${package_version}_$arch.deb
[ -f "$deb" ] || fail "no fretlark_${package_version}_$arch.deb in: $(ls "$scratch/first")"
orig=fretlark_$version.orig.tar.gz
for package in "$scratch"/first/*.deb "$orig"; do
    cmp -s "$scratch/first/$(basename "$package")" "$scratch/second/$(basename "$package")" \
        || fail "two builds of the same source differ in $(basename "$package")"
done

say "Checking the source package"
dsc=$scratch/first/fretlark_$package_version.dsc
grep -qx 'Format: 3.0 (quilt)' "$dsc" || fail "the source package is not 3.0 (quilt): $(grep '^Format' "$dsc")"
grep -q " $orig\$" "$dsc" || fail "the source package does not list $orig"
# The release tarball: the program's tree in one folder named for the version, without the packaging.
contents=$(tar -tzf "$scratch/first/$orig")
if grep -v "^fretlark-$version/" <<<"$contents" >&2; then fail "$orig holds files outside fretlark-$version/ (above)"; fi
for file in CMakeLists.txt LICENSE src/shell/main.cpp packaging/fretlark.1; do
    grep -qx "fretlark-$version/$file" <<<"$contents" || fail "$orig lacks $file"
done
if grep "^fretlark-$version/debian/" <<<"$contents" >&2; then fail "$orig holds the Debian packaging (above)"; fi

say "Checking the metadata"
field() { dpkg-deb -f "$deb" "$1"; }
has() { tr ',|' '\n' | sed 's/(.*)//; s/ //g' | grep -qx "$1"; }
[ "$(field Package)" = fretlark ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$package_version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = education ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Every library the program links, by the package that holds it on this system,
# whatever that release names it (libqt6core6 or libqt6core6t64, say).
root=$scratch/root
dpkg-deb -x "$deb" "$root"
needed=$(readelf -dW "$root/usr/bin/fretlark" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6 libc.so.6; do
    grep -qx "$library" <<<"$needed" || fail "the program does not link $library: $needed"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
while read -r library; do
    # By name in the multiarch folder: /lib or /usr/lib, as the release lists it.
    owner=$(dpkg -S "*/$multiarch/$library" 2>/dev/null | sed -n '1s/[:,].*//p')
    [ -n "$owner" ] || fail "no package holds $library"
    field Depends | has "$owner" || fail "Depends lacks $owner (for $library): $(field Depends)"
done <<<"$needed"
field Recommends | has qt6-wayland || fail "Recommends lacks qt6-wayland: $(field Recommends)"
# The program draws its Japanese texts from its own embedded subset.
for relation in Pre-Depends Depends Recommends; do
    if field "$relation" | tr ',|' '\n' | grep -Eiq 'fonts-.*(cjk|noto|ipa|takao|vlgothic|japanese)'; then
        fail "$relation names a CJK font: $(field "$relation")"
    fi
done
field Suggests | has fonts-noto-cjk || fail "Suggests lacks fonts-noto-cjk: $(field Suggests)"

say "Checking the contents"
icon=org.fretlark.Fretlark
expected=(./usr/bin/fretlark "./usr/share/applications/$icon.desktop"
          "./usr/share/metainfo/$icon.metainfo.xml" ./usr/share/man/man1/fretlark.1.gz
          ./usr/share/doc/fretlark/copyright ./usr/share/doc/fretlark/changelog.gz
          "./usr/share/icons/hicolor/scalable/apps/$icon.svg")
for size in 16 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$icon.png")
done
actual=$(cd "$root" && find . ! -type d | sort)
diff <(printf '%s\n' "${expected[@]}" | sort) <(printf '%s\n' "$actual") >&2 \
    || fail "the package holds other files than expected (diff above: < expected, > found)"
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
[ "$(entry_value StartupNotify)" = true ] || fail "StartupNotify=$(entry_value StartupNotify)"
for key in 'GenericName\[ja\]' 'Comment\[ja\]' 'Keywords\[ja\]'; do
    [ -n "$(entry_value "$key")" ] || fail "the desktop entry has no $key"
done

say "Checking the copyright file"
copyright=$root/usr/share/doc/fretlark/copyright
# The paragraphs of the DEP-5 file whose field $1 has the value $2.
paragraph() { awk -v RS= -v field="$1" -v value="$2" '{ if (index("\n" $0 "\n", "\n" field ": " value "\n")) print }' "$copyright"; }
# The text of a standalone licence paragraph, as the plain file it was made from.
licence_text() {
    awk -v RS= -v name="$1" '$0 ~ "^License: " name "\n" { print }' "$copyright" \
        | sed '1d; s/^ //; s/^\.$//'
}
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in the machine-readable format"
if grep -nE '^[[:space:]]+$' "$copyright" >&2; then fail "the copyright file has blank continuation lines (above), not ' .'"; fi
paragraph Files '*' | grep -qx 'License: Expat' || fail "no Expat (MIT) licence stanza for the program"
paragraph Files assets/fonts/FretlarkFallbackJP-Regular.otf | grep -qx 'License: OFL-1.1' \
    || fail "no OFL-1.1 licence stanza for the embedded font"
diff <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE") <(licence_text Expat) >&2 \
    || fail "the program's licence text differs from LICENSE (diff above)"
diff <(sed -n '/^SIL OPEN FONT LICENSE/,$p' "$source_dir/assets/fonts/OFL.txt") <(licence_text OFL-1.1) >&2 \
    || fail "the font's licence text differs from its OFL.txt (diff above)"

say "Checking the changelog and the manual page"
zcat "$root/usr/share/doc/fretlark/changelog.gz" >"$scratch/changelog"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$package_version" ] \
    || fail "the changelog's last entry is not version $package_version"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Maintainer)" = "$(field Maintainer)" ] \
    || fail "the changelog's last entry is not signed by the package's maintainer"
manual=$root/usr/share/man/man1/fretlark.1.gz
# As lintian renders it, and then as a reader sees it.
warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" >"$scratch/manual.txt" 2>/dev/null
zcat "$manual" | grep -q "^\.TH FRETLARK 1 .*\"Fretlark $version\"" || fail "the manual page is not for version $version"
answer() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/fretlark" "$@"; }
[ "$(answer --version)" = "fretlark $version" ] || fail "the packaged program answers --version with: $(answer --version)"
options=$(answer --help | grep -oE '^  -[a-z], --[a-z-]+')
[ -n "$options" ] || fail "the packaged program's --help lists no options"
while read -r option; do
    grep -qF -- "$option" "$scratch/manual.txt" || fail "the manual page does not describe $option"
done <<<"$options"

say "Checking the AppStream metainfo"
metainfo=$root/usr/share/metainfo/$icon.metainfo.xml
appstreamcli validate --no-net "$metainfo" >&2 || fail "the metainfo does not validate"
# The catalogue a distribution makes of its packages, which software centres read.
(cd "$scratch" && appstreamcli compose --origin=fretlark --result-root="$scratch/catalogue" "$root" >"$scratch/compose.log" 2>&1) \
    || { cat "$scratch/compose.log" >&2; fail "appstreamcli compose failed"; }
catalogue=$(zcat "$scratch/catalogue/usr/share/swcatalog/xml/fretlark.xml.gz" 2>/dev/null || true)
grep -q "<id>$icon</id>" <<<"$catalogue" || { cat "$scratch/compose.log" >&2; fail "the composed catalogue does not list $icon"; }
grep -q '<icon type="cached"' <<<"$catalogue" || fail "the composed catalogue has no icon for $icon"
# Software centres merge the metainfo with the desktop entry: both must name the same
# categories and keywords, and the metainfo this release, translated.
python3 - "$metainfo" "$entry" "$version" <<'PYTHON' || fail "the metainfo and the desktop entry disagree (above)"
import configparser, sys, xml.etree.ElementTree as tree
metainfo, entry, version = sys.argv[1:]
component = tree.parse(metainfo).getroot()
desktop = configparser.RawConfigParser(delimiters=("=",))
desktop.optionxform = str
desktop.read(entry, encoding="utf-8")
desktop = desktop["Desktop Entry"]
lang = "{http://www.w3.org/XML/1998/namespace}lang"
def entry_list(key):
    return [item for item in desktop[key].split(";") if item]
def keywords(language):
    return [k.text for k in component.iterfind("keywords/keyword") if k.get(lang) == language]
checks = {
    "categories": ([c.text for c in component.iterfind("categories/category")], entry_list("Categories")),
    "keywords": (keywords(None), entry_list("Keywords")),
    "Japanese keywords": (keywords("ja"), entry_list("Keywords[ja]")),
    "launchable": (component.findtext("launchable"), "org.fretlark.Fretlark.desktop"),
    "release": ([r.get("version") for r in component.iterfind("releases/release")][:1], [version]),
    "Japanese summary and description": (sorted({e.tag for e in component.iter() if e.get(lang) == "ja"} & {"summary", "p"}),
                                         ["p", "summary"]),
}
failed = [f"{name}: {got!r} != {want!r}" for name, (got, want) in checks.items() if got != want]
print("\n".join(failed), file=sys.stderr)
sys.exit(1 if failed else 0)
PYTHON

program=$root/usr/bin/fretlark
# Read whole before grep, which stops at its first match (and pipefail would take that for a failure).
sections=$(readelf -SW "$program")
if grep -q '\.comment' <<<"$sections"; then fail "the program keeps its .comment section"; fi
say "Checking the program's hardening"
grep -Eq 'Type: +DYN' <<<"$(readelf -hW "$program")" || fail "the program is not position independent"
grep -q GNU_RELRO <<<"$(readelf -lW "$program")" || fail "the program is not linked with relro"
grep -Eq '\((FLAGS|FLAGS_1)\).* (BIND_)?NOW' <<<"$(readelf -dW "$program")" || fail "the program is not linked with now"
symbols=$(readelf --dyn-syms -W "$program")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
grep -Eq '__[a-z0-9_]+_chk@' <<<"$symbols" || fail "the program calls no fortified functions"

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
# The icon follows the first frame; the 256-pixel one is the desktop entry's, from the theme.
window_icons() { xprop -len 10000000 -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u || true; }
for _ in {1..100}; do
    icons=$(window_icons)
    [ -n "$icons" ] && break
    sleep 0.05
done
for size in 16 32 48 64 128; do
    grep -qx "Icon ($size x $size)" <<<"$icons" || fail "the window offers no ${size}px icon"
done

say "Closing its window"
"$close_window" "$window" || fail "could not ask the window to close"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || { cat "$scratch/program.log" >&2; fail "the program exited with status $status"; }
say "The package is complete and its program starts and closes cleanly"
