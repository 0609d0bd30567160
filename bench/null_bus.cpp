// A bus that answers at once: every transaction succeeds and every read gives
// 0x42, so that what is measured is the library and its pauses alone.
#include "bus/wiringpi.h"

extern "C" int wiringPiI2CSetup(const int) { return 3; }
extern "C" int wiringPiI2CRead(int) { return 0x42; }
extern "C" int wiringPiI2CWrite(int, int) { return 0; }
extern "C" int wiringPiI2CWriteReg8(int, int, int) { return 0; }
