// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak-mqtt: one module on an MQTT broker. Reads its settings, key map and
// password, opens the bus, then bridges until SIGTERM or SIGINT (or, with
// --remove, takes its discovery configs off the broker).
#include <mosquitto.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "daemon/keymap.h"
#include "daemon/log.h"
#include "daemon/signal_clock.h"
#include "frontend/frontend.h"
#include "mqtt/bridge.h"
#include "mqtt/config.h"
#include "zentak/zentak.h"

namespace {

using frontend::exit_output;
using frontend::exit_usage;

const frontend::Advice advice{"i2cdetect", "bus = N in the configuration chooses one",
                              "add the service's user to the i2c group", nullptr};

// A password is a line; more before the first line ends is no password file.
constexpr size_t longest_password_file = 4096;

// The password file's first line; a file that cannot be read is an error,
// and its content never appears in a message. One that every user may read
// is worth a warning.
bool read_password(const std::string &path, std::string &password, std::string &error,
                   zentak::daemon::Log &log) {
    std::string text;
    unsigned mode = 0;
    if (!mqtt::read_small_file(path, longest_password_file, text, error, &mode)) {
        error = "cannot read the password file " + path + ": " + error;
        return false;
    }
    if (mode & S_IROTH) {
        char octal[16];
        std::snprintf(octal, sizeof octal, "%04o", mode);
        log.write(zentak::daemon::Level::warning,
                  "the password file " + path + " can be read by every user (mode " + octal +
                      "): chmod 600 it, or hand it over with systemd's "
                      "LoadCredential=");
    }
    password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

std::string password_file(const mqtt::Config &config) {
    if (!config.password_file.empty()) return config.password_file;
    // systemd's LoadCredential=password:FILE puts it here for the service alone.
    const char *credentials = std::getenv("CREDENTIALS_DIRECTORY");
    if (credentials == nullptr) return "";
    const std::string path = std::string(credentials) + "/password";
    return access(path.c_str(), F_OK) == 0 ? path : "";
}

std::string hostname() {
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "zentak";
    std::string text = name;
    return text.substr(0, text.find('.'));
}

// --help and --version: their text, and the exit status.
int say_help_or_version(const mqtt::Config &config) {
    if (config.help) {
        std::fputs(mqtt::usage().c_str(), stdout);
    } else {
        int major = 0, minor = 0, revision = 0;
        mosquitto_lib_version(&major, &minor, &revision);
        std::printf("zentak-mqtt %s (libzentak %s, libmosquitto %d.%d.%d)\n", ZENTAK_VERSION_STRING,
                    zentak_version(), major, minor, revision);
    }
    return std::fflush(stdout) == 0 ? 0 : exit_output;
}

// The key map and the password file into setup; false with why.
bool read_files(const mqtt::Config &config, mqtt::BridgeSetup &setup, std::string &error,
                zentak::daemon::Log &log) {
    std::optional<zentak::daemon::Keymap> keymap = zentak::daemon::Keymap::builtin();
    if (!config.keymap.empty()) keymap = zentak::daemon::load_keymap(config.keymap, error);
    if (!keymap) return false;
    setup.keymap = *keymap;
    if (const std::string file = password_file(config); !file.empty())
        return read_password(file, setup.password, error, log);
    return true;
}

// The stop signals as a descriptor (the daemon layer's signal clock),
// waited for beside the broker's socket. Without it the bridge could not be
// stopped, so it does not start.
bool take_stop_signals(const zentak::daemon::SignalClock &signals, mqtt::BridgeSetup &setup,
                       zentak::daemon::Log &log) {
    if (!signals.ok()) {
        log.write(zentak::daemon::Level::error, signals.error());
        return false;
    }
    setup.stop_fd = signals.fd();
    signal(SIGPIPE, SIG_IGN);  // a broker that goes away is an error, not a death
    return true;
}

// The node names the device in Home Assistant, after the bus device and
// the address; a prefix of one's own (zentak/door, as the broker's ACL may
// want) names it too. The prefix, client id and port follow when not given.
void name_the_bridge(mqtt::Config &config, const char *path, mqtt::BridgeSetup &setup) {
    setup.module =
        std::string("the module at ") + frontend::hex_address(config.address).text + " on " + path;
    setup.node = mqtt::default_node_name(hostname(), path, config.address);
    if (config.prefix.empty())
        config.prefix = "zentak/" + setup.node;
    else
        setup.node = mqtt::node_from_prefix(config.prefix);
    if (config.client_id.empty()) config.client_id = "zentak-" + setup.node;
    if (config.port == 0) config.port = config.tls ? 8883 : 1883;
}

// The stop line's total of the key codes that may be lost, as zentak_keyd's.
std::string lost_in_all(uint64_t lost) {
    if (lost == 0) return "";
    return "; " + std::to_string(lost) + (lost == 1 ? " key code" : " key codes") + " may be lost";
}

// The bridge until it stops (or --remove's work), and its last log line.
int run_bridge(mqtt::BridgeSetup setup, zentak::daemon::Log &log) {
    const bool remove = setup.config.remove;
    mosquitto_lib_init();
    int status = 0;
    {
        mqtt::Bridge bridge(std::move(setup), log);
        status = remove ? bridge.remove() : bridge.run();
        if (!remove && status == 0)
            log.write(
                zentak::daemon::Level::info,
                (bridge.stop_reason().empty() ? std::string("stopped") : bridge.stop_reason()) +
                    ": stopped after " + std::to_string(bridge.polls()) +
                    " polls of the key buffer; " +
                    (bridge.ever_connected() ? "the bridge said offline"
                                             : "the broker was never reached, so the "
                                               "bridge said nothing there") +
                    lost_in_all(bridge.keys_lost()));
    }
    mosquitto_lib_cleanup();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    zentak::daemon::Log log;
    // The panel's time and date are the board's: its locale and zone.
    std::setlocale(LC_TIME, "");

    // The command line and configuration file.
    mqtt::Config config;
    std::string error;
    if (!mqtt::parse_command_line(argc, argv, config, error) ||
        !mqtt::check_config(config, error)) {
        log.write(zentak::daemon::Level::error, error);
        return exit_usage;
    }
    if (config.help || config.version) return say_help_or_version(config);

    // The files it names, then the signals that stop it.
    mqtt::BridgeSetup setup;
    if (!read_files(config, setup, error, log)) {
        log.write(zentak::daemon::Level::error, error);
        return exit_usage;
    }
    const zentak::daemon::SignalClock stop_signals;
    if (!take_stop_signals(stop_signals, setup, log)) return exit_output;

    // The bus device, and the node and prefix named after it, before joining.
    char path[PATH_MAX] = "";
    const char *bus = config.bus.empty() ? nullptr : config.bus.c_str();
    frontend::Message failure;
    if (!frontend::bus_device(bus, "bus", path, sizeof path, failure)) {
        log.write(zentak::daemon::Level::error, failure.text);
        return exit_usage;
    }
    name_the_bridge(config, path, setup);

    // A panel file with a mistake stops here, before the display is touched.
    if (!config.panel_file.empty() && !config.remove) {
        std::optional<mqtt::panel::PanelConfig> panel =
            mqtt::panel::load_panel_file(config.panel_file, error);
        if (!panel) {
            log.write(zentak::daemon::Level::error, error);
            return exit_usage;
        }
        setup.panel = std::make_unique<mqtt::panel::Panel>(std::move(*panel), setup.node,
                                                           config.rom, config.prefix);
    }

    // The module (not for --remove, which speaks to the broker alone).
    if (!config.remove) {
        int status = 0;
        setup.handle = frontend::join_module(bus, "bus", config.address, advice, path, sizeof path,
                                             failure, status);
        if (setup.handle < 0) {
            log.write(zentak::daemon::Level::error, failure.text);
            return status;
        }
    }
    setup.config = config;
    return run_bridge(std::move(setup), log);
}
