"""What each part of the page's .wasm costs, in the bytes of the module as shipped.

The program is linked once more with a link map (wasm-ld --Map) and its
functions' names kept (emscripten's --profiling-funcs), which gives the same
data and the same functions as the shipped module (in another order, so a few
call indices differ in length) and adds a name section. The map says which
object file, and so which source file, each function and piece of data came
from, at its size before wasm-opt; the module says what each named function
and data segment is after it. A part's bytes are its functions' final sizes
(a function inlined away or merged by wasm-opt counts to the one that is left)
and its data's bytes that remain in the module's data segments.

usage: sizes.py MAP NAMED_WASM SHIPPED_WASM QT_SOURCE
"""
import bisect
import collections
import gzip
import os
import re
import sys

# Qt's archives and the source folder each is built from.
QtSources = {
    "libQt6Core.a": "src/corelib", "libQt6Gui.a": "src/gui", "libQt6Widgets.a": "src/widgets",
    "libQt6OpenGL.a": "src/opengl", "libqwasm.a": "src/plugins/platforms/wasm",
    "libqico.a": "src/plugins/imageformats/ico",
    "libQt6BundledHarfbuzz.a": "src/3rdparty/harfbuzz-ng", "libQt6BundledFreetype.a": "src/3rdparty/freetype",
    "libQt6BundledPcre2.a": "src/3rdparty/pcre2", "libQt6BundledLibpng.a": "src/3rdparty/libpng",
    "libQt6BundledZLIB.a": "src/3rdparty/zlib",
}

# The parts a smaller Qt could leave out, or that the program brings, by the
# source paths they are built from (first match wins); the rest is listed by
# source folder.
Parts = [
    ("Qt: fonts the wasm platform embeds (DejaVu Sans, DejaVu Sans Mono)", r"^qrc/qrc_wasmfonts$"),
    ("Qt: the common style's standard pixmaps (built in whatever the features)", r"^qrc/qrc_qstyle$"),
    ("Qt: other resources (Fusion and macOS style pixmaps, message box icons, shaders, PDF)", r"^qrc/"),
    ("Fretlark: its resources (the Japanese face, the icons, the texture)", r"^fretlark/qrc"),
    ("Fretlark: its code", r"^fretlark/"),
    ("Qt: MIME types (mimetype)", r"corelib/mimetypes/"),
    ("Qt: regular expressions with PCRE2 (regularexpression)", r"corelib/text/qregularexpression|3rdparty/pcre2/"),
    ("Qt: CBOR and JSON", r"corelib/serialization/q(cbor|json)|3rdparty/tinycbor/"),
    ("Qt: XML streams (xmlstream)", r"corelib/serialization/qxml"),
    ("Qt: dates, times, calendars", r"corelib/time/"),
    ("Qt: animation framework (animation)", r"corelib/animation/|widgets/.*animat|gui/animation/"),
    ("Qt: settings (settings)", r"corelib/io/qsettings"),
    ("Qt: item models (itemmodel)", r"corelib/itemmodels/|gui/itemmodels/"),
    ("Qt: text documents: HTML, Markdown, ODF, CSS (texthtmlparser, textmarkdownreader, ...)",
     r"gui/text/q(texthtmlparser|textodf|zip|textmarkdown|textdocumentwriter|css)|3rdparty/md4c/"),
    ("Qt: text documents: the document, its layout and cursor (needed by QLabel)",
     r"gui/text/q(text(document|cursor|table|list|frame|object|format|documentfragment|documentlayout|image)"
     r"|abstracttextdocumentlayout|syntax)|widgets/widgets/qwidgettextcontrol"),
    ("Qt: style sheets (style-stylesheet)", r"widgets/styles/qstylesheetstyle"),
    ("Qt: the Fusion and Windows styles", r"widgets/styles/q(fusion|windows)style"),
    ("Qt: other widget styles' code (QCommonStyle, QStyle, ...)", r"widgets/styles/"),
    ("Qt: PDF writer (pdf)", r"gui/painting/qpdf"),
    ("Qt: image formats other than PNG (ico, imageformat_bmp, _ppm, _xbm, _xpm)",
     r"plugins/imageformats/|gui/image/q(ppm|xpm|xbm|bmp)handler"),
    ("Qt: PNG (png: libpng, zlib)", r"gui/image/qpnghandler|3rdparty/(libpng|zlib)/"),
    ("Qt: OpenGL module, OpenGL and RHI code in Gui (needed by the wasm platform)",
     r"^opengl/|gui/opengl/|gui/rhi/"),
    ("Qt: HarfBuzz (text shaping)", r"3rdparty/harfbuzz-ng/"),
    ("Qt: FreeType (font rasterising)", r"3rdparty/freetype/"),
    ("Qt: the wasm platform plugin", r"plugins/platforms/wasm/"),
    ("Qt: accessibility (accessibility)", r"/accessible/"),
    ("Qt: graphics view (graphicsview)", r"widgets/graphicsview/"),
    ("Qt: item views (itemviews)", r"widgets/itemviews/"),
    ("Qt: dialogs (QMessageBox, file, colour, font, input dialogs)", r"widgets/dialogs/"),
    ("Qt: widgets other than QWidget, QLabel, QFrame and QMessageBox's buttons",
     r"widgets/widgets/(?!q(label|frame|widget|pushbutton|abstractbutton|checkbox|dialogbuttonbox)\.)"),
    ("emscripten: libc++ and libc++abi", r"^emscripten/libc\+\+"),
    ("emscripten: libc, malloc and the rest of its runtime", r"^emscripten/"),
]


