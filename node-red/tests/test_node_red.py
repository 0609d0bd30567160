# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The Node-RED nodes and the shipped flow in a real Node-RED, installed from
the npm registry into the build tree (once; later runs reuse it), against
Debian's mosquitto on loopback and zentak-mqtt on the emulated module, as the
README starts it. One Node-RED start: a key reaches a flow's output and the
shipped flow's first row, a message reaches the display, a setting is written
and read back. Skipped, saying so, where npm or the registry cannot be had."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from zentak_testing import Broker, Emulated, free_port, wait_until

BRIDGE = os.environ["ZENTAK_MQTT"]
CACHE = os.environ["NODE_RED_CACHE"]  # in the build tree
HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.dirname(HERE)
FLOW = os.path.join(PACKAGE, "..", "examples", "node-red-zentak-flow.json")
NODE_RED_VERSION = "4"
SKIP = 77


def skip(why):
    print("skip: " + why)
    sys.exit(SKIP)


def npm(args, cwd):
    return subprocess.run(["npm", "--no-audit", "--no-fund", "--no-update-notifier"] + args, cwd=cwd,
                          capture_output=True, text=True, timeout=600)


def install():
    """Node-RED in CACHE (only when missing), then this package from its
    folder as npm packs it, beside it; its mqtt dependency is Node-RED's."""
    if shutil.which("npm") is None or shutil.which("node") is None:
        skip("npm or node not found (scripts/packages/test.txt has nodejs)")
    os.makedirs(CACHE, exist_ok=True)
    offline = re.compile(r"ENOTFOUND|EAI_AGAIN|ECONNREFUSED|ETIMEDOUT|ENETUNREACH|network", re.I)

    def reason(stderr):
        return next((line for line in stderr.splitlines() if offline.search(line)), stderr.strip())
    if not os.path.exists(os.path.join(CACHE, "node_modules", "node-red", "package.json")):
        with open(os.path.join(CACHE, "package.json"), "w") as f:
            json.dump({"name": "zentak-node-red-test", "private": True}, f)
        r = npm(["install", "--omit=dev", "node-red@" + NODE_RED_VERSION], CACHE)
        if r.returncode != 0:
            if offline.search(r.stderr):
                skip("the npm registry cannot be reached: " + reason(r.stderr))
            raise AssertionError("npm install node-red failed:\n" + r.stderr)
    r = npm(["install", "--install-links", "--no-save", "--prefer-offline", PACKAGE], CACHE)
    if r.returncode != 0:
        if offline.search(r.stderr):
            skip("the npm registry cannot be reached: " + reason(r.stderr))
        raise AssertionError("npm install of the package folder failed:\n" + r.stderr)
    installed = os.path.join(CACHE, "node_modules", "node-red-contrib-zentak")
    assert os.path.isfile(os.path.join(installed, "zentak.html")) and not os.path.islink(installed), installed
    return installed


