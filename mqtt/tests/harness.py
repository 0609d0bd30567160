# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""What the bridge's tests run it against: Debian's mosquitto on 127.0.0.1
(or inside a network namespace the test made), with a CA and certificates
made by openssl, a password file and an ACL; the bridge under zentak_emu; and
mosquitto_sub/mosquitto_pub as the other side. Every wait is bounded."""

import os
import queue
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import zentak_testing
from zentak_testing import Pki, descendants, emulator_argv, process_exe, read_report, wait_until

BRIDGE = os.environ["ZENTAK_MQTT"]
EMU = zentak_testing.emulator_program()
KEYD = os.environ.get("ZENTAK_KEYD", "")
ZENTAK = os.environ.get("ZENTAK", "")
WORK = os.environ.get("TEST_TMPDIR", "/tmp")

CONTROLLER, CONTROLLER_PASSWORD = "controller", "controller-secret"


class Broker(zentak_testing.Broker):
    """mosquitto with TLS, a password file and the ACL example's rules; its
    clients are the controller unless they say otherwise."""

    def __init__(self, folder, pki, boards, port=None, host="127.0.0.1", netns=None):
        users = {CONTROLLER: CONTROLLER_PASSWORD, **{b: b + "-secret" for b in boards}}
        with open(os.path.join(os.path.dirname(__file__), "..", "mosquitto-acl.example")) as f:
            acl = f.read()
        acl += f"\nuser {CONTROLLER}\ntopic readwrite zentak/#\ntopic readwrite homeassistant/#\n"
        super().__init__(folder, port=port, host=host, netns=netns, pki=pki, users=users, acl=acl)

    def client_args(self, user=CONTROLLER, password=CONTROLLER_PASSWORD):
        return super().client_args(user, password)

    def subscribe(self, *topics):
        return Subscription(self, topics)


class Subscription:
    """mosquitto_sub in the background: each message as (retained, qos, topic, payload)."""

    def __init__(self, broker, topics):
        probe = f"zentak/probe/{os.getpid()}-{id(self)}"
        argv = ["mosquitto_sub"] + broker.client_args() + ["-q", "1", "-F", "%r\t%q\t%t\t%p"]
        for t in list(topics) + [probe]:
            argv += ["-t", t]
        self.process = subprocess.Popen(broker.wrap(argv), stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.messages = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()
        # Subscribed before anything the test does next: a probe comes back.
        for _ in range(20):
            broker.publish(probe, "probe")
            if self.wait_for(lambda m: m[2] == probe, timeout=0.5):
                break
        else:
            raise RuntimeError("mosquitto_sub did not subscribe within 10 s")
        self.seen = [m for m in self.seen if m[2] != probe]

    def _read(self):
        for raw in self.process.stdout:
            retained, qos, topic, payload = raw.decode("utf-8", "replace").rstrip("\n").split("\t", 3)
            self.messages.put((retained == "1", int(qos), topic, payload, time.monotonic()))

    def wait_for(self, predicate, timeout=10):
        """The first message (new, or one already seen) that predicate accepts, or None."""
        for m in list(self.seen):
            if predicate(m):
                return m
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                if os.environ.get("MQTT_TEST_DEBUG"):
                    print("waited in vain; seen:", self.seen[-12:])
                return None
            try:
                m = self.messages.get(timeout=left)
            except queue.Empty:
                if os.environ.get("MQTT_TEST_DEBUG"):
                    print("waited in vain; seen:", self.seen[-12:], flush=True)
                return None
            if not m[2].startswith("zentak/probe/"):
                self.seen.append(m)
            if predicate(m):
                return m

    def drain(self, seconds):
        self.wait_for(lambda m: False, timeout=seconds)
        return self.seen

    def close(self):
        self.process.kill()
        self.process.wait(timeout=10)


def message(topic, payload=None, retained=None):
    return lambda m: m[2] == topic and (payload is None or m[3] == payload) and (
        retained is None or m[0] == retained)


class Board:
    """zentak-mqtt under zentak_emu, as board NAME on the broker."""

    def __init__(self, broker, name, emu_options=(), bridge_options=(), password=None,
                 ca=None, netns=None, bridge=None, beside=None):
        self.name, self.broker = name, broker
        self.prefix = "zentak/" + name
        self.report = os.path.join(broker.folder, name + ".report")
        pw = os.path.join(broker.folder, name + ".password")
        with open(pw, "w") as f:
            f.write((password if password is not None else name + "-secret") + "\n")
        os.chmod(pw, 0o600)
        argv = [bridge or BRIDGE,
                "--host", broker.host, "--port", str(broker.port),
                "--tls-ca-file", ca or broker.pki.ca, "--username", name, "--password-file", pw,
                "--prefix", self.prefix, "--keepalive", "5", "--readings-interval", "0"]
        argv += list(bridge_options)
        if beside:
            # A program beside the bridge on the same emulated module, started first.
            argv = ["sh", "-c", beside + ' & sleep 0.5; exec "$@"', "sh"] + argv
        # A bridge of another build (on a bus that answers at once) runs alone.
        if bridge is None:
            argv = emulator_argv(argv, emu=EMU, options=emu_options, report=self.report)
        if netns:
            argv = ["ip", "netns", "exec", netns] + argv
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        start_new_session=True)
        self.err_text = ""

    def bridge_pid(self):
        """The bridge, zentak_emu's child."""
        def bridge():
            for pid in [self.process.pid] + descendants(self.process.pid):
                if process_exe(pid) in ("zentak-mqtt", "zentak_mqtt_nullbus"):
                    return pid
            return None
        try:
            return wait_until(bridge, 5, "the bridge's process")
        except AssertionError:
            raise RuntimeError("no bridge process found") from None

    def stop(self, sig=signal.SIGTERM):
        """Stops the bridge (zentak_emu then writes its report): (status, stderr, report)."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, sig)
        try:
            _, err = self.process.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            _, err = self.process.communicate(timeout=5)
        self.err_text = err.decode("utf-8", "replace")
        return self.process.returncode, self.err_text, read_report(self.report)


class BrokerTest(unittest.TestCase):
    """A test on a broker of its own: the boards and subscriptions it starts
    end with it. A subclass gives the certificates (pki()) and may name more
    boards the broker knows."""
    boards_named = ("board1",)

    def pki(self):
        raise NotImplementedError

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix=self.id().rsplit(".", 1)[1] + "-", dir=WORK)
        self.broker = Broker(self.folder, self.pki(), boards=list(self.boards_named))
        self.boards, self.subs = [], []

    def tearDown(self):
        for b in self.boards:
            b.stop(signal.SIGKILL)
        for s in self.subs:
            s.close()
        self.broker.stop()


def display_rows(report):
    """The two display lines of zentak_emu's report."""
    return zentak_testing.Report(report).display()


def transactions(report):
    return zentak_testing.Report(report).transactions()
