// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: LGPL-2.1-or-later

/* zentak: driver for the zentak keypad-display module on an I2C bus.
 *
 * One header for C (C99 and later) and C++. Every operation is one plain
 * function with C linkage that takes the device handle from zentak_join()
 * first and blocks until its bus transactions and the module's pause are done.
 *
 * Each operation is one unit on the bus against every other user of the
 * library on the same bus device and address (other threads and other
 * processes): an advisory lock on the bus device at the address, and
 * exclusion between threads of one process. zentak_hold() and
 * zentak_release() keep the module for a sequence of operations. Programs
 * that do not use the library (i2cset, say) are not held off.
 *
 * Failures change nothing on the bus and no result: a failed read gives 255
 * like any reply. A caller that wants to know asks zentak_error(), which holds
 * the errno of the first failed transaction in this thread since the last
 * zentak_clearError().
 */
#ifndef ZENTAK_ZENTAK_H
#define ZENTAK_ZENTAK_H

#include <stddef.h>
#include <stdint.h>

#define ZENTAK_VERSION_MAJOR 1
#define ZENTAK_VERSION_MINOR 0
#define ZENTAK_VERSION_PATCH 0
#define ZENTAK_VERSION_STRING "1.0.0"

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library the program runs with, e.g. "1.0.0". */
const char *zentak_version(void);

/* --- Connection ------------------------------------------------------------
 *
 * The default bus is ZENTAK_I2C_BUS when it is set (a number N for
 * /dev/i2c-N, or a path), else the bus the library was built for, else the
 * first that exists of /dev/i2c-1 and /dev/i2c-0. A connection is
 * close-on-exec and never takes descriptor 0, 1 or 2. Joining sends nothing:
 * a missing module shows only in later replies. -1 with errno on failure. */
int zentak_join(uint8_t address);
/* bus: "3" or "/dev/i2c-3"; NULL or "" for the default bus. */
int zentak_join_bus(const char *bus, uint8_t address);
/* The device path that zentak_join_bus(bus, ...) opens, for messages: 0, or
 * -1 with errno (EINVAL: bus is neither a number nor a path; ERANGE: size is
 * too small). */
int zentak_bus_path(const char *bus, char *path, size_t size);
/* Ends a connection: 0, or -1 with errno (EBUSY while this thread holds it). */
int zentak_close(int handle);

/* --- Sharing -----------------------------------------------------------------
 *
 * Keep the module for a sequence of operations (a whole screen): others wait
 * until the matching release. Holds nest, per thread; the holder's own
 * operations do not wait. 0, or -1 with errno (also noted in zentak_error()). */
int zentak_hold(int handle);
/* The same, waiting at most milliseconds for other holders (-1: for ever):
 * -1 with ETIMEDOUT, holding nothing, when the time ran out, so that a
 * program can look at its own events between tries. */
int zentak_hold_within(int handle, int milliseconds);
int zentak_release(int handle);
/* How many display writes (text, instructions, custom characters, backlight,
 * contrast, resets) and settings writes every program of this library has made
 * to the module: sends nothing. A program that keeps a picture of the display
 * or caches settings reads them, holding the module, after its own writes and
 * before its next: a change means another program wrote, and the picture is to
 * be drawn whole (the settings read again). Only equality means anything.
 * 0, or -1 with errno: ENOENT where they cannot be known (no record under
 * /run/lock that may be trusted; take the picture as unknown), EBADF. */
int zentak_write_counts(int handle, uint32_t *display, uint32_t *settings);

/* --- The key claim -------------------------------------------------------------
 *
 * The key buffer hands each code out once, so one process at a time takes a
 * module's keys: the one holding its key claim. key(), keyIn() and clrBuf()
 * take the claim by themselves when nobody holds it, and keep it until the
 * process's last connection to the module is closed (or the process ends,
 * however it ends: the kernel drops the lock). While another process holds
 * the claim they send nothing, return 0 and note EBUSY in zentak_error(): a
 * key is never taken from under its reader. zentak_keyd holds the claim while
 * it runs and hands the keys on as the input device zentak_key_device()
 * names, which any number of programs may read. Connections without a lock
 * (test buses) have no claim. */
/* Take the claim now: 0, or -1 with errno (EBUSY: another process holds it). */
int zentak_claim_keys(int handle);
/* Let the claim go (the next key operation takes it again): 0, or -1. */
int zentak_release_keys(int handle);
/* 1 when another process holds the claim, with its pid and program name
 * (0 and "" where they cannot be told); 0 when none does or this process
 * does; -1 with errno. name may be NULL. */
