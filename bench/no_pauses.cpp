// Pauses that return at once, the reset's usleep included, for counting what
// the library itself costs in time, instructions and allocations.
#include <unistd.h>

#include "bus/wiringpi.h"

extern "C" void delay(unsigned int) {}
extern "C" void delayMicroseconds(unsigned int) {}
extern "C" int usleep(useconds_t) { return 0; }