def uleb(data, at):
    """An unsigned LEB128 at data[at:]: (value, next position)."""
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def read_module(path):
    """The module's section sizes, each function's (name, body) and each data
    segment's (memory address, bytes)."""
    data = open(path, "rb").read()
    assert data[:4] == b"\0asm", path
    at = 8
    sections, imported, bodies, segments, names = [], 0, [], [], {}
    while at < len(data):
        kind = data[at]
        size, start = uleb(data, at + 1)
        end = start + size
        label = ["custom", "type", "import", "function", "table", "memory", "global", "export", "start",
                 "element", "code", "data", "datacount", "tag"][kind] if kind <= 13 else str(kind)
        if kind == 0:
            length, pos = uleb(data, start)
            label = data[pos:pos + length].decode()
            if label == "name":
                pos += length
                while pos < end:
                    sub, pos = data[pos], pos + 1
                    sub_size, pos = uleb(data, pos)
                    if sub == 1:
                        count, p = uleb(data, pos)
                        for _ in range(count):
                            index, p = uleb(data, p)
                            length, p = uleb(data, p)
                            names[index] = data[p:p + length].decode("utf-8", "replace")
                            p += length
                    pos += sub_size
        elif kind == 2:
            count, pos = uleb(data, start)
            for _ in range(count):
                for _field in range(2):
                    length, pos = uleb(data, pos)
                    pos += length
                what, pos = data[pos], pos + 1
                if what == 0:
                    imported += 1
                    _, pos = uleb(data, pos)
                elif what == 1:
                    pos += 1
                    flags, pos = uleb(data, pos + 0)
                    for _limit in range(1 + (flags & 1)):
                        _, pos = uleb(data, pos)
                elif what == 2:
                    flags, pos = uleb(data, pos)
                    for _limit in range(1 + (flags & 1)):
                        _, pos = uleb(data, pos)
                elif what == 3:
                    pos += 2
                else:
                    pos += 1
                    _, pos = uleb(data, pos)
        elif kind == 10:
            count, pos = uleb(data, start)
            for _ in range(count):
                length, body = uleb(data, pos)
                bodies.append(data[pos:body + length])
                pos = body + length
        elif kind == 11:
            count, pos = uleb(data, start)
            for _ in range(count):
                flags, pos = uleb(data, pos)
                if flags == 2:
                    _, pos = uleb(data, pos)
                address = None
                if flags != 1:
                    assert data[pos] == 0x41 and flags in (0, 2), "data segment at a constant address"
                    address, pos = uleb(data, pos + 1)  # non-negative addresses only
                    assert data[pos] == 0x0B
                    pos += 1
                length, pos = uleb(data, pos)
                segments.append((address, data[pos:pos + length]))
                pos += length
        sections.append((label, end - at))
        at = end
    functions = [(names.get(imported + index, ""), body) for index, body in enumerate(bodies)]
    return len(data), sections, functions, segments


def read_map(path):
    """The code's pieces as (object, size, [names]) and the data's as
    (object, address, size), from wasm-ld's map."""
    code, data, section = [], [], None
    line_format = re.compile(r"^\s*(\S+)\s+(\S+)\s+(\S+) ( *)(.*)$")
    for line in open(path, encoding="utf-8", errors="replace"):
        found = line_format.match(line.rstrip("\n"))
        if not found or found.group(1) == "Addr":
            continue
        address, _, size, indent, name = found.groups()
        depth = len(indent) // 8
        # Sections, and DATA's output segments (.rodata, .data, ...), at the
        # left; their input pieces under them, each with its symbols.
        if depth == 0:
            section = "DATA" if section == "DATA" and name.startswith(".") else name
        elif section == "CODE" and depth == 1:
            code.append([name.rsplit(":(", 1)[0], int(size, 16), []])
        elif section == "CODE" and depth == 2 and code:
            code[-1][2].append(name)
        elif section == "DATA" and depth == 1:
            data.append((name.rsplit(":(", 1)[0], int(address, 16), int(size, 16)))
    return code, data


