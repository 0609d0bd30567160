#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
#
# zentak.so in Debian's own LCDd, run under zentak_emu and serving on
# 127.0.0.1 only: LCDproc clients (Debian's lcdproc, and scripted ones over
# the protocol) on the emulated display, keys from the emulated keypad, two
# clients taking turns, LCDd's refusal of bad settings, and its clean exit.
#
# The display is read from zentak_emu's report when LCDd ends. LCDd shows its
# goodbye screen when it is asked to stop, so a test that checks a client's
# screen ends LCDd with SIGKILL, which leaves the display as the last flush
# left it, as a power cut would.
#
# Environment: ZENTAK_EMU, ZENTAK_LCDD_DRIVER_DIR (the folder of zentak.so),
# LCDD (Debian's /usr/sbin/LCDd), LCDPROC (Debian's /usr/bin/lcdproc).
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from zentak_testing import (Emulated, LcdprocClient as Client, dry_run_presses, free_port, lcdd_config,
                            port_answers, read_text, wait_until)

EMU = os.environ.get("ZENTAK_EMU", "zentak_emu")
DRIVER_DIR = os.environ.get("ZENTAK_LCDD_DRIVER_DIR", ".")
LCDD = os.environ.get("LCDD", "/usr/sbin/LCDd")
LCDPROC = os.environ.get("LCDPROC", "/usr/bin/lcdproc")
KEYD = os.environ.get("ZENTAK_KEYD", "")
ZENTAK = os.environ.get("ZENTAK", "")
MISSING = "not found: install the packages in scripts/packages/lcdproc.txt (apt-get install lcdproc)"


