#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs the command examples of README.md and of the man pages, as a reader
would type them, on the emulated module: an example that does not run as
written (a quoting slip, an option that is gone) fails.

An example of zentak_emu runs as it is; any other runs under zentak_emu,
with the module on the bus and at the address that the example names.
One still running after its time (a monitor, a daemon, a long tuning run)
passes when it started without an error. What cannot run here is named with
the reason and passed over.

Usage: run_examples.py SOURCE_DIR WORK_DIR NAME=PATH...
(NAME=PATH: the built programs the examples call, zentak=... and so on)"""
import concurrent.futures
import os
import pathlib
import re
import signal
import subprocess
import sys

TIME_LIMIT = 4  # seconds for one example

# The programs whose examples are run.
OURS = ("zentak", "zentak_emu", "zentak_lcd", "zentak_tune", "zentak_keyd", "i2cdetect")

# Why an example is passed over, by a pattern of its line.
NOT_HERE = [
    (re.compile(r"^sudo |^systemctl |^journalctl "), "needs root and the installed service"),
    (re.compile(r"--live"), "needs a terminal (live_view_in_a_terminal runs it in tmux)"),
    (re.compile(r"&\s*$"), "runs beside the next line (the LCDd tests run that pair)"),
    (re.compile(r"zentak-mqtt"), "needs an MQTT broker (mqtt_bridge_on_mosquitto runs it on mosquitto)"),
]

def recording() -> str:
    """A tune recording: hands off for a second, then each key held at 300."""
    rows = ["ms,touching," + ",".join(f"delta{c}" for c in range(1, 9))]
    for i in range(450):
        key = i // 50 if i >= 50 else 0
        rows.append(f"{20 * i},{key}," + ",".join(
            str(300 if c == key else i % 2) for c in range(1, 9)))
    return "\n".join(rows) + "\n"


# Files an example names, as a reader would have them.
FIXTURES = {"my.map": "# menu\n5 KEY_ENTER\n7 KEY_ESC\n", "panel.csv": recording()}


def unroff(line: str) -> str:
    """A man page line as the reader sees it."""
    line = re.sub(r"^\.(B|I|BI|IB|BR|RB|IR|RI) ", "", line)
    for roff, text in ((r"\-", "-"), (r"\(dq", '"'), (r"\(de", "°"), (r"\e", "\\"),
                       (r"\fB", ""), (r"\fI", ""), (r"\fR", ""), (r"\fP", "")):
        line = line.replace(roff, text)
    return line


def man_examples(page: pathlib.Path):
    """The command lines of the page's EXAMPLES section: in its .nf or .EX
    blocks, and the .B lines of its indented (.RS) blocks."""
    in_examples = in_block = indented = False
    for number, line in enumerate(page.read_text().splitlines(), 1):
        if line.startswith(".SH"):
            in_examples = line.split(None, 1)[1:] in (["EXAMPLES"], ["EXAMPLE"])
            continue
        if line in (".nf", ".EX", ".fi", ".EE"):
            in_block = line in (".nf", ".EX")
            continue
        if line in (".RS", ".RE"):
            indented = line == ".RS"
            continue
        taken = (in_block and not line.startswith(".")) or \
            ((in_block or indented) and line.startswith(".B "))
        if in_examples and taken:
            command = unroff(line).strip()
            if command.split(" ", 1)[0] in OURS:
                yield f"{page.name}:{number}", command


def readme_examples(readme: pathlib.Path):
    """The command lines of the README's shell blocks ("$ " taken off)."""
    in_block = False
    for number, line in enumerate(readme.read_text().splitlines(), 1):
        if line.startswith("```"):
            in_block = not in_block
            continue
        if not in_block:
            continue
        command = line[2:] if line.startswith("$ ") else line
        if command.split(" ", 1)[0] in OURS:
            yield f"{readme.name}:{number}", command.strip()


def run(where: str, command: str, emu: str, work: pathlib.Path, env: dict):
    """(passed, what to say)"""
    for pattern, reason in NOT_HERE:
        if pattern.search(command):
            return True, f"not run: {where}: {command}  ({reason})"
    folder = work / re.sub(r"[^A-Za-z0-9]+", "_", where)
    folder.mkdir(parents=True, exist_ok=True)
    for name, text in FIXTURES.items():
        (folder / name).write_text(text)
    if command.startswith("zentak_emu "):
        argv = ["bash", "-c", command]
    else:
        # The module where the example looks for it.
        argv = [emu, "--report", str(folder / "report")]
        bus, address = re.search(r" -b (\d+)\b", command), re.search(r" -a (0x[\w,]+)", command)
        argv += ["--bus", bus.group(1)] if bus else []
        for each in address.group(1).split(",") if address else []:
            argv += ["--address", each]
        argv += ["--", "bash", "-c", command]
    child = subprocess.Popen(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             start_new_session=True)
    try:
        out, err = child.communicate(timeout=TIME_LIMIT)
        still_running = False
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        out, err = child.communicate()
        still_running = True
    said = f"{where}: {command}\n  status {'(still running)' if still_running else child.returncode}"
    said += "".join(f"\n  | {line}" for line in (out + err).splitlines()[-12:])
    ok = (child.returncode == 0 or still_running) and "Error:" not in err and \
        "Usage:" not in err and "zentak_emu:" not in err
    return ok, ("ok: " if ok else "FAILED: ") + said


def main() -> int:
    source, work = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    programs = dict(arg.split("=", 1) for arg in sys.argv[3:])
    work.mkdir(parents=True, exist_ok=True)
    bin_dir = work / "bin"
    bin_dir.mkdir(exist_ok=True)
    for name, path in programs.items():
        link = bin_dir / name
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(path)
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ.get('PATH', '')}:/usr/sbin:/sbin")
    examples = list(readme_examples(source / "README.md"))
    for page in sorted((source / "docs").glob("*.[0-9]")):
        examples += list(man_examples(page))
    # A program left out of this build (zentak_keyd without libevdev).
    for name in sorted({c.split(" ", 1)[0] for _, c in examples} - set(programs) - {"i2cdetect"}):
        NOT_HERE.append((re.compile(rf"^{name} |-- {name} "), f"{name} is not built here"))
    if not examples:
        print("FAILED: no examples found")
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda e: run(*e, programs["zentak_emu"], work, env), examples))
    for _, said in results:
        print(said)
    failed = sum(not ok for ok, _ in results)
    print(f"{len(results) - failed} of {len(results)} examples ran as written")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