int zentak_keys_holder(int handle, int32_t *pid, char *name, size_t size);
/* The stable path of the input device zentak_keyd makes for this module,
 * "/dev/input/by-zentak/i2c-1-3c": 0, or -1 with errno (ERANGE: too small). */
int zentak_key_device(int handle, char *path, size_t size);
/* 1 when another process holds the claim, with a sentence for the user in
 * text: who reads the keys and where to read them instead; 0 (text "") when
 * none does; -1 with errno. */
int zentak_keys_note(int handle, char *text, size_t size);

/* --- Text ------------------------------------------------------------------
 *
 * The display shows each code as a glyph of its character generator ROM,
 * which is one of two: A00 (Japanese: katakana, the yen sign, a few Greek
 * letters; most displays) or A02 (European: accented Latin letters,
 * Cyrillic, more Greek). `zentak charmap` shows which one a display has. */
#define ZENTAK_ROM_A00 0
#define ZENTAK_ROM_A02 1

/* UTF-8 text (length bytes) as the display codes of rom, one per character,
 * for lcd_write(): each character the ROM lacks, and each ill-formed
 * sequence, becomes '?' and is counted in *missing (which may be NULL).
 * *count is the number of codes the whole text takes. Sends nothing. 0, or
 * -1 with errno: EINVAL (rom unknown, count NULL, text NULL with a length,
 * codes NULL with a size), ERANGE (more than size codes: the first size are
 * written, *count says how many there are). */
int zentak_map_text(const char *text, size_t length, int rom, uint8_t *codes, size_t size,
                    size_t *count, size_t *missing);

/* --- Failure status (per thread) -------------------------------------------
 *
 * errno of the first failed bus call since the last clear, or 0. A null
 * pointer given for a buffer or text sends nothing and notes EINVAL. */
int zentak_error(void);
void zentak_clearError(void);

/* --- Bus faults ---------------------------------------------------------------
 *
 * The class of a failure, for a program to act on: zentak_fault_class(errno). */
#define ZENTAK_FAULT_NONE 0
/* EIO, ETIMEDOUT, EAGAIN: a glitch of the bus; trying again may work. */
#define ZENTAK_FAULT_TRANSIENT 1
/* ENXIO, EREMOTEIO: nothing acknowledged: no module at the address, no
 * power, or a glitch when it passes. */
#define ZENTAK_FAULT_NO_ANSWER 2
/* ENODEV, ENOENT, ESHUTDOWN: the bus device went away (its driver unloaded,
 * the adapter unplugged); only opening it again can help. */
#define ZENTAK_FAULT_ADAPTER_GONE 3
/* ENOTTY, EOPNOTSUPP, EPFNOSUPPORT: the device is no I2C adapter, or cannot
 * make the module's transactions. */
#define ZENTAK_FAULT_NOT_I2C 4
/* EBUSY: a kernel driver has the address, or another process the keys. */
#define ZENTAK_FAULT_BUSY 5
/* EACCES, EPERM: no permission on the bus device. */
#define ZENTAK_FAULT_ACCESS 6
/* EINVAL, EBADF, ERANGE: the call itself was wrong (no connection, a null
 * buffer). */
#define ZENTAK_FAULT_USAGE 7
#define ZENTAK_FAULT_OTHER 8
#define ZENTAK_FAULT_CLASSES 9

int zentak_fault_class(int error);
/* "transient", "no answer", "adapter gone", "not an I2C adapter", "busy",
 * "no access", "usage", "other", "none". */
const char *zentak_fault_name(int fault_class);

/* Retry. An exchange whose repeat is harmless (version, ID, a settings read,
 * averages and deltas, the key count, scan) that fails as transient or as no
 * answer is made again whole, after 1 ms, then 2 ms, ...: by default at most
 * 2 times more, or ZENTAK_RETRY times (0 turns it off) when the environment
 * says so at the first operation. Any other transaction that fails with
 * ENXIO (no acknowledge of the address: the module saw none of it) is made
 * again alone, with the same bound and back-off: a display byte, a key take's
 * command or its read, a reset, a byte of a settings write. After one went
 * unanswered every try, the connection's next transactions are made once
 * until the module answers. Under any other failure (the module may have had
 * it) taking a key code, display bytes, a reset, a settings write and the
 * keypad's commands are never repeated.
 * Only the last failure, if every try failed, is noted in zentak_error();
 * the success path sends exactly what it did without retry. */
