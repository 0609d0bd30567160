// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// The zentak driver for LCDd: the entry points LCDd looks up in zentak.so,
// on the frame (screen.*), the custom characters (custom_chars.*) and the
// connection to the module (module_link.*).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "daemon/loss_spell.h"
#include "lcdproc/custom_chars.h"
#include "lcdproc/lcdd_interface.h"
#include "lcdproc/module_link.h"
#include "lcdproc/screen.h"
#include "lcdproc/settings.h"
#include "zentak/charrom.h"
#include "zentak/zentak.h"

namespace zentak_lcdd {
namespace {

struct State {
    Settings settings;
    ModuleLink link;
    Screen screen;
    CustomChars chars;
    Controls controls;
    std::array<uint8_t, 256> rom{};  // ROM code of each ISO-8859-1 byte a client sends
    std::array<bool, 256> unmapped_reported{};
    unsigned failures_in_row = 0;  // exchanges failed since the last that went through
    std::chrono::steady_clock::time_point failing_since{};
    bool failing_said = false;    // this spell of failures has had its line
    bool keys_elsewhere = false;  // another program took the keys at the last look
    // Key codes that may be lost in failed key reads. The driver takes a code
    // without asking the count first, so on a bus that fails now and then
    // nearly every failed read counts: the first of a spell is said at once,
    // the rest totalled at most every KeyLossReport= seconds.
    zentak::daemon::LossSpell key_losses;
    std::string info;
};

State *state_of(Driver *drvthis) { return static_cast<State *>(drvthis->private_data); }

// Converts every byte once at the start, so that drawing a character is a single table lookup. A
// conversion that does not give exactly one byte becomes '?', since one character has to fill one
// cell.
std::array<uint8_t, 256> latin1_to_rom(zentak::rom::Rom rom) {
    std::array<uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // The view has an explicit length of 1, so byte 0 is converted as a character and not
        // taken for the end of a string.
        const std::string bytes = zentak::rom::from_latin1(std::string_view(&c, 1), rom).bytes;
        table[byte] = bytes.size() == 1 ? static_cast<uint8_t>(bytes[0]) : uint8_t{'?'};
    }
    // Bytes 0-7 have no glyph of their own in ISO-8859-1; they show the
    // custom characters, as LCDd's set_char expects of chr().
    for (int slot = 0; slot < CustomChars::slots; ++slot) table[slot] = slot_code(slot);
    return table;
}

// How many exchanges fail in a row, and for a transient failure (EIO,
// ETIMEDOUT) how long, before a spell is worth a line: a glitch of the bus is
// mended by a following flush, which sends the whole screen, and is no news
// for the log (zentak-mqtt likewise goes offline only after 1 s over 3
// tries). A module that stops answering (a power cut) is said after 3.
constexpr unsigned glitch_exchanges = 3;
constexpr auto glitch_time = std::chrono::seconds(1);

// A spell of failures once, when it lasts, and the module's return after it.
void note_outcome(Driver *drvthis, State &s, int error, const char *doing) {
    if (error != 0) {
        const auto now = std::chrono::steady_clock::now();
        if (s.failures_in_row++ == 0) s.failing_since = now;
        const bool lasts = zentak_fault_class(error) != ZENTAK_FAULT_TRANSIENT ||
                           now - s.failing_since >= glitch_time;
        if (s.failures_in_row >= glitch_exchanges && lasts && !s.failing_said) {
            report(RPT_ERR,
                   "%s: %s failed on %s: %s; the whole screen is sent again once the module "
                   "answers",
                   drvthis->name, doing, s.link.bus_path().c_str(), std::strerror(error));
            s.failing_said = true;
        }
    } else {
        if (s.failing_said)
            report(RPT_NOTICE, "%s: the module on %s answers again", drvthis->name,
                   s.link.bus_path().c_str());
        s.failures_in_row = 0;
        s.failing_said = false;
    }
}

// Key codes that may be lost since the last line, and the spell's total.
void say_keys_lost(Driver *drvthis, const State &s, uint64_t more, const char *when) {
    report(RPT_WARNING, "%s: %llu more key code%s may be lost %s, %llu in all in this spell",
           drvthis->name, static_cast<unsigned long long>(more), more == 1 ? "" : "s", when,
           static_cast<unsigned long long>(s.key_losses.total()));
}

// A key read that may have cost codes (lost), counted into its spell.
void note_keys_lost(Driver *drvthis, State &s, uint32_t lost, int error) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    if (s.key_losses.begins(lost, now))
        report(RPT_WARNING,
               "%s: reading a key failed (%s); a key code may be lost (the module handed it "
               "out, its reply did not arrive); more are totalled every %ld s while they go on",
               drvthis->name, std::strerror(error), s.key_losses.every_seconds());
    if (const uint64_t more = s.key_losses.due(now)) {
        char when[64];
        std::snprintf(when, sizeof when, "in the last %ld s", s.key_losses.every_seconds());
        say_keys_lost(drvthis, s, more, when);
    }
}

