# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""What the bridge's tests run it against: Debian's mosquitto on 127.0.0.1
(or inside a network namespace the test made), with a CA and certificates
made by openssl, a password file and an ACL; the bridge under zentak_emu; and
mosquitto_sub/mosquitto_pub as the other side. Every wait is bounded."""

import os
import pwd
import queue
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

BRIDGE = os.environ["ZENTAK_MQTT"]
EMU = os.environ["ZENTAK_EMU"]
KEYD = os.environ.get("ZENTAK_KEYD", "")
ZENTAK = os.environ.get("ZENTAK", "")
WORK = os.environ.get("TEST_TMPDIR", "/tmp")

CONTROLLER, CONTROLLER_PASSWORD = "controller", "controller-secret"


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, timeout=60, **kw)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Pki:
    """A CA, a server certificate for the given names, and a second CA that
    signed nothing of the broker's (the untrusted one)."""

    def __init__(self, folder, ips=("127.0.0.1",)):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.ca = self._ca("ca")
        self.other_ca = self._ca("other-ca")
        self.key = os.path.join(folder, "server.key")
        self.cert = os.path.join(folder, "server.crt")
        csr = os.path.join(folder, "server.csr")
        ext = os.path.join(folder, "server.ext")
        with open(ext, "w") as f:
            f.write("subjectAltName=DNS:localhost," + ",".join("IP:" + ip for ip in ips) + "\n")
        run(["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key,
             "-out", csr, "-subj", "/CN=localhost"])
        run(["openssl", "x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", self.ca + ".key",
             "-CAcreateserial", "-out", self.cert, "-days", "2", "-extfile", ext])

    def _ca(self, name):
        path = os.path.join(self.folder, name + ".crt")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
             path + ".key", "-out", path, "-days", "2", "-subj", "/CN=zentak test " + name])
        return path


class Broker:
    """mosquitto with TLS, a password file and the ACL example's rules."""

    def __init__(self, folder, pki, boards, port=None, host="127.0.0.1", netns=None):
        self.folder, self.pki, self.host, self.netns = folder, pki, host, netns
        self.port = port or free_port()
        os.makedirs(folder, exist_ok=True)
        self.passwords = os.path.join(folder, "passwords")
        open(self.passwords, "w").close()
        for user, password in [(CONTROLLER, CONTROLLER_PASSWORD)] + [(b, b + "-secret") for b in boards]:
            run(["mosquitto_passwd", "-b", self.passwords, user, password])
        os.chmod(self.passwords, 0o600)
        self.acl = os.path.join(folder, "acl")
        with open(self.acl, "w") as f:
            f.write(open(os.path.join(os.path.dirname(__file__), "..", "mosquitto-acl.example")).read())
            f.write(f"\nuser {CONTROLLER}\ntopic readwrite zentak/#\ntopic readwrite homeassistant/#\n")
        self.conf = os.path.join(folder, "mosquitto.conf")
        with open(self.conf, "w") as f:
            # Run as root, mosquitto would become the user mosquitto, who cannot
            # read the test's private folder.
            f.write(f"""user {pwd.getpwuid(os.geteuid()).pw_name}
per_listener_settings false
allow_anonymous false
password_file {self.passwords}
acl_file {self.acl}
persistence false
log_dest file {folder}/mosquitto.log
log_type all
connection_messages true
listener {self.port} {host}
cafile {pki.ca}
certfile {pki.cert}
keyfile {pki.key}
""")
        self.process = None
        self.start()

    def start(self):
        argv = ["mosquitto", "-c", self.conf]
        if self.netns:
            argv = ["ip", "netns", "exec", self.netns] + argv
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if "Opening ipv4 listen socket" in self.log() and self._answers():
                return
            if self.process.poll() is not None:
                raise RuntimeError("mosquitto ended: " + self.process.stderr.read().decode())
            time.sleep(0.05)
        raise RuntimeError("mosquitto did not start listening within 10 s")

    def _answers(self):
        if self.netns:
            return True
        try:
            with socket.create_connection((self.host, self.port), timeout=0.5):
                return True
        except OSError:
            return False

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def log(self):
        try:
            return open(os.path.join(self.folder, "mosquitto.log"), errors="replace").read()
        except FileNotFoundError:
            return ""

    def client_args(self, user=CONTROLLER, password=CONTROLLER_PASSWORD):
        return ["-h", self.host, "-p", str(self.port),
                "--cafile", self.pki.ca, "-u", user, "-P", password]

    def wrap(self, argv):
        return ["ip", "netns", "exec", self.netns] + argv if self.netns else argv

    def publish(self, topic, payload, retain=False):
        argv = ["mosquitto_pub"] + self.client_args() + ["-q", "1", "-t", topic, "-m", payload]
        if retain:
            argv.append("-r")
        run(self.wrap(argv))

    def publish_bytes(self, topic, payload):
        argv = ["mosquitto_pub"] + self.client_args() + ["-q", "1", "-t", topic, "-s"]
        subprocess.run(self.wrap(argv), input=payload, check=True, timeout=30, capture_output=True)

    def subscribe(self, *topics):
        return Subscription(self, topics)

    def retained(self, topic_filter, wait=1.5):
        """The retained messages under a filter, {topic: payload}."""
        argv = ["mosquitto_sub"] + self.client_args() + [
            "-t", topic_filter, "--retained-only", "-W", str(int(wait) or 1), "-F", "%t\t%p"]
        out = subprocess.run(self.wrap(argv), capture_output=True, timeout=30).stdout
        found = {}
        for line in out.decode("utf-8", "replace").splitlines():
            topic, _, payload = line.partition("\t")
            found[topic] = payload
        return found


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
        # A bridge of another build (on a bus that answers at once) runs alone.
        emu = [EMU] + list(emu_options) + ["--report", self.report, "--"] if bridge is None else []
        argv = emu + [bridge or BRIDGE,
                "--host", broker.host, "--port", str(broker.port),
                "--tls-ca-file", ca or broker.pki.ca, "--username", name, "--password-file", pw,
                "--prefix", self.prefix, "--keepalive", "5", "--readings-interval", "0"]
        argv += list(bridge_options)
        if beside:
            # A program beside the bridge on the same emulated module, started first.
            argv = emu + ["sh", "-c", beside + ' & sleep 0.5; exec "$@"', "sh"] + argv[len(emu):]
        if netns:
            argv = ["ip", "netns", "exec", netns] + argv
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        start_new_session=True)
        self.err_text = ""

    def bridge_pid(self):
        """The bridge, zentak_emu's child."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    stat = open(f"/proc/{pid}/stat").read()
                    exe = os.readlink(f"/proc/{pid}/exe")
                except OSError:
                    continue
                ppid = int(stat.rsplit(")", 1)[1].split()[1])
                if os.path.basename(exe) in ("zentak-mqtt", "zentak_mqtt_nullbus") and (
                        int(pid) == self.process.pid or self._in_tree(ppid)):
                    return int(pid)
            time.sleep(0.05)
        raise RuntimeError("no bridge process found")

    def _in_tree(self, pid):
        for _ in range(4):
            if pid == self.process.pid:
                return True
            try:
                stat = open(f"/proc/{pid}/stat").read()
            except OSError:
                return False
            pid = int(stat.rsplit(")", 1)[1].split()[1])
        return False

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
        report = open(self.report).read() if os.path.exists(self.report) else ""
        return self.process.returncode, self.err_text, report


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
    return [line[1:17] for line in report.splitlines() if line.startswith("|")][:2]


def transactions(report):
    for line in report.splitlines():
        if line.startswith("transactions: "):
            return int(line.split()[1])
    return -1
