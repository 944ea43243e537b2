#!/usr/bin/python3
"""Cut the Japanese fallback font out of Debian's Noto Sans CJK JP.

Writes ``FretlarkFallbackJP-Regular.otf`` next to this script, holding only
the characters Fretlark draws in Japanese (the status line and the solved
banner), so the program shows them even where no CJK font is installed.

Needs Debian's fonts-noto-cjk and python3-fonttools. Run it by hand from the
project root (Debian's python, where fontTools lives):

    /usr/bin/python3 assets/fonts/make_subset.py
"""

import os

from fontTools import subset
from fontTools.ttLib import TTCollection

SOURCE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
SOURCE_FACE = "Noto Sans CJK JP"
FAMILY = "Fretlark Fallback JP"
POSTSCRIPT_NAME = "FretlarkFallbackJP-Regular"

# Everything in "残り: %d, 間違い: %d" and "正　解　！", digits included, so
# the status line never mixes the fallback with another face.
TEXT = "残り間違い正解\u3000\uFF01:, 0123456789"


def japanese_face():
    for font in TTCollection(SOURCE).fonts:
        if font["name"].getDebugName(1) == SOURCE_FACE:
            return font
    raise SystemExit(f"{SOURCE_FACE} is not in {SOURCE}")


def rename(font):
    # A distinct family keeps the subset from shadowing the full system face
    # of the same name in the font database.
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 3, 4, 6, 16, 17):
            names.removeNames(nameID=record.nameID)
    for name_id, value in ((1, FAMILY), (2, "Regular"), (3, POSTSCRIPT_NAME),
                           (4, FAMILY), (6, POSTSCRIPT_NAME)):
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)
    font["CFF "].cff.fontNames = [POSTSCRIPT_NAME]
    top = font["CFF "].cff.topDictIndex[0]
    for key in ("FullName", "FamilyName"):
        if hasattr(top, key):
            setattr(top, key, FAMILY)


def main():
    font = japanese_face()
    options = subset.Options()
    options.layout_features = []
    options.drop_tables += ["BASE", "VORG", "vhea", "vmtx", "GDEF", "GSUB", "GPOS"]
    options.name_IDs = ["*"]
    options.name_languages = [0x409]
    options.desubroutinize = True
    # Variation sequences would pull in alternate ideographs nothing draws.
    font["cmap"].tables = [table for table in font["cmap"].tables if table.format != 14]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=TEXT)
    subsetter.subset(font)
    rename(font)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       POSTSCRIPT_NAME + ".otf")
    font.recalcTimestamp = False  # same bytes on every run
    font.save(out)
    print(f"{out}: {len(font.getGlyphOrder())} glyphs, {os.path.getsize(out)} bytes")


if __name__ == "__main__":
    main()