class Sources:
    """Names an object of the link by the source file it was built from."""

    def __init__(self, qt_source):
        self.qt_source = qt_source
        self.found = {}

    def find(self, folder, file):
        if folder not in self.found:
            index = collections.defaultdict(list)
            for directory, _, files in os.walk(os.path.join(self.qt_source, folder)):
                for one in files:
                    index[one].append(os.path.relpath(os.path.join(directory, one), os.path.join(self.qt_source, "src")))
            self.found[folder] = index
        return self.found[folder].get(file, [])

    def name(self, source):
        archive, member = (re.match(r"^(.*)\((.*)\)$", source) or re.match(r"^(.*)()$", source)).groups()
        library = os.path.basename(archive if member else source)
        if "/emscripten/" in archive:
            return "emscripten/" + library.removesuffix(".a")
        if source == "<internal>":
            return "linker (constructors, merged strings)"
        if "qrc_" in source:
            return ("qrc/" if "/qt-" in archive else "fretlark/qrc/") \
                + re.search(r"qrc_\w+", source).group(0).removesuffix("_init")
        if "/qt-" not in archive:
            return "fretlark/" + archive.split("CMakeFiles")[0].rstrip("/")
        file = member.removesuffix(".o") if member else os.path.basename(source).removesuffix(".o")
        if library in QtSources:
            for folder in (QtSources[library], "src/3rdparty", "src"):
                candidates = self.find(folder, file)
                if candidates:
                    return candidates[0] if len(candidates) == 1 else candidates[0] + " (or another of that name)"
        return library + "/" + file


# The arguments of qt_internal_extend_target that follow its condition.
Keywords = {"SOURCES", "NO_UNITY_BUILD_SOURCES", "DEFINES", "PUBLIC_DEFINES", "LIBRARIES", "PUBLIC_LIBRARIES",
            "INCLUDE_DIRECTORIES", "PUBLIC_INCLUDE_DIRECTORIES", "COMPILE_OPTIONS", "PUBLIC_COMPILE_OPTIONS",
            "LINK_OPTIONS", "PUBLIC_LINK_OPTIONS", "NO_PCH_SOURCES", "DISABLE_AUTOGEN_TOOLS", "ENABLE_AUTOGEN_TOOLS",
            "NO_UNITY_BUILD", "PRIVATE_MODULE_INTERFACE", "MOC_OPTIONS", "ATTRIBUTION_FILE_DIR_PATHS"}


def build_conditions(qt_source):
    """Each Qt source file's configure condition, from the qt_internal_extend_target
    blocks of the CMakeLists.txt of the folders the program links: {path under
    src/: condition}. A file listed unconditionally has none."""
    conditions = {}
    for folder in ("corelib", "gui", "widgets", "opengl", "plugins/platforms/wasm"):
        text = open(os.path.join(qt_source, "src", folder, "CMakeLists.txt")).read()
        for found in re.finditer(r"qt_internal_extend_target\(\s*\w+\s+CONDITION\s", text):
            depth, at = 1, found.end()
            while depth:
                depth += {"(": 1, ")": -1}.get(text[at], 0)
                at += 1
            words = re.sub(r"#[^\n]*", "", text[found.end():at - 1]).split()
            keyword = [i for i, word in enumerate(words) if word in Keywords]
            condition = " ".join(words[:keyword[0]] if keyword else words)
            listing = False
            for word in words[keyword[0]:] if keyword else []:
                if word in Keywords:
                    # (NO_UNITY_BUILD_SOURCES only says how a file listed elsewhere is built.)
                    listing = word == "SOURCES"
                elif listing and word.endswith((".cpp", ".c", ".cc")):
                    path = os.path.normpath(os.path.join(folder, word))
                    if condition not in conditions.get(path, []):
                        conditions.setdefault(path, []).append(condition)
    return {path: " OR ".join(found) for path, found in conditions.items()}


def gzipped(chunks):
    return len(gzip.compress(b"".join(chunks), 9, mtime=0))


