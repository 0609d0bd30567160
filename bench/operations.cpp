// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "bench/operations.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zentak/zentak.h"

namespace bench {
namespace {

// Results land here so that no call can be dropped as unused.
volatile unsigned sink;

// Passed by the lcd_createChar entry. Being a constant at namespace scope, it is built once, so
// the timed or counted call only hands over a pointer.
const uint8_t pattern[8] = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00};
// Text for the lcd_string/16 entry. Its length is tied to that entry's name and to its figure of
// 80000, which is 16 characters at 5000 each, so a text of another length needs both changed.
const char sixteen[] = "Hello, zentak 16";
// sizeof counts the terminating null too: 16 characters + 1 = 17. This works because the text is
// an array; declared as a pointer, sizeof would give the pointer's size whatever the text.
static_assert(sizeof sixteen == 17);

}  // namespace

// clang-format off
const Operation operations[] = {
    {"zentak_join", 0, [](int) { sink = static_cast<unsigned>(zentak_join(0x3c)); }},
    {"sv3_eewrite", 0, [](int h) { sv3_eewrite(h, 20, 7); }},
    {"sv3_eeread", 0, [](int h) { sink = sv3_eeread(h, 20); }},
    {"sv3_deviceID", 0, [](int h) { sink = sv3_deviceID(h); }},
    {"sv3_Version", 0, [](int h) { char t[8]; sv3_Version(h, t); sink = static_cast<unsigned char>(t[0]); }},
    {"sv3_reset", 1000, [](int h) { sv3_reset(h); }},
    {"EEWrite", 0, [](int h) { EEWrite(h, 20, 7); }},
    {"EEread", 0, [](int h) { sink = EEread(h, 20); }},
    {"ID", 0, [](int h) { sink = ID(h); }},
    {"Version", 0, [](int h) { char t[8]; Version(h, t); sink = static_cast<unsigned char>(t[0]); }},
    {"zentak_error", 0, [](int) { sink = static_cast<unsigned>(zentak_error()); }},
    {"zentak_clearError", 0, [](int) { zentak_clearError(); }},
    {"zentak_fault_class", 0, [](int) { sink = static_cast<unsigned>(zentak_fault_class(EIO)); }},
    {"zentak_fault_name", 0, [](int) { sink = static_cast<unsigned char>(zentak_fault_name(1)[0]); }},
    {"zentak_set_retry", 0, [](int h) { sink = static_cast<unsigned>(zentak_set_retry(h, -1)); }},
    {"zentak_retry", 0, [](int h) { sink = static_cast<unsigned>(zentak_retry(h)); }},
    {"zentak_faults", 0, [](int h) { zentak_fault_counts c; sink = static_cast<unsigned>(zentak_faults(h, &c)); }},
    {"get16", 0, [](int h) { uint16_t v[8]; get16(h, v, 10); sink = v[7]; }},
    {"average", 0, [](int h) { uint16_t v[8]; average(h, v); sink = v[7]; }},
    {"delta", 0, [](int h) { uint16_t v[8]; delta(h, v); sink = v[7]; }},
    {"clrBuf", 250, [](int h) { clrBuf(h); }},
    {"keysBuf", 0, [](int h) { sink = keysBuf(h); }},
    {"key", 0, [](int h) { sink = key(h); }},
    {"keyIn", 0, [](int h) { sink = keyIn(h, 1); }},
    {"scan", 0, [](int h) { sink = scan(h); }},
    {"bl", 0, [](int h) { bl(h, 1); }},
    {"EEreset", 0, [](int h) { EEreset(h); }},
    {"zentak::sleep", 0, [](int h) { zentak::sleep(h); }},
    {"trigger", 0, [](int h) { trigger(h, 0x1234); }},
    {"hyst", 0, [](int h) { hyst(h, 3); }},
    {"keyPtr", 0, [](int h) { keyPtr(h, 3); }},
    {"keySize", 0, [](int h) { keySize(h, 3); }},
    {"debounce", 0, [](int h) { debounce(h, 3); }},
    {"repeat", 0, [](int h) { repeat(h, 0x1234); }},
    {"timebase", 0, [](int h) { timebase(h, 3); }},
    {"defaultBL", 0, [](int h) { defaultBL(h, 3); }},
    {"lcd_reset", 350000, [](int h) { lcd_reset(h); }},
    {"lcd_cmd", 0, [](int h) { lcd_cmd(h, 0x0C); }},
    {"lcd_write", 0, [](int h) { lcd_write(h, 'A'); }},
    {"lcd_mode", 0, [](int h) { lcd_mode(h, 1); }},
    {"lcd_contrast", 0, [](int h) { lcd_contrast(h, 40); }},
    {"lcd_bl", 0, [](int h) { lcd_bl(h, 1); }},
    {"lcd_clear", 30000, [](int h) { lcd_clear(h); }},
    {"lcd_home", 30000, [](int h) { lcd_home(h); }},
    {"lcd_setCursor", 0, [](int h) { lcd_setCursor(h, 3, 2); }},
    {"lcd_string/16", 80000, [](int h) { lcd_string(h, 1, 1, sixteen); }},
    {"lcd_cursor", 0, [](int h) { lcd_cursor(h); }},
    {"lcd_noCursor", 0, [](int h) { lcd_noCursor(h); }},
    {"lcd_blink", 0, [](int h) { lcd_blink(h); }},
    {"lcd_noBlink", 0, [](int h) { lcd_noBlink(h); }},
    {"lcd_display", 0, [](int h) { lcd_display(h); }},
    {"lcd_noDisplay", 0, [](int h) { lcd_noDisplay(h); }},
    {"lcd_scrollDisplayLeft", 0, [](int h) { lcd_scrollDisplayLeft(h); }},
    {"lcd_scrollDisplayRight", 0, [](int h) { lcd_scrollDisplayRight(h); }},
    {"lcdautoscroll", 0, [](int h) { lcdautoscroll(h); }},
    {"lcd_noAutoscroll", 0, [](int h) { lcd_noAutoscroll(h); }},
    {"lcd_leftToRight", 0, [](int h) { lcd_leftToRight(h); }},
    {"lcd_rightToLeft", 0, [](int h) { lcd_rightToLeft(h); }},
    {"lcd_createChar", 270, [](int h) { lcd_createChar(h, 1, pattern); }},
};
// clang-format on

const std::size_t operation_count = sizeof operations / sizeof operations[0];

// Looks an operation up by its exact, case-sensitive name, going through the table in order, so
// the first of two equal names would win. "lcd_string" does not find "lcd_string/16", and "key"
// does not stop at "keyIn". The name must not be null, since strcmp reads it. The reference points
// into the static table, so the caller may keep it and must not free it.
const Operation &operation(const char *name) {
    // Bound by reference on purpose: a copy made per iteration would die on return and leave the
    // caller with a dangling reference.
    for (const Operation &op : operations)
        if (std::strcmp(op.name, name) == 0) return op;
    // Goes to stderr, so it does not mix with figures a program prints on stdout.
    std::fprintf(stderr, "no operation named %s\n", name);
    // A reference cannot be null to signal a miss, so an unknown name ends the whole process with
    // status 1, and callers need no check.
    std::exit(1);
}

}  // namespace bench
