// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The display drawn as SVG.
#include "emulator/snapshot.h"

#include <cstdio>
#include <sstream>

#include "emulator/rom_patterns.h"

namespace emu {

namespace {

// Sizes in pixels: a dot, the space between dots, between cells, the border.
constexpr int dot = 4, dot_gap = 1, cell_gap = 4, border = 24;
// Five dots have only four gaps between them, so the trailing gap comes off: 5 * 5 - 1 = 24 wide,
// and by the same sum 39 high. The glass drops its last cell_gap likewise.
constexpr int cell_width = 5 * (dot + dot_gap) - dot_gap;
constexpr int cell_height = 8 * (dot + dot_gap) - dot_gap;
constexpr int glass_width = Hd44780::visible_columns * (cell_width + cell_gap) - cell_gap;
constexpr int glass_height = Hd44780::rows * (cell_height + cell_gap) - cell_gap;
constexpr int panel_width = glass_width + 2 * border, panel_height = glass_height + 2 * border;
// With several displays: each one's label above it, in dots of this size.
constexpr int label_dot = 2, label_height = 8 * label_dot + 6, panel_gap = 12;
constexpr const char *label_ink = "#444444";

// The fills for one backlight state. The member unlit is the colour of a dot that is off; the
// constant unlit below is the whole palette for a dark backlight.
struct Colours {
    const char *panel, *glass, *unlit, *lit;
};
constexpr Colours backlit{"#2f3a2a", "#a8c93a", "#9bbb34", "#1f2b12"};
constexpr Colours unlit{"#2f3a2a", "#5f6a43", "#59633e", "#1f2412"};

// One panel at the origin: its glass, the unlit dots as the pattern of
// that id, and the lit dots.
void draw_panel(std::ostringstream &svg, const Module &module, const std::string &cell) {
    const Hd44780 &display = module.display();
    const Colours &c = module.backlight() > 0 ? backlit : unlit;
    // The glass reaches 6 pixels past the dots on each side, so it starts at 24 - 6 = 18 and is 12
    // wider and higher than the dot area.
    svg << "<rect width=\"" << panel_width << "\" height=\"" << panel_height
        << "\" rx=\"8\" fill=\"" << c.panel << "\"/>\n"
        << "<rect x=\"" << border - 6 << "\" y=\"" << border - 6 << "\" width=\""
        << glass_width + 12 << "\" height=\"" << glass_height + 12 << "\" fill=\"" << c.glass
        << "\"/>\n";
    // Every cell's dots unlit, as one pattern; lit dots go over it.
    svg << "<defs><pattern id=\"" << cell << "\" patternUnits=\"userSpaceOnUse\" x=\"" << border
        << "\" y=\"" << border << "\" width=\"" << cell_width + cell_gap << "\" height=\""
        << cell_height + cell_gap << "\">";
    // The pattern's tile is a cell plus its gap, 28 by 43, starting at the border, so its repeats
    // fall exactly under the lit dots placed further down. Nothing is drawn in the gaps, where the
    // glass shows through.
    for (int r = 0; r < Hd44780::pattern_rows; ++r)
        for (int d = 0; d < 5; ++d)
            svg << "<rect x=\"" << d * (dot + dot_gap) << "\" y=\"" << r * (dot + dot_gap)
                << "\" width=\"" << dot << "\" height=\"" << dot << "\" fill=\"" << c.unlit
                << "\"/>";
    // An id holds for the whole SVG document, so panels in one picture need different cell names;
    // with a shared one, a panel could be filled with another's unlit colour.
    svg << "</pattern></defs>\n<rect x=\"" << border << "\" y=\"" << border << "\" width=\""
        << glass_width << "\" height=\"" << glass_height << "\" fill=\"url(#" << cell << ")\"/>\n";
    for (int row = 0; row < Hd44780::rows; ++row)
        for (int column = 0; column < Hd44780::visible_columns; ++column) {
            const int x = border + column * (cell_width + cell_gap);
            const int y = border + row * (cell_height + cell_gap);
            // A display that is off keeps its glass and unlit dots, drawn above; only the lit ones
            // are left out.
            if (!display.display_on()) continue;
            const uint8_t code = display.visible_code(row, column);
            // The custom slots' dots are the display's own RAM, the rest its ROM's.
            const auto bits = code < 16 ? display.pattern(code) : rom_pattern(code, display.rom());
            // Bit 4 of a row is its leftmost dot: 0x11 gives 1 at d = 0 and d = 4, lighting the
            // two outer dots.
            for (int r = 0; r < Hd44780::pattern_rows; ++r)
                for (int d = 0; d < 5; ++d)
                    if ((bits[r] >> (4 - d)) & 1)
                        svg << "<rect x=\"" << x + d * (dot + dot_gap) << "\" y=\""
                            << y + r * (dot + dot_gap) << "\" width=\"" << dot << "\" height=\""
                            << dot << "\" fill=\"" << c.lit << "\"/>\n";
        }
}

// A label in the A00 ROM's dots, small, its top left at the origin.
void draw_label(std::ostringstream &svg, const std::string &label) {
    // A character advances six label dots, five for the glyph and one blank: 12 pixels, so the
    // third starts at x = 24.
    for (size_t i = 0; i < label.size(); ++i) {
        // Cast because a plain char may be signed, and a byte above 127 would then become a
        // negative code.
        const RomPattern &bits = rom_pattern(static_cast<uint8_t>(label[i]));
        for (int r = 0; r < Hd44780::pattern_rows; ++r)
            for (int d = 0; d < 5; ++d)
                if ((bits[r] >> (4 - d)) & 1)
                    svg << "<rect x=\"" << static_cast<int>(i) * 6 * label_dot + d * label_dot
                        << "\" y=\"" << r * label_dot << "\" width=\"" << label_dot
                        << "\" height=\"" << label_dot << "\" fill=\"" << label_ink << "\"/>\n";
    }
}

}  // namespace

std::string snapshot_svg(const Module &module) {
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << panel_width << "\" height=\""
        << panel_height << "\" viewBox=\"0 0 " << panel_width << ' ' << panel_height << "\">\n"
        << "<title>zentak display: backlight " << int(module.backlight()) << "</title>\n";
    draw_panel(svg, module, "cell");
    svg << "</svg>\n";
    return svg.str();
}

std::string module_label(int bus, uint8_t address, bool with_bus) {
    char label[48];
    std::snprintf(label, sizeof label, "0x%02x", address);
    std::string text = label;
    if (with_bus) text += " on /dev/i2c-" + std::to_string(bus);
    return text;
}

std::string snapshot_svg(const std::vector<Labelled> &displays) {
    const int step = label_height + panel_height + panel_gap;
    // No gap follows the last display, so two of them are 2 * step - 12 high.
    const int height = static_cast<int>(displays.size()) * step - panel_gap;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << panel_width << "\" height=\""
        << height << "\" viewBox=\"0 0 " << panel_width << ' ' << height << "\">\n"
        << "<title>zentak displays:";
    // The comma is left out after the last element, found by its address; back() is called only
    // inside the loop, so not on an empty list.
    for (const Labelled &d : displays)
        svg << ' ' << d.label << " backlight " << int(d.module.backlight())
            << (&d == &displays.back() ? "" : ",");
    svg << "</title>\n";
    for (size_t i = 0; i < displays.size(); ++i) {
        const int top = static_cast<int>(i) * step;
        // Both drawing functions draw from the origin, so the groups do the placing: the label at
        // top, its panel 22 pixels lower.
        svg << "<g transform=\"translate(0 " << top << ")\">\n";
        draw_label(svg, displays[i].label);
        svg << "</g>\n<g transform=\"translate(0 " << top + label_height << ")\">\n";
        draw_panel(svg, displays[i].module, "cell" + std::to_string(i + 1));
        svg << "</g>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace emu
