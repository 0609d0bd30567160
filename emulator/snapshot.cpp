// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The display drawn as SVG.
#include "emulator/snapshot.h"

#include <sstream>

#include "emulator/rom_patterns.h"

namespace emu {

namespace {

// Sizes in pixels: a dot, the space between dots, between cells, the border.
constexpr int dot = 4, dot_gap = 1, cell_gap = 4, border = 24;
constexpr int cell_width = 5 * (dot + dot_gap) - dot_gap;
constexpr int cell_height = 8 * (dot + dot_gap) - dot_gap;
constexpr int glass_width = Hd44780::visible_columns * (cell_width + cell_gap) - cell_gap;
constexpr int glass_height = Hd44780::rows * (cell_height + cell_gap) - cell_gap;

struct Colours {
    const char *panel, *glass, *unlit, *lit;
};
constexpr Colours backlit{"#2f3a2a", "#a8c93a", "#9bbb34", "#1f2b12"};
constexpr Colours unlit{"#2f3a2a", "#5f6a43", "#59633e", "#1f2412"};

}  // namespace

std::string snapshot_svg(const Module &module) {
    const Hd44780 &display = module.display();
    const Colours &c = module.backlight() > 0 ? backlit : unlit;
    const int width = glass_width + 2 * border, height = glass_height + 2 * border;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
        << "<title>zentak display: backlight " << int(module.backlight()) << "</title>\n"
        << "<rect width=\"" << width << "\" height=\"" << height << "\" rx=\"8\" fill=\"" << c.panel
        << "\"/>\n"
        << "<rect x=\"" << border - 6 << "\" y=\"" << border - 6 << "\" width=\""
        << glass_width + 12 << "\" height=\"" << glass_height + 12 << "\" fill=\"" << c.glass
        << "\"/>\n";
    // Every cell's dots unlit, as one pattern; lit dots go over it.
    svg << "<defs><pattern id=\"cell\" patternUnits=\"userSpaceOnUse\" x=\"" << border << "\" y=\""
        << border << "\" width=\"" << cell_width + cell_gap << "\" height=\""
        << cell_height + cell_gap << "\">";
    for (int r = 0; r < Hd44780::pattern_rows; ++r)
        for (int d = 0; d < 5; ++d)
            svg << "<rect x=\"" << d * (dot + dot_gap) << "\" y=\"" << r * (dot + dot_gap)
                << "\" width=\"" << dot << "\" height=\"" << dot << "\" fill=\"" << c.unlit
                << "\"/>";
    svg << "</pattern></defs>\n<rect x=\"" << border << "\" y=\"" << border << "\" width=\""
        << glass_width << "\" height=\"" << glass_height << "\" fill=\"url(#cell)\"/>\n";
    for (int row = 0; row < Hd44780::rows; ++row)
        for (int column = 0; column < Hd44780::visible_columns; ++column) {
            const int x = border + column * (cell_width + cell_gap);
            const int y = border + row * (cell_height + cell_gap);
            if (!display.display_on()) continue;
            const uint8_t code = display.visible_code(row, column);
            // The custom slots' dots are the display's own RAM, the rest its ROM's.
            const auto bits = code < 16 ? display.pattern(code) : rom_pattern(code, display.rom());
            for (int r = 0; r < Hd44780::pattern_rows; ++r)
                for (int d = 0; d < 5; ++d)
                    if ((bits[r] >> (4 - d)) & 1)
                        svg << "<rect x=\"" << x + d * (dot + dot_gap) << "\" y=\""
                            << y + r * (dot + dot_gap) << "\" width=\"" << dot << "\" height=\""
                            << dot << "\" fill=\"" << c.lit << "\"/>\n";
        }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace emu
