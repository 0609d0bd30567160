// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The two character ROMs as tables of 256 Unicode code points, their
// reverse lookup, and strict UTF-8 decoding. Nothing here allocates: the
// shared library's mapping call uses it too.
#include "zentak/charrom.h"

#include <array>
#include <utility>

namespace zentak::rom {
namespace {

constexpr char32_t custom = 0;  // a custom character slot: no fixed glyph
constexpr char32_t blank = U' ';

// clang-format off
constexpr std::array<char32_t, 256> a00 = {
    // 0x0_: the custom slots 0-7, and again at 8-15
    custom, custom, custom, custom, custom, custom, custom, custom,
    custom, custom, custom, custom, custom, custom, custom, custom,
    // 0x1_: blank in this ROM
    blank, blank, blank, blank, blank, blank, blank, blank,
    blank, blank, blank, blank, blank, blank, blank, blank,
    /* 0x2_ */ U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    /* 0x3_ */ U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    /* 0x4_ */ U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    // 0x5C is the yen sign: this ROM has no backslash
    /* 0x5_ */ U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'¥', U']', U'^', U'_',
    /* 0x6_ */ U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    // 0x7E and 0x7F are arrows: no tilde, no DEL
    /* 0x7_ */ U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'→', U'←',
    // 0x8_ and 0x9_: blank in this ROM
    blank, blank, blank, blank, blank, blank, blank, blank,
    blank, blank, blank, blank, blank, blank, blank, blank,
    blank, blank, blank, blank, blank, blank, blank, blank,
    blank, blank, blank, blank, blank, blank, blank, blank,
    // 0xA1-0xDF: the half-width katakana and punctuation, in their usual order
    /* 0xA_ */ blank, U'｡', U'｢', U'｣', U'､', U'･', U'ｦ', U'ｧ', U'ｨ', U'ｩ', U'ｪ', U'ｫ', U'ｬ', U'ｭ', U'ｮ', U'ｯ',
    /* 0xB_ */ U'ｰ', U'ｱ', U'ｲ', U'ｳ', U'ｴ', U'ｵ', U'ｶ', U'ｷ', U'ｸ', U'ｹ', U'ｺ', U'ｻ', U'ｼ', U'ｽ', U'ｾ', U'ｿ',
    /* 0xC_ */ U'ﾀ', U'ﾁ', U'ﾂ', U'ﾃ', U'ﾄ', U'ﾅ', U'ﾆ', U'ﾇ', U'ﾈ', U'ﾉ', U'ﾊ', U'ﾋ', U'ﾌ', U'ﾍ', U'ﾎ', U'ﾏ',
    // 0xDF, the semi-voiced mark, is a small raised circle: it is what
    // everyone uses as the degree sign, so that is what it reads as
    /* 0xD_ */ U'ﾐ', U'ﾑ', U'ﾒ', U'ﾓ', U'ﾔ', U'ﾕ', U'ﾖ', U'ﾗ', U'ﾘ', U'ﾙ', U'ﾚ', U'ﾛ', U'ﾜ', U'ﾝ', U'ﾞ', U'°',
    // 0xE2 is drawn as beta and serves as sharp s too. 0xE7, 0xEA: g and j
    // with true descenders. 0xE9 shows a raised "-1", which Unicode has no
    // single code point for: it reads as the superscript minus.
    /* 0xE_ */ U'α', U'ä', U'β', U'ε', U'μ', U'σ', U'ρ', U'g', U'√', U'⁻', U'j', U'ˣ', U'¢', U'£', U'ñ', U'ö',
    // 0xF0, 0xF1, 0xF9: p, q and y with true descenders; 0xF8 is x-bar (the
    // mean), read as a plain x for want of a single code point; 0xFE is blank.
    /* 0xF_ */ U'p', U'q', U'θ', U'∞', U'Ω', U'ü', U'Σ', U'π', U'x', U'y', U'千', U'万', U'円', U'÷', blank, U'█',
};
// clang-format on

// The A02 ROM (the European font), from its documented character set. Where
// the published descriptions of a cell disagree about what it shows, the
// cell is left blank here rather than guessed: 0x1A and 0x1B (the two
// horizontal arrows, given in both orders), 0x8E (Ы or Ь), 0x96 (two beamed
// notes, eighths or sixteenths), 0x99 (capital or small theta), 0xA0 (a
// double or a heavy vertical bar), 0xAF (an acute accent or an opening
// quote) and 0xB4 (the peseta sign, in one description only). Blank cells
// read as U+0020 and are never the answer of from_unicode.
// clang-format off
constexpr std::array<char32_t, 256> a02 = {
    // 0x0_: the custom slots 0-7, and again at 8-15
    custom, custom, custom, custom, custom, custom, custom, custom,
    custom, custom, custom, custom, custom, custom, custom, custom,
    /* 0x1_ */ U'▶', U'◀', U'“', U'”', U'⏫', U'⏬', U'●', U'↲', U'↑', U'↓', blank, blank, U'≤', U'≥', U'▲', U'▼',
    /* 0x2_ */ U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    /* 0x3_ */ U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    /* 0x4_ */ U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    /* 0x5_ */ U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    /* 0x6_ */ U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    // 0x7F is a house, not DEL
    /* 0x7_ */ U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80-0x8F: the Cyrillic capitals that no Latin letter looks like
    /* 0x8_ */ U'Б', U'Д', U'Ж', U'З', U'И', U'Й', U'Л', U'П', U'У', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', blank, U'Э',
    // 0x98 is a bell, the one glyph above the Basic Multilingual Plane
    /* 0x9_ */ U'α', U'♪', U'Γ', U'π', U'Σ', U'σ', blank, U'τ', U'\U0001F514', blank, U'Ω', U'δ', U'∞', U'♥', U'ε', U'∩',
    // 0xA0-0xFF: ISO-8859-1's letters and signs, but for the cells noted
    // (0xA8 a hooked f, 0xAC and 0xAD Cyrillic, 0xB0 the raised ring read as
    // the degree sign, 0xB5 mu, 0xB8 omega, 0xD8 capital phi)
    /* 0xA_ */ blank, U'¡', U'¢', U'£', U'¤', U'¥', U'¦', U'§', U'ƒ', U'©', U'ª', U'«', U'Ю', U'Я', U'®', blank,
    /* 0xB_ */ U'°', U'±', U'²', U'³', blank, U'μ', U'¶', U'·', U'ω', U'¹', U'º', U'»', U'¼', U'½', U'¾', U'¿',
    /* 0xC_ */ U'À', U'Á', U'Â', U'Ã', U'Ä', U'Å', U'Æ', U'Ç', U'È', U'É', U'Ê', U'Ë', U'Ì', U'Í', U'Î', U'Ï',
    /* 0xD_ */ U'Ð', U'Ñ', U'Ò', U'Ó', U'Ô', U'Õ', U'Ö', U'×', U'Φ', U'Ù', U'Ú', U'Û', U'Ü', U'Ý', U'Þ', U'ß',
    /* 0xE_ */ U'à', U'á', U'â', U'ã', U'ä', U'å', U'æ', U'ç', U'è', U'é', U'ê', U'ë', U'ì', U'í', U'î', U'ï',
    /* 0xF_ */ U'ð', U'ñ', U'ò', U'ó', U'ô', U'õ', U'ö', U'÷', U'ø', U'ù', U'ú', U'û', U'ü', U'ý', U'þ', U'ÿ',
};
// clang-format on

// Code points that show as an A00 glyph whose table entry is another code
// point of the same look.
constexpr std::pair<char32_t, uint8_t> equivalents[] = {
    {U'\u00A0', 0x20},  // no-break space
    {U'\u00B5', 0xE4},  // micro sign
    {U'\u00DF', 0xE2},  // sharp s
    {U'\u2126', 0xF4},  // ohm sign
    {U'\u2211', 0xF6},  // n-ary summation
    {U'\uFFE5', 0x5C},  // full-width yen sign
    {U'\u02DA', 0xDF},  // ring above
    {U'\uFF9F', 0xDF},  // half-width semi-voiced mark, the cell's own meaning
    {U'\u309A', 0xDF},  // combining semi-voiced mark
    {U'\u309C', 0xDF},  // full-width semi-voiced mark
    {U'\u3099', 0xDE},  // combining voiced mark
    {U'\u309B', 0xDE},  // full-width voiced mark
};

// The full-width forms of 0xA1-0xDD (punctuation and unvoiced katakana),
// which show as the same glyph.
constexpr uint8_t full_width_first = 0xA1;
// clang-format off
constexpr std::array<char32_t, 0xDE - full_width_first> full_width = {
    /* 0xA_ */        U'。', U'「', U'」', U'、', U'・', U'ヲ', U'ァ', U'ィ', U'ゥ', U'ェ', U'ォ', U'ャ', U'ュ', U'ョ', U'ッ',
    /* 0xB_ */ U'ー', U'ア', U'イ', U'ウ', U'エ', U'オ', U'カ', U'キ', U'ク', U'ケ', U'コ', U'サ', U'シ', U'ス', U'セ', U'ソ',
    /* 0xC_ */ U'タ', U'チ', U'ツ', U'テ', U'ト', U'ナ', U'ニ', U'ヌ', U'ネ', U'ノ', U'ハ', U'ヒ', U'フ', U'ヘ', U'ホ', U'マ',
    /* 0xD_ */ U'ミ', U'ム', U'メ', U'モ', U'ヤ', U'ユ', U'ヨ', U'ラ', U'リ', U'ル', U'レ', U'ロ', U'ワ', U'ン',
};
// clang-format on

// The same for A02.
constexpr std::pair<char32_t, uint8_t> a02_equivalents[] = {
    {U'\u00A0', 0x20},  // no-break space
    {U'\u00B5', 0xB5},  // micro sign
    {U'\u2126', 0x9A},  // ohm sign
    {U'\u2211', 0x94},  // n-ary summation
    {U'\u22C5', 0xB7},  // dot operator
    // The Cyrillic capitals drawn as Latin ones, which is why the ROM has
    // only the others
    {U'А', 'A'},
    {U'В', 'B'},
    {U'Е', 'E'},
    {U'К', 'K'},
    {U'М', 'M'},
    {U'Н', 'H'},
    {U'О', 'O'},
    {U'Р', 'P'},
    {U'С', 'C'},
    {U'Т', 'T'},
    {U'Х', 'X'},
};

constexpr char32_t replacement_character = U'\uFFFD';

const std::array<char32_t, 256> &table(Rom rom) { return rom == Rom::a02 ? a02 : a00; }

std::optional<uint8_t> a02_code(char32_t c) {
    if (c >= U' ' && c <= U'~') return static_cast<uint8_t>(c);
    for (unsigned code = 0x10; code < a02.size(); ++code) {
        if (a02[code] == c) return static_cast<uint8_t>(code);
    }
    for (const auto &[alike, code] : a02_equivalents) {
        if (alike == c) return code;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Rom> rom_named(std::string_view name) {
    const auto is = [&](std::string_view wanted) {
        if (name.size() != wanted.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            const char c = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
            if (c != wanted[i]) return false;
        }
        return true;
    };
    if (is("a00")) return Rom::a00;
    if (is("a02")) return Rom::a02;
    return std::nullopt;
}

const char *rom_name(Rom rom) { return rom == Rom::a02 ? "a02" : "a00"; }

char32_t next_code_point(std::string_view &s) {
    const auto lead = static_cast<uint8_t>(s[0]);
    if (lead < 0x80) {
        s.remove_prefix(1);
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    uint8_t low = 0x80;  // the range of the second byte; later ones are 0x80-0xBF
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        s.remove_prefix(1);  // stray continuation byte, C0, C1, F5-FF
        return replacement_character;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= s.size()) {
            s.remove_prefix(i);
            return replacement_character;
        }
        const auto byte = static_cast<uint8_t>(s[i]);
        if (byte < low || byte > high) {
            s.remove_prefix(i);
            return replacement_character;
        }
        c = (c << 6) | (byte & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    s.remove_prefix(length);
    return c;
}

char32_t to_unicode(uint8_t code, Rom rom) { return table(rom)[code]; }

std::optional<uint8_t> from_unicode(char32_t c, Rom rom) {
    if (rom == Rom::a02) return a02_code(c);
    if (c >= U' ' && c <= U'}' && c != U'\\') return static_cast<uint8_t>(c);
    // From 0x20 up, so that a glyph the ROM has twice (the descender letters)
    // gives its first code; custom slots and control characters never match.
    for (unsigned code = 0x20; code < a00.size(); ++code) {
        if (a00[code] == c) return static_cast<uint8_t>(code);
    }
    for (const auto &[alike, code] : equivalents) {
        if (alike == c) return code;
    }
    for (size_t i = 0; i < full_width.size(); ++i) {
        if (full_width[i] == c) return static_cast<uint8_t>(full_width_first + i);
    }
    return std::nullopt;
}

}  // namespace zentak::rom
