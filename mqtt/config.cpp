// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak-mqtt's settings from its file and its command line, one table for
// both, so that the two never name a setting differently.
#include "mqtt/config.h"

#include "frontend/frontend.h"
#include "mqtt/payloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace mqtt {

namespace {

// Carriage return is in the set so that a file with CRLF line ends reads the same as one with LF:
// getline() leaves the \r at the end of the line. Blank or empty input gives "", which
// parse_config_text() relies on to skip lines.
std::string trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return "";
    const size_t last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// The programs' one number rule (frontend/frontend.h), the message without
// its name, which the caller puts in front.
bool to_number(std::string_view text, long min, long max, long &value, std::string &error) {
    frontend::Message message;
    // The view need not end in a null byte, so parse_number() gets the text of a std::string copy,
    // which lives until the call is over.
    if (frontend::parse_number(std::string(text).c_str(), min, max, "", value, message))
        return true;
    error = trim(message.text);
    return false;
}

// The spellings match exactly, in lower case: "Yes" is neither. On false, value is untouched, so
// flag() can pass the Config field itself without losing its earlier setting.
bool to_bool(std::string_view text, bool &value) {
    for (const char *yes : {"yes", "on", "true", "1"})
        if (text == yes) return value = true;
    for (const char *no : {"no", "off", "false", "0"})
        if (text == no) {
            value = false;
            return true;
        }
    return false;
}

using Setter = std::function<bool(Config &, std::string_view, std::string &)>;

// One row of the table behind both the parsers and --help. The key is spelled with underscores,
// and the help text must hold a space after its VALUE word, because usage() splits it there.
struct Entry {
    const char *key;
    const char *help;  // for --help: "VALUE  what it is"
    Setter set;
};

// Takes any text, also an empty one, so "host =" replaces the default localhost with nothing. The
// returned setter does not touch the error argument.
Setter text(std::string Config::*field) {
    return [field](Config &c, std::string_view v, std::string &) {
        c.*field = std::string(v);
        return true;
    };
}

// The range is inclusive and must not start below 0, since the result is cast to unsigned. The
// field is written after the check, so a refused number leaves the earlier value: key_interval
// accepts 10 and 1000, and 9 changes nothing.
Setter number(unsigned Config::*field, long min, long max) {
    return [=](Config &c, std::string_view v, std::string &error) {
        long n = 0;
        if (!to_number(v, min, max, n, error)) return false;
        c.*field = static_cast<unsigned>(n);
        return true;
    };
}

Setter flag(bool Config::*field) {
    return [field](Config &c, std::string_view v, std::string &error) {
        if (to_bool(v, c.*field)) return true;
        error = "'" + std::string(v) + "' is neither yes nor no";
        return false;
    };
}

const std::vector<Entry> &entries() {
    static const std::vector<Entry> table{
        {"bus",
         "BUS       the I2C bus: N for /dev/i2c-N, or a path (default: ZENTAK_I2C_BUS, "
         "else the library's)",
         text(&Config::bus)},
        {"address", "ADDR      the module's 7-bit address, 0x03 to 0x77 (default 0x3c)",
         [](Config &c, std::string_view v, std::string &error) {
             frontend::Message message;
             if (frontend::parse_address(std::string(v).c_str(), "", c.address, message))
                 return true;
             error = trim(message.text);
             return false;
         }},
        {"keymap", "FILE      key map, zentak_keyd's format (default: codes 1-8 as KEY_1-KEY_8)",
         text(&Config::keymap)},
        {"key_interval", "MS        how often the key buffer is asked (default 50)",
         number(&Config::key_interval_ms, 10, 1000)},
        {"key_device",
         "PATH      zentak_keyd's input device, read while it holds the keys (default "
         "/dev/input/by-zentak/BUS-ADDRESS)",
         text(&Config::key_device)},
        {"readings_interval",
         "S         channel readings published at most this often, 0 never (default 30)",
         number(&Config::readings_interval_s, 0, 86400)},
        {"refresh_interval",
         "S         the whole display sent again this often, 0 never (default 0), for a module "
         "that may lose power between key polls",
         number(&Config::refresh_interval_s, 0, 86400)},
        {"panel_file",
         "FILE      a panel (YAML): pages, messages and a menu on the display (zentak-mqtt(8), "
         "PANEL)",
         text(&Config::panel_file)},
        {"rom", "ROM       the display's character ROM, a00 or a02 (default a00)",
         [](Config &c, std::string_view v, std::string &error) {
             if (const auto rom = zentak::rom::rom_named(v)) {
                 c.rom = *rom;
                 return true;
             }
             error = "'" + std::string(v) +
                     "' is no character ROM: a00 (Japanese, most displays) or a02 (European)";
             return false;
         }},
        {"host", "HOST      the broker (default localhost)", text(&Config::host)},
        {"port", "PORT      the broker's port (default 1883, 8883 with TLS)",
         number(&Config::port, 1, 65535)},
        {"client_id", "ID        MQTT client id (default zentak-HOSTNAME-BUS-ADDRESS)",
         text(&Config::client_id)},
        {"username", "NAME      user name at the broker", text(&Config::username)},
        {"password_file",
         "FILE      the password, the file's first line (default: "
         "$CREDENTIALS_DIRECTORY/password when it exists)",
         text(&Config::password_file)},
        {"keepalive", "S         MQTT keepalive in seconds (default 30)",
         number(&Config::keepalive_s, 5, 3600)},
        {"protocol", "V         MQTT version: 5 or 3.1.1 (default 5)",
         [](Config &c, std::string_view v, std::string &error) {
             if (v == "5") {
                 c.protocol = 5;
             } else if (v == "3.1.1" || v == "311") {
                 c.protocol = 311;
             } else {
                 error = "'" + std::string(v) + "' is not an MQTT version: 5 or 3.1.1";
                 return false;
             }
             return true;
         }},
        {"tls", "yes|no    TLS to the broker (on by itself with any tls_ file)",
         flag(&Config::tls)},
        {"tls_ca_file", "FILE      CA certificates the broker's certificate is checked against",
         text(&Config::tls_ca_file)},
        {"tls_ca_dir", "DIR       the same as a folder (default /etc/ssl/certs)",
         text(&Config::tls_ca_dir)},
        {"tls_cert", "FILE      client certificate", text(&Config::tls_cert)},
        {"tls_key", "FILE      its key", text(&Config::tls_key)},
        {"tls_verify",
         "yes|no    check the broker's certificate and name (default yes; no is unsafe)",
         flag(&Config::tls_verify)},
        {"prefix", "TOPIC     topic prefix (default zentak/HOSTNAME-BUS-ADDRESS)",
         text(&Config::prefix)},
        {"discovery", "yes|no    Home Assistant discovery (default yes)", flag(&Config::discovery)},
        {"discovery_prefix", "TOPIC     its prefix (default homeassistant)",
         text(&Config::discovery_prefix)},
    };
    return table;
}

}  // namespace