// A pattern in a slot of this frame, or the ROM code that comes closest when
// every slot is taken.
uint8_t custom_or(State &s, const Pattern &pattern, uint8_t fallback) {
    return s.chars.place(pattern).value_or(fallback);
}

constexpr int cell_width = 5, cell_height = 8;

// Limits promille to 0-1000, then rounds to the nearest pixel by adding half the divisor. A length
// of 4 cells of 8 pixels at 300 gives (9600 + 500) / 1000 = 10 pixels.
int filled_pixels(int length, int promille, int per_cell) {
    if (promille < 0) promille = 0;
    if (promille > 1000) promille = 1000;
    return (length * per_cell * promille + 500) / 1000;
}

}  // namespace
}  // namespace zentak_lcdd

using namespace zentak_lcdd;

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// if the build hides symbols.
#define ZENTAK_LCDD_EXPORT extern "C" __attribute__((visibility("default")))

// On a single declaration, extern "C" declares without defining. The definitions below take their
// linkage and visibility from these lines.
ZENTAK_LCDD_EXPORT char *api_version;
ZENTAK_LCDD_EXPORT int stay_in_foreground;
ZENTAK_LCDD_EXPORT int supports_multiple;
ZENTAK_LCDD_EXPORT char *symbol_prefix;

// The library's own names begin with zentak_, so the driver's take a prefix
// of their own: LCDd looks for symbol_prefix followed by each function's name.
char *api_version = const_cast<char *>(ZENTAK_LCDD_API_VERSION);
int stay_in_foreground = 0;
// What an instance changes lives in its own State, so several can run side by side.
int supports_multiple = 1;
char *symbol_prefix = const_cast<char *>("zentak_lcdd_");

// A module may answer a moment after LCDd starts (powered with the board, a
// glitch of the bus): it is tried for a while, and then LCDd starts without
// it rather than end for good. Only a bus that cannot be opened at all, or a
// wrong setting, stops the start.
constexpr auto start_wait = std::chrono::seconds(5);
constexpr auto start_try_every = std::chrono::milliseconds(250);

static bool answer_may_come(int error) {
    const int fault = zentak_fault_class(error);
    return fault == ZENTAK_FAULT_TRANSIENT || fault == ZENTAK_FAULT_NO_ANSWER;
}

static int open_waiting(Driver *drvthis, State &s, std::string &error) {
    int e = s.link.open(s.settings.bus, s.settings.address, error);
    if (e == 0 || !answer_may_come(e)) return e;
    report(RPT_WARNING, "%s: %s; trying again for up to %lld s", drvthis->name, error.c_str(),
           static_cast<long long>(start_wait.count()));
    const auto deadline = std::chrono::steady_clock::now() + start_wait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(start_try_every);
        e = s.link.open(s.settings.bus, s.settings.address, error);
        if (e == 0) {
            report(RPT_NOTICE, "%s: the module on %s answers", drvthis->name,
                   s.link.bus_path().c_str());
            return 0;
        }
        if (!answer_may_come(e)) return e;
    }
    e = s.link.open(s.settings.bus, s.settings.address, error, false);
    if (s.link.is_open()) {
        report(RPT_WARNING,
               "%s: starting without an answer from the module on %s; the whole screen is sent "
               "once it answers",
               drvthis->name, s.link.bus_path().c_str());
        s.failing_said = true;
    }
    return e;
}

