// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/i2cdev_server.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include <umockdev.h>

extern char **environ;

namespace emu {

namespace {

Nanos monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace

struct I2cDevServer::Impl {
    Bus &bus;
    UMockdevTestbed *testbed = nullptr;
    UMockdevIoctlBase *handler = nullptr;
    std::string node;
    Nanos origin = monotonic();
    // The address each open file has selected with I2C_SLAVE; -1 before.
    std::mutex mutex;
    std::map<UMockdevIoctlClient *, int> addresses;

    explicit Impl(Bus &b) : bus(b) {}

    Nanos now() const { return monotonic() - origin; }

    int address_of(UMockdevIoctlClient *client) {
        std::lock_guard lock(mutex);
        const auto found = addresses.find(client);
        return found == addresses.end() ? -1 : found->second;
    }

    void note(const std::string &what) {
        bus.with_module([&](Module &m) {
            m.note(what);
            return 0;
        });
    }

    // A bus result (value or -errno) as the ioctl's result and errno.
    static void complete(UMockdevIoctlClient *client, int result, long success = 0) {
        if (result < 0)
            umockdev_ioctl_client_complete(client, -1, -result);
        else
            umockdev_ioctl_client_complete(client, success, 0);
    }

    // No slave address selected: i2c-dev then talks to address 0, which
    // nothing acknowledges.
    static uint8_t on_bus(int address) {
        return address < 0 ? 0x80 : static_cast<uint8_t>(address);
    }

    void smbus(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
        GError *error = nullptr;
        UMockdevIoctlData *request =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(i2c_smbus_ioctl_data), &error);
        if (!request) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        auto *call = reinterpret_cast<i2c_smbus_ioctl_data *>(request->data);
        const uint8_t address = on_bus(address_of(client));
        auto resolve_data = [&]() -> i2c_smbus_data * {
            UMockdevIoctlData *data = umockdev_ioctl_data_resolve(
                request, offsetof(i2c_smbus_ioctl_data, data), sizeof(i2c_smbus_data), &error);
            if (!data) g_clear_error(&error);
            return data ? reinterpret_cast<i2c_smbus_data *>(data->data) : nullptr;
        };
        if (call->size == I2C_SMBUS_BYTE && call->read_write == I2C_SMBUS_WRITE) {
            complete(client, bus.send_byte(address, call->command, now()));
        } else if (call->size == I2C_SMBUS_BYTE && call->read_write == I2C_SMBUS_READ) {
            i2c_smbus_data *data = resolve_data();
            if (!data) return umockdev_ioctl_client_complete(client, -1, EFAULT);
            const int result = bus.receive_byte(address, now());
            if (result >= 0) data->byte = static_cast<uint8_t>(result);
            complete(client, result);
        } else if (call->size == I2C_SMBUS_BYTE_DATA && call->read_write == I2C_SMBUS_WRITE) {
            i2c_smbus_data *data = resolve_data();
            if (!data) return umockdev_ioctl_client_complete(client, -1, EFAULT);
            complete(client, bus.write_byte_data(address, call->command, data->byte, now()));
        } else {
            // The module speaks three shapes; a combined write-then-read or a
            // block transfer is nothing it answers.
            note("SMBus transaction of size " + std::to_string(call->size) +
                 (call->read_write == I2C_SMBUS_READ ? " (read)" : " (write)") +
                 ": not a shape the module takes");
            umockdev_ioctl_client_complete(client, -1, EOPNOTSUPP);
        }
    }

    void ioctl(UMockdevIoctlClient *client) {
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
        switch (request) {
            case I2C_SLAVE:
            case I2C_SLAVE_FORCE: {
                unsigned long address = 0;
                std::memcpy(&address, arg->data, sizeof address);
                if (address > 0x7F) return umockdev_ioctl_client_complete(client, -1, EINVAL);
                std::lock_guard lock(mutex);
                addresses[client] = static_cast<int>(address);
                return umockdev_ioctl_client_complete(client, 0, 0);
            }
            case I2C_FUNCS: {
                GError *error = nullptr;
                UMockdevIoctlData *out =
                    umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned long), &error);
                if (!out) {
                    g_clear_error(&error);
                    return umockdev_ioctl_client_complete(client, -1, EFAULT);
                }
                const unsigned long funcs = I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA;
                std::memcpy(out->data, &funcs, sizeof funcs);
                return umockdev_ioctl_client_complete(client, 0, 0);
            }
            case I2C_SMBUS:
                return smbus(client, arg);
            default:
                return umockdev_ioctl_client_complete(client, -1, ENOTTY);
        }
    }

    // Plain read() and write() on i2c-dev are single I2C messages: one byte
    // read is a receive byte, one or two written are send byte and write
    // byte data on the wire.
    void read(UMockdevIoctlClient *client) {
        UMockdevIoctlData *buffer = umockdev_ioctl_client_get_arg(client);
        if (buffer->data_len != 1) {
            note("read of " + std::to_string(buffer->data_len) + " bytes: the module sends one");
            return umockdev_ioctl_client_complete(client, -1, EOPNOTSUPP);
        }
        const int result = bus.receive_byte(on_bus(address_of(client)), now());
        if (result >= 0) buffer->data[0] = static_cast<uint8_t>(result);
        complete(client, result, 1);
    }

    void write(UMockdevIoctlClient *client) {
        UMockdevIoctlData *buffer = umockdev_ioctl_client_get_arg(client);
        const uint8_t address = on_bus(address_of(client));
        if (buffer->data_len == 1)
            return complete(client, bus.send_byte(address, buffer->data[0], now()), 1);
        if (buffer->data_len == 2)
            return complete(
                client, bus.write_byte_data(address, buffer->data[0], buffer->data[1], now()), 2);
        note("write of " + std::to_string(buffer->data_len) +
             " bytes: the module takes one or two");
        umockdev_ioctl_client_complete(client, -1, EOPNOTSUPP);
    }

    void vanished(UMockdevIoctlClient *client) {
        std::lock_guard lock(mutex);
        addresses.erase(client);
    }
};

