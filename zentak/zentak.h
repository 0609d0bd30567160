// zentak: driver for the zentak keypad-display module on an I2C bus.
//
// Every operation is one plain function that takes the device handle from
// zentak_join() first and blocks until its bus transactions and the module's
// pause are done. The library keeps no state; operations on one module must
// not overlap (several of them are more than one transaction on the bus).
//
// Failures change nothing on the bus and no result: a failed read gives 255
// like any reply. A caller that wants to know asks zentak_error(), which holds
// the errno of the first failed transaction in this thread since the last
// zentak_clearError().
#ifndef ZENTAK_ZENTAK_H
#define ZENTAK_ZENTAK_H

#include <cstdint>

// --- Connection, settings memory, identity, reset -------------------------

int zentak_join(uint8_t address);

void sv3_eewrite(int handle, uint8_t address, uint8_t value);
uint8_t sv3_eeread(int handle, uint8_t address);
uint16_t sv3_deviceID(int handle);
// Writes "major.minor" into text, which must hold at least 8 bytes.
void sv3_Version(int handle, char *text);
void sv3_reset(int handle);

void EEWrite(int handle, uint8_t address, uint8_t value);
uint8_t EEread(int handle, uint8_t address);
uint16_t ID(int handle);
void Version(int handle, char *text);

// --- Failure status (per thread) --------------------------------------------

// errno of the first failed bus call since the last clear, or 0.
int zentak_error();
void zentak_clearError();

// --- Keypad ------------------------------------------------------------------

// Fill values[0..7] with the eight 16-bit replies to command.
void get16(int handle, uint16_t *values, uint8_t command);
void average(int handle, uint16_t *values);
void delta(int handle, uint16_t *values);

void clrBuf(int handle);
uint8_t keysBuf(int handle);
// The next key code from the module's buffer, 0 when it is empty.
uint8_t key(int handle);
uint8_t keyIn(int handle, uint8_t value);
uint8_t scan(int handle);
void bl(int handle, uint8_t value);
void EEreset(int handle);

namespace zentak {
// Sends the keypad's sleep command; never pauses the caller. Kept in this
// namespace so that ::sleep stays the standard function.
void sleep(int handle);
}  // namespace zentak

// --- Keypad settings ---------------------------------------------------------

void trigger(int handle, uint16_t value);
void hyst(int handle, uint8_t value);
void keyPtr(int handle, uint8_t value);
void keySize(int handle, uint8_t value);
void debounce(int handle, uint8_t value);
void repeat(int handle, uint16_t value);
void timebase(int handle, uint8_t value);
void defaultBL(int handle, uint8_t value);

// --- Display -----------------------------------------------------------------

void lcd_reset(int handle);
void lcd_cmd(int handle, uint8_t instruction);
void lcd_write(int handle, uint8_t data);
void lcd_mode(int handle, uint8_t value);
void lcd_contrast(int handle, uint8_t value);
void lcd_bl(int handle, uint8_t value);
void lcd_clear(int handle);
void lcd_home(int handle);
// Column 1..16, row 1..2; anything outside goes to the nearest edge.
void lcd_setCursor(int handle, int8_t column, int8_t row);
// Note the order: row first here, column first in lcd_setCursor.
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

// Load eight pattern rows (top first) into custom character slot & 7.
void lcd_createChar(int handle, uint8_t slot, const uint8_t *pattern);

#endif