// LCDd does not call close after a failed init: the driver lets go itself.
static int refuse_start(Driver *drvthis, const std::string &why) {
    report(RPT_ERR, "%s: %s", drvthis->name, why.c_str());
    delete state_of(drvthis);
    // Keeps the record from pointing at the deleted State.
    drvthis->store_private_ptr(drvthis, nullptr);
    return -1;
}

ZENTAK_LCDD_EXPORT int zentak_lcdd_init(Driver *drvthis) {
    State *s = new (std::nothrow) State;
    if (!s || drvthis->store_private_ptr(drvthis, s) < 0) {
        report(RPT_ERR, "%s: out of memory", drvthis->name);
        delete s;
        return -1;
    }
    const Lookup lookup = [drvthis](const std::string &key) {
        return drvthis->config_get_string(drvthis->name, key.c_str(), 0, nullptr);
    };
    std::string error;
    if (!read_settings(lookup, s->settings, error)) return refuse_start(drvthis, error);
    if (const int e = open_waiting(drvthis, *s, error); e != 0 && !s->link.is_open())
        return refuse_start(drvthis, error);
    s->rom = latin1_to_rom(s->settings.rom);
    s->link.refresh_every(std::chrono::seconds(s->settings.refresh_s));
    s->key_losses = zentak::daemon::LossSpell(std::chrono::seconds(s->settings.key_loss_report_s));
    s->controls.backlight = to_module_value(s->settings.brightness);
    if (s->settings.contrast) s->controls.contrast = to_module_value(*s->settings.contrast);
    // A module that does not answer yet gets the whole screen at the first
    // flush it answers.
    note_outcome(drvthis, *s, s->link.clear_display(s->screen), "clearing the display");
    char info[160];
    std::snprintf(info, sizeof info, "zentak keypad-display module, firmware %s, at 0x%02x on %s",
                  s->link.firmware().c_str(), s->settings.address, s->link.bus_path().c_str());
    s->info = info;
    report(RPT_INFO, "%s: %s", drvthis->name, info);
    return 0;
}

ZENTAK_LCDD_EXPORT void zentak_lcdd_close(Driver *drvthis) {
    // LCDd calls close after a failed init too, before any state.
    if (State *s = state_of(drvthis))
        if (const uint64_t more = s->key_losses.take_unsaid())
            say_keys_lost(drvthis, *s, more, "since the last count");
    delete state_of(drvthis);
    drvthis->store_private_ptr(drvthis, nullptr);
}

ZENTAK_LCDD_EXPORT int zentak_lcdd_width(Driver *) { return columns; }
ZENTAK_LCDD_EXPORT int zentak_lcdd_height(Driver *) { return rows; }
ZENTAK_LCDD_EXPORT int zentak_lcdd_cellwidth(Driver *) { return cell_width; }
ZENTAK_LCDD_EXPORT int zentak_lcdd_cellheight(Driver *) { return cell_height; }

// The cells and the slot marks are cleared together: a slot may be refilled only when no cell of
// the frame shows it. The patterns stay in their slots, so a glyph drawn again in the next frame
// can be found there.
ZENTAK_LCDD_EXPORT void zentak_lcdd_clear(Driver *drvthis) {
    State &s = *state_of(drvthis);
    s.screen.clear();
    s.chars.new_frame();
}

ZENTAK_LCDD_EXPORT void zentak_lcdd_flush(Driver *drvthis) {
    State &s = *state_of(drvthis);
    note_outcome(drvthis, s, s.link.flush(s.screen, s.chars, s.controls), "sending the screen");
}

