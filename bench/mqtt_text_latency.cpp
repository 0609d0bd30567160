// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later

// The bridge's own text-to-display latency: a row's text published on a
// broker (Debian's mosquitto on loopback, started here) until the bridge
// says the module shows it, with the bridge in this process and the shipped
// pauses. Built twice: on a bus whose transactions cost nothing
// (zentak_bench_mqtt_text), and on the shipped i2c-dev provider, to run
// inside zentak_emu or on a module (zentak_bench_mqtt_text_i2c). Printed
// beside the module's own floor: the pauses the library asks for to write
// that row. Prints figures, never judges them.
//   zentak_bench_mqtt_text[_i2c] [--texts N] [--mosquitto PATH]
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bus/pauses.h"
#include "bus/wiringpi.h"
#include "daemon/keymap.h"
#include "daemon/log.h"
#include "mqtt/bridge.h"
#include "mqtt/module_link.h"
#include "zentak/zentak.h"

// --- The bus: the pauses are the shipped provider's, and what they were
// asked for is counted; without the i2c-dev provider, every transaction
// succeeds at once (reads give 0).

namespace {

zentak::pauses::MonotonicClock monotonic;
constinit zentak::pauses::WakeLatency wake_latency;
std::atomic<int64_t> asked_ns{0};

}  // namespace

#ifndef ZENTAK_BENCH_ON_I2C
extern "C" int wiringPiI2CSetup(const int) { return ::open("/dev/null", O_RDWR | O_CLOEXEC); }
extern "C" int wiringPiI2CRead(int) { return 0; }
extern "C" int wiringPiI2CWrite(int, int) { return 0; }
extern "C" int wiringPiI2CWriteReg8(int, int, int) { return 0; }
constexpr char bus_said[] = "a bus that answers at once";
#else
constexpr char bus_said[] = "the i2c-dev provider";
#endif
extern "C" void delay(unsigned int ms) {
    asked_ns += ms * 1000000LL;
    zentak::pauses::pause_for(monotonic, wake_latency, ms * 1000000LL,
                              zentak::pauses::millisecond_lead_ns);
}
extern "C" void delayMicroseconds(unsigned int us) {
    asked_ns += us * 1000LL;
    zentak::pauses::pause_for(monotonic, wake_latency, us * 1000LL,
                              zentak::pauses::microsecond_lead_ns);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr char prefix[] = "bench/text";
constexpr char row_state[] = "bench/text/display/row1";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = size_t(p / 100 * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        std::perror("a free port");
        std::exit(1);
    }
    ::close(s);
    return ntohs(a.sin_port);
}

