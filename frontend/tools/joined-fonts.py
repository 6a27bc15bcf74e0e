#!/usr/bin/python3
# Writes the Arabic faces of the page's fonts with a glyph for the zero-width
# non-joiner and joiner (U+200C, U+200D): an empty glyph of no width, added
# after the font's own glyphs, so that the layout tables keep their numbers.
# The faces ship without one. WebKit (the desktop window's engine) looks for
# one font that holds a letter together with the non-joiner that follows it;
# without the glyph it draws that letter in another font, cut off from its
# word. The page writes a non-joiner after each word-final mark there (see
# word-final-marks.ts): without it, WebKit raises the word off its line.
# Needs Debian's python3-fonttools and python3-brotli (hence the system python). Each
# changed face is renamed and keeps its licence beside it.
# Run after upgrading a font package: tools/joined-fonts.py, then node tools/font-faces.mjs
import os
import shutil

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph

FAMILIES = {'tajawal': [300, 400, 500, 700, 800], 'ibm-plex-sans-arabic': [400, 500, 600, 700]}
# A changed font goes under a name of its own (the fonts' licence keeps the
# original names for the original files); the page's @font-face names stay.
RENAMED = {'tajawal': 'Kesto Joined Tajawal', 'ibm-plex-sans-arabic': 'Kesto Joined Sans Arabic'}
NAME_IDS = (1, 3, 4, 6, 16)
CONTROLS = (0x200C, 0x200D)
GLYPH = 'uni200C'
OUT = 'src/styles/joined-fonts'

for package, weights in FAMILIES.items():
    for weight in weights:
        name = f'{package}-arabic-{weight}-normal.woff2'
        font = TTFont(f'node_modules/@fontsource/{package}/files/{name}')
        # Tables kept per glyph that the new glyph would leave short: only hints for old renderers.
        for table in ('hdmx', 'LTSH', 'VDMX'):
            if table in font:
                del font[table]
        font.setGlyphOrder(font.getGlyphOrder() + [GLYPH])
        font['glyf'][GLYPH] = Glyph()
        font['hmtx'][GLYPH] = (0, 0)
        for table in font['cmap'].tables:
            if table.isUnicode():
                for code in CONTROLS:
                    table.cmap[code] = GLYPH
        family = RENAMED[package]
        for record in font['name'].names:
            if record.nameID in NAME_IDS:
                text = f'{family} {weight}' if record.nameID in (3, 4) else family
                record.string = text.replace(' ', '') if record.nameID == 6 else text
        font.flavor = 'woff2'
        font.save(os.path.join(OUT, name))
    shutil.copyfile(f'node_modules/@fontsource/{package}/LICENSE', os.path.join(OUT, f'{package}.LICENSE'))
