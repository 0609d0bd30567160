# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Debian's mosquitto on 127.0.0.1 (or inside a network namespace the test
made), anonymous or with a password file, an ACL and TLS from certificates
openssl makes; mosquitto_pub/mosquitto_sub as a client of it."""

import os
import pwd
import subprocess

from .processes import read_text
from .waiting import free_port, port_answers, wait_until


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, timeout=60, **kw)


class Pki:
    """A CA, a server certificate for localhost and the given addresses, and
    a second CA that signed nothing of the broker's (the untrusted one)."""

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
    """mosquitto serving on host:port (a free one unless given), started at
    once, its log in folder/mosquitto.log. users ({name: password}) makes
    it refuse anonymous clients; acl is the text of its ACL file; pki
    (a Pki) puts TLS on the listener."""

    def __init__(self, folder, port=None, host="127.0.0.1", netns=None, pki=None, users=None, acl=None):
        self.folder, self.pki, self.host, self.netns = folder, pki, host, netns
        self.port = port or free_port()
        os.makedirs(folder, exist_ok=True)
        lines = [
            # Run as root, mosquitto would become the user mosquitto, who cannot
            # read the test's private folder.
            f"user {pwd.getpwuid(os.geteuid()).pw_name}",
            "per_listener_settings false",
            f"allow_anonymous {'false' if users else 'true'}",
        ]
        if users:
            self.passwords = os.path.join(folder, "passwords")
            open(self.passwords, "w").close()
            for user, password in users.items():
                run(["mosquitto_passwd", "-b", self.passwords, user, password])
            os.chmod(self.passwords, 0o600)
            lines.append(f"password_file {self.passwords}")
        if acl is not None:
            self.acl = os.path.join(folder, "acl")
            with open(self.acl, "w") as f:
                f.write(acl)
            lines.append(f"acl_file {self.acl}")
        lines += ["persistence false", f"log_dest file {folder}/mosquitto.log", "log_type all",
                  "connection_messages true", f"listener {self.port} {host}"]
        if pki:
            lines += [f"cafile {pki.ca}", f"certfile {pki.cert}", f"keyfile {pki.key}"]
        self.conf = os.path.join(folder, "mosquitto.conf")
        with open(self.conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(self.wrap(["mosquitto", "-c", self.conf]),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        def listening():
            if "Opening ipv4 listen socket" in self.log() and (
                    self.netns or port_answers(self.port, self.host)):
                return True
            if self.process.poll() is not None:
                raise RuntimeError("mosquitto ended: " + self.process.stderr.read().decode())
            return False
        try:
            wait_until(listening, 10, "mosquitto to listen")
        except AssertionError:
            raise RuntimeError("mosquitto did not start listening within 10 s") from None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def log(self):
        return read_text(os.path.join(self.folder, "mosquitto.log"))

    def client_args(self, user=None, password=None):
        """mosquitto_pub's and mosquitto_sub's options for this broker."""
        args = ["-h", self.host, "-p", str(self.port)]
        if self.pki:
            args += ["--cafile", self.pki.ca]
        if user is not None:
            args += ["-u", user, "-P", password]
        return args

    def wrap(self, argv):
        """argv as run where the broker is (its network namespace)."""
        return ["ip", "netns", "exec", self.netns] + argv if self.netns else argv

    def publish(self, topic, payload, retain=False):
        argv = ["mosquitto_pub"] + self.client_args() + ["-q", "1", "-t", topic, "-m", payload]
        if retain:
            argv.append("-r")
        run(self.wrap(argv))

    def publish_bytes(self, topic, payload):
        argv = ["mosquitto_pub"] + self.client_args() + ["-q", "1", "-t", topic, "-s"]
        subprocess.run(self.wrap(argv), input=payload, check=True, timeout=30, capture_output=True)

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
