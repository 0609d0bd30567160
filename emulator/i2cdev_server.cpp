// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

#include "emulator/i2cdev_server.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <umockdev.h>

namespace emu {

namespace {

Nanos monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// umockdev calls the handlers on a thread of its own, and a program that
// outlives PROGRAM (a background child still at the bus) may be in the middle
// of a call when the server goes. The gate lets the server wait for calls in
// flight and turns later ones away, without touching what has gone.
class Gate {
  public:
    bool enter() {
        const std::lock_guard lock(mutex_);
        if (closed_) return false;
        ++active_;
        return true;
    }
    void leave() {
        const std::lock_guard lock(mutex_);
        if (--active_ == 0) idle_.notify_all();
    }
    void close() {
        std::unique_lock lock(mutex_);
        closed_ = true;
        idle_.wait(lock, [this] { return active_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable idle_;
    bool closed_ = false;
    int active_ = 0;
};

}  // namespace

struct ServedNode;

// The library keeps a record of each bus device it shares, in /run/lock,
// named by the device's identity (see zentak/record.cpp). An emulated node
// is a pseudo-terminal, whose number is given again once freed: a record an
// earlier emulated bus left (a settings exchange broken off, a pause cut)
// would be taken for this one's. Each bus starts without one, and leaves
// none.
void forget_record(const std::string &served_node) {
    struct stat status {};
    if (stat(served_node.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return;
    char path[128];
    std::snprintf(path, sizeof path, "/run/lock/zentak.%llx.%llu",
                  static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    unlink(path);
}

// What a handler is given: the node, reached only through the gate, which
// lives as long as the last handler that may still be called (the signal
// connection frees this when its closure goes).
struct HandlerLink {
    std::shared_ptr<Gate> gate;
    ServedNode *node;
};

struct I2cDevServer::Impl {
    // Declared in this order so the nodes' handlers go before the testbed,
    // whose end removes the sandbox.
    std::unique_ptr<UMockdevTestbed, Unref> testbed;
    std::vector<std::unique_ptr<ServedNode>> nodes;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    Nanos origin = monotonic();

    ~Impl() { gate->close(); }

    Nanos now() const { return monotonic() - origin; }
};

// One /dev/i2c-N and the bus behind it.
struct ServedNode {
    I2cDevServer::Impl &server;
    Bus &bus;
    std::unique_ptr<UMockdevIoctlBase, Unref> handler;
    std::string node;
    // The address each open file has selected with I2C_SLAVE; -1 before.
    std::mutex mutex;
    std::map<UMockdevIoctlClient *, int> addresses;

    ServedNode(I2cDevServer::Impl &s, Bus &b) : server(s), bus(b) {}
    // The pseudo-terminal the sandbox's node points at.
    std::string served() const {
        gchar *root = umockdev_testbed_get_root_dir(server.testbed.get());
        std::string path = std::string(root) + node;
        g_free(root);
        return path;
    }
    ~ServedNode() {
        if (server.testbed && handler) forget_record(served());
        if (server.testbed && handler) {
            GError *error = nullptr;
            umockdev_testbed_detach_ioctl(server.testbed.get(), node.c_str(), &error);
            g_clear_error(&error);
        }
    }

    Nanos now() const { return server.now(); }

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

    // A stretched clock or an adapter's timeout holds the caller as long as
    // the board would.
    static void complete_after(UMockdevIoctlClient *client, Nanos busy, int result,
                               long success = 0) {
        if (busy > 0) {
            const timespec pause{static_cast<time_t>(busy / 1000000000),
                                 static_cast<long>(busy % 1000000000)};
            nanosleep(&pause, nullptr);
        }
        complete(client, result, success);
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
        Nanos busy = 0;
        if (call->size == I2C_SMBUS_QUICK) {
            const int result = bus.quick(address, now(), &busy);
            complete_after(client, busy, result);
        } else if (call->size == I2C_SMBUS_BYTE && call->read_write == I2C_SMBUS_WRITE) {
            const int result = bus.send_byte(address, call->command, now(), &busy);
            complete_after(client, busy, result);
        } else if (call->size == I2C_SMBUS_BYTE && call->read_write == I2C_SMBUS_READ) {
            i2c_smbus_data *data = resolve_data();
            if (!data) return umockdev_ioctl_client_complete(client, -1, EFAULT);
            const int result = bus.receive_byte(address, now(), &busy);
            if (result >= 0) data->byte = static_cast<uint8_t>(result);
            complete_after(client, busy, result);
        } else if (call->size == I2C_SMBUS_BYTE_DATA && call->read_write == I2C_SMBUS_WRITE) {
            i2c_smbus_data *data = resolve_data();
            if (!data) return umockdev_ioctl_client_complete(client, -1, EFAULT);
            const int result =
                bus.write_byte_data(address, call->command, data->byte, now(), &busy);
            complete_after(client, busy, result);
        } else {
            // The module speaks three shapes (and acknowledges its address);
            // a combined write-then-read or a block transfer is nothing it
            // answers.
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
                const unsigned long funcs =
                    I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA;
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
        Nanos busy = 0;
        const int result = bus.receive_byte(on_bus(address_of(client)), now(), &busy);
        if (result >= 0) buffer->data[0] = static_cast<uint8_t>(result);
        complete_after(client, busy, result, 1);
    }

    void write(UMockdevIoctlClient *client) {
        UMockdevIoctlData *buffer = umockdev_ioctl_client_get_arg(client);
        const uint8_t address = on_bus(address_of(client));
        Nanos busy = 0;
        if (buffer->data_len == 1) {
            const int result = bus.send_byte(address, buffer->data[0], now(), &busy);
            return complete_after(client, busy, result, 1);
        }
        if (buffer->data_len == 2) {
            const int result =
                bus.write_byte_data(address, buffer->data[0], buffer->data[1], now(), &busy);
            return complete_after(client, busy, result, 2);
        }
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

// Runs a handler on the node while the server serves; afterwards the call
// fails as on a device that was unplugged.
template <typename Handle>
gboolean through_gate(UMockdevIoctlClient *client, gpointer data, Handle handle) {
    auto *link = static_cast<HandlerLink *>(data);
    if (!link->gate->enter()) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    handle(*link->node);
    link->gate->leave();
    return TRUE;
}

gboolean on_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer data) {
    return through_gate(client, data, [client](ServedNode &n) { n.ioctl(client); });
}
gboolean on_read(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer data) {
    return through_gate(client, data, [client](ServedNode &n) { n.read(client); });
}
gboolean on_write(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer data) {
    return through_gate(client, data, [client](ServedNode &n) { n.write(client); });
}
void on_vanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer data) {
    auto *link = static_cast<HandlerLink *>(data);
    if (!link->gate->enter()) return;
    link->node->vanished(client);
    link->gate->leave();
}

void free_link(gpointer data, GClosure *) { delete static_cast<HandlerLink *>(data); }

void connect(UMockdevIoctlBase *handler, const char *signal, GCallback callback,
             const std::shared_ptr<Gate> &gate, ServedNode *node) {
    g_signal_connect_data(handler, signal, callback, new HandlerLink{gate, node}, free_link,
                          GConnectFlags{});
}

}  // namespace

I2cDevServer::I2cDevServer(Bus &bus, int bus_number)
    : I2cDevServer(std::vector<std::pair<int, Bus *>>{{bus_number, &bus}}) {}

I2cDevServer::I2cDevServer(const std::vector<std::pair<int, Bus *>> &buses)
    : impl_(std::make_unique<Impl>()) {
    Impl &impl = *impl_;
    impl.testbed.reset(umockdev_testbed_new());
    for (const auto &[bus_number, bus] : buses) {
        const std::string name = "i2c-" + std::to_string(bus_number);
        auto served = std::make_unique<ServedNode>(impl, *bus);
        ServedNode &node = *served;
        node.node = "/dev/" + name;
        // The device node is made by a description with an N: line; "dev" is
        // the i2c-dev character major.
        std::string description = "P: /devices/";
        description.append(name).append("\nN: ").append(name);
        description.append("\nE: SUBSYSTEM=i2c-dev\nE: DEVNAME=").append(node.node);
        description.append("\nA: dev=89:").append(std::to_string(bus_number)).append("\n");
        GError *error = nullptr;
        if (!umockdev_testbed_add_from_string(impl.testbed.get(), description.c_str(), &error)) {
            error_ = std::string("cannot add ") + node.node + ": " + error->message;
            g_clear_error(&error);
            return;
        }
        node.handler.reset(umockdev_ioctl_base_new());
        connect(node.handler.get(), "handle-ioctl", G_CALLBACK(on_ioctl), impl.gate, &node);
        connect(node.handler.get(), "handle-read", G_CALLBACK(on_read), impl.gate, &node);
        connect(node.handler.get(), "handle-write", G_CALLBACK(on_write), impl.gate, &node);
        connect(node.handler.get(), "client-vanished", G_CALLBACK(on_vanished), impl.gate, &node);
        if (!umockdev_testbed_attach_ioctl(impl.testbed.get(), node.node.c_str(),
                                           node.handler.get(), &error)) {
            error_ = std::string("cannot serve ") + node.node + ": " + error->message;
            g_clear_error(&error);
            node.handler.reset();
            return;
        }
        forget_record(node.served());
        impl.nodes.push_back(std::move(served));
    }
}

I2cDevServer::~I2cDevServer() = default;

void I2cDevServer::start_clock() { impl_->origin = monotonic(); }

Nanos I2cDevServer::elapsed() const { return impl_->now(); }

}  // namespace emu