bool reachable(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Debian's mosquitto on 127.0.0.1:port, configured in folder.
pid_t start_broker(const std::string &program, const std::string &folder, int port) {
    const std::string conf = folder + "/mosquitto.conf";
    std::FILE *f = std::fopen(conf.c_str(), "w");
    if (f == nullptr) return -1;
    std::fprintf(f, "listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n", port);
    std::fclose(f);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 1), dup2(null, 2);
        execl(program.c_str(), program.c_str(), "-c", conf.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 500 && pid > 0; ++i) {
        if (reachable(port)) return pid;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// The bench's own client: sends the texts and sees the states come back.
struct Client {
    std::mutex mutex;
    std::condition_variable changed;
    std::string awaited;
    bool online = false;
    std::optional<Clock::time_point> arrived;
    std::optional<Clock::time_point> echo_at;

    static void on_message(mosquitto *, void *self, const mosquitto_message *m) {
        const auto now = Clock::now();
        auto *c = static_cast<Client *>(self);
        const std::string topic = m->topic, payload(static_cast<const char *>(m->payload),
                                                    size_t(std::max(0, m->payloadlen)));
        std::lock_guard lock(c->mutex);
        if (topic == std::string(prefix) + "/bridge/availability" && payload == "online")
            c->online = true;
        if (topic == row_state && payload == c->awaited) c->arrived = now;
        if (topic == "bench/echo") c->echo_at = now;
        c->changed.notify_all();
    }
};

}  // namespace

int main(int argc, char **argv) {
    int texts = 200;
    std::string mosquitto_program = "/usr/sbin/mosquitto";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--texts")
            texts = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--mosquitto")
            mosquitto_program = argv[i + 1];
    }
#ifndef ZENTAK_BENCH_ON_I2C
    unsetenv("ZENTAK_I2C_BUS");
#endif
    signal(SIGPIPE, SIG_IGN);

    char folder[] = "/tmp/zentak-bench-mqtt-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const int port = free_port();
    const pid_t broker = start_broker(mosquitto_program, folder, port);
    if (broker < 0) {
        std::fprintf(stderr, "cannot start %s\n", mosquitto_program.c_str());
        return 1;
    }
    mosquitto_lib_init();

    // The bridge, in a thread of its own, until its stop descriptor reads.
    int stop[2];
    if (pipe2(stop, O_CLOEXEC) != 0) return 1;
    std::FILE *quiet = std::fopen("/dev/null", "w");
    zentak::daemon::Log log(quiet);
    mqtt::BridgeSetup setup;
    setup.config.host = "127.0.0.1";
    setup.config.port = unsigned(port);
    setup.config.prefix = prefix;
    setup.config.client_id = "zentak-bench";
    setup.config.discovery = false;
    setup.config.readings_interval_s = 0;
    setup.node = "bench";
    setup.module = "the module on a bus that answers at once";
    setup.keymap = zentak::daemon::Keymap::builtin();
    setup.handle = zentak_join(0x3c);
    setup.stop_fd = stop[0];
    if (setup.handle < 0) {
        std::perror("zentak_join");
        return 1;
    }
    const int handle = setup.handle;
    std::thread bridge_thread([&] {
        mqtt::Bridge bridge(std::move(setup), log);
        bridge.run();
    });

    Client client;
    mosquitto *m = mosquitto_new("zentak-bench-sender", true, &client);
    mosquitto_message_callback_set(m, Client::on_message);
    if (mosquitto_connect(m, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return 1;
    mosquitto_subscribe(m, nullptr, (std::string(prefix) + "/#").c_str(), 0);
    mosquitto_subscribe(m, nullptr, "bench/echo", 0);
    mosquitto_loop_start(m);
    {
        std::unique_lock lock(client.mutex);
        if (!client.changed.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return client.online; })) {
            std::fprintf(stderr, "the bridge did not come online\n");
            return 1;
        }
    }

    // Each text at a random moment of the key polls' cycle (50 ms), every
    // cell differing from the one before, so that the whole row goes.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> phase_us(0, 60000);
    // QoS 0 and 1 in turn: a command's PUBACK is a packet the bridge sends
    // just before the state.
    std::vector<double> latency, echo, by_qos[2];
    unsigned lost = 0;
    for (int i = 0; i < texts; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(phase_us(random)));
        const std::string text(16, char('A' + i % 26));
        {
            std::lock_guard lock(client.mutex);
            client.awaited = text, client.arrived.reset(), client.echo_at.reset();
        }
        const auto sent = Clock::now();
        mosquitto_publish(m, nullptr, (std::string(prefix) + "/display/row1/set").c_str(),
                          int(text.size()), text.data(), i % 2, false);
        std::unique_lock lock(client.mutex);
        if (!client.changed.wait_for(lock, std::chrono::seconds(2),
                                     [&] { return client.arrived.has_value(); })) {
            ++lost;
            continue;
        }
        latency.push_back(ms(*client.arrived - sent));
        by_qos[i % 2].push_back(latency.back());
        lock.unlock();
        // A message through the broker and back, for the broker's own share.
        const auto echo_sent = Clock::now();
        mosquitto_publish(m, nullptr, "bench/echo", 1, "x", 0, false);
        lock.lock();
        if (client.changed.wait_for(lock, std::chrono::seconds(2),
                                    [&] { return client.echo_at.has_value(); }))
            echo.push_back(ms(*client.echo_at - echo_sent));
    }

    const char byte[sizeof(signalfd_siginfo)] = {};
    if (write(stop[1], byte, sizeof byte) != ssize_t(sizeof byte)) return 1;
    bridge_thread.join();
    mosquitto_disconnect(m);
    mosquitto_loop_stop(m, false);
    mosquitto_destroy(m);
    mosquitto_lib_cleanup();
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);
    std::remove((std::string(folder) + "/mosquitto.conf").c_str());
    rmdir(folder);

    // The floor: the same row written straight through the module side, as
    // the bridge writes it, with what the library paused for counted.
    std::vector<double> direct;
    double floor_ms = 0;
    for (int i = 0; i < 20; ++i) {
        mqtt::ModuleLink link(handle);
        unsigned cells = 0;
        const int64_t before = asked_ns;
        const auto start = Clock::now();
        link.write_row(0, std::string(16, char('a' + i % 26)), cells);
        direct.push_back(ms(Clock::now() - start));
        floor_ms = double(asked_ns - before) / 1e6;
    }
    zentak_close(handle);

    if (latency.empty()) {
        std::printf("no text reached the module\n");
        return 1;
    }
    const double p50 = percentile(latency, 50), p99 = percentile(latency, 99);
    std::printf(
        "text to display, the bridge on %s (shipped pauses, mosquitto on loopback), "
        "%zu texts of 16 characters:\n",
        bus_said, latency.size());
    std::printf("  command to state: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", p50, p99,
                *std::max_element(latency.begin(), latency.end()));
    std::printf("  the module's floor (the pauses the library asks for that row): %.2f ms\n",
                floor_ms);
    std::printf(
        "  over the floor: p50 +%.2f ms, p99 +%.2f ms (goal on a bus that answers at once: "
        "p99 within +5 ms)\n",
        p50 - floor_ms, p99 - floor_ms);
    for (int qos = 0; qos < 2; ++qos)
        if (!by_qos[qos].empty())
            std::printf("    commands of QoS %d: p50 +%.2f ms, p99 +%.2f ms\n", qos,
                        percentile(by_qos[qos], 50) - floor_ms,
                        percentile(by_qos[qos], 99) - floor_ms);
    std::printf(
        "  of that, the same write straight on the module side (the bus's own time and the "
        "pauses' lateness): p50 +%.2f ms; a message through the broker and back: p50 %.2f ms\n",
        percentile(direct, 50) - floor_ms, echo.empty() ? 0.0 : percentile(echo, 50));
    if (lost != 0) std::printf("  %u texts had no state within 2 s\n", lost);
    return 0;
}