ZENTAK_LCDD_EXPORT void zentak_lcdd_string(Driver *drvthis, int x, int y, const char *text) {
    State &s = *state_of(drvthis);
    if (!text) return;
    // Text past the right edge is dropped, not wrapped. A zero byte ends it, so byte 0 can be
    // drawn only through chr.
    for (; *text && x <= columns; ++text, ++x) {
        // Where char is signed, a byte above 0x7F would otherwise be a negative index.
        const uint8_t byte = static_cast<uint8_t>(*text);
        // Marks the slot as shown, so that a bar or icon later in this frame does not take it.
        if (byte < CustomChars::slots) s.chars.shows(byte);
        s.screen.put(x, y, s.rom[byte]);
    }
}

ZENTAK_LCDD_EXPORT void zentak_lcdd_chr(Driver *drvthis, int x, int y, char c) {
    State &s = *state_of(drvthis);
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte < CustomChars::slots) s.chars.shows(byte);
    s.screen.put(x, y, s.rom[byte]);
}

ZENTAK_LCDD_EXPORT void zentak_lcdd_cursor(Driver *drvthis, int x, int y, int type) {
    State &s = *state_of(drvthis);
    switch (type) {
        case CURSOR_OFF:
            s.controls.cursor = CursorShape::off;
            break;
        case CURSOR_UNDER:
            s.controls.cursor = CursorShape::underline;
            break;
        // Types other than off and underline show as a block.
        default:
            s.controls.cursor = CursorShape::block;
            break;
    }
    // Positions count from 1. One outside the display moves to the nearest edge, so x = 0 becomes
    // column 1.
    s.controls.cursor_column = x < 1 ? 1 : (x > columns ? columns : x);
    s.controls.cursor_row = y < 1 ? 1 : (y > rows ? rows : y);
}

// cppcheck-suppress constParameter ; the signature is LCDd's
ZENTAK_LCDD_EXPORT void zentak_lcdd_set_char(Driver *drvthis, int n, unsigned char *dat) {
    State &s = *state_of(drvthis);
    if (n < 0 || n >= CustomChars::slots || !dat) return;
    Pattern pattern;
    // Only the low five bits are dots. Dropping the others also lets define recognise a pattern
    // that looks the same.
    for (int row = 0; row < cell_height; ++row) pattern[row] = dat[row] & 0x1F;
    s.chars.define(n, pattern);
}

ZENTAK_LCDD_EXPORT int zentak_lcdd_get_free_chars(Driver *) { return CustomChars::slots; }

// A bar from the cell at (x, y) upwards, len cells high.
ZENTAK_LCDD_EXPORT void zentak_lcdd_vbar(Driver *drvthis, int x, int y, int len, int promille,
                                         int /*options*/) {
    State &s = *state_of(drvthis);
    int pixels = filled_pixels(len, promille, cell_height);
    // For 10 pixels, the cell at y is a full block and the one above gets 2 rows. Cells beyond the
    // lit part are not written.
    for (int i = 0; i < len && pixels > 0; ++i, pixels -= cell_height) {
        // Only the last lit cell can be partial, so a bar needs at most one slot. With none to be
        // had, 4 or more rows round up to a full block and fewer to a blank.
        const uint8_t code =
            pixels >= cell_height
                ? rom_code::full_block
                : custom_or(s, glyph::vbar(pixels),
                            pixels * 2 >= cell_height ? rom_code::full_block : blank);
        // Rows are numbered from the top, so going up subtracts.
        s.screen.put(x, y - i, code);
    }
}

// A bar from the cell at (x, y) to the right, len cells long.
ZENTAK_LCDD_EXPORT void zentak_lcdd_hbar(Driver *drvthis, int x, int y, int len, int promille,
                                         int /*options*/) {
    State &s = *state_of(drvthis);
    int pixels = filled_pixels(len, promille, cell_width);
    // With 10 cells at 330 promille, 17 pixels are lit: three full blocks, then a cell with 2
    // columns.
    for (int i = 0; i < len && pixels > 0; ++i, pixels -= cell_width) {
        // Without a slot, 3 or more of the five columns become a full block, fewer a blank.
        const uint8_t code =
            pixels >= cell_width
                ? rom_code::full_block
                : custom_or(s, glyph::hbar(pixels),
                            pixels * 2 >= cell_width ? rom_code::full_block : blank);
        s.screen.put(x + i, y, code);
    }
}

