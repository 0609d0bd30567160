# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""zentak-mqtt with a panel file, under zentak_emu against Debian's mosquitto:
a page filled from a topic, a key that turns it and is not sent on, and a
bad panel file that stops the bridge before it touches the display."""

import json
import os
import tempfile
import time
import unittest

from harness import Board, BrokerTest, Pki, WORK, display_rows, message, transactions
from ha_schema import check_device_config

PKI = None

PANEL = """\
values:
  temperature: {topic: zentak/board1/hall/climate, field: temperature}
icons:
  degree: ["01100", "10010", "10010", "01100", "00000", "00000", "00000", "00000"]
keys: {next: KEY_3}
pages:
  - name: hall
    dwell: 0
    rows: ["Hall {temperature:>5.1|--.-}{degree}C", "{board:>16}"]
  - name: second
    dwell: 0
    rows: ["Second page"]
"""


def setUpModule():
    global PKI
    PKI = Pki(tempfile.mkdtemp(prefix="pki-", dir=WORK))


class PanelTest(BrokerTest):
    def pki(self):
        return PKI

    def panel_file(self, text):
        path = os.path.join(self.folder, "panel.yaml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_a_page_shows_a_topic_and_a_key_turns_it_without_an_event(self):
        sub = self.broker.subscribe("zentak/board1/#")
        self.subs.append(sub)
        # The broker's ACL gives a board its own topics only.
        self.broker.publish("zentak/board1/hall/climate", json.dumps({"temperature": 21.46}), retain=True)
        b = Board(self.broker, "board1", emu_options=["--touch", "3@3s"],
                  bridge_options=["--panel-file", self.panel_file(PANEL)])
        self.boards.append(b)
        self.assertIsNotNone(sub.wait_for(lambda m: m[2] == "zentak/board1/display/row1"
                                          and m[3].startswith("Hall  21.5")),
                             self.broker.log()[-2000:])
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", "Second page")))
        sub.drain(0.3)
        status, err, report = b.stop()
        self.boards.remove(b)
        self.assertEqual(status, 0, err)
        self.assertEqual(display_rows(report), ["Second page     ", " " * 16], report)
        self.assertIn("pauses: all long enough", report)
        # The page key went to the panel, not out as an event.
        self.assertEqual([m for m in sub.seen if m[2] == "zentak/board1/key"], [])

    def test_home_assistants_notify_entity_shows_a_message_that_then_leaves(self):
        sub = self.broker.subscribe("zentak/board1/#", "homeassistant/device/#")
        self.subs.append(sub)
        panel = PANEL + "messages: {seconds: 1}\n"
        # A retained one, left from before the start, is refused: it would
        # come again at every start.
        self.broker.publish("zentak/board1/panel/message/set", "again and again", retain=True)
        b = Board(self.broker, "board1", bridge_options=["--panel-file", self.panel_file(panel)])
        self.boards.append(b)
        got = sub.wait_for(message("homeassistant/device/board1/config"))
        self.assertIsNotNone(got, self.broker.log()[-2000:])
        device = json.loads(got[3])
        # Each component, the notify entity too, against its platform's schema.
        self.assertEqual(check_device_config(device), [])
        config = device["components"]["panel_message"]
        self.assertEqual(config["platform"], "notify")
        self.assertEqual(config["command_topic"], "zentak/board1/panel/message/set")
        self.assertEqual(config["unique_id"], "zentak-board1-panel_message")
        self.assertIsNotNone(sub.wait_for(lambda m: m[2] == "zentak/board1/display/row1"
                                          and m[3].startswith("Hall")))
        # As Home Assistant's send_message publishes it: the text, not retained.
        self.broker.publish(config["command_topic"], "Parcel at the door")
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", "Parcel at the")))
        shown = sub.wait_for(message("zentak/board1/display/row2", "door"))
        self.assertIsNotNone(shown)
        # After its second, the page again.
        back = sub.wait_for(lambda m: m[2] == "zentak/board1/display/row1" and m[3].startswith("Hall")
                            and m[4] > shown[4], timeout=5)
        self.assertIsNotNone(back)
        self.assertGreaterEqual(back[4] - shown[4], 0.8)
        refused = [m for m in sub.seen if m[2] == "zentak/board1/error"]
        self.assertEqual(len(refused), 1, refused)
        self.assertIn("retained", json.loads(refused[0][3])["error"])
        self.assertNotIn("again", "".join(m[3] for m in sub.seen if "display/row" in m[2]))
        status, err, report = b.stop()
        self.boards.remove(b)
        self.assertEqual(status, 0, err)
        self.assertEqual(display_rows(report)[0][:4], "Hall", report)
        self.assertIn("pauses: all long enough", report)

    def test_the_menu_arms_the_alarm_with_exactly_one_publication(self):
        sub = self.broker.subscribe("zentak/board1/#")
        self.subs.append(sub)
        panel = PANEL.replace("keys: {next: KEY_3}\n", """keys: {next: KEY_3}
menu:
  open: KEY_5
  up: KEY_2
  down: KEY_8
  select: KEY_5
  back: KEY_4
  items:
    - name: Alarm
      items:
        - name: Arm away
          action: {topic: zentak/board1/alarm/arm, payload: ARM_AWAY}
