// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// LCDd's driver interface (its API 0.5, served by LCDd 0.5.9) as far as
// zentak.so meets it: the record LCDd passes to every entry point, the
// report() it lends its drivers, and the numbers those calls carry. Declared
// here so that the driver builds with nothing of LCDd at hand. The record's
// layout must be LCDd's to the byte: lcdproc/tests/interface_layout.cpp
// prints it, and scripts/test.d/41-lcdd-interface.sh compares that with the
// same program built on Debian's lcdproc source.
#pragma once

// LCDd refuses a driver whose api_version differs from its own.
#define ZENTAK_LCDD_API_VERSION "0.5"

// report() levels.
#define RPT_CRIT 0
#define RPT_ERR 1
#define RPT_WARNING 2
#define RPT_NOTICE 3
#define RPT_INFO 4
#define RPT_DEBUG 5

// cursor() types.
#define CURSOR_OFF 0
#define CURSOR_UNDER 5

// icon() numbers the driver draws.
#define ICON_BLOCK_FILLED 0x100
#define ICON_HEART_OPEN 0x108
#define ICON_HEART_FILLED 0x109
#define ICON_ARROW_UP 0x110
#define ICON_ARROW_DOWN 0x111
#define ICON_ARROW_LEFT 0x112
#define ICON_ARROW_RIGHT 0x113
#define ICON_CHECKBOX_OFF 0x120
#define ICON_CHECKBOX_ON 0x121
#define ICON_CHECKBOX_GRAY 0x122

extern "C" {

struct lcd_logical_driver;
typedef struct lcd_logical_driver Driver;

// One loaded driver. LCDd fills the first two parts from the module's own
// symbols, and keeps the rest for the driver to use.
struct lcd_logical_driver {
    // The driver's variables.
    char **api_version;
    int *stay_in_foreground;
    int *supports_multiple;
    char **symbol_prefix;

    // The driver's functions; null where the driver has none.
    int (*init)(Driver *drvthis);
    void (*close)(Driver *drvthis);
    int (*width)(Driver *drvthis);
    int (*height)(Driver *drvthis);
    void (*clear)(Driver *drvthis);
    void (*flush)(Driver *drvthis);
    void (*string)(Driver *drvthis, int x, int y, const char *str);
    void (*chr)(Driver *drvthis, int x, int y, char c);
    const char *(*get_key)(Driver *drvthis);
    void (*vbar)(Driver *drvthis, int x, int y, int len, int promille, int pattern);
    void (*hbar)(Driver *drvthis, int x, int y, int len, int promille, int pattern);
    void (*num)(Driver *drvthis, int x, int num);
    void (*heartbeat)(Driver *drvthis, int state);
    int (*icon)(Driver *drvthis, int x, int y, int icon);
    void (*cursor)(Driver *drvthis, int x, int y, int type);
    void (*set_char)(Driver *drvthis, int n, unsigned char *dat);
    int (*get_free_chars)(Driver *drvthis);
    int (*cellwidth)(Driver *drvthis);
    int (*cellheight)(Driver *drvthis);
    int (*get_contrast)(Driver *drvthis);
    void (*set_contrast)(Driver *drvthis, int promille);
    int (*get_brightness)(Driver *drvthis, int state);
    void (*set_brightness)(Driver *drvthis, int state, int promille);
    void (*backlight)(Driver *drvthis, int on);
    void (*output)(Driver *drvthis, int state);
    const char *(*get_info)(Driver *drvthis);

    // What the server keeps for the driver.
    char *name;  // the driver's section in LCDd.conf
    char *filename;
    void *module_handle;
    void *private_data;  // what store_private_ptr() stored

    // What the server lends the driver.
    int (*store_private_ptr)(Driver *driver, void *private_data);
    short (*config_get_bool)(const char *section, const char *key, int skip, short default_value);
    long (*config_get_int)(const char *section, const char *key, int skip, long default_value);
    double (*config_get_float)(const char *section, const char *key, int skip,
                               double default_value);
    const char *(*config_get_string)(const char *section, const char *key, int skip,
                                     const char *default_value);
    int (*config_has_section)(const char *section);
    int (*config_has_key)(const char *section, const char *key);
    int (*request_display_width)(void);
    int (*request_display_height)(void);
};

// LCDd's log, at one of the RPT_ levels: the server's own function.
void report(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
}