// Icons in the ROM need no slot; the others set a pattern, which must first be placed. A return of
// -1 comes before anything is drawn.
ZENTAK_LCDD_EXPORT int zentak_lcdd_icon(Driver *drvthis, int x, int y, int icon) {
    State &s = *state_of(drvthis);
    const Pattern *pattern = nullptr;
    uint8_t code = 0;
    switch (icon) {
        case ICON_BLOCK_FILLED:
            code = rom_code::full_block;
            break;
        case ICON_ARROW_LEFT:
            code = rom_code::arrow_left;
            break;
        case ICON_ARROW_RIGHT:
            code = rom_code::arrow_right;
            break;
        case ICON_HEART_OPEN:
            pattern = &glyph::heart_open;
            break;
        case ICON_HEART_FILLED:
            pattern = &glyph::heart_filled;
            break;
        case ICON_ARROW_UP:
            pattern = &glyph::arrow_up;
            break;
        case ICON_ARROW_DOWN:
            pattern = &glyph::arrow_down;
            break;
        case ICON_CHECKBOX_OFF:
            pattern = &glyph::checkbox_off;
            break;
        case ICON_CHECKBOX_ON:
            pattern = &glyph::checkbox_on;
            break;
        case ICON_CHECKBOX_GRAY:
            pattern = &glyph::checkbox_gray;
            break;
        default:
            return -1;  // LCDd draws its own stand-in
    }
    if (pattern) {
        const std::optional<uint8_t> placed = s.chars.place(*pattern);
        if (!placed) return -1;
        code = *placed;
    }
    s.screen.put(x, y, code);
    return 0;
}

ZENTAK_LCDD_EXPORT void zentak_lcdd_backlight(Driver *drvthis, int on) {
    State &s = *state_of(drvthis);
    // Only records the value, which goes to the link with the next flush. Switching on returns to
    // the configured brightness.
    s.controls.backlight = on ? to_module_value(s.settings.brightness) : 0;
}

ZENTAK_LCDD_EXPORT void zentak_lcdd_set_contrast(Driver *drvthis, int promille) {
    State &s = *state_of(drvthis);
    // Limited to 0-1000, so 1200 counts as 1000.
    s.settings.contrast = promille < 0 ? 0 : (promille > 1000 ? 1000 : promille);
    s.controls.contrast = to_module_value(*s.settings.contrast);
}

ZENTAK_LCDD_EXPORT const char *zentak_lcdd_get_key(Driver *drvthis) {
    State &s = *state_of(drvthis);
    if (!s.settings.read_keys) return nullptr;
    uint8_t code = 0;
    const uint32_t lost_before = s.link.keys_lost();
    const int error = s.link.read_key(code);
    note_keys_lost(drvthis, s, s.link.keys_lost() - lost_before, error);
    // Another program has the keys (the key claim): said once, and the
    // driver takes them again by itself once that program ends.
    if (error == EBUSY) {
        if (!s.keys_elsewhere)
            report(RPT_WARNING, "%s: %s; Keys=none in [%s] leaves them to it", drvthis->name,
                   s.link.keys_note().c_str(), drvthis->name);
        s.keys_elsewhere = true;
        return nullptr;
    }
    if (error == 0 && s.keys_elsewhere) {
        report(RPT_NOTICE, "%s: the module's keys are free again; the driver reads them",
               drvthis->name);
        s.keys_elsewhere = false;
    }
    note_outcome(drvthis, s, error, "reading a key");
    if (code == 0) return nullptr;
    const char *name = s.settings.keys[code].c_str();
    if (*name == '\0') {
        if (!s.unmapped_reported[code])
            report(RPT_WARNING, "%s: key code %d has no name (KeyMap_%d in [%s]); ignored",
                   drvthis->name, code, code, drvthis->name);
        s.unmapped_reported[code] = true;
        return nullptr;
    }
    return name;
}

// The text belongs to the State and is valid until close.
ZENTAK_LCDD_EXPORT const char *zentak_lcdd_get_info(Driver *drvthis) {
    return state_of(drvthis)->info.c_str();
}
