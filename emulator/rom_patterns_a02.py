#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes emulator/rom_patterns_a02.cpp: the dots of the A02 character
generator's cells that differ from A00's (0x10-0x1F, 0x5C, 0x7E-0xFF).

The accented letters are composed: a small letter keeps A00's body (rows 2-6)
under its accent; a capital is pressed into rows 1-6 (its second row left
out) under a one-row accent on row 0. The rest are drawn below. Run it from the top
of the tree after a change and commit both files."""

import re
import sys
from pathlib import Path

TREE = Path(__file__).resolve().parent.parent

# A00's rows of each ASCII code, from its table.
a00 = {}
for line in (TREE / "emulator/rom_patterns.cpp").read_text().splitlines():
    m = re.match(r"\s*\{0x([0-9A-F]{2}), \{([^}]*)\}\}", line)
    if m:
        a00[int(m.group(1), 16)] = [int(x, 16) for x in m.group(2).split(",")]


def rows(*picture):
    assert len(picture) in (7, 8), picture
    out = [int(r.replace("#", "1").replace(".", "0"), 2) for r in picture]
    return out + [0] * (8 - len(out))


# Accents: the rows above a letter, a small one's two, a capital's one.
SMALL = {
    "grave": [".#...", "..#.."],
    "acute": ["...#.", "..#.."],
    "circumflex": ["..#..", ".#.#."],
    "tilde": [".##.#", "#.##."],
    "diaeresis": [".#.#.", "....."],
}
CAPITAL = {
    "grave": ".#...",
    "acute": "...#.",
    # a peak, over the letter's own top row (a bar would make Û an O)
    "circumflex": "..#..",
    "tilde": ".##.#",
    "diaeresis": ".#.#.",
}


def small(letter, accent):
    body = a00[ord(letter)][2:7]
    if letter == "i":  # dotless under the accent
        body = a00[ord("i")][2:7]
    top = [int(r.replace("#", "1").replace(".", "0"), 2) for r in SMALL[accent]]
    return top + body + [0]


def capital(letter, accent):
    full = a00[ord(letter)][0:7]
    pressed = full[:1] + full[2:]
    top = int(CAPITAL[accent].replace("#", "1").replace(".", "0"), 2)
    return [top] + pressed + [0]


glyphs = {}


def put(code, pattern, name):
    assert code not in glyphs, hex(code)
    glyphs[code] = (pattern, name)


put(0x10, rows(".#...", ".##..", ".###.", ".####", ".###.", ".##..", ".#...", "....."), "▶")
put(0x11, rows("...#.", "..##.", ".###.", "####.", ".###.", "..##.", "...#.", "....."), "◀")
put(0x12, rows(".#..#", "#..#.", "##.##", ".....", ".....", ".....", ".....", "....."), "“")
put(0x13, rows("##.##", ".#..#", "#..#.", ".....", ".....", ".....", ".....", "....."), "”")
put(0x14, rows("..#..", ".###.", "#####", ".....", "..#..", ".###.", "#####", "....."), "⏫")
put(0x15, rows("#####", ".###.", "..#..", ".....", "#####", ".###.", "..#..", "....."), "⏬")
put(0x16, rows(".....", ".###.", "#####", "#####", "#####", ".###.", ".....", "....."), "●")
put(0x17, rows("....#", "....#", "..#.#", ".#..#", "#####", ".#...", "..#..", "....."), "↲")
put(0x18, rows("..#..", ".###.", "#.#.#", "..#..", "..#..", "..#..", "..#..", "....."), "↑")
put(0x19, rows("..#..", "..#..", "..#..", "..#..", "#.#.#", ".###.", "..#..", "....."), "↓")
# 0x1A, 0x1B: blank, the character not settled (zentak/charrom.cpp)
put(0x1C, rows("...#.", "..#..", ".#...", "..#..", "...#.", ".....", "#####", "....."), "≤")
put(0x1D, rows(".#...", "..#..", "...#.", "..#..", ".#...", ".....", "#####", "....."), "≥")
put(0x1E, rows(".....", "..#..", "..#..", ".###.", ".###.", "#####", ".....", "....."), "▲")
put(0x1F, rows(".....", "#####", ".###.", ".###.", "..#..", "..#..", ".....", "....."), "▼")
put(0x5C, rows(".....", "#....", ".#...", "..#..", "...#.", "....#", ".....", "....."), "\\ backslash")
put(0x7E, rows(".....", ".....", ".##.#", "#..#.", ".....", ".....", ".....", "....."), "~ tilde")
put(0x7F, rows(".....", "..#..", ".#.#.", "#...#", "#...#", "#...#", "#####", "....."), "⌂ house")
# Cyrillic capitals
put(0x80, rows("#####", "#....", "#....", "####.", "#...#", "#...#", "####.", "....."), "Б")
put(0x81, rows("..##.", ".#.#.", ".#.#.", ".#.#.", ".#.#.", "#####", "#...#", "....."), "Д")
put(0x82, rows("#.#.#", "#.#.#", ".###.", "..#..", ".###.", "#.#.#", "#.#.#", "....."), "Ж")
put(0x83, rows(".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###.", "....."), "З")
put(0x84, rows("#...#", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#...#", "....."), "И")
put(0x85, rows(".#.#.", "..#..", "#...#", "#..##", "#.#.#", "##..#", "#...#", "....."), "Й")
put(0x86, rows("..###", ".#..#", ".#..#", ".#..#", ".#..#", ".#..#", "#...#", "....."), "Л")
put(0x87, rows("#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "....."), "П")
put(0x88, rows("#...#", "#...#", "#...#", ".####", "....#", "#...#", ".###.", "....."), "У")
put(0x89, rows("#..#.", "#..#.", "#..#.", "#..#.", "#..#.", "#####", "....#", "....."), "Ц")
put(0x8A, rows("#...#", "#...#", "#...#", ".####", "....#", "....#", "....#", "....."), "Ч")
put(0x8B, rows("#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#####", "....."), "Ш")
put(0x8C, rows("#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#####", "....#", "....."), "Щ")
put(0x8D, rows("##...", ".#...", ".#...", ".###.", ".#..#", ".#..#", ".###.", "....."), "Ъ")
# 0x8E: blank
put(0x8F, rows(".###.", "#...#", "....#", "..###", "....#", "#...#", ".###.", "....."), "Э")
# Greek and signs
put(0x90, rows(".....", ".....", ".##.#", "#..#.", "#..#.", "#..#.", ".##.#", "....."), "α")
put(0x91, rows("..#..", "..##.", "..#.#", "..#..", "..#..", "###..", "###..", "....."), "♪")
put(0x92, rows("#####", "#....", "#....", "#....", "#....", "#....", "#....", "....."), "Γ")
put(0x93, rows(".....", ".....", "#####", ".#.#.", ".#.#.", ".#.#.", ".#..#", "....."), "π")
put(0x94, rows("#####", "#....", ".#...", "..#..", ".#...", "#....", "#####", "....."), "Σ")
put(0x95, rows(".....", ".....", ".####", "#..#.", "#..#.", "#..#.", ".##..", "....."), "σ")
# 0x96: blank
put(0x97, rows(".....", ".....", "#####", "..#..", "..#..", "..#..", "...##", "....."), "τ")
put(0x98, rows("..#..", ".###.", ".###.", ".###.", "#####", ".....", "..#..", "....."), "🔔 bell")
# 0x99: blank
put(0x9A, rows(".###.", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "##.##", "....."), "Ω")
put(0x9B, rows(".##..", "#....", ".#...", ".##..", "#..#.", "#..#.", ".##..", "....."), "δ")
put(0x9C, rows(".....", ".....", ".#.#.", "#.#.#", "#.#.#", ".#.#.", ".....", "....."), "∞")
put(0x9D, rows(".....", ".#.#.", "#####", "#####", ".###.", "..#..", ".....", "....."), "♥")
put(0x9E, rows(".....", ".....", ".###.", "#....", ".##..", "#....", ".###.", "....."), "ε")
put(0x9F, rows(".....", ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "....."), "∩")
# 0xA0: blank
put(0xA1, rows("..#..", ".....", "..#..", "..#..", "..#..", "..#..", "..#..", "....."), "¡")
put(0xA2, rows("..#..", ".###.", "#.#..", "#.#..", "#.#.#", ".###.", "..#..", "....."), "¢")
put(0xA3, rows("..##.", ".#..#", ".#...", "###..", ".#...", ".#..#", "#.##.", "....."), "£")
put(0xA4, rows(".....", "#...#", ".###.", ".#.#.", ".###.", "#...#", ".....", "....."), "¤")
put(0xA5, rows("#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#..", "....."), "¥")
put(0xA6, rows("..#..", "..#..", "..#..", ".....", "..#..", "..#..", "..#..", "....."), "¦")
put(0xA7, rows(".###.", "#....", ".##..", "#...#", "..##.", "....#", ".###.", "....."), "§")
put(0xA8, rows("...##", "..#..", "..#..", ".###.", "..#..", "..#..", "##...", "....."), "ƒ")
put(0xA9, rows(".###.", "#...#", "#.###", "#.#.#", "#.###", "#...#", ".###.", "....."), "©")
put(0xAA, rows(".###.", "....#", ".####", "#...#", ".####", ".....", "#####", "....."), "ª")
put(0xAB, rows(".....", "..#.#", ".#.#.", "#.#..", ".#.#.", "..#.#", ".....", "....."), "«")
put(0xAC, rows("#..#.", "#.#.#", "#.#.#", "###.#", "#.#.#", "#.#.#", "#..#.", "....."), "Ю")
put(0xAD, rows(".####", "#...#", "#...#", ".####", "..#.#", ".#..#", "#...#", "....."), "Я")
put(0xAE, rows(".###.", "#...#", "###.#", "##.##", "###.#", "##.##", ".###.", "....."), "®")
# 0xAF: blank
put(0xB0, rows(".##..", "#..#.", "#..#.", ".##..", ".....", ".....", ".....", "....."), "°")
put(0xB1, rows("..#..", "..#..", "#####", "..#..", "..#..", ".....", "#####", "....."), "±")
put(0xB2, rows(".##..", "#..#.", "..#..", ".#...", "####.", ".....", ".....", "....."), "²")
put(0xB3, rows("###..", "...#.", ".##..", "...#.", "###..", ".....", ".....", "....."), "³")
# 0xB4: blank
put(0xB5, rows(".....", ".....", "#...#", "#...#", "#..##", "###.#", "#....", "#...."), "μ")
put(0xB6, rows(".####", "###.#", "###.#", ".##.#", "..#.#", "..#.#", "..#.#", "....."), "¶")
put(0xB7, rows(".....", ".....", ".....", "..#..", ".....", ".....", ".....", "....."), "·")
put(0xB8, rows(".....", ".....", ".#.#.", "#...#", "#.#.#", "#.#.#", ".#.#.", "....."), "ω")
put(0xB9, rows(".#...", "##...", ".#...", ".#...", "###..", ".....", ".....", "....."), "¹")
put(0xBA, rows(".###.", "#...#", "#...#", "#...#", ".###.", ".....", "#####", "....."), "º")
put(0xBB, rows(".....", "#.#..", ".#.#.", "..#.#", ".#.#.", "#.#..", ".....", "....."), "»")
put(0xBC, rows("#....", "#...#", "#..#.", "..#..", ".#.#.", "#.###", "...#.", "....."), "¼")
put(0xBD, rows("#....", "#...#", "#..#.", "..#..", ".#.##", "#...#", "..###", "....."), "½")
put(0xBE, rows("##...", ".#..#", "##.#.", "..#..", ".#.#.", "#.###", "...#.", "....."), "¾")
put(0xBF, rows("..#..", ".....", "..#..", ".#...", "#....", "#...#", ".###.", "....."), "¿")

ACCENTS = ["grave", "acute", "circumflex", "tilde", "diaeresis"]
for i, accent in enumerate(ACCENTS):
    put(0xC0 + i, capital("A", accent), "A " + accent)
put(0xC5, rows("..#..", ".#.#.", "..#..", ".###.", "#...#", "#####", "#...#", "....."), "A ring")
put(0xC6, rows(".####", "#.#..", "#.#..", "####.", "#.#..", "#.#..", "#.###", "....."), "Æ")
put(0xC7, rows(".###.", "#...#", "#....", "#...#", ".###.", "..#..", ".##..", "....."), "Ç")
for i, accent in enumerate(["grave", "acute", "circumflex", "diaeresis"]):
    put(0xC8 + i, capital("E", accent), "E " + accent)
for i, accent in enumerate(["grave", "acute", "circumflex", "diaeresis"]):
    put(0xCC + i, capital("I", accent), "I " + accent)
put(0xD0, rows(".###.", ".#..#", ".#..#", "###.#", ".#..#", ".#..#", ".###.", "....."), "Ð")
put(0xD1, capital("N", "tilde"), "N tilde")
for i, accent in enumerate(ACCENTS):
    put(0xD2 + i, capital("O", accent), "O " + accent)
put(0xD7, rows(".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", ".....", "....."), "×")
put(0xD8, rows("..#..", ".###.", "#.#.#", "#.#.#", "#.#.#", ".###.", "..#..", "....."), "Φ")
for i, accent in enumerate(["grave", "acute", "circumflex", "diaeresis"]):
    put(0xD9 + i, capital("U", accent), "U " + accent)
put(0xDD, capital("Y", "acute"), "Y acute")
put(0xDE, rows("#....", "####.", "#...#", "#...#", "####.", "#....", "#....", "....."), "Þ")
put(0xDF, rows(".##..", "#..#.", "#..#.", "###..", "#..#.", "#..#.", "#.##.", "#...."), "ß")
for i, accent in enumerate(ACCENTS):
    put(0xE0 + i, small("a", accent), "a " + accent)
put(0xE5, [0b00100, 0b01010, 0b00100] + a00[ord("a")][3:7] + [0], "a ring")
put(0xE6, rows(".....", ".....", "##.#.", "..#.#", ".####", "#.#..", ".####", "....."), "æ")
put(0xE7, rows(".....", ".....", ".###.", "#....", "#...#", ".###.", "..#..", ".##.."), "ç")
for i, accent in enumerate(["grave", "acute", "circumflex", "diaeresis"]):
    put(0xE8 + i, small("e", accent), "e " + accent)
for i, accent in enumerate(["grave", "acute", "circumflex", "diaeresis"]):
    put(0xEC + i, small("i", accent), "i " + accent)
put(0xF0, rows(".#.#.", "..#..", ".#.#.", "....#", ".####", "#...#", ".###.", "....."), "ð")
put(0xF1, small("n", "tilde"), "n tilde")
for i, accent in enumerate(ACCENTS):
    put(0xF2 + i, small("o", accent), "o " + accent)
put(0xF7, rows(".....", "..#..", ".....", "#####", ".....", "..#..", ".....", "....."), "÷")
put(0xF8, rows(".....", ".....", ".###.", "#..##", "#.#.#", "##..#", ".###.", "....."), "ø")
for i, accent in enumerate(["grave", "acute", "circumflex", "diaeresis"]):
    put(0xF9 + i, small("u", accent), "u " + accent)
put(0xFD, [0b00010, 0b00100] + a00[ord("y")][2:7] + [0b11110], "y acute")
put(0xFE, rows(".....", "#....", "####.", "#...#", "#...#", "####.", "#....", "#...."), "þ")
put(0xFF, [0b01010, 0b00000] + a00[ord("y")][2:7] + [0b11110], "y diaeresis")

out = [
    "// SPDX-FileCopyrightText: 2026 The zentak developers",
    "// SPDX-License-Identifier: GPL-2.0-or-later",
    "",
    "// Written by emulator/rom_patterns_a02.py: change that, run it, commit both.",
    "// The dots of the A02 cells that A00 draws otherwise, in rom_patterns.cpp's",
    "// form; every other code below 0x7E is drawn as A00 draws it.",
    '#include "emulator/rom_patterns_a02.h"',
    "",
    "namespace emu {",
    "namespace {",
    "",
    "struct A02Glyph {",
    "    // cppcheck-suppress unusedStructMember",
    "    uint8_t code;",
    "    RomPattern rows;",
    "};",
    "",
    "constexpr A02Glyph glyphs[] = {",
]
for code in sorted(glyphs):
    pattern, name = glyphs[code]
    assert len(pattern) == 8 and all(0 <= r < 32 for r in pattern), (hex(code), pattern)
    body = ", ".join("0x%02X" % r for r in pattern)
    out.append("    {0x%02X, {%s}},  // %s" % (code, body, name))
out += [
    "};",
    "",
    "constexpr std::array<RomPattern, 256> by_code = [] {",
    "    std::array<RomPattern, 256> table{};",
    "    for (const A02Glyph &glyph : glyphs) table[glyph.code] = glyph.rows;",
    "    return table;",
    "}();",
    "",
    "}  // namespace",
    "",
    "const RomPattern &a02_pattern(uint8_t code) { return by_code[code]; }",
    "",
    "}  // namespace emu",
    "",
]
target = TREE / "emulator/rom_patterns_a02.cpp"
target.write_text("\n".join(out))
sys.stdout.write("wrote %s: %d cells\n" % (target, len(glyphs)))