class Lcdd:
    """LCDd with the zentak driver, under zentak_emu, on a free local port."""

    def __init__(self, tmp, section="", server="", keys=None, fail_after=None, beside=None,
                 emu_options=(), addresses=()):
        """With addresses, one LCDd for each module, each with its own
        configuration file, port (ports, in the same order) and Address=."""
        self.report_file = os.path.join(tmp, "report.txt")
        confs = []
        self.ports = []
        for i, address in enumerate(addresses or [None]):
            self.ports.append(free_port())
            confs.append(os.path.join(tmp, f"LCDd-{address}.conf" if address else "LCDd.conf"))
            with open(confs[-1], "w") as f:
                f.write(lcdd_config(self.ports[-1], DRIVER_DIR, section, server, address))
        self.port = self.ports[0]
        program = [LCDD, "-f", "-c", confs[-1]]
        for conf in confs[:-1]:
            beside = " & ".join(filter(None, [beside, f"'{LCDD}' -f -c '{conf}'"]))
        if beside:
            # Another program on the same emulated module, started first.
            program = ["/bin/sh", "-c", beside + ' & exec "$0" "$@"', *program]
        self.emu = Emulated(program, emu=EMU, report=self.report_file, address=list(addresses),
                            keys=keys, fail_after=fail_after, options=emu_options,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        self.started = self.emu.started
        self.status = None
        self.log = ""
        self.report = ""

    def wait_until_serving(self, timeout=5.0):
        wait_until(lambda: not self.emu.running() or all(map(port_answers, self.ports)), timeout,
                   "LCDd to listen on its port")
        if not self.emu.running():
            self.finish()
            raise AssertionError(f"LCDd ended with status {self.status}:\n{self.log}")

    def stop(self, sig):
        self.emu.signal(sig, "LCDd")
        self.finish()

    def finish(self, timeout=10):
        self.status, _, self.log, _ = self.emu.finish(timeout)
        self.report = self.emu.report

    def display(self, address=None):
        """The two display lines of the report, between the | marks (of the
        module at address, when given)."""
        return self.report.display(address)

    def code_at(self, row, column):
        return self.report.code_at(row, column)

    def patterns(self):
        """The custom patterns of the report: slot -> eight rows of . and #."""
        return self.report.patterns()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.emu.kill()


class LcddWithTheDriver(unittest.TestCase):
    def setUp(self):
        if not os.access(LCDD, os.X_OK):
            self.fail(f"{LCDD} {MISSING}")
        self.tmp = tempfile.TemporaryDirectory(prefix="zentak-lcdd-")
        self.addCleanup(self.tmp.cleanup)

    def lcdd(self, **kwargs):
        server = Lcdd(self.tmp.name, **kwargs)
        self.addCleanup(server.__exit__)
        return server

    def client(self, server, name):
        client = Client(server.port)
        self.addCleanup(client.close)
        client.hello(name)
        return client

    def assert_clean_run(self, server):
        self.assertIn("pauses: all long enough", server.report, server.report)
        self.assertNotIn("not understood", server.report, server.report)

    def test_scripted_client_shows_its_screen_in_the_roms_characters(self):
        server = self.lcdd()
        server.wait_until_serving()
        client = Client(server.port)
        self.addCleanup(client.close)
        connect = client.hello("script")
        self.assertRegex(connect, r"wid 16 hgt 2 cellwid 5 cellhgt 8")
        # ISO-8859-1 as clients send it: o-umlaut, sharp s and degree sign.
        client.show("s", ["Hello, zentak!", "Gr\xf6\xdfe 25\xb0C"])
        for widget, kind, where in [("h", "hbar", "11 2 13"), ("v", "vbar", "15 2 12"),
                                    ("up", "icon", "16 1 ARROW_UP"),
                                    ("heart", "icon", "16 2 HEART_FILLED")]:
            client.request(f"widget_add s {widget} {kind}")
            client.request(f"widget_set s {widget} {where}")
        client.expect(r"^listen s$")
        time.sleep(0.5)
        server.stop(signal.SIGKILL)
        rows = server.display()
        self.assertEqual([rows[0][:14], rows[1][:10], rows[1][13]],
                         ["Hello, zentak!", "Gröβe 25°C", " "], server.report)
        # Where the ROM has them: 0xEF o-umlaut, 0xE2 sharp s, 0xDF degree
        # sign, 0xFF the full block of bars.
        for row, column, code in [(2, 3, 0xEF), (2, 4, 0xE2), (2, 9, 0xDF), (2, 11, 0xFF),
                                  (2, 12, 0xFF), (2, 15, 0xFF)]:
            self.assertEqual(server.code_at(row, column), code, (row, column, server.report))
        # The rest from custom characters, whichever slot each landed in.
        art = {
            (2, 13): ["###.."] * 8,  # the hbar's end, 3 of 5 columns
            (1, 15): ["....."] * 4 + ["#####"] * 4,  # the vbar's top, 4 of 8 rows
            (1, 16): ["..#..", ".###.", "#.#.#", "..#..", "..#..", "..#..", "..#..", "....."],
            (2, 16): [".....", ".#.#.", "#####", "#####", "#####", ".###.", "..#..", "....."],
        }
        patterns = server.patterns()
        for (row, column), dots in art.items():
            code = server.code_at(row, column)
            self.assertIn(code, range(8, 16), (row, column, server.report))
            self.assertEqual(patterns.get(code - 8), dots, (row, column, server.report))
        self.assert_clean_run(server)

    def test_rom_a02_maps_the_clients_text_to_the_european_rom(self):
        server = self.lcdd(section="Rom=a02\n", emu_options=["--rom", "a02"])
        server.wait_until_serving()
        client = self.client(server, "script")
        # ISO-8859-1 that A02 has and A00 lacks: capital A-umlaut and the tilde.
        client.show("s", ["Gr\xfc\xdfe \xc4 ~", "25\xb0C"])
        client.expect(r"^listen s$")
        time.sleep(0.5)
        server.stop(signal.SIGKILL)
        rows = server.display()
        self.assertEqual([rows[0][:9], rows[1][:4]], ["Grüße Ä ~", "25°C"], server.report)
        for row, column, code in [(1, 3, 0xFC), (1, 4, 0xDF), (1, 7, 0xC4), (1, 9, 0x7E),
                                  (2, 3, 0xB0)]:
            self.assertEqual(server.code_at(row, column), code, (row, column, server.report))
        self.assert_clean_run(server)

    def test_debians_lcdproc_client_shows_the_uptime(self):
        if not os.access(LCDPROC, os.X_OK):
            self.fail(f"{LCDPROC} {MISSING}")
        server = self.lcdd()
        server.wait_until_serving()
        conf = os.path.join(self.tmp.name, "lcdproc.conf")
        with open(conf, "w") as f:
            f.write("[lcdproc]\nForeground=true\n[Uptime]\nActive=true\n")
            for screen in ["CPU", "Iface", "Memory", "Load", "TimeDate", "About", "SMP-CPU",
                           "OldTime", "BigClock", "Battery", "CPUGraph", "ProcSize", "Disk",
                           "MiniClock"]:
                f.write(f"[{screen}]\nActive=false\n")
        client = subprocess.Popen([LCDPROC, "-c", conf, "-s", "127.0.0.1", "-p", str(server.port), "-f"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(client.kill)
        time.sleep(2.5)
        server.stop(signal.SIGKILL)
        client.kill()
        _, client_err = client.communicate()
        with open("/proc/uptime") as f:
            uptime = float(f.read().split()[0])
        rows = server.display()
        self.assertEqual(len(rows), 2, server.report)
        m = re.fullmatch(r" *(\d+)d (\d\d):(\d\d):(\d\d) *", rows[1])
        self.assertIsNotNone(m, f"no uptime on row 2: {rows}\n{client_err}\n{server.log}")
        days, hours, minutes, seconds = map(int, m.groups())
        shown = ((days * 24 + hours) * 60 + minutes) * 60 + seconds
        self.assertLess(abs(uptime - shown), 10, rows)
        self.assert_clean_run(server)

    def test_key_from_the_keypad_reaches_the_client_that_reserved_it(self):
        server = self.lcdd(keys="5@1.5s,77@1.6s,77@1.7s,1@1.8s")
        server.wait_until_serving()
        client = self.client(server, "keys")
        client.show("k", ["press Enter"])
        client.request("client_add_key Enter Up")
        self.assertEqual(client.expect(r"^key (\S+)$", timeout=6).group(1), "Enter")
        self.assertEqual(client.expect(r"^key (\S+)$", timeout=3).group(1), "Up")
        server.stop(signal.SIGTERM)
        # An unmapped code is reported once, however often it comes.
        self.assertEqual(server.log.count("key code 77 has no name (KeyMap_77 in [zentak])"), 1,
                         server.log)
        self.assertIn("key buffer: empty", server.report)
        self.assert_clean_run(server)

    def keyd_beside(self, delay=0.0):
        """zentak_keyd --dry-run, after delay seconds, printing into a file."""
        if not os.access(KEYD, os.X_OK):
            self.skipTest("zentak_keyd is not built (ZENTAK_KEYD=OFF)")
        out = os.path.join(self.tmp.name, "keyd.out")
        return out, f"sleep {delay}; exec {KEYD} --dry-run --interval 10 > {out} 2>&1"

    def keyd_keys(self, out):
        with open(out) as f:
            text = f.read()
        return dry_run_presses(text), text

    def test_keys_read_by_keyd_beside_are_reported_once_and_none_is_lost(self):
        out, keyd = self.keyd_beside()
        server = self.lcdd(keys="5@1.5s,1@1.7s,3@1.9s", beside=keyd)
        server.wait_until_serving()
        client = self.client(server, "keys")
        client.show("k", ["press Enter"])
        client.request("client_add_key Enter Up")
        time.sleep(2.5)
        client.read(0.2)
        self.assertEqual([line for line in client.seen if line.startswith("key ")], [],
                         "LCDd passed on a key that keyd read")
        server.stop(signal.SIGKILL)
        keys, text = self.keyd_keys(out)
        self.assertEqual(keys, [5, 1, 3], text)
        said = re.findall(r"zentak: the keys of 0x3c on /dev/i2c-1 are read by zentak_keyd "
                          r"\(pid \d+\); stop it to read them here; Keys=none in \[zentak\] "
                          r"leaves them to it", server.log)
        self.assertEqual(len(said), 1, server.log)
        self.assertEqual(server.display()[0], "press Enter     ", server.report)
        self.assert_clean_run(server)

    def test_keys_none_leaves_every_key_to_keyd(self):
        # keyd starts once LCDd serves: with Keys=none LCDd never took the keys.
        out, keyd = self.keyd_beside(delay=1.0)
        server = self.lcdd(section="Keys=none\n", keys="5@1.6s,1@1.8s,3@2.0s", beside=keyd)
        server.wait_until_serving()
        client = self.client(server, "keys")
        client.show("k", ["keyd has them"])
        client.request("client_add_key Enter Up")
        time.sleep(2.6)
        server.stop(signal.SIGKILL)
        keys, text = self.keyd_keys(out)
        self.assertEqual(keys, [5, 1, 3], text)
        self.assertNotIn("waiting", text)
        self.assertNotIn("read by", server.log)
        self.assert_clean_run(server)

    def test_a_screen_another_program_wrote_over_is_drawn_again_whole(self):
        if not os.access(ZENTAK, os.X_OK):
            self.skipTest("the zentak command is not built here")
        go, done = os.path.join(self.tmp.name, "go"), os.path.join(self.tmp.name, "done")
        beside = (f"(for i in $(seq 200); do [ -e {go} ] && break; sleep 0.05; done; "
                  f"{ZENTAK} -a 0x3c print 'hello from cron'; echo $? > {done})")
        server = self.lcdd(beside=beside)
        server.wait_until_serving()
        client = self.client(server, "still")
        client.show("s", ["AAAAAAAAAAAAAAAB", "row two"])
        client.expect(r"^listen s$")
        time.sleep(0.3)
        open(go, "w").close()
        wait_until(lambda: read_text(done).strip(), 10, "the zentak command beside to end")
        # LCDd flushes its unchanged frame several times a second.
        time.sleep(0.6)
        server.stop(signal.SIGKILL)
        with open(done) as f:
            self.assertEqual(f.read().strip(), "0")
        self.assertEqual(server.display(), ["AAAAAAAAAAAAAAAB", "row two         "], server.report)
        self.assert_clean_run(server)

    def test_two_clients_take_turns_and_neither_garbles_the_other(self):
        server = self.lcdd(server="WaitTime=1\n")
        server.wait_until_serving()
        screens = {
            "a": ["AAAA first AAAAA", "1234567890abcdef"],
            "b": ["second", "   b"],
        }
        clients = {}
        for name, rows in screens.items():
            clients[name] = self.client(server, f"client-{name}")
            clients[name].show(name, rows)
        # LCDd switches back and forth: three turns at least.
        turns = []
        deadline = time.monotonic() + 8
        while time.monotonic() < deadline and len(turns) < 3:
            for name, client in clients.items():
                client.read(0.05)
                for line in client.pending():
                    if line == f"listen {name}":
                        turns.append(name)
                client.lines.clear()
        self.assertGreaterEqual(len(turns), 3, turns)
        self.assertEqual(set(turns), {"a", "b"}, turns)
        self.assertTrue(all(x != y for x, y in zip(turns, turns[1:])), turns)
        # Well inside the turn of the last one to be shown (1 s each).
        time.sleep(0.5)
        server.stop(signal.SIGKILL)
        shown = [row.rstrip() for row in server.display()]
        self.assertEqual(shown, screens[turns[-1]], server.report)
        self.assert_clean_run(server)

    def test_two_lcdd_each_serve_their_own_module(self):
        # One LCDd a display: each with its own configuration file, port and
        # Address=, both on one bus. A client of each shows its screen.
        server = self.lcdd(addresses=["0x3c", "0x3d"])
        server.wait_until_serving()
        screens = {"0x3c": ["Door one", "from the first"], "0x3d": ["Door two", "second server"]}
        clients = []
        for port, (address, rows) in zip(server.ports, screens.items()):
            client = Client(port)
            self.addCleanup(client.close)
            client.hello(f"client-{address}")
            client.show("s", rows)
            clients.append(client)
        for client in clients:
            client.expect(r"^listen s$")
        time.sleep(0.5)
        server.stop(signal.SIGKILL)
        for address, rows in screens.items():
            self.assertEqual([row.rstrip() for row in server.display(address)], rows,
                             server.report)
        self.assertEqual(server.report.count("pauses: all long enough"), 2, server.report)
        self.assertNotIn("not understood", server.report, server.report)

    def test_stopping_lcdd_mid_flush_leaves_its_goodbye_whole(self):
        # LCDd draws its goodbye screen from its signal handler, so it lands
        # in the middle of whatever flush was under way; with a client that
        # changes both rows every frame, one always is.
        server = self.lcdd(server='GoodBye="  zentak says"\nGoodBye="    goodbye"\n')
        server.wait_until_serving()
        client = self.client(server, "busy")
        client.show("s", ["x" * 16, "y" * 16])
        client.expect(r"^listen s$")
        for i in range(40):
            a, b = ("0123456789abcdef", "ghijklmnopqrstuv")[:: 1 if i % 2 else -1]
            client.send(f'widget_set s r1 1 1 "{a}"')
            client.send(f'widget_set s r2 1 2 "{b}"')
            time.sleep(0.02)
        server.stop(signal.SIGTERM)
        self.assertEqual(server.status, 0, server.log)
        self.assertEqual(server.display(), ["  zentak says   ", "    goodbye     "], server.report)
        self.assert_clean_run(server)

    def test_a_module_that_stops_answering_is_reported_once_and_lcdd_goes_on(self):
        server = self.lcdd(fail_after=80)  # start-up and a few frames, then nothing answers
        server.wait_until_serving()
        client = self.client(server, "on")
        client.show("s", ["still here"])
        time.sleep(1.0)
        client.send("noop")  # LCDd still serves its clients
        client.expect(r"^noop complete$")
        server.stop(signal.SIGTERM)
        self.assertEqual(server.status, 0, server.log)
        failures = re.findall(r"^zentak: .* failed on /dev/i2c-1: .*$", server.log, re.M)
        self.assertEqual(len(failures), 1, server.log)
        self.assertIn("No such device or address", failures[0])
        self.assertIn("the whole screen is sent again once the module answers", failures[0])

    def test_a_module_that_answers_late_or_loses_power_gets_its_whole_screen_back(self):
        # No power for LCDd's first 1.5 s, then a power cut later on: the
        # driver waits at the start, and after each cut sends the text, the
        # custom characters, the backlight and the contrast again.
        server = self.lcdd(section="Backlight=300\nContrast=600\n",
                           emu_options=["--power-cut", "0s+1500ms,4s+300ms"])
        server.wait_until_serving(timeout=8)
        client = self.client(server, "back")
        client.show("s", ["after the cut"])
        client.request("widget_add s h hbar")
        client.request("widget_set s h 1 2 8")
        client.expect(r"^listen s$")
        started = time.monotonic()
        time.sleep(max(0.0, 5.5 - (started - server.started)))
        server.stop(signal.SIGKILL)
        self.assertEqual(server.display()[0][:13], "after the cut", server.report)
        self.assertEqual(server.code_at(2, 1), 0xFF, server.report)
        code = server.code_at(2, 2)
        self.assertIn(code, range(8, 16), server.report)
        self.assertEqual(server.patterns().get(code - 8), ["###.."] * 8, server.report)
        m = re.search(r"^backlight (\d+), contrast (\d+)", server.report, re.M)
        self.assertEqual((int(m.group(1)), int(m.group(2))), (77, 153), server.report)
        self.assertIn("trying again for up to 5 s", server.log)
        self.assertNotIn("init failed", server.log)
        # The cut in the run is one spell of failures: one line, and one on return.
        failures = re.findall(r"^zentak: .* failed on /dev/i2c-1: .*$", server.log, re.M)
        self.assertEqual(len(failures), 1, server.log)

    def test_a_power_cut_while_nothing_changes_is_mended_by_the_refresh(self):
        # A screen that does not change, keys left to keyd (Keys=none): LCDd
        # sends nothing, so a 200 ms cut at 4 s shows no failure, and the
        # display stays blank but for Refresh=1.
        server = self.lcdd(section="Keys=none\nRefresh=1\n", emu_options=["--power-cut", "4s+200ms"])
        server.wait_until_serving(timeout=8)
        client = self.client(server, "still")
        client.show("s", ["still here"])
        client.expect(r"^listen s$")
        time.sleep(max(0.0, server.started + 6.5 - time.monotonic()))
        server.stop(signal.SIGKILL)
        self.assertIn("power cuts: 1", server.report)
        self.assertEqual(server.display()[0][:10], "still here", server.report)

    def test_glitches_of_the_bus_are_no_news_for_the_log(self):
        # One transaction in 100 fails (seeded), while the client's text
        # changes every 50 ms: each glitch is mended by a following flush
        # and no spell lasts a second, so the log has no failure line, and
        # the display ends right.
        server = self.lcdd(emu_options=["--errors", "eio:1%", "--seed", "3"])
        server.wait_until_serving(timeout=8)
        client = self.client(server, "busy")
        client.show("s", ["count 0"])
        client.expect(r"^listen s$")
        for n in range(1, 41):
            client.request(f'widget_set s r1 1 1 "count {n}"')
            time.sleep(0.05)
        time.sleep(1.0)
        server.stop(signal.SIGKILL)
        self.assertRegex(server.report, r"EIO|eio|Input/output", server.report)
        self.assertEqual(server.display()[0][:8], "count 40", server.report)
        failures = re.findall(r"^zentak: .* failed on /dev/i2c-1: .*$", server.log, re.M)
        self.assertEqual(failures, [], server.log)

    def test_a_key_lost_in_a_failed_read_is_said_once_a_spell(self):
        # Replies of the key command lost after the module handed a code
        # out: each key reaches the client at most once, and the log says
        # every code that may be lost, yet not a line per failed read (the
        # driver takes a code without asking the count first, so almost
        # every failed read counts): the first of a spell at once, then a
        # total at most every KeyLossReport= seconds, and what is left when
        # LCDd stops.
        names = ["Up", "Down", "Left", "Right", "Enter", "Escape"]
        keys = ",".join(f"{code}@{2000 + 150 * code}ms" for code in range(1, 7))
        for section, until, totals in (("", 4.0, 0), ("KeyLossReport=1\n", 5.5, 2)):
            with self.subTest(section=section):
                server = self.lcdd(section=section, keys=keys,
                                   emu_options=["--errors", "eio:40%:read:3", "--seed", "2"])
                server.wait_until_serving(timeout=8)
                client = self.client(server, "keys")
                client.show("k", ["keys"])
                client.request("client_add_key " + " ".join(names))
                # The last key at 2.9 s, and a second for its reply.
                while time.monotonic() - server.started < until:
                    client.read(0.1)
                ran = time.monotonic() - server.started
                server.stop(signal.SIGTERM)
                got = [line[4:] for line in client.seen if line.startswith("key ")]
                self.assertEqual(len(got), len(set(got)), got)
                lost = int((re.search(r"^key codes lost: (\d+)", server.report, re.M) or [0, 0])[1])
                self.assertGreaterEqual(lost, 1, server.report)  # else the seed shows nothing
                self.assertIn("key buffer: empty", server.report)
                self.assertEqual(len(got) + lost, 6, (got, server.report))
                first = [l for l in server.log.splitlines() if "a key code may be lost" in l]
                more = [int(m[1]) for m in re.finditer(r"(\d+) more key codes? may be lost (in the last|since)",
                                                       server.log)]
                self.assertEqual(len(first), 1, server.log)
                self.assertGreaterEqual(1 + sum(more), lost, server.log)
                # A total each period while reads keep failing, and one at the stop.
                self.assertLessEqual(len(more), 1 + int(ran / (1 if totals else 60)), server.log)
                self.assertGreaterEqual(len(more), totals, server.log)

    def test_settings_lcdd_cannot_use_keep_it_from_starting(self):
        cases = [
            ("Address=0x99\n", "zentak: Address 0x99: the chip address is out of range (0x03-0x77)"),
            ("Backlight=bright\n", 'zentak: Backlight "bright" is not a number; give it in decimal'),
            ("Contrast=2000\n", "zentak: Contrast 2000 is out of range; it takes 0 to 1000"),
            ("Refresh=100000\n", "zentak: Refresh 100000 is out of range; it takes 0 to 86400"),
            ("KeyLossReport=0\n", "zentak: KeyLossReport 0 is out of range; it takes 1 to 86400"),
            ("Rom=a01\n", "zentak: Rom 'a01' is neither a00 (the Japanese character ROM"),
            ('KeyMap_3="Left arrow"\n', "zentak: KeyMap_3 'Left arrow' is not a key name"),
            ("Bus=bus-one\n", "zentak: Bus bus-one is no I2C bus: give its number (3 for /dev/i2c-3)"),
            ("Bus=/dev/i2c-7\n", "zentak: cannot open the I2C bus /dev/i2c-7: No such file or directory; "
                                "the buses here are: 1 (Bus=N in LCDd.conf chooses one)"),
        ]
        for section, message in cases:
            with self.subTest(section=section):
                server = Lcdd(self.tmp.name, section=section)
                server.finish()
                self.assertNotEqual(server.status, 0, server.log)
                self.assertIn(message, server.log)
                self.assertIn("Driver [zentak] init failed", server.log)


if __name__ == "__main__":
    unittest.main()
