/* SPDX-FileCopyrightText: 2026 The zentak developers
 * SPDX-License-Identifier: GPL-2.0-or-later
 *
 * hello: the library from C. Prints the library's version, the module's
 * firmware version and device ID, and writes a line on the display.
 *
 *   zentak_hello [i2caddress [text]]
 *
 * The bus is ZENTAK_I2C_BUS (a number or a device path), else the library's
 * default. Exit status 0 done, 1 wrong arguments, 2 bus or module failure.
 * Builds as C99: cc -std=c99 hello.c $(pkg-config --cflags --libs zentak)
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zentak/zentak.h>

int main(int argc, char **argv) {
    char *end = NULL;
    const long address = argc > 1 ? strtol(argv[1], &end, 0) : 0x3c;
    const char *text = argc > 2 ? argv[2] : "Hello from C";
    char bus[256];
    char version[8];
    uint16_t id;
    int handle;

    if (argc > 3 || (end != NULL && *end != '\0') || address < 3 || address > 0x77) {
        fputs("Usage: zentak_hello [i2caddress [text]]\n", stderr);
        return 1;
    }
    if (zentak_bus_path(NULL, bus, sizeof bus) != 0) {
        fprintf(stderr, "Error: ZENTAK_I2C_BUS names no I2C bus: %s\n", strerror(errno));
        return 1;
    }
    handle = zentak_join((uint8_t)address);
    if (handle < 0) {
        fprintf(stderr, "Error: cannot open the I2C bus %s: %s\n", bus, strerror(errno));
        return 2;
    }

    zentak_clearError();
    Version(handle, version);
    id = ID(handle);
    /* One screen: no other program on the library writes in between. */
    zentak_hold(handle);
    lcd_clear(handle);
    lcd_string(handle, 1, 1, text);
    zentak_release(handle);
    if (zentak_error() != 0) {
        fprintf(stderr, "Error: no answer from the module at 0x%02lx on %s: %s\n", address, bus,
                strerror(zentak_error()));
        zentak_close(handle);
        return 2;
    }
    printf("libzentak %s, module at 0x%02lx on %s: firmware %s, device ID 0x%04x\n",
           zentak_version(), address, bus, version, id);
    zentak_close(handle);
    return 0;
}
