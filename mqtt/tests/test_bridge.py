# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""zentak-mqtt, unchanged, on the emulated module against Debian's mosquitto
with TLS, passwords and the ACL example: discovery, the display, keys,
settings, bad commands, a module and a broker that go away, the last will and
connections that must fail."""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import struct

from harness import KEYD, ZENTAK, Board, Broker, BrokerTest, Pki, WORK, display_rows, message, transactions
from ha_schema import check_device_config
from zentak_testing import read_text, wait_until

PKI = None


def setUpModule():
    global PKI
    PKI = Pki(tempfile.mkdtemp(prefix="pki-", dir=WORK), ips=("127.0.0.1", "10.231.0.1"))


def polls(stderr):
    m = re.search(r"stopped after (\d+) polls of the key buffer", stderr)
    return int(m.group(1)) if m else -1


class BridgeTest(BrokerTest):
    boards_named = ("board1", "board2")

    def pki(self):
        return PKI

    def board(self, *args, **kw):
        b = Board(self.broker, kw.pop("name", "board1"), *args, **kw)
        self.boards.append(b)
        return b

    def subscribe(self, *topics):
        s = self.broker.subscribe(*topics)
        self.subs.append(s)
        return s

    def online(self, sub, board="board1"):
        # The bridge's own word, not a retained one of an earlier run.
        self.assertIsNotNone(sub.wait_for(message(f"zentak/{board}/bridge/availability", "online", retained=False)),
                             f"{board} never online: {self.broker.log()[-2000:]}")
        self.assertIsNotNone(sub.wait_for(message(f"zentak/{board}/module/availability", "online")))

    # The transactions of a run beyond its key polls: what the start and the
    # commands cost, with a run that got no commands as the measure.
    def command_transactions(self, commands, **board_kw):
        def one(send):
            sub = self.subscribe("zentak/board1/#")
            b = self.board(**board_kw)
            self.online(sub)
            send(sub)
            status, err, report = b.stop()
            self.boards.remove(b)
            self.assertEqual(status, 0, err)
            return transactions(report) - 2 * polls(err), err, report, sub
        base, _, _, _ = one(lambda sub: None)
        spent, err, report, sub = one(commands)
        return spent - base, err, report, sub

    def test_the_device_config_follows_home_assistants_schema_and_comes_again_after_its_restart(self):
        sub = self.subscribe("homeassistant/#", "zentak/board1/#")
        self.board(bridge_options=["--readings-interval", "30"])
        self.online(sub)
        sub.drain(0.5)
        configs = {m[2]: json.loads(m[3]) for m in sub.seen if m[2].startswith("homeassistant/")}
        self.assertEqual(list(configs), ["homeassistant/device/board1/config"])
        config = configs["homeassistant/device/board1/config"]
        self.assertEqual(check_device_config(config), [])
        components = config["components"]
        # The Backlight number of earlier versions goes: its platform alone.
        self.assertEqual(components.pop("backlight"), {"platform": "number"})
        platforms = sorted(c["platform"] for c in components.values())
        self.assertEqual(platforms.count("text"), 2)
        self.assertEqual(platforms.count("button"), 2)
        self.assertEqual(platforms.count("number"), 9)  # contrast, eight settings
        self.assertEqual(platforms.count("light"), 1)  # the backlight, with its brightness
        self.assertEqual(platforms.count("event"), 1)
        self.assertEqual(platforms.count("sensor"), 2 + 4 + 16)  # firmware, ID; bridge, three counts; readings
        self.assertEqual(platforms.count("device_automation"), 8)
        for cid, component in components.items():
            for key, value in component.items():
                if key.endswith("topic"):
                    self.assertTrue(value.startswith("zentak/board1/"), (cid, key, value))
        self.assertEqual([a["topic"] for a in config["availability"]],
                         ["zentak/board1/bridge/availability", "zentak/board1/module/availability"])
        self.assertEqual(config["availability_mode"], "all")
        self.assertEqual(config["origin"]["name"], "zentak-mqtt")
        self.assertEqual(config["device"]["sw_version"], "1.0")
        self.assertEqual(config["device"]["hw_version"], "0x2d01")
        ids = [c["unique_id"] for c in components.values() if c["platform"] != "device_automation"]
        self.assertEqual(len(ids), len(set(ids)))
        # Names as a user would give them: never the device's, no library spelling.
        names = {c["name"] for c in components.values() if "name" in c}
        self.assertFalse([n for n in names if "zentak" in n or "board1" in n or re.search(r"[a-z][A-Z]", n)], names)
        self.assertLessEqual({"Key buffer size", "Hysteresis", "Default backlight", "Touch threshold"}, names)
        self.assertFalse([c for c in components.values() if "unit_of_measurement" in c])
        self.assertEqual(components["key"]["event_types"], [f"KEY_{n}" for n in range(1, 9)])
        # A trigger for every key from the start, matching the key's event.
        triggers = {c["subtype"]: c for c in components.values() if c["platform"] == "device_automation"}
        self.assertEqual(sorted(triggers), [f"KEY_{n}" for n in range(1, 9)])
        for name, t in triggers.items():
            self.assertEqual((t["topic"], t["type"], t["payload"], t["value_template"]),
                             ("zentak/board1/key", "button_short_press", name, "{{ value_json.event_type }}"))
        readings = [c for cid, c in components.items() if "delta" in cid or "average" in cid]
        self.assertTrue(all(c["enabled_by_default"] is False and c["entity_category"] == "diagnostic"
                            for c in readings))
        self.assertEqual(set(self.broker.retained("homeassistant/#")), set(configs))
        # The diagnostics' states are there, retained.
        retained = self.broker.retained("zentak/board1/#")
        self.assertEqual(retained.get("zentak/board1/bridge/version"), config["origin"]["sw_version"])
        self.assertEqual(json.loads(retained["zentak/board1/diagnostics"]), {"bus_errors": 0, "broker_reconnects": 0, "keys_lost": 0})

        # Home Assistant restarted: its config again, about 2 s after it says so.
        seen = len(sub.seen)
        said = time.monotonic()
        self.broker.publish("homeassistant/status", "online")
        again = sub.wait_for(lambda m: m[2] == "homeassistant/device/board1/config" and sub.seen.index(m) >= seen)
        self.assertIsNotNone(again)
        self.assertGreater(again[4] - said, 1.5)
        self.assertLess(again[4] - said, 4)


    def test_home_assistants_light_turns_the_backlight_off_and_on_at_its_brightness(self):
        sub = self.subscribe("homeassistant/device/#", "zentak/board1/#")
        b = self.board()
        got = sub.wait_for(message("homeassistant/device/board1/config"))
        self.assertIsNotNone(got, self.broker.log()[-2000:])
        light = json.loads(got[3])["components"]["light"]
        self.assertEqual(light["platform"], "light")
        self.assertEqual(light["brightness_scale"], 255)
        (brightness_set, brightness, command, state) = (light["brightness_command_topic"],
            light["brightness_state_topic"], light["command_topic"], light["state_topic"])
        self.online(sub)
        # As Home Assistant sends them: a brightness, then ON (on_command_type last).
        for topic, payload, wanted in [(brightness_set, "90", [(brightness, "90"), (state, "ON")]),
                                       (command, "ON", [(brightness, "90"), (state, "ON")]),
                                       (command, "OFF", [(brightness, "0"), (state, "OFF")]),
                                       (command, "ON", [(brightness, "90"), (state, "ON")])]:
            sent = time.monotonic()
            self.broker.publish(topic, payload)
            for t, p in wanted:
                self.assertIsNotNone(sub.wait_for(lambda m, t=t, p=p: m[2] == t and m[3] == p and m[4] > sent),
                                     (topic, payload, t, p))
        self.broker.publish(command, "on")
        self.assertIsNotNone(sub.wait_for(lambda m: m[2] == "zentak/board1/error" and "neither ON nor OFF" in m[3]))
        status, err, report = b.stop()
        self.assertEqual(status, 0, err)
        # ON lit it again at the level before OFF, on the module itself.
        self.assertIn("backlight 90,", report)
    def test_the_schema_check_finds_what_home_assistant_would_refuse(self):
        good = {"device": {"identifiers": ["d"], "name": "n", "model": "m", "sw_version": "1", "hw_version": "2"},
                "origin": {"name": "o"}, "availability": [{"topic": "a"}],
                "components": {"t": {"platform": "device_automation", "automation_type": "trigger",
                                     "topic": "k", "type": "button_short_press", "subtype": "KEY_1"},
                               "s": {"platform": "sensor", "name": "S", "unique_id": "u", "state_topic": "s"}}}
        self.assertEqual(check_device_config(good), [])
        cases = [
            ("no origin", lambda c: c.pop("origin"), "missing origin"),
            ("trigger with a unique_id", lambda c: c["components"]["t"].update(unique_id="x"), "unknown key unique_id"),
            ("trigger without subtype", lambda c: c["components"]["t"].pop("subtype"), "missing subtype"),
            ("same trigger twice", lambda c: c["components"].update(t2=dict(c["components"]["t"])), "a second trigger"),
            ("entity without unique_id", lambda c: c["components"]["s"].pop("unique_id"), "no unique_id"),
            ("unit on a text", lambda c: c["components"].update(x={"platform": "text", "unique_id": "v", "command_topic": "c", "unit_of_measurement": "ms"}), "unknown key unit_of_measurement"),
            ("a component without platform", lambda c: c["components"]["s"].pop("platform"), "no platform"),
        ]
        for name, spoil, problem in cases:
            with self.subTest(name):
                config = json.loads(json.dumps(good))
                spoil(config)
                self.assertTrue([p for p in check_device_config(config) if problem in p], check_device_config(config))

    def test_configs_of_an_earlier_version_are_handed_over_to_the_device_config(self):
        old = "homeassistant/number/board1/setting_keySize/config"
        self.broker.publish(old, json.dumps({"name": "Setting keySize", "unique_id": "zentak-board1-setting_keySize",
                                             "command_topic": "zentak/board1/setting/keySize/set"}), retain=True)
        sub = self.subscribe("homeassistant/#")
        self.board()
        # Home Assistant's order: migrate, the device's config, then the old one gone.
        after = 0
        for topic, payload in [(old, '{"migrate_discovery":true}'), ("homeassistant/device/board1/config", None),
                               (old, "")]:
            m = sub.wait_for(lambda m: m[2] == topic and (payload is None or m[3] == payload) and not m[0]
                             and sub.seen.index(m) > after)
            self.assertIsNotNone(m, (topic, sub.seen))
            after = sub.seen.index(m)
        self.assertEqual(set(self.broker.retained("homeassistant/#")), {"homeassistant/device/board1/config"})

    def test_rows_show_utf8_through_the_rom_and_a_tick_sends_only_the_changed_cells(self):
        def send(sub):
            for payload in ["Temp 21°C ä", "Temp 21°C ö"]:
                self.broker.publish("zentak/board1/display/row1/set", payload)
                self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", payload)))
            self.broker.publish("zentak/board1/display/row2/set", "ä" * 16)
            self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row2", "ä" * 16, retained=False)))
        spent, err, report, sub = self.command_transactions(send)
        self.assertEqual(display_rows(report), ["Temp 21°C ö     ", "ä" * 16], report)
        # Row 1 whole (cursor and 16 codes), then one cell (cursor and 1), row 2 whole.
        self.assertEqual(spent, 17 + 2 + 17, report)
        self.assertIn("pauses: all long enough", report)

    def test_after_another_program_wrote_the_display_or_a_setting_the_bridge_draws_whole_and_reads_again(self):
        if not ZENTAK:
            self.skipTest("the zentak command is not built here")
        go, done = os.path.join(self.folder, "go"), os.path.join(self.folder, "done")
        beside = (f"(for i in $(seq 200); do [ -e {go} ] && break; sleep 0.05; done; "
                  f"{ZENTAK} -a 0x3c print 'hello from cron' && {ZENTAK} -a 0x3c set debounce=5; "
                  f"echo $? > {done})")
        sub = self.subscribe("zentak/board1/#")
        b = self.board(beside=beside)
        self.online(sub)
        for topic, payload in [("row1", "A" * 16), ("row2", "row two")]:
            self.broker.publish(f"zentak/board1/display/{topic}/set", payload)
            self.assertIsNotNone(sub.wait_for(message(f"zentak/board1/display/{topic}", payload)))
        open(go, "w").close()
        wait_until(lambda: read_text(done).strip(), 10, "the zentak command beside to end")
        self.assertEqual(open(done).read().strip(), "0")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/setting/debounce", "5")),
                             "the bridge kept the debounce it had read")
        self.broker.publish("zentak/board1/display/row1/set", "A" * 15 + "B")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", "A" * 15 + "B")))
        status, err, report = b.stop()
        self.assertEqual(status, 0, err)
        self.assertEqual(display_rows(report), ["A" * 15 + "B", "row two         "], report)

    def test_a_cleared_display_is_retained_as_blank_rows(self):
        sub = self.subscribe("zentak/board1/#")
        b = self.board()
        self.online(sub)
        self.broker.publish("zentak/board1/display/row1/set", "before")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", "before")))
        self.broker.publish("zentak/board1/display/clear/set", "PRESS")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row2", " " * 16, retained=False)))
        # A late subscriber sees what the display shows: two blank rows.
        self.assertEqual(self.broker.retained("zentak/board1/display/+"),
                         {"zentak/board1/display/row1": " " * 16, "zentak/board1/display/row2": " " * 16})
        _, _, report = b.stop()
        self.assertEqual(display_rows(report), [" " * 16] * 2)

    def test_a_character_the_rom_lacks_shows_as_a_question_mark_in_the_state(self):
        sub = self.subscribe("zentak/board1/#")
        b = self.board()
        self.online(sub)
        self.broker.publish("zentak/board1/display/row2/set", "Ok ☺")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row2", "Ok ?")))
        self.assertEqual(self.broker.retained("zentak/board1/display/row2"),
                         {"zentak/board1/display/row2": "Ok ?"})
        _, _, report = b.stop()
        self.assertEqual(display_rows(report)[1], "Ok ?            ")

    def test_a_touch_gives_exactly_one_event_never_retained(self):
        sub = self.subscribe("zentak/board1/key")
        b = self.board(emu_options=["--touch", "3@1.5s"])
        first = sub.wait_for(message("zentak/board1/key"), timeout=10)
        if first is None:
            self.fail(b.stop()[1])
        retained, qos, _, payload, _ = first
        self.assertEqual(json.loads(payload), {"event_type": "KEY_3", "code": 3})
        self.assertFalse(retained)
        self.assertEqual(qos, 1)
        sub.drain(1.0)
        self.assertEqual(len([m for m in sub.seen if m[2] == "zentak/board1/key"]), 1)
        self.assertEqual(self.broker.retained("zentak/board1/key"), {})

    def test_while_keyd_holds_the_keys_they_come_from_its_input_device(self):
        if not KEYD:
            self.skipTest("zentak_keyd is not built here")
        # A FIFO stands in for keyd's input device (no uinput here): the
        # bridge reads the same input_event records from it.
        device = os.path.join(self.folder, "keyd-device")
        os.mkfifo(device)
        keyd_out = os.path.join(self.folder, "keyd.out")
        sub = self.subscribe("zentak/board1/#")
        b = self.board(emu_options=["--keys", "5@1.5s,1@1.7s"],
                       beside=f"{KEYD} --dry-run --interval 10 > {keyd_out} 2>&1",
                       bridge_options=["--key-device", device])
        self.online(sub)
        time.sleep(1.5)
        # The bridge opens the device once it sees keyd holding the keys.
        keys = None
        for _ in range(50):
            try:
                keys = os.open(device, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:  # ENXIO: no reader yet
                time.sleep(0.1)
        if keys is None:
            self.fail("the bridge never opened the input device: " + b.stop()[1])
        for code, value in [(5, 1), (5, 0), (2, 1), (2, 2), (2, 0)]:  # KEY_4, KEY_1: press, repeat, release
            os.write(keys, struct.pack("llHHi", 0, 0, 1, code, value) + struct.pack("llHHi", 0, 0, 0, 0, 0))
        events = [sub.wait_for(lambda m, n=n: m[2] == "zentak/board1/key" and
                               len([x for x in sub.seen if x[2] == "zentak/board1/key"]) >= n) for n in (1, 2)]
        sub.drain(0.5)
        os.close(keys)
        self.assertNotIn(None, events)
        keys_seen = [json.loads(m[3]) for m in sub.seen if m[2] == "zentak/board1/key"]
        self.assertEqual(keys_seen, [{"event_type": "KEY_4"}, {"event_type": "KEY_1"}])
        status, err, report = b.stop()
        with open(keyd_out) as f:
            keyd_said = f.read()
        # keyd had the module's own keys, and the bridge none of them.
        self.assertIn("code 5: KEY_5 press", keyd_said)
        self.assertIn("code 1: KEY_1 press", keyd_said)
        self.assertEqual(err.count("the bridge takes them from " + device), 1, err)
        self.assertNotIn("no answer from the module", err)
        self.assertFalse([m for m in sub.seen if m[2].endswith("module/availability") and m[3] == "offline"])
        self.assertEqual(status, 0, err)

    def test_a_setting_is_written_read_back_and_restored(self):
        def send(sub):
            self.broker.publish("zentak/board1/setting/trigger/set", "250")
            self.assertIsNotNone(sub.wait_for(message("zentak/board1/setting/trigger", "250", retained=False)))
            self.broker.publish("zentak/board1/setting/debounce/set", "7.0")
            self.assertIsNotNone(sub.wait_for(message("zentak/board1/setting/debounce", "7", retained=False)))
            # Either spelling on MQTT as everywhere; one state topic, the library's name.
            self.broker.publish("zentak/board1/setting/key_size/set", "12")
            self.assertIsNotNone(sub.wait_for(message("zentak/board1/setting/keySize", "12", retained=False)))
        spent, err, report, sub = self.command_transactions(send)
        self.assertIn("trigger 250,", report)
        self.assertIn("debounce 7,", report)
        self.assertNotIn("zentak/board1/error", [m[2] for m in sub.seen])
        self.assertNotIn("zentak/board1/setting/key_size", [m[2] for m in sub.seen])
        # Two settings-memory writes and two reads back for trigger, one each for debounce and keySize.
        self.assertEqual(spent, 3 * 2 + 3 * 2 + 3 + 3 + 3 + 3)
        self.assertEqual(self.broker.retained("zentak/board1/setting/trigger"),
                         {"zentak/board1/setting/trigger": "250"})

        sub = self.subscribe("zentak/board1/#")
        b = self.board()
        self.online(sub)
        self.broker.publish("zentak/board1/restore_defaults/set", "PRESS")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/setting/trigger", "100", retained=False)))
        b.stop()

    def test_bad_commands_are_answered_on_the_error_topic_and_nothing_reaches_the_module(self):
        bad = [
            ("display/row1/set", b"\xff\xfe"),
            ("display/row1/set", b"x" * 17),
            ("display/row1/set", b"again, too long: 17"),
            ("display/backlight/set", b"256"),
            ("display/contrast/set", b"bright"),
            ("setting/trigger/set", b"-1"),
            ("setting/hyst/set", b"12.5"),
            ("setting/repeat/set", b"65536"),
            # The rules zentak set keeps.
            ("setting/keySize/set", b"0"),
            ("setting/debounce/set", b"0"),
            ("setting/trigger/set", b"10"),  # not above hyst 10
            ("display/clear/set", b"NOW"),
            ("display/row3/set", b"x"),
            ("bogus/set", b"1"),
        ]
        def send(sub):
            for topic, payload in bad:
                self.broker.publish_bytes("zentak/board1/" + topic, payload)
            for topic, _ in bad:
                full = "zentak/board1/" + topic
                self.assertIsNotNone(sub.wait_for(lambda m: m[2] == "zentak/board1/error" and json.loads(m[3])["topic"] == full), topic)
            sub.drain(0.5)
        spent, err, report, sub = self.command_transactions(send)
        self.assertEqual(spent, 0, report)
        warnings = [line for line in err.splitlines() if "rejected a command" in line]
        self.assertEqual(len(warnings), len({t for t, _ in bad}), err)  # once per topic
        self.assertEqual(len([m for m in sub.seen if m[2] == "zentak/board1/error"]), len(bad))
        self.assertEqual(display_rows(report), [" " * 16] * 2)

    def test_hostile_payloads_are_refused_in_printable_words_and_the_bridge_carries_on(self):
        cases = [  # topic, payload, what the error says (as JSON decodes it)
            ("display/backlight/set", b"\xff", "'\\xff' is not a number from 0 to 255"),
            ("display/contrast/set", b"1\xe2\x82", "'1\\xe2\\x82' is not a number from 0 to 255"),
            ("setting/trigger/set", b"\xc3", "'\\xc3' is not a number from 0 to 65535"),
            ("display/clear/set", b"PRES\xc3", "'PRES\\xc3' is not PRESS"),
            ("restore_defaults/set", "ä".encode() * 20 + b"x", "'" + "ä" * 20 + "' is not PRESS"),
            ("setting/hyst/set", b"1\n<0>Emergency: forged",
             "'1\\n<0>Emergency: forged' is not a number from 0 to 255"),
            ("display/row1/set", b"x" * 100000, "the payload has 100000 bytes; a command has at most 256"),
        ]
        # Not the command topics: mosquitto_sub would print the newline as it is.
        sub = self.subscribe("zentak/board1/error", "zentak/board1/+/availability", "zentak/board1/display/row2")
        b = self.board()
        self.online(sub)
        for topic, payload, _ in cases:
            self.broker.publish_bytes("zentak/board1/" + topic, payload)
        for topic, _, why in cases:
            full = "zentak/board1/" + topic
            error = sub.wait_for(lambda m: m[2] == "zentak/board1/error" and json.loads(m[3]) ==
                                 {"topic": full, "error": why})
            self.assertIsNotNone(error, (topic, why, [m[3] for m in sub.seen if m[2].endswith("/error")]))
        # Still there, and still doing what it is asked.
        self.broker.publish("zentak/board1/display/row2/set", "still here")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row2", "still here", retained=False)))
        status, err, _ = b.stop()
        self.assertEqual(status, 0, err)
        self.assertNotIn("\n<0>", err)
        self.assertFalse([line for line in err.splitlines() if line.startswith(("<", "Emergency"))], err)
        self.assertIn("'1\\n<0>Emergency: forged' is not a number", err)

    def test_a_retained_command_is_ignored_and_said_once(self):
        for topic, payload in [("display/row1/set", "from the past"), ("restore_defaults/set", "PRESS"),
                               ("display/clear/set", "PRESS")]:
            self.broker.publish("zentak/board1/" + topic, payload, retain=True)
        sub = self.subscribe("zentak/board1/#")
        b = self.board()
        self.online(sub)
        self.broker.publish("zentak/board1/display/row2/set", "now")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row2", "now", retained=False)))
        status, err, report = b.stop()
        self.assertEqual(status, 0, err)
        self.assertEqual(display_rows(report), [" " * 16, "now" + " " * 13])
        # Neither shown nor restored: the settings' states only once, at the start.
        self.assertFalse([m for m in sub.seen if m[2] == "zentak/board1/display/row1"], sub.seen)
        self.assertEqual(len([m for m in sub.seen if m[2] == "zentak/board1/setting/trigger"]), 1, sub.seen)
        self.assertEqual(err.count("ignored a retained command on zentak/board1/"), 1, err)

    def test_a_flood_of_row_texts_leaves_the_key_polls_at_their_pace_and_loses_no_key(self):
        # 1000 row texts in about 0.2 s, each changing nearly every cell, and
        # eight keys while they come; only the latest text matters.
        keys = [f"{n}@{2.6 + 0.25 * n:.2f}s" for n in range(1, 9)]
        sub = self.subscribe("zentak/board1/#")
        started = time.monotonic()
        b = self.board(emu_options=["--keys", ",".join(keys)])
        self.online(sub)
        time.sleep(max(0.0, started + 2.4 - time.monotonic()))
        texts = "".join(chr(65 + n % 26) * 12 + f"{n:04d}\n" for n in range(1000))
        flood_at = time.monotonic()
        subprocess.run(["mosquitto_pub"] + self.broker.client_args() +
                       ["-q", "0", "-t", "zentak/board1/display/row1/set", "-l"],
                       input=texts.encode(), check=True, timeout=60, capture_output=True)
        flood_took = time.monotonic() - flood_at
        last = sub.wait_for(message("zentak/board1/display/row1", "L" * 12 + "0999", retained=False), timeout=30)
        key_topic = "zentak/board1/key"
        got = lambda: [m for m in sub.seen if m[2] == key_topic]
        sub.wait_for(lambda m: len(got()) >= len(keys), timeout=15)
        stopped_at = time.monotonic()
        status, err, report = b.stop()
        rate = polls(err) / (stopped_at - started)
        arrived = [m[4] - started - (2.6 + 0.25 * json.loads(m[3])["code"]) for m in got()]
        print(f"\nflood: 1000 row texts sent in {flood_took:.2f} s; key polls {rate:.1f}/s "
              f"(interval 50 ms); keys {len(got())} of {len(keys)}, latest "
              f"{max(arrived, default=float('nan')):.2f} s after its time (start slack included)",
              flush=True)
        self.assertIsNotNone(last, "the last row text never shown")
        self.assertEqual(sorted(json.loads(m[3])["code"] for m in got()), list(range(1, 9)))
        self.assertEqual(display_rows(report)[0], "L" * 12 + "0999")
        self.assertGreater(rate, 5, err)  # 20 a second when idle
        self.assertNotIn("lost the connection", err)
        self.assertEqual(status, 0, err)

    def test_a_module_that_stops_answering_goes_offline_and_is_online_on_the_next_run(self):
        state = os.path.join(self.folder, "state")
        sub = self.subscribe("zentak/board1/module/availability")
        b = self.board(emu_options=["--fail-after", "80", "--state", state])
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/module/availability", "online")))
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/module/availability", "offline"), timeout=10))
        time.sleep(1)
        status, err, _ = b.stop()
        self.assertEqual(status, 0)
        self.assertEqual(err.count("Warning: no answer from the module at 0x3c"), 1, err)
        # Each failed try is counted where a user looks when something is wrong.
        diagnostics = json.loads(self.broker.retained("zentak/board1/diagnostics")["zentak/board1/diagnostics"])
        self.assertGreaterEqual(diagnostics["bus_errors"], 1)
        # Rarely tried once it is gone: growing intervals, not every 50 ms.
        self.assertLess(polls(err), 60, err)
        self.boards.remove(b)
        b = self.board(emu_options=["--state", state])
        self.assertIsNotNone(sub.wait_for(lambda m: m[3] == "online" and sub.seen.index(m) > 1))
        self.assertEqual(self.broker.retained("zentak/board1/module/availability"),
                         {"zentak/board1/module/availability": "online"})

    def test_a_glitch_is_no_outage_and_after_it_the_rows_go_again(self):
        lcd = os.environ.get("ZENTAK_LCD")
        if not lcd:
            self.skipTest("zentak_lcd is not named (ZENTAK_LCD)")
        # Another program clears the display at 2 s and writes a row of its
        # own; the bridge does not see it, but a failure at 3 s makes it send
        # what it was asked to show again. A 0.15 s glitch is no outage; 1.6 s
        # of silence from 4 s on is, once.
        sub = self.subscribe("zentak/board1/#")
        started = time.monotonic()
        b = self.board(emu_options=["--outage", "3s+150ms,4s+1600ms"],
                       beside=f"(sleep 2; {lcd} 0x3c 1 1 XXXXX > /dev/null)")
        self.online(sub)
        self.broker.publish("zentak/board1/display/row1/set", "hello")
        self.broker.publish("zentak/board1/display/backlight/set", "90")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/backlight", "90", retained=False)))
        availability = lambda: [m[3] for m in sub.seen if m[2] == "zentak/board1/module/availability"]
        # Online again after the outage (tried at growing intervals).
        sub.wait_for(lambda m: m[4] > started + 5.6 and availability()[-1:] == ["online"], timeout=15)
        status, err, report = b.stop()
        if os.environ.get("MQTT_TEST_DEBUG"):
            print(err, report)
        self.assertEqual(status, 0, err)
        self.assertEqual(availability(), ["online", "offline", "online"], err)
        self.assertEqual(display_rows(report)[0], "hello" + " " * 11, report)
        self.assertIn("backlight 90,", report)
        self.assertEqual(err.count("Warning: no answer from the module at 0x3c"), 1, err)

    def test_each_key_lost_in_a_failed_read_is_counted_and_said(self):
        # Replies of the key command lost after the module handed a code out,
        # and the command itself not acknowledged once the module had taken
        # it: no key comes twice or is made up, the keys published, the keys
        # counted lost and those still waiting are the keys pressed, and the
        # log says the losses once a spell.
        pressed = [1 + n % 8 for n in range(16)]
        keys = ",".join(f"{code}@{1000 + 120 * n}ms" for n, code in enumerate(pressed))
        # A board each, so that no retained state of one run is read as the other's.
        for name, errors in (("board1", "eio:25%:read:3"), ("board2", "eremoteio:25%:write:3")):
            with self.subTest(errors=errors):
                key, diagnostics = f"zentak/{name}/key", f"zentak/{name}/diagnostics"
                sub = self.subscribe(key, diagnostics)
                b = self.board(name=name, emu_options=["--keys", keys, "--errors", errors, "--seed", "4"],
                               bridge_options=["--key-interval", "20"])
                sub.wait_for(lambda m: m[2] == diagnostics, timeout=10)
                time.sleep(3.5)
                sub.drain(0.3)
                status, err, report = b.stop()
                self.assertEqual(status, 0, err)
                got = [json.loads(m[3])["code"] for m in sub.seen if m[2] == key]
                lost = int(re.search(r"^key codes lost: (\d+)", report, re.M).group(1))
                waiting = re.search(r"^key buffer: (.*)$", report, re.M).group(1)
                waiting = 0 if waiting == "empty" else len(waiting.split())
                self.assertGreaterEqual(lost, 1, report)  # else the seed shows nothing
                self.assertEqual(len(got) + lost + waiting, len(pressed), (got, report))
                counted = json.loads(self.broker.retained(diagnostics)[diagnostics])
                self.assertGreaterEqual(counted["keys_lost"], lost, counted)
                # Said once for the spell, not a line each, and totalled as the bridge stops.
                self.assertEqual(err.count("a key code may be lost"), 1, err)
                total = re.search(r"; (\d+) key codes? may be lost$", err, re.M)
                self.assertEqual(int(total[1]) if total else 0, counted["keys_lost"], err)

    def test_a_power_cut_between_polls_is_mended_by_the_refresh(self):
        # Keys asked once a second, and the module without power for 100 ms
        # at 6.5 s, after the row was shown and between two polls (which
        # begin as the emulator does): nothing failed, yet the display came
        # back blank. The refresh every 2 s sends the rows again.
        sub = self.subscribe("zentak/board1/#")
        started = time.monotonic()
        b = self.board(emu_options=["--power-cut", "6500ms+100ms"],
                       bridge_options=["--key-interval", "1000", "--refresh-interval", "2"])
        self.online(sub)
        self.broker.publish("zentak/board1/display/row1/set", "hello")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", "hello")))
        time.sleep(max(0.0, started + 9.5 - time.monotonic()))
        status, err, report = b.stop()
        self.assertEqual(status, 0, err)
        self.assertIn("power cuts: 1", report)
        self.assertEqual(display_rows(report)[0], "hello" + " " * 11, report)

    def test_the_bridge_reconnects_after_a_broker_restart_and_publishes_everything_again(self):
        sub = self.subscribe("zentak/board1/#")
        b = self.board()
        self.online(sub)
        self.broker.publish("zentak/board1/display/row1/set", "before")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", "before")))
        sub.close()
        self.subs.remove(sub)
        self.broker.stop()  # no persistence: every retained message is gone with it
        time.sleep(1.5)
        self.broker.start()
        deadline = time.monotonic() + 15
        retained = {}
        while time.monotonic() < deadline and len(retained) < 20:
            retained = self.broker.retained("#", wait=1)
        self.assertEqual(retained.get("zentak/board1/bridge/availability"), "online")
        self.assertEqual(retained.get("zentak/board1/display/row1"), "before")
        self.assertIn("homeassistant/device/board1/config", retained)
        self.assertEqual(json.loads(retained["zentak/board1/diagnostics"])["broker_reconnects"], 1)
        _, err, _ = b.stop()
        self.assertIn("Warning: lost the connection to the broker", err)
        self.assertEqual(self.broker.retained("zentak/board1/bridge/availability"),
                         {"zentak/board1/bridge/availability": "offline"})

    def test_remove_takes_every_config_and_state_off_the_broker(self):
        sub = self.subscribe("zentak/board1/#")
        b = self.board(bridge_options=["--readings-interval", "30"])
        self.online(sub)
        b.stop()
        # And a per-entity config of an earlier version that nothing handed over.
        self.broker.publish("homeassistant/sensor/board1/delta8/config", '{"name": "x"}', retain=True)
        self.assertEqual(len(self.broker.retained("homeassistant/#")), 2)
        self.assertGreaterEqual(len(self.broker.retained("zentak/board1/#")), 15)
        pw = os.path.join(self.folder, "board1.password")
        # Over MQTT 3.1.1 this time, and without a module: --remove needs none.
        removed = subprocess.run(
            [os.environ["ZENTAK_MQTT"], "--host", "127.0.0.1", "--port", str(self.broker.port),
             "--tls-ca-file", PKI.ca, "--username", "board1", "--password-file", pw,
             "--prefix", "zentak/board1", "--protocol", "3.1.1", "--remove"],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertIn("Info: removed the discovery configs and retained states of zentak/board1",
                      removed.stderr)
        self.assertEqual(self.broker.retained("homeassistant/#"), {})
        self.assertEqual(self.broker.retained("zentak/board1/#"), {})

    def test_kill_9_of_the_bridge_makes_the_broker_publish_its_last_will(self):
        sub = self.subscribe("zentak/board1/bridge/availability")
        b = self.board()
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/bridge/availability", "online")))
        os.kill(b.bridge_pid(), signal.SIGKILL)
        will = sub.wait_for(message("zentak/board1/bridge/availability", "offline"), timeout=5)
        self.assertIsNotNone(will)
        self.assertEqual(self.broker.retained("zentak/board1/bridge/availability"),
                         {"zentak/board1/bridge/availability": "offline"})

    def test_a_broker_that_never_answers_and_a_stolen_client_id_are_said_as_such(self):
        # A listener that takes the connection and says nothing.
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(4)
        self.addCleanup(silent.close)
        b = Board(self.broker, "board1", bridge_options=["--port", str(silent.getsockname()[1]),
                                                          "--tls", "no", "--tls-ca-file", ""])
        self.boards.append(b)
        time.sleep(6.5)  # the harness's keepalive of 5 s, and a little
        status, err, _ = b.stop()
        self.boards.remove(b)
        self.assertIn("it took the connection but sent no answer within 5 s (is it an MQTT broker?)", err)
        self.assertNotIn("No error", err)

        # Two bridges with one client id: the broker hands it to the newer.
        sub = self.subscribe("zentak/+/bridge/availability")
        first = self.board(bridge_options=["--client-id", "shared"])
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/bridge/availability", "online", retained=False)))
        second = self.board(name="board2", bridge_options=["--client-id", "shared"])
        self.assertIsNotNone(sub.wait_for(message("zentak/board2/bridge/availability", "online", retained=False)))
        _, err, _ = first.stop()
        second.stop()
        self.assertIn("the broker closed the connection, as it does when another client connects "
                      "with the same client id shared (do two bridges share one client_id?)", err)

    def test_a_wrong_password_or_an_untrusted_certificate_is_one_log_line_and_a_back_off(self):
        cases = [
            ("wrong password", dict(password="not-the-password"), r"refused the connection: (Not authorized|Bad user name or password)"),
            ("untrusted certificate", dict(ca=PKI.other_ca), r"certificate verify failed"),
        ]
        for name, kw, reason in cases:
            with self.subTest(name):
                # One line a try: mosquitto says "New connection from" once a
                # connection is accepted, or "Client connection from ... failed"
                # when its TLS handshake fails first.
                def connections():
                    log = self.broker.log()
                    return log.count("New connection from") + log.count("Client connection from")

                def tries():
                    return connections() - before

                before = connections()
                b = self.board(**kw)
                # Tries at 0, 1 and 3 s, counted from the first: the board's
                # own start may take a while on a loaded machine.
                deadline = time.monotonic() + 15
                while tries() < 1 and time.monotonic() < deadline:
                    time.sleep(0.05)
                first = time.monotonic()
                while tries() < 2 and time.monotonic() < first + 5:
                    time.sleep(0.05)
                time.sleep(0.2)
                status, err, _ = b.stop()
                self.boards.remove(b)
                lines = [line for line in err.splitlines() if "cannot connect" in line]
                self.assertEqual(len(lines), 1, err)
                self.assertRegex(lines[0], "^Error: cannot connect to the broker 127.0.0.1:[0-9]+ \\(TLS\\): .*" + reason)
                self.assertIn("trying again in 1 s, then at growing intervals up to 60 s", lines[0])
                self.assertGreaterEqual(tries(), 2, self.broker.log())
                self.assertLessEqual(tries(), 4, self.broker.log())
                self.assertNotIn("board1-secret", err)
                self.assertIn("the broker was never reached, so the bridge said nothing there", err)
                self.assertNotIn("the bridge said offline", err)
                self.assertEqual(status, 0)
        # No try ever got as far as an MQTT connection without TLS.
        self.assertNotIn("protocol error", self.broker.log())
        self.assertNotIn("New client connected", self.broker.log())


class StartTest(unittest.TestCase):
    """Settings and files refused (or warned of) before the bridge starts."""

    def test_unusable_settings_and_files_are_one_clear_line(self):
        folder = tempfile.mkdtemp(prefix="start-", dir=WORK)
        bad_prefix = os.path.join(folder, "bad-prefix.conf")
        with open(bad_prefix, "wb") as f:
            f.write(b"prefix = \xff\xfezentak\n")
        open_password = os.path.join(folder, "open.password")
        with open(open_password, "w") as f:
            f.write("secret\n")
        os.chmod(open_password, 0o644)
        # The bus is none, so that a run that gets past its settings ends there.
        cases = [  # arguments, status, a line of the log
            (["-c", folder], 1, f"Error: cannot read the configuration {folder}: Is a directory (a file is needed)"),
            (["-c", bad_prefix], 1, "Error: prefix '\\xff\\xfezentak' is not UTF-8 text without control characters"),
            (["--password-file", folder], 1,
             f"Error: cannot read the password file {folder}: Is a directory (a file is needed)"),
            (["--password-file", "/dev/zero"], 1,
             "Error: cannot read the password file /dev/zero: larger than 4096 bytes"),
            (["--host", ""], 1, "Error: host is empty: name the broker (default localhost)"),
            (["--prefix", "p" * 70000], 1, "Error: prefix has 70000 bytes; it may have at most 1024"),
            (["--password-file", open_password], 2,
             f"Warning: the password file {open_password} can be read by every user (mode 0644)"),
        ]
        for args, status, line in cases:
            with self.subTest(args=[a[:40] for a in args]):
                run = subprocess.run([os.environ["ZENTAK_MQTT"], "-b", os.path.join(folder, "no-bus")] + args,
                                     capture_output=True, timeout=30)
                err = run.stderr.decode("utf-8", "replace")
                self.assertEqual(run.returncode, status, err)
                self.assertIn(line, err)
                # The warning, then the bus that is none.
                self.assertEqual(len(err.splitlines()), 2 if line.startswith("Warning") else 1, err)
                self.assertNotIn("secret", err)


class NetworkCutTest(unittest.TestCase):
    """Broker and bridge in two network namespaces of the test's own, joined
    by a veth pair; an nftables rule drops everything between them."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root for network namespaces (skipped: not run as root)")
        if shutil.which("nft") is None:
            # CI installs nftables from the package lists: missing there, it is a fault.
            if os.environ.get("CI") == "true":
                self.fail("nft not found: install nftables (scripts/packages/test.txt)")
            self.skipTest("needs nft for the cut (skipped: nftables not installed)")
        tag = str(os.getpid())
        self.broker_ns, self.board_ns = "zmb" + tag, "zmc" + tag
        for ns in (self.broker_ns, self.board_ns):
            subprocess.run(["ip", "netns", "add", ns], check=True)
            subprocess.run(["ip", "-n", ns, "link", "set", "lo", "up"], check=True)
        subprocess.run(["ip", "-n", self.broker_ns, "link", "add", "zb0", "type", "veth", "peer",
                        "name", "zc0", "netns", self.board_ns], check=True)
        subprocess.run(["ip", "-n", self.broker_ns, "addr", "add", "10.231.0.1/24", "dev", "zb0"], check=True)
        subprocess.run(["ip", "-n", self.board_ns, "addr", "add", "10.231.0.2/24", "dev", "zc0"], check=True)
        subprocess.run(["ip", "-n", self.broker_ns, "link", "set", "zb0", "up"], check=True)
        subprocess.run(["ip", "-n", self.board_ns, "link", "set", "zc0", "up"], check=True)
        self.folder = tempfile.mkdtemp(prefix="netcut-", dir=WORK)
        self.broker = Broker(self.folder, PKI, boards=["board1"], host="10.231.0.1", netns=self.broker_ns)

    def tearDown(self):
        for b in getattr(self, "boards", []):
            b.stop(signal.SIGKILL)
        for s in getattr(self, "subs", []):
            s.close()
        if hasattr(self, "broker"):
            self.broker.stop()
        for ns in (self.broker_ns, self.board_ns):
            subprocess.run(["ip", "netns", "del", ns], check=False)

    def cut(self, on):
        nft = ["ip", "netns", "exec", self.broker_ns, "nft"]
        if on:
            subprocess.run(nft + ["add table inet cut; add chain inet cut in { type filter hook input priority 0; };"
                                  " add rule inet cut in iifname zb0 drop;"
                                  " add chain inet cut out { type filter hook output priority 0; };"
                                  " add rule inet cut out oifname zb0 drop"], check=True)
        else:
            subprocess.run(nft + ["delete table inet cut"], check=True)

    def test_a_cut_network_shows_offline_within_one_and_a_half_keepalives_and_online_after(self):
        sub = self.broker.subscribe("zentak/board1/bridge/availability")
        self.subs = [sub]
        board = Board(self.broker, "board1", netns=self.board_ns)
        self.boards = [board]
        if sub.wait_for(message("zentak/board1/bridge/availability", "online")) is None:
            self.fail(board.stop()[1])
        keepalive = 5
        cut_at = time.monotonic()
        self.cut(True)
        offline = sub.wait_for(message("zentak/board1/bridge/availability", "offline"), timeout=3 * keepalive)
        self.assertIsNotNone(offline)
        # The broker gives up 1.5 keepalives after the bridge's last packet;
        # mosquitto 2.0 looks at its clients' keepalives only every few
        # seconds, which the bound allows for.
        print(f"offline {offline[4] - cut_at:.1f} s after the cut (keepalive {keepalive} s)")
        self.assertLessEqual(offline[4] - cut_at, 1.5 * keepalive + 5)
        time.sleep(2)
        self.cut(False)
        back = sub.wait_for(lambda m: m[3] == "online" and m[4] > offline[4], timeout=40)
        if back is None:
            self.fail(board.stop()[1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