def main():
    installed = install()
    work = tempfile.mkdtemp(prefix="node-red-", dir=os.environ.get("TEST_TMPDIR", "/tmp"))
    ui = free_port()
    processes = []

    def start(argv, **kw):
        p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True, **kw)
        processes.append(p)
        return p

    keys_out, settings_out = os.path.join(work, "keys.jsonl"), os.path.join(work, "settings.jsonl")
    broker = None
    try:
        broker = Broker(work)
        port = broker.port

        # The shipped flow as it is, but for the broker's port; the nodes' own flow beside it.
        shipped = json.load(open(FLOW))
        for node in shipped:
            if node["type"] == "mqtt-broker":
                assert node["broker"] == "localhost" and node["port"] == "1883" and not node.get("usetls"), node
                node["port"] = str(port)
        tab = "test-tab"
        def out(nid, name, path):
            return [{"id": nid + "-json", "type": "json", "z": tab, "property": "payload", "action": "str",
                     "wires": [[nid]]},
                    {"id": nid, "type": "file", "z": tab, "name": name, "filename": path, "filenameType": "str",
                     "appendNewline": True, "createDir": False, "overwriteFile": "false", "wires": []}]
        ours = [
            {"id": tab, "type": "tab", "label": "zentak nodes"},
            {"id": "board", "type": "zentak-board", "broker": f"mqtt://127.0.0.1:{port}", "prefix": "zentak/door"},
            {"id": "keys", "type": "zentak keys", "z": tab, "board": "board", "wires": [["keys-out-json"]]},
            {"id": "say", "type": "mqtt in", "z": tab, "topic": "test/say", "qos": "1", "datatype": "utf8",
             "broker": "test-broker", "wires": [["display"]]},
            {"id": "display", "type": "zentak display", "z": tab, "board": "board", "row": "2", "wires": []},
            {"id": "set", "type": "mqtt in", "z": tab, "topic": "test/trigger", "qos": "1", "datatype": "utf8",
             "broker": "test-broker", "wires": [["setting"]]},
            {"id": "setting", "type": "zentak setting", "z": tab, "board": "board", "setting": "trigger",
             "wires": [["settings-out-json"]]},
            {"id": "test-broker", "type": "mqtt-broker", "broker": "127.0.0.1", "port": str(port),
             "protocolVersion": "4"},
        ] + out("keys-out", "keys", keys_out) + out("settings-out", "settings", settings_out)
        user_dir = os.path.join(work, "user")
        os.makedirs(user_dir)
        flows = os.path.join(user_dir, "flows.json")
        with open(flows, "w") as f:
            json.dump(shipped + ours, f)
        with open(os.path.join(user_dir, "settings.js"), "w") as f:
            f.write("module.exports = " + json.dumps({
                "uiHost": "127.0.0.1", "uiPort": ui, "flowFile": "flows.json", "credentialSecret": False,
                "nodesDir": [installed], "diagnostics": {"enabled": False},
                "logging": {"console": {"level": "info"}}}) + ";\n")
        red = start(["node", os.path.join(CACHE, "node_modules", "node-red", "red.js"), "-u", user_dir])
        red_log = []
        threading.Thread(target=lambda: [red_log.append(l.decode("utf-8", "replace")) for l in red.stdout],
                         daemon=True).start()
        # Every client subscribed: the shipped flow's, the board's, the test's.
        wait_until(lambda: broker.log().count("zentak/door/key") >= 2 and "test/trigger" in broker.log(),
             60, "Node-RED's subscriptions:\n" + "".join(red_log))

        # The bridge as the README starts it (on this test's broker port).
        bridge = Emulated([BRIDGE, "--host", "localhost", "--prefix", "zentak/door", "--port", str(port),
                           "--readings-interval", "0"], touch="3@2s", report=os.path.join(work, "emu.report"),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        processes.append(bridge.process)
        # It subscribes to its commands before it says online.
        wait_until(lambda: "zentak/door/bridge/availability" in broker.log(), 20, "the bridge")
        time.sleep(0.5)
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-t", "test/say",
                        "-m", "hello from red"], check=True, timeout=20)
        subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(port), "-q", "1", "-t", "test/trigger",
                        "-m", "150"], check=True, timeout=20)

        def lines(path):
            try:
                return [json.loads(l) for l in open(path) if l.strip()]
            except (FileNotFoundError, json.JSONDecodeError):
                return []
        wait_until(lambda: lines(keys_out), 20, "a key at the flow's output:\n" + "".join(red_log))
        wait_until(lambda: any(m == 150 for m in lines(settings_out)) or
             any(isinstance(m, dict) for m in lines(settings_out)), 10, "the setting read back")
        time.sleep(0.5)
        bridge.signal(signal.SIGTERM)
        assert not bridge.finish(timeout=15)[3], "the bridge did not end within 15 s of SIGTERM"
        report = bridge.report
        rows = report.display()
        assert lines(keys_out) == [{"code": 3, "name": "KEY_3", "board": "door"}], lines(keys_out)
        assert lines(settings_out)[-1] == 150, lines(settings_out)
        assert "trigger 150," in report, report
        assert rows == ["Key 3".ljust(16), "hello from red".ljust(16)], rows
        print("ok: a key reached the flow's output and the shipped flow's row 1; a message reached row 2; "
              "trigger 150 was written and read back")
        print("1 passed, 0 failed")
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, 15)
                    p.wait(timeout=10)
                except (OSError, subprocess.TimeoutExpired):
                    os.killpg(p.pid, 9)
        if broker:
            broker.stop()


if __name__ == "__main__":
    main()
