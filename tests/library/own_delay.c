/* SPDX-FileCopyrightText: 2026 The zentak developers
 * SPDX-License-Identifier: GPL-2.0-or-later
 *
 * A program with functions of its own named as the bus provider's, as code
 * ported from microcontrollers has: its delay() waits for nothing and its
 * wiringPiI2CRead() answers 0x55. The library must use neither, linked
 * shared or static: the emulated module then finds every pause long enough
 * and the version right. Prints the version read and how often the
 * program's own functions ran; exit 0 when they never did.
 */
#include <stdio.h>

#include "zentak/zentak.h"

static unsigned own_calls;

void delay(unsigned int howLong) {
    (void)howLong;
    ++own_calls;
}

void delayMicroseconds(unsigned int howLong) {
    (void)howLong;
    ++own_calls;
}

int wiringPiI2CRead(int fd) {
    (void)fd;
    ++own_calls;
    return 0x55;
}

int main(void) {
    static const uint8_t pattern[8] = {0x00, 0x0a, 0x1f, 0x1f, 0x0e, 0x04, 0x00, 0x00};
    char version[8];
    const int handle = zentak_join(0x3c);

    zentak_clearError();
    lcd_reset(handle);
    lcd_clear(handle);
    lcd_createChar(handle, 1, pattern);
    lcd_home(handle);
    lcd_string(handle, 1, 1, "Own delay()");
    clrBuf(handle);
    Version(handle, version);
    printf("version %s, own functions called %u times\n", version, own_calls);
    return zentak_error() == 0 && own_calls == 0 ? 0 : 1;
}
