// The default bus provider: Linux i2c-dev through libi2c's SMBus calls.
//
// Every failure comes back as -1 with errno set; nothing here prints or ends
// the process, so the caller decides what to tell the user.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <i2c/smbus.h>
}

#include "bus/wiringpi.h"

namespace {

// libi2c returns a negative errno; wiringPi's calls return -1 and set errno.
int as_wiringpi(int result) {
    if (result >= 0) return result;
    errno = -result;
    return -1;
}

const char *bus_device() {
#ifdef ZENTAK_I2C_DEVICE
    return ZENTAK_I2C_DEVICE;
#else
    // Boards expose their header's bus as i2c-1; i2c-0 where it is the only one.
    static const char *const candidates[] = {"/dev/i2c-1", "/dev/i2c-0"};
    for (const char *path : candidates)
        if (access(path, F_OK) == 0) return path;
    return candidates[0];  // open() then fails with ENOENT
#endif
}

}  // namespace

extern "C" int wiringPiI2CSetup(const int devId) {
    const int fd = open(bus_device(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    if (ioctl(fd, I2C_SLAVE, devId) < 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

extern "C" int wiringPiI2CRead(int fd) { return as_wiringpi(i2c_smbus_read_byte(fd)); }

extern "C" int wiringPiI2CWrite(int fd, int data) {
    return as_wiringpi(i2c_smbus_write_byte(fd, static_cast<__u8>(data)));
}

extern "C" int wiringPiI2CWriteReg8(int fd, int reg, int data) {
    return as_wiringpi(
        i2c_smbus_write_byte_data(fd, static_cast<__u8>(reg), static_cast<__u8>(data)));
}