bool read_small_file(const std::string &path, size_t most, std::string &text, std::string &error,
                     unsigned *mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        const int saved = errno;
        error = std::strerror(saved);
        if (fd >= 0) ::close(fd);
        errno = saved;
        return false;
    }
    if (mode != nullptr) *mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        error = std::string(std::strerror(EISDIR)) + " (a file is needed)";
        return false;
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int saved = errno;
            ::close(fd);
            error = std::strerror(saved);
            errno = saved;
            return false;
        }
        if (got == 0) break;
        text.append(buffer, size_t(got));
        if (text.size() > most) {
            ::close(fd);
            errno = EFBIG;
            error = "larger than " + std::to_string(most) + " bytes";
            return false;
        }
    }
    ::close(fd);
    return true;
}

// The one way in for settings from the file and from the command line. The key must match a row
// exactly, underscores included. A later call for the same key replaces the value of an earlier
// one.
bool set_value(Config &config, std::string_view key, std::string_view value, std::string &error) {
    for (const Entry &e : entries()) {
        if (key != e.key) continue;
        if (e.set(config, value, error)) {
            // The plain key "tls" lacks the underscore and does not match here, so the order of
            // settings counts: "tls = no" after tls_ca_file switches TLS off again, while before
            // it the file name switches it back on. An empty value leaves tls as it was.
            if (key.rfind("tls_", 0) == 0 && key != "tls_verify" && !value.empty())
                config.tls = true;
            return true;
        }
        // Error messages grow from the inside out: the setter says what is wrong, the key goes in
        // front here, and the caller then adds its file and line or the leading dashes.
        error.insert(0, std::string(key) + ": ");
        return false;
    }
    error = "'" + std::string(key) + "' is not a setting (zentak-mqtt --help lists them)";
    return false;
}

// Stops at the first bad line. The lines before it have already changed config, so after a false
// the caller holds a partly filled Config.
bool parse_config_text(Config &config, std::string_view text, const std::string &name,
                       std::string &error) {
    std::istringstream in{std::string(text)};
    std::string line;
    // The count goes up in the loop head, so blank and comment lines, which take the continue, are
    // still counted and the number matches what an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // A # starts a comment wherever it stands, also inside a value, so a value in the file
        // cannot contain one. Without a #, find() gives npos and substr() keeps the whole line.
        // "port = 8883 # TLS" becomes "port = 8883".
        const std::string content = trim(line.substr(0, line.find('#')));
        if (content.empty()) continue;
        // The first = divides the line and later ones belong to the value: "client_id = a=b" sets
        // client_id to "a=b".
        const size_t equals = content.find('=');
        const std::string where = name + ":" + std::to_string(number) + ": ";
        if (equals == std::string::npos) {
            error = where;
            error.append("'").append(content).append("' is not KEY = VALUE");
            return false;
        }
        if (!set_value(config, trim(content.substr(0, equals)), trim(content.substr(equals + 1)),
                       error)) {
            error.insert(0, where);
            return false;
        }
    }
    return true;
}

bool read_config_file(Config &config, const std::string &file, bool named, std::string &error) {
    std::string text, why;
    if (read_small_file(file, longest_config_file, text, why)) {
        if (!parse_config_text(config, text, file, error)) return false;
        config.config_file = file;
    } else if (named || errno != ENOENT) {
        error = "cannot read the configuration " + file + ": " + why;
        return false;
    }
    return true;
}

