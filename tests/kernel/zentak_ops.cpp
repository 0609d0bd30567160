// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// zentak_ops: a fixed run of the library's operations that the tools do not
// make (settings, identity, reset, keypad commands, display shortcuts, a
// custom character), on the shared library as it ships. The kernel test
// compares the kernel's trace of this run with the expected transactions and
// the replies printed here with what it loaded into the stub chip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zentak/zentak.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: zentak_ops <i2caddress>\n", stderr);
        return 1;
    }
    const int handle = zentak_join(static_cast<uint8_t>(std::strtol(argv[1], nullptr, 0)));
    if (handle < 0) {
        std::perror("zentak_ops: cannot open the I2C bus");
        return 2;
    }

    // Keypad settings: each byte is a settings memory write of its own.
    trigger(handle, 0x1234);
    hyst(handle, 5);
    keyPtr(handle, 0x30);
    keySize(handle, 16);
    debounce(handle, 3);
    repeat(handle, 0xABCD);
    timebase(handle, 8);
    defaultBL(handle, 1);
    EEWrite(handle, 0x40, 0xFF);
    sv3_eewrite(handle, 0x41, 0x00);

    // Settings memory, identity and version, through wrappers and originals.
    std::printf("EEread(27) = %d\n", EEread(handle, 27));
    std::printf("sv3_eeread(18) = %d\n", sv3_eeread(handle, 18));
    std::printf("ID = 0x%04x\n", ID(handle));
    std::printf("sv3_deviceID = 0x%04x\n", sv3_deviceID(handle));
    char version[32];
    Version(handle, version);
    std::printf("Version = %s\n", version);
    sv3_Version(handle, version);
    std::printf("sv3_Version = %s\n", version);
    sv3_reset(handle);

    // Keypad commands.
    EEreset(handle);
    zentak::sleep(handle);
    std::printf("keysBuf = %d\n", keysBuf(handle));
    std::printf("key = %d\n", key(handle));
    std::printf("keyIn(44) = %d\n", keyIn(handle, 44));
    std::printf("scan = %d\n", scan(handle));
    bl(handle, 7);
    clrBuf(handle);

    // Display commands and shortcuts.
    lcd_reset(handle);
    lcd_bl(handle, 0x80);
    lcd_contrast(handle, 0x28);
    lcd_mode(handle, 1);
    lcd_home(handle);
    lcd_setCursor(handle, 16, 2);
    lcd_cursor(handle);
    lcd_blink(handle);
    lcd_noCursor(handle);
    lcd_noBlink(handle);
    lcd_noDisplay(handle);
    lcd_display(handle);
    lcd_scrollDisplayLeft(handle);
    lcd_scrollDisplayRight(handle);
    lcdautoscroll(handle);
    lcd_noAutoscroll(handle);
    lcd_rightToLeft(handle);
    lcd_leftToRight(handle);
    // Slot 9 loads slot 1.
    const uint8_t pattern[8] = {0x1F, 0x11, 0x0A, 0x04, 0x04, 0x0A, 0x11, 0xFF};
    lcd_createChar(handle, 9, pattern);
    lcd_write(handle, 1);
    lcd_cmd(handle, 0xC5);

    std::printf("errors = %d\n", zentak_error());
    return 0;
}
