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

#define DRIVER_MEMBERS(X)                                                                         \
    X(api_version)                                                                                \
    X(stay_in_foreground) X(supports_multiple) X(symbol_prefix) X(init) X(close) X(width)         \
        X(height) X(clear) X(flush) X(string) X(chr) X(get_key) X(vbar) X(hbar) X(num)            \
            X(heartbeat) X(icon) X(cursor) X(set_char) X(get_free_chars) X(cellwidth)             \
                X(cellheight) X(get_contrast) X(set_contrast) X(get_brightness) X(set_brightness) \
                    X(backlight) X(output) X(get_info) X(name) X(filename) X(module_handle)       \
                        X(private_data) X(store_private_ptr) X(config_get_bool) X(config_get_int) \
                            X(config_get_float) X(config_get_string) X(config_has_section)        \
                                X(config_has_key) X(request_display_width)                        \
                                    X(request_display_height)

#define NUMBERS(X)                                                                                 \
    X(RPT_CRIT)                                                                                    \
    X(RPT_ERR) X(RPT_WARNING) X(RPT_NOTICE) X(RPT_INFO) X(RPT_DEBUG) X(CURSOR_OFF) X(CURSOR_UNDER) \
        X(ICON_BLOCK_FILLED) X(ICON_HEART_OPEN) X(ICON_HEART_FILLED) X(ICON_ARROW_UP)              \
            X(ICON_ARROW_DOWN) X(ICON_ARROW_LEFT) X(ICON_ARROW_RIGHT) X(ICON_CHECKBOX_OFF)         \
                X(ICON_CHECKBOX_ON) X(ICON_CHECKBOX_GRAY)

int main() {
    std::printf("api_version %s\n", LAYOUT_API_VERSION);
    std::printf("sizeof(Driver) %zu\n", sizeof(Driver));
    // The type's mangled name: the same for C's and C++'s declaration of it.
#define PRINT_MEMBER(m)                                                              \
    std::printf("Driver::%s offset %zu size %zu type %s\n", #m, offsetof(Driver, m), \
                sizeof(Driver::m), typeid(decltype(Driver::m)).name());
    DRIVER_MEMBERS(PRINT_MEMBER)
    std::printf("report type %s\n", typeid(decltype(&report)).name());
#define PRINT_NUMBER(n) std::printf("%s %d\n", #n, n);
    NUMBERS(PRINT_NUMBER)
    return 0;
}