bool parse_command_line(int argc, char **argv, Config &config, std::string &error) {
    // The file first, wherever -c stands, so that every option wins over it.
    std::string file = default_config_file;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "-c" || arg == "--config") && i + 1 < argc) {
            file = argv[++i];
            named = true;
        } else if (arg.rfind("--config=", 0) == 0) {
            file = std::string(arg.substr(9));
            named = true;
        }
    }
    if (!read_config_file(config, file, named, error)) return false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            config.help = true;
        } else if (arg == "--version") {
            config.version = true;
        } else if (arg == "--remove") {
            config.remove = true;
        } else if (arg == "-c" || arg == "--config") {
            ++i;
        } else if (arg.rfind("--config=", 0) == 0) {
        } else if (arg == "-b" || arg == "-a") {
            if (i + 1 >= argc) {
                error = arg + " needs a value (zentak-mqtt --help)";
                return false;
            }
            if (!set_value(config, arg == "-b" ? "bus" : "address", argv[++i], error)) return false;
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            std::string key = arg.substr(2), value;
            const size_t equals = key.find('=');
            if (equals != std::string::npos) {
                value = key.substr(equals + 1);
                key.resize(equals);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = arg + " needs a value (zentak-mqtt --help)";
                return false;
            }
            for (char &c : key)
                if (c == '-') c = '_';
            if (!set_value(config, key, value, error)) {
                error.insert(0, "--");
                return false;
            }
        } else {
            error = "'" + arg + "' is not an option (zentak-mqtt --help lists them)";
            return false;
        }
    }
    return true;
}

bool check_config(const Config &config, std::string &error) {
    if (config.tls_cert.empty() != config.tls_key.empty()) {
        error = "tls_cert and tls_key go together: give both, or neither";
        return false;
    }
    if (!config.tls && (!config.tls_verify)) {
        error = "tls_verify = no without TLS: nothing to verify; turn tls on, or drop it";
        return false;
    }
    if (config.host.empty()) {
        error = "host is empty: name the broker (default localhost)";
        return false;
    }
    // What goes to the broker as MQTT's UTF-8 strings, and into the discovery configs' JSON.
    const std::pair<const char *, const std::string *> texts[] = {
        {"prefix", &config.prefix},
        {"discovery_prefix", &config.discovery_prefix},
        {"client_id", &config.client_id},
        {"username", &config.username}};
    for (const auto &[name, text] : texts) {
        if (!is_utf8(*text) || std::any_of(text->begin(), text->end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
            })) {
            error = std::string(name) + " '" + printable(text->substr(0, 80)) +
                    "' is not UTF-8 text without control characters, as MQTT needs";
            return false;
        }
        if (text->size() > longest_prefix) {
            error = std::string(name) + " has " + std::to_string(text->size()) +
                    " bytes; it may have at most " + std::to_string(longest_prefix);
            return false;
        }
    }
    for (const std::string *prefix : {&config.prefix, &config.discovery_prefix}) {
        if (prefix->find_first_of("+#") != std::string::npos || prefix->ends_with("/")) {
            error = "topic prefix '" + *prefix + "' holds a wildcard or ends in /";
            return false;
        }
    }
    return true;
}

std::string usage() {
    std::string text =
        "Usage: zentak-mqtt [-c FILE] [OPTION VALUE]... [--remove]\n"
        "       zentak-mqtt --help | --version\n"
        "\n"
        "The zentak module on an MQTT broker: its display, keys, settings and\n"
        "readings as topics, and in Home Assistant through discovery. One process\n"
        "per module. Settings come from FILE (default /etc/zentak/mqtt.conf, lines\n"
        "of KEY = VALUE); each option --KEY VALUE (with - for _) wins over it.\n"
        "\n"
        "  -c, --config FILE\n"
        "  -b BUS, -a ADDR       the same as --bus, --address\n";
    // The option lines are made from the table, so the help cannot miss a setting the parsers
    // accept.
    for (const Entry &e : entries()) {
        std::string option = std::string("  --") + e.key;
        // Done before the VALUE word is added, so that only the name is changed into its command
        // line form.
        for (char &c : option)
            if (c == '_') c = '-';
        std::string help = e.help;
        const size_t space = help.find(' ');
        option += " " + help.substr(0, space);
        help = trim(help.substr(space));
        text += option;
        // Descriptions start at column 30. "  --discovery-prefix TOPIC" is 26 long and gets 4
        // spaces; an option of 30 or more stands on a line of its own, with the description
        // indented by 30 on the next.
        if (option.size() >= 30) text += '\n';
        text.append(option.size() < 30 ? 30 - option.size() : 30, ' ');
        text.append(help).append("\n");
    }
    text +=
        "  --remove              remove this module's discovery configs and retained\n"
        "                        states from the broker, and exit\n"
        "  -h, --help            this text\n"
        "  --version             the program's version\n"
        "\n"
        "Topics, Home Assistant and the service: zentak-mqtt(8).\n";
    return text;
}

}  // namespace mqtt
