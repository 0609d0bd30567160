// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// Prints what zentak.so and LCDd must agree on: the API version, the driver
// record's size, each member's offset, size and type, report()'s type and
// the numbers the driver passes. Built on lcdd_interface.h, and by the check
// stage on LCDd's own headers (-DZENTAK_LCDD_OWN_HEADERS, with LCDd's
// -DAPI_VERSION) to compare the two outputs line by line.
#include <cstddef>
#include <cstdio>
#include <typeinfo>

#ifdef ZENTAK_LCDD_OWN_HEADERS
extern "C" {
#include "lcd.h"
#include "report.h"
}
#define LAYOUT_API_VERSION API_VERSION
#else
#include "lcdproc/lcdd_interface.h"
#define LAYOUT_API_VERSION ZENTAK_LCDD_API_VERSION
#endif

namespace {

struct Member {
    const char *name;
    size_t offset;
    size_t size;
    const char *type;  // mangled: the same for C's and C++'s declaration of it
};

#define MEMBER(m) \
    Member { #m, offsetof(Driver, m), sizeof(Driver::m), typeid(decltype(Driver::m)).name() }

const Member members[] = {
    MEMBER(api_version),
    MEMBER(stay_in_foreground),
    MEMBER(supports_multiple),
    MEMBER(symbol_prefix),
    MEMBER(init),
    MEMBER(close),
    MEMBER(width),
    MEMBER(height),
    MEMBER(clear),
    MEMBER(flush),
    MEMBER(string),
    MEMBER(chr),
    MEMBER(get_key),
    MEMBER(vbar),
    MEMBER(hbar),
    MEMBER(num),
    MEMBER(heartbeat),
    MEMBER(icon),
    MEMBER(cursor),
    MEMBER(set_char),
    MEMBER(get_free_chars),
    MEMBER(cellwidth),
    MEMBER(cellheight),
    MEMBER(get_contrast),
    MEMBER(set_contrast),
    MEMBER(get_brightness),
    MEMBER(set_brightness),
    MEMBER(backlight),
    MEMBER(output),
    MEMBER(get_info),
    MEMBER(name),
    MEMBER(filename),
    MEMBER(module_handle),
    MEMBER(private_data),
    MEMBER(store_private_ptr),
    MEMBER(config_get_bool),
    MEMBER(config_get_int),
    MEMBER(config_get_float),
    MEMBER(config_get_string),
    MEMBER(config_has_section),
    MEMBER(config_has_key),
    MEMBER(request_display_width),
    MEMBER(request_display_height),
};

struct Number {
    const char *name;
    int value;
};

#define NUMBER(n) \
    Number { #n, n }

const Number numbers[] = {
    NUMBER(RPT_CRIT),          NUMBER(RPT_ERR),           NUMBER(RPT_WARNING),
    NUMBER(RPT_NOTICE),        NUMBER(RPT_INFO),          NUMBER(RPT_DEBUG),
    NUMBER(CURSOR_OFF),        NUMBER(CURSOR_UNDER),      NUMBER(ICON_BLOCK_FILLED),
    NUMBER(ICON_HEART_OPEN),   NUMBER(ICON_HEART_FILLED), NUMBER(ICON_ARROW_UP),
    NUMBER(ICON_ARROW_DOWN),   NUMBER(ICON_ARROW_LEFT),   NUMBER(ICON_ARROW_RIGHT),
    NUMBER(ICON_CHECKBOX_OFF), NUMBER(ICON_CHECKBOX_ON),  NUMBER(ICON_CHECKBOX_GRAY),
};

}  // namespace

int main() {
    std::printf("api_version %s\n", LAYOUT_API_VERSION);
    std::printf("sizeof(Driver) %zu\n", sizeof(Driver));
    for (const Member &m : members)
        std::printf("Driver::%s offset %zu size %zu type %s\n", m.name, m.offset, m.size, m.type);
    std::printf("report type %s\n", typeid(decltype(&report)).name());
    for (const Number &n : numbers) std::printf("%s %d\n", n.name, n.value);
    return 0;
}