def attribute(map_path, named_path, qt_source):
    """Each source's bytes in the module, their pieces, and its bytes before wasm-opt."""
    total, sections, functions, segments = read_module(named_path)
    code_pieces, data_pieces = read_map(map_path)
    sources = Sources(qt_source)

    # Where each name was defined: the map's input pieces under it.
    by_name = collections.defaultdict(list)
    for source, size, names in code_pieces:
        for name in names:
            by_name[name].append((sources.name(source), size))
    raw = collections.Counter()
    input_bytes = collections.Counter()
    chunks = collections.defaultdict(list)
    for source, size, _ in code_pieces:
        input_bytes[sources.name(source)] += size
    for name, body in functions:
        # Binaryen tells apart functions of one name by a suffix of their index.
        defined = by_name.get(name) or by_name.get(re.sub(r"_\d+$", "", name))
        if not defined:
            raw["emscripten/wasm-opt's own functions"] += len(body)
            chunks["emscripten/wasm-opt's own functions"].append(body)
            continue
        # A name defined in several objects (a static function's): shared by input size.
        whole = sum(size for _, size in defined) or 1
        shares = [len(body) * size // whole for _, size in defined]
        shares[0] += len(body) - sum(shares)
        for (source, _), share in zip(defined, shares):
            raw[source] += share
        chunks[defined[0][0]].append(body)

    # Data: the bytes of the module's segments that fall in each input piece.
    data_pieces.sort(key=lambda piece: piece[1])
    starts = [address for _, address, _ in data_pieces]

    for address, content in segments:
        if address is None:
            continue
        end = address + len(content)
        index = max(0, bisect.bisect_right(starts, address) - 1)
        while index < len(data_pieces) and data_pieces[index][1] < end:
            source, start, size = data_pieces[index]
            low, high = max(start, address), min(start + size, end)
            if high > low:
                name = sources.name(source)
                raw[name] += high - low
                chunks[name].append(content[low - address:high - address])
            index += 1
    for source, _, size in data_pieces:
        input_bytes[sources.name(source)] += size
    return total, sections, raw, chunks, input_bytes


def main(map_path, named_path, shipped_path, qt_source):
    total, sections, raw, chunks, input_bytes = attribute(map_path, named_path, qt_source)
    shipped, shipped_sections, _, _ = read_module(shipped_path)
    sizes = dict(sections)
    print(f"The shipped module: {shipped:,} B. Linked again with a link map and its functions' names: "
          f"{total:,} B, of which {sizes.get('name', 0):,} B is the name section; the rest differs from "
          f"the shipped module by {total - sizes.get('name', 0) - shipped:+,} B (" + ", ".join(
              f"{label} {size - sizes.get(label, 0):+,} B" for label, size in shipped_sections) + ").")
    print("Sections: " + ", ".join(f"{label} {size:,} B" for label, size in sections))
    attributed = sum(raw.values())
    code_data = sizes.get("code", 0) + sizes.get("data", 0)
    print(f"Code and data sections {code_data:,} B; attributed below {attributed:,} B (the rest: function and "
          f"segment headers, bytes in pieces the map does not place).")
    print("'bytes' are the shipped .wasm's own, after wasm-opt: a part's functions at their final size and its "
          "data as the module holds it; the page downloads this .wasm beside its much smaller script, page and "
          "icons, compressed by the server where it can. 'gzip' is a part's bytes compressed alone (gzip -9), an "
          "estimate of what leaving it out saves compressed: among the rest it costs about that or less. "
          "'before' is the same pieces' size as the linker took them in, before wasm-opt.")

    def table(title, groups):
        print(f"\n{title}")
        print(f"{'bytes':>11} {'share':>6} {'gzip':>10} {'before':>11}  part")
        for label, members in sorted(groups.items(), key=lambda item: -sum(raw[m] for m in item[1])):
            part_raw = sum(raw[m] for m in members)
            if part_raw < 1000 and title.startswith("By source"):
                continue
            part_zip = gzipped([c for m in sorted(members) for c in chunks[m]])
            before = sum(input_bytes[m] for m in members)
            print(f"{part_raw:>11,} {100 * part_raw / shipped:>5.1f}% {part_zip:>10,} {before:>11,}  {label}")

    # Named parts, then every source folder (two levels deep).
    named = collections.defaultdict(list)
    rest = collections.defaultdict(list)
    for member in set(raw) | set(input_bytes):
        for label, pattern in Parts:
            if re.search(pattern, member):
                named[label].append(member)
                break
        else:
            named["the rest"].append(member)
        folder = "/".join(member.split("/")[:2]) if member.startswith(("corelib", "gui", "widgets", "3rdparty")) \
            else member.split("/")[0] if "/" in member else member
        rest[folder].append(member)
    table("By part", named)
    table("By source folder (1000 B or more)", rest)
    # Qt's sources by the configure condition they are built under.
    conditions = build_conditions(qt_source)
    conditional = collections.defaultdict(list)
    for member in set(raw) | set(input_bytes):
        condition = conditions.get(member.split(" (")[0])
        if condition:
            conditional[condition.replace("QT_FEATURE_", "")].append(member)
    table("Qt's sources built only under a configure condition (its features, by their CMake names)", conditional)
    table("By source file (1000 B or more)", {member: [member] for member in raw})


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