""")
        # Open, into Alarm, select Arm away: three touches of key 5.
        b = Board(self.broker, "board1", emu_options=["--touch", "5@2s,5@2.8s,5@3.6s"],
                  bridge_options=["--panel-file", self.panel_file(panel)])
        self.boards.append(b)
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/alarm/arm", "ARM_AWAY"), timeout=10),
                             self.broker.log()[-2000:])
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", ">Arm away")))
        sub.drain(0.5)
        status, err, report = b.stop()
        self.boards.remove(b)
        self.assertEqual(status, 0, err)
        self.assertEqual(len([m for m in sub.seen if m[2] == "zentak/board1/alarm/arm"]), 1)
        self.assertFalse([m for m in sub.seen if m[2] == "zentak/board1/key"])  # the menu's keys
        self.assertEqual(display_rows(report), [">Arm away       ", " " * 16], report)
        self.assertIn("pauses: all long enough", report)

    def test_the_backlight_dims_and_a_touch_only_wakes_it(self):
        sub = self.broker.subscribe("zentak/board1/#")
        self.subs.append(sub)
        panel = PANEL + "backlight: {level: 200, dim: 20, idle: 1}\n"
        b = Board(self.broker, "board1", emu_options=["--touch", "3@3.5s"],
                  bridge_options=["--panel-file", self.panel_file(panel)])
        self.boards.append(b)
        state = "zentak/board1/display/backlight"
        lit = sub.wait_for(message(state, "200"))
        self.assertIsNotNone(lit, self.broker.log()[-2000:])
        dim = sub.wait_for(lambda m: m[2] == state and m[3] == "20", timeout=5)
        self.assertIsNotNone(dim)
        woken = sub.wait_for(lambda m: m[2] == state and m[3] == "200" and m[4] > dim[4], timeout=8)
        self.assertIsNotNone(woken)
        sub.drain(0.3)
        status, err, report = b.stop()
        self.boards.remove(b)
        self.assertEqual(status, 0, err)
        # The touch woke it: no event, and the page did not turn.
        self.assertFalse([m for m in sub.seen if m[2] == "zentak/board1/key"])
        self.assertEqual(display_rows(report)[0][:4], "Hall", report)
        self.assertIn("pauses: all long enough", report)

    def test_home_assistants_light_drives_the_panels_backlight(self):
        sub = self.broker.subscribe("zentak/board1/#")
        self.subs.append(sub)
        panel = PANEL + "backlight: {level: 200, dim: 20, idle: 30}\n"
        b = Board(self.broker, "board1", bridge_options=["--panel-file", self.panel_file(panel)])
        self.boards.append(b)
        level, light = "zentak/board1/display/backlight", "zentak/board1/display/light"
        self.assertIsNotNone(sub.wait_for(message(level, "200")), self.broker.log()[-2000:])
        # The brightness the panel lights at from now on; off until on again.
        for topic, payload, wanted in [(level + "/set", "120", "120"), (light + "/set", "OFF", "0"),
                                       (light + "/set", "ON", "120")]:
            sent = time.monotonic()
            self.broker.publish(topic, payload)
            for t, p in [(level, wanted), (light, "OFF" if wanted == "0" else "ON")]:
                self.assertIsNotNone(sub.wait_for(lambda m, t=t, p=p: m[2] == t and m[3] == p and m[4] > sent),
                                     (topic, payload, t, p))
        status, err, report = b.stop()
        self.boards.remove(b)
        self.assertEqual(status, 0, err)
        self.assertIn("backlight 120,", report)

    def test_the_page_shown_is_a_select_entity_in_home_assistant(self):
        sub = self.broker.subscribe("zentak/board1/#", "homeassistant/device/#")
        self.subs.append(sub)
        b = Board(self.broker, "board1", bridge_options=["--panel-file", self.panel_file(PANEL)])
        self.boards.append(b)
        got = sub.wait_for(message("homeassistant/device/board1/config"))
        self.assertIsNotNone(got, self.broker.log()[-2000:])
        device = json.loads(got[3])
        self.assertEqual(check_device_config(device), [])
        select = device["components"]["panel_page"]
        self.assertEqual((select["platform"], select["options"]), ("select", ["hall", "second"]))
        self.assertEqual(select["state_topic"], "zentak/board1/panel/page")
        self.assertIsNotNone(sub.wait_for(message(select["state_topic"], "hall", retained=False)))
        self.broker.publish(select["command_topic"], "second")
        self.assertIsNotNone(sub.wait_for(message(select["state_topic"], "second")))
        self.assertIsNotNone(sub.wait_for(message("zentak/board1/display/row1", "Second page")))
        status, err, report = b.stop()
        self.boards.remove(b)
        self.assertEqual(status, 0, err)
        self.assertEqual(display_rows(report)[0], "Second page     ", report)

    def test_a_bad_panel_file_stops_the_bridge_before_the_display(self):
        path = self.panel_file("pages:\n  - rows: [\"T {temp}\"]\n")
        b = Board(self.broker, "board1", bridge_options=["--panel-file", path])
        self.boards.append(b)
        status, err, report = self.wait(b)
        self.assertEqual(status, 1, err)
        self.assertIn(path + ":2: the page 'page 1', row 1: '{temp}' names no value or icon", err)
        self.assertEqual(transactions(report), 0, report)

    def wait(self, board):
        try:
            board.process.wait(timeout=15)
        except Exception:
            pass
        return board.stop()


if __name__ == "__main__":
    unittest.main()