namespace {

gboolean on_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer impl) {
    static_cast<I2cDevServer::Impl *>(impl)->ioctl(client);
    return TRUE;
}
gboolean on_read(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer impl) {
    static_cast<I2cDevServer::Impl *>(impl)->read(client);
    return TRUE;
}
gboolean on_write(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer impl) {
    static_cast<I2cDevServer::Impl *>(impl)->write(client);
    return TRUE;
}
void on_vanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer impl) {
    static_cast<I2cDevServer::Impl *>(impl)->vanished(client);
}

}  // namespace

I2cDevServer::I2cDevServer(Bus &bus, int bus_number) : bus_(bus), impl_(new Impl(bus)) {
    const std::string name = "i2c-" + std::to_string(bus_number);
    impl_->node = "/dev/" + name;
    impl_->testbed = umockdev_testbed_new();
    // The device node is made by a description with an N: line; "dev" is
    // the i2c-dev character major.
    const std::string description = "P: /devices/" + name + "\nN: " + name +
                                    "\nE: SUBSYSTEM=i2c-dev\nE: DEVNAME=" + impl_->node +
                                    "\nA: dev=89:" + std::to_string(bus_number) + "\n";
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(impl_->testbed, description.c_str(), &error)) {
        error_ = std::string("cannot add ") + impl_->node + ": " + error->message;
        g_clear_error(&error);
        return;
    }
    impl_->handler = umockdev_ioctl_base_new();
    g_signal_connect(impl_->handler, "handle-ioctl", G_CALLBACK(on_ioctl), impl_);
    g_signal_connect(impl_->handler, "handle-read", G_CALLBACK(on_read), impl_);
    g_signal_connect(impl_->handler, "handle-write", G_CALLBACK(on_write), impl_);
    g_signal_connect(impl_->handler, "client-vanished", G_CALLBACK(on_vanished), impl_);
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, impl_->node.c_str(), impl_->handler,
                                       &error)) {
        error_ = std::string("cannot serve ") + impl_->node + ": " + error->message;
        g_clear_error(&error);
    }
}

I2cDevServer::~I2cDevServer() {
    if (impl_->testbed) {
        if (impl_->handler) {
            GError *error = nullptr;
            umockdev_testbed_detach_ioctl(impl_->testbed, impl_->node.c_str(), &error);
            g_clear_error(&error);
            g_object_unref(impl_->handler);
        }
        g_object_unref(impl_->testbed);  // removes the sandbox
    }
    delete impl_;
}

Nanos I2cDevServer::elapsed() const { return impl_->now(); }

int I2cDevServer::run(const std::vector<std::string> &argv) {
    if (!ok() || argv.empty()) return 127;
    // The program sees the sandbox through the preload library, which goes
    // in front of whatever it preloads already.
    std::vector<std::string> env;
    std::string preload = "libumockdev-preload.so.0";
    bool asan_options_seen = false;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0) {
            preload += ":" + entry.substr(11);
            continue;
        }
        // A sanitizer build would refuse to start with another library
        // preloaded ahead of its runtime.
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            entry += ":verify_asan_link_order=0";
            asan_options_seen = true;
        }
        env.push_back(entry);
    }
    env.push_back("LD_PRELOAD=" + preload);
    if (!asan_options_seen) env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    std::vector<char *> envp, args;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (std::string &a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    // Ctrl-C is for the program: this process outlives it to report, and
    // the program gets the default handling back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &interrupts);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    impl_->origin = monotonic();
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    int status = 0;
    if (!failed)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (failed) {
        error_ = "cannot run " + argv[0] + ": " + std::strerror(failed);
        return 127;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace emu