/* How many times at most handle's exchanges are made again (0 to 10; -1:
 * the process's default again): 0, or -1 with errno (EBADF, EINVAL). */
int zentak_set_retry(int handle, int repeats);
/* The number in force for handle, or -1 with errno. */
int zentak_retry(int handle);

/* Counts since the connection was made (handles from 0 to 1023). */
struct zentak_fault_counts {
    uint32_t failures[ZENTAK_FAULT_CLASSES]; /* failed transactions by class */
    uint32_t retries;        /* repeats made: of exchanges, of unanswered transactions */
    uint32_t recovered;      /* exchanges and transactions that succeeded on a repeat */
    uint32_t keys_lost;      /* key takes whose command or reply failed: a code may be gone */
    uint32_t display_failed; /* display transactions that may not have arrived */
    uint32_t reserved[8];
};
/* 0, or -1 with errno (EBADF: no counters for handle; EINVAL: counts NULL). */
int zentak_faults(int handle, struct zentak_fault_counts *counts);

/* --- Settings memory, identity, reset ------------------------------------- */

void sv3_eewrite(int handle, uint8_t address, uint8_t value);
uint8_t sv3_eeread(int handle, uint8_t address);
uint16_t sv3_deviceID(int handle);
/* Writes "major.minor" into text, which must hold at least 8 bytes. */
void sv3_Version(int handle, char *text);
void sv3_reset(int handle);

void EEWrite(int handle, uint8_t address, uint8_t value);
uint8_t EEread(int handle, uint8_t address);
uint16_t ID(int handle);
void Version(int handle, char *text);

/* --- Keypad ------------------------------------------------------------------ */

/* Fill values[0..7] with the eight 16-bit replies to command. */
void get16(int handle, uint16_t *values, uint8_t command);
void average(int handle, uint16_t *values);
void delta(int handle, uint16_t *values);

void clrBuf(int handle);
uint8_t keysBuf(int handle);
/* The next key code from the module's buffer, 0 when it is empty. */
uint8_t key(int handle);
uint8_t keyIn(int handle, uint8_t value);
uint8_t scan(int handle);
void bl(int handle, uint8_t value);
void EEreset(int handle);
/* The keypad's sleep command; never pauses the caller. C++ also has it as
 * zentak::sleep, so that ::sleep stays the standard function. */
void zentak_sleep(int handle);

/* --- Keypad settings --------------------------------------------------------- */

void trigger(int handle, uint16_t value);
void hyst(int handle, uint8_t value);
void keyPtr(int handle, uint8_t value);
void keySize(int handle, uint8_t value);
void debounce(int handle, uint8_t value);
void repeat(int handle, uint16_t value);
void timebase(int handle, uint8_t value);
void defaultBL(int handle, uint8_t value);

/* --- Display ----------------------------------------------------------------- */

void lcd_reset(int handle);
void lcd_cmd(int handle, uint8_t instruction);
void lcd_write(int handle, uint8_t data);
void lcd_mode(int handle, uint8_t value);
void lcd_contrast(int handle, uint8_t value);
void lcd_bl(int handle, uint8_t value);
void lcd_clear(int handle);
void lcd_home(int handle);
/* Column 1..16, row 1..2; anything outside goes to the nearest edge. */
void lcd_setCursor(int handle, int8_t column, int8_t row);
/* Note the order: row first here, column first in lcd_setCursor. */
void lcd_string(int handle, int row, int column, const char *text);

void lcd_cursor(int handle);
void lcd_noCursor(int handle);
void lcd_blink(int handle);
void lcd_noBlink(int handle);
void lcd_display(int handle);
void lcd_noDisplay(int handle);
void lcd_scrollDisplayLeft(int handle);
void lcd_scrollDisplayRight(int handle);
void lcdautoscroll(int handle);
void lcd_noAutoscroll(int handle);
void lcd_leftToRight(int handle);
void lcd_rightToLeft(int handle);

/* Load eight pattern rows (top first) into custom character slot & 7. */
void lcd_createChar(int handle, uint8_t slot, const uint8_t *pattern);

#ifdef __cplusplus
}

namespace zentak {
inline void sleep(int handle) { zentak_sleep(handle); }
}  // namespace zentak
#endif

#endif
