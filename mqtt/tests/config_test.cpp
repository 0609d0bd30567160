// SPDX-FileCopyrightText: 2026 The zentak developers
// SPDX-License-Identifier: GPL-2.0-or-later
//
// zentak-mqtt's settings from its file and its command line.
#include <gtest/gtest.h>

#include <fstream>

#include "mqtt/config.h"

namespace {

bool parse(std::vector<std::string> args, mqtt::Config &config, std::string &error) {
    args.insert(args.begin(), "zentak-mqtt");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    return mqtt::parse_command_line(int(argv.size()), argv.data(), config, error);
}

TEST(MqttConfig, FileLinesAreKeyEqualsValueAndMistakesNameTheLine) {
    const struct {
        std::string text, error;
    } cases[] = {
        {"# a comment\n\nhost = broker.lan  # and one here\nport=8883\n", ""},
        {"host = a\nport = 70000\n", "f:2: port: 70000 is out of range; it takes 1 to 65535"},
        {"hots = a\n", "f:1: 'hots' is not a setting (zentak-mqtt --help lists them)"},
        {"tls\n", "f:1: 'tls' is not KEY = VALUE"},
        {"tls_verify = maybe\n", "f:1: tls_verify: 'maybe' is neither yes nor no"},
        {"address = 0x78\n", "f:1: address: 0x78: the chip address is out of range (0x03-0x77)"},
        {"protocol = 4\n", "f:1: protocol: '4' is not an MQTT version: 5 or 3.1.1"},
    };
    for (const auto &c : cases) {
        mqtt::Config config;
        std::string error;
        EXPECT_EQ(mqtt::parse_config_text(config, c.text, "f", error), c.error.empty()) << c.text;
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(config.host, "broker.lan");
            EXPECT_EQ(config.port, 8883u);
        }
    }
}

TEST(MqttConfig, OptionsWinOverTheFileAndATlsFileTurnsTlsOn) {
    const std::string file = std::string(TEST_TMPDIR) + "/mqtt-config-test.conf";
    std::ofstream(file) << "host = from-file\nkeepalive = 60\nusername = door\n";
    mqtt::Config config;
    std::string error;
    ASSERT_TRUE(parse({"--host", "from-option", "-c", file, "--tls-ca-file=/ca.crt", "-a", "0x3d"},
                      config, error))
        << error;
    EXPECT_EQ(config.host, "from-option");
    EXPECT_EQ(config.keepalive_s, 60u);
    EXPECT_EQ(config.username, "door");
    EXPECT_TRUE(config.tls);
    EXPECT_TRUE(config.tls_verify);
    EXPECT_EQ(config.address, 0x3d);
    EXPECT_TRUE(mqtt::check_config(config, error)) << error;

    mqtt::Config missing;
    EXPECT_FALSE(parse({"-c", file + ".missing"}, missing, error));
    EXPECT_EQ(error,
              "cannot read the configuration " + file + ".missing: No such file or directory");
}

TEST(MqttConfig, AConfigurationThatIsThereMustBeReadableAndSmall) {
    const std::string folder = TEST_TMPDIR;
    const struct {
        std::string file;
        bool named;
        std::string error;
    } cases[] = {
        {folder + "/no-such.conf", false, ""},
        {folder + "/no-such.conf", true,
         "cannot read the configuration " + folder + "/no-such.conf: No such file or directory"},
        // Also the default file: one that is there but cannot be read is no empty one.
        {folder, false,
         "cannot read the configuration " + folder + ": Is a directory (a file is needed)"},
        {folder, true,
         "cannot read the configuration " + folder + ": Is a directory (a file is needed)"},
        {"/dev/zero", true, "cannot read the configuration /dev/zero: larger than 1048576 bytes"},
    };
    for (const auto &c : cases) {
        mqtt::Config config;
        std::string error;
        EXPECT_EQ(mqtt::read_config_file(config, c.file, c.named, error), c.error.empty())
            << c.file;
        EXPECT_EQ(error, c.error);
    }
}

TEST(MqttConfig, SettingsThatContradictEachOtherAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--tls-cert", "/c.crt"}, "tls_cert and tls_key go together: give both, or neither"},
        {{"--tls-verify", "no"},
         "tls_verify = no without TLS: nothing to verify; turn tls on, or drop it"},
        {{"--prefix", "zentak/#"}, "topic prefix 'zentak/#' holds a wildcard or ends in /"},
        {{"--host", ""}, "host is empty: name the broker (default localhost)"},
        {{"--prefix", std::string(70000, 'p')}, "prefix has 70000 bytes; it may have at most 1024"},
        {{"--prefix", "zentak/\xff\xfe"},
         "prefix 'zentak/\\xff\\xfe' is not UTF-8 text without control characters, as MQTT needs"},
        {{"--discovery-prefix", "ha\ncut"},
         "discovery_prefix 'ha\\ncut' is not UTF-8 text without control characters, as MQTT needs"},
        {{"--client-id", "id\xc3"},
         "client_id 'id\\xc3' is not UTF-8 text without control characters, as MQTT needs"},
    };
    for (const auto &c : cases) {
        mqtt::Config config;
        std::string error;
        ASSERT_TRUE(parse(c.args, config, error)) << error;
        EXPECT_FALSE(mqtt::check_config(config, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
