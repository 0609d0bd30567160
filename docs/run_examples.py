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

The README's MQTT blocks (those with zentak-mqtt or mosquitto_pub/_sub) run
each as one script, in a network namespace of their own (unshare -rn) with
Debian's mosquitto on localhost:1883, as a reader trying the bridge on a PC
has it; a block that names another broker is the board's and is passed
over. The README's C and C++ blocks are compiled on the build's library
and run under zentak_emu; a fragment (no main) goes into the main() a reader
would put it in. The README's Python blocks run too, under zentak_emu, with the Python
module of the build as its Python section says to use it
(PYTHONPATH=build/demo/python); each example's folder has build/demo (the
build tested) and examples/ of the source tree, as after scripts/demo.sh.
docs/python.md, the Python module's reference, has its blocks run the same
way. Every command the README gives to copy names the one build folder,
build/demo, or a board's own (build/board); every -DZENTAK_ option given is
one the build has; the README's Layout names every folder at the tree's top
and its table of packages every package of debian/control. Blocks that are
not commands are checked: an LCDd.conf's keys, a panel file under the
bridge, each shell block by bash -n.

The README's CMake and make blocks are built by the prefix-install check on
the installed library, which takes each with --block.

Usage: run_examples.py SOURCE_DIR WORK_DIR NAME=PATH...
       run_examples.py --block DOCUMENT LANGUAGE   (print its first such block)
(NAME=PATH: the built programs the examples call, zentak=... and so on;
build=PATH the build tree, python3=PATH the Python the module is built for)"""
import concurrent.futures
import importlib.util
import os
import shutil
import pathlib
import re
import signal
import subprocess
import sys

from zentak_testing import emulator_argv

TIME_LIMIT = 4  # seconds for one example
MQTT_TIME_LIMIT = 15  # for an MQTT block, which must end by itself

# The programs whose examples are run.
OURS = ("zentak", "zentak_emu", "zentak_lcd", "zentak_tune", "zentak_keyd", "i2cdetect")

# The build folder the README's commands name: the one scripts/demo.sh makes.
DEMO_BUILD = "build/demo"
# Beside it, a cross build's own (a board's).
BOARD_BUILD = "build/board"

# The documents whose code blocks run, beside the man pages' EXAMPLES.
DOCUMENTS = ("README.md", "docs/python.md")

# Why an example is passed over, by a pattern of its line.
NOT_HERE = [
    (re.compile(r"^sudo |^systemctl |^journalctl "), "needs root and the installed service"),
    (re.compile(r"--live"), "needs a terminal (live_view_in_a_terminal runs it in tmux)"),
    (re.compile(r"&\s*$"), "runs beside the next line (the LCDd tests run that pair)"),
    (re.compile(r"zentak-mqtt"), "needs an MQTT broker (mqtt_bridge_on_mosquitto runs it on mosquitto)"),
    (re.compile(r"^# needs "), "a Python module that is not installed here"),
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


def program(command: str) -> str:
    """The program a command line runs, past its VAR=value assignments
    (none for an indented line: prose in a block)."""
    if command[:1].isspace():
        return ""
    words = command.split()
    while words and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[0]):
        words.pop(0)
    return words[0] if words else ""


def python_block(code: str) -> str:
    """A Python block as a reader runs it from the source tree."""
    missing = sorted({name for name in re.findall(r"^\s*import ([\w, ]+)", code, re.M)
                      for name in (n.strip() for n in name.split(","))
                      if name and name != "zentak" and importlib.util.find_spec(name) is None})
    run = f"PYTHONPATH={DEMO_BUILD}/python python3 - <<'PY'\n{code}PY"
    return f"# needs {', '.join(missing)}\n{run}" if missing else run


def readme_examples(readme: pathlib.Path, name: str):
    """The command lines of a document's shell blocks ("$ " taken off), and
    its Python blocks, each as one command. Fences may be indented (in a
    list item); the block's lines then are too."""
    fence = None
    for number, line in enumerate(readme.read_text().splitlines(), 1):
        stripped = line.lstrip()
        if stripped.startswith("```"):
            if fence is None:
                fence = (number, len(line) - len(stripped), stripped[3:].strip(), [])
            else:
                start, _, language, lines = fence
                if language == "python":
                    yield f"{name}:{start}", python_block("".join(lines))
                elif language in ("c", "cpp"):
                    yield f"{name}:{start}", f"{C_BLOCK}{language}\n" + "".join(lines)
                elif re.search(r"^(zentak-mqtt|mosquitto_(pub|sub)) |-- zentak-mqtt ",
                               "".join(lines), re.M):
                    yield f"{name}:{start}", MQTT_BLOCK + "".join(lines)
                elif language in CHECKED:
                    yield f"{name}:{start}", CHECKED[language] + "".join(lines)
                fence = None
            continue
        if fence is None:
            continue
        line = line[fence[1]:]
        fence[3].append(line + "\n")
        command = line[2:] if line.startswith("$ ") else line
        in_mqtt_block = re.search(r"zentak-mqtt|mosquitto_", line)
        if fence[2] != "python" and program(command) in OURS and not in_mqtt_block:
            yield f"{name}:{number}", command.strip()


def code_blocks(document: pathlib.Path):
    """(first line, language, text) of each fenced block of a document."""
    fence = None
    for number, line in enumerate(document.read_text().splitlines(), 1):
        stripped = line.lstrip()
        if stripped.startswith("```"):
            if fence is None:
                fence = (number, len(line) - len(stripped), stripped[3:].strip(), [])
            else:
                yield fence[0], fence[2], "".join(fence[3])
                fence = None
        elif fence is not None:
            fence[3].append(line[fence[1]:] + "\n")


C_BLOCK = "# a program of "

# Blocks that are not commands to run, each checked its own way.
INI_BLOCK, PANEL_BLOCK, SHELL_BLOCK, BUILT_BLOCK = (
    "# a configuration\n", "# a panel file\n", "# a shell block\n", "# a build file\n")
CHECKED = {"ini": INI_BLOCK, "yaml": PANEL_BLOCK, "sh": SHELL_BLOCK, "cmake": BUILT_BLOCK,
           "make": BUILT_BLOCK}


def ini_keys(text: str) -> dict:
    """{section: keys} of an LCDd.conf, commented-out keys ("#Bus=1") too;
    keys before any section go under ""."""
    sections, section = {}, ""
    for line in text.splitlines():
        line = line.strip()
        if re.fullmatch(r"\[\w+\]", line):
            section = line[1:-1]
            sections.setdefault(section, set())
            continue
        key = re.match(r"^#?\s*(\w+)\s*=", line)
        if key:
            sections.setdefault(section, set()).add(key.group(1))
    return sections


def check_configuration(where: str, text: str):
    """An LCDd.conf block ([server], [zentak]) names only keys that
    lcdproc/LCDd.conf.example has in the same section; a block of KEY = VALUE
    lines without sections (mqtt.conf) only keys zentak-mqtt takes."""
    keys = ini_keys(text)
    if "" not in keys:
        example = SOURCE[0] / "lcdproc" / "LCDd.conf.example"
        known, of = ini_keys(example.read_text()), "lcdproc/LCDd.conf.example"
    elif "zentak-mqtt" in PROGRAMS:
        usage = subprocess.run([PROGRAMS["zentak-mqtt"], "--help"], capture_output=True,
                               text=True, check=False).stdout
        known = {"": {o.replace("-", "_") for o in re.findall(r"^\s+--([a-z-]+) ", usage, re.M)}}
        of = "zentak-mqtt --help"
    else:
        return True, f"not run: {where}: an mqtt.conf block (zentak-mqtt is not built here)"
    unknown = [f"[{section}] {key}" if section else key for section, names in keys.items()
               for key in sorted(names) if key not in known.get(section, set())]
    if not keys or unknown:
        return False, f"FAILED: {where}: a configuration with keys {of} lacks: {unknown or 'none'}"
    return True, f"ok: {where}: a configuration whose every key {of} has"


def panel_script(text: str) -> str:
    """A panel block as an MQTT block: the bridge on the emulated module
    with the file, and the page it shows first named on the broker."""
    first = re.search(r"^\s*- name:\s*(\S+)", text, re.M)
    return (MQTT_BLOCK + "cat > panel.yaml <<'YAML'\n" + text + "YAML\n"
            "zentak_emu -- zentak-mqtt --host localhost --prefix zentak/door "
            "--panel-file panel.yaml &\n"
            "page=$(mosquitto_sub -h localhost -t zentak/door/panel/page -C 1 -W 10)\n"
            f"[ \"$page\" = {first.group(1) if first else 'no-page-named'} ] || "
            "{ echo \"Error: the bridge shows page '$page'\" >&2; exit 1; }\n")


def check_block(where: str, block: str, work: pathlib.Path, env: dict):
    kind, text = block.split("\n", 1)[0] + "\n", block.split("\n", 1)[1]
    if kind == INI_BLOCK:
        return check_configuration(where, text)
    if kind == PANEL_BLOCK:
        if "zentak-mqtt" not in PROGRAMS:
            return True, f"not run: {where}: a panel file (zentak-mqtt is not built here)"
        ok, said = run_mqtt_block(where, panel_script(text), work, env)
        return ok, said.replace("an MQTT block", "a panel file under the bridge", 1)
    if kind == SHELL_BLOCK:
        done = subprocess.run(["bash", "-n"], input=text, capture_output=True, text=True,
                              check=False)
        return done.returncode == 0, (f"ok: {where}: a shell block bash reads" if
                                      done.returncode == 0 else
                                      f"FAILED: {where}: bash -n: {done.stderr.strip()}")
    return True, (f"not run: {where}: a CMake or make file "
                  "(scripts/test.d/41-prefix-install.sh builds it on the installed library)")


def compile_block(block: str, folder: pathlib.Path, source: pathlib.Path):
    """The block's program built in folder on the build's library: None, or
    what the compiler said."""
    language, code = block[len(C_BLOCK):].split("\n", 1)
    if not re.search(r"\bmain\s*\(", code):
        lines = code.splitlines()
        head = [line for line in lines if line.startswith("#")]
        body = [line for line in lines if not line.startswith("#")]
        code = "\n".join(head + ["int main(void) {"] + body + ["    return 0;", "}"]) + "\n"
    c = language == "c"
    (folder / ("example.c" if c else "example.cpp")).write_text(code)
    library = pathlib.Path(PROGRAMS["libzentak"])
    argv = ["cc", "-std=c99", "example.c"] if c else ["c++", "-std=c++20", "example.cpp"]
    argv += ["-Wall", "-Werror", "-I", str(source), "-o", "example", str(library),
             f"-Wl,-rpath,{library.parent}"]
    done = subprocess.run(argv, cwd=folder, capture_output=True, text=True, timeout=60, check=False)
    return None if done.returncode == 0 else done.stderr


# What an MQTT block is run with: the broker a reader would have on a PC.
MQTT_BLOCK = "# an MQTT block\n"
BROKER = """set -e
trap 'kill $(jobs -p) 2>/dev/null; wait' EXIT
ip link set lo up
printf 'user root\\nlistener 1883 127.0.0.1\\nallow_anonymous true\\n' > mosquitto.conf
mosquitto -c mosquitto.conf 2> mosquitto.log &
for _ in $(seq 100); do mosquitto_pub -h localhost -t ready -n 2>/dev/null && break; sleep 0.05; done
"""


def run_mqtt_block(where: str, block: str, work: pathlib.Path, env: dict):
    script = block[len(MQTT_BLOCK):]
    other = re.search(r"--host (?!localhost\b|127\.0\.0\.1\b)(\S+)", script)
    if other:
        return True, f"not run: {where}: an MQTT block for the broker {other.group(1)} (the board's)"
    if shutil.which("mosquitto", path=env["PATH"]) is None:
        return False, f"FAILED: {where}: an MQTT block, and Debian's mosquitto is not installed"
    # A build root (the package build's, as the build daemons have it) may
    # refuse a user namespace: the block is then passed over, saying why.
    probe = subprocess.run(["unshare", "-rn", "true"], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True)
    if probe.returncode != 0:
        return True, (f"not run: {where}: an MQTT block, and a network namespace of its own "
                      f"cannot be made here: {probe.stderr.strip()}")
    # A line sent to the background gets the second a reader gives it to
    # start (the bridge to connect and subscribe) before the next.
    script = re.sub(r"&[ \t]*(#.*)?$", r"& sleep 1 \1", script, flags=re.M)
    folder = work / re.sub(r"[^A-Za-z0-9]+", "_", where)
    folder.mkdir(parents=True, exist_ok=True)
    child = subprocess.Popen(["unshare", "-rn", "bash", "-c", BROKER + script], cwd=folder,
                             env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = child.communicate(timeout=MQTT_TIME_LIMIT)
        status, ended = str(child.returncode), True
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        out, err = child.communicate()
        status, ended = f"(still running after {MQTT_TIME_LIMIT} s)", False
    said = f"{where}: an MQTT block on mosquitto in a network namespace\n  status {status}"
    said += "".join(f"\n  | {line}" for line in (out + err).splitlines()[-16:])
    ok = ended and child.returncode == 0 and "Error:" not in err
    return ok, ("ok: " if ok else "FAILED: ") + said


def run(where: str, command: str, emu: str, work: pathlib.Path, env: dict):
    """(passed, what to say)"""
    if command.startswith(C_BLOCK):
        if "libzentak" not in PROGRAMS:
            return True, f"not run: {where}: a C or C++ program (the library is not built here)"
        folder = work / re.sub(r"[^A-Za-z0-9]+", "_", where)
        folder.mkdir(parents=True, exist_ok=True)
        failed = compile_block(command, folder, SOURCE[0])
        if failed:
            return False, f"FAILED: {where}: does not compile\n" + "".join(
                f"  | {line}\n" for line in failed.splitlines()[-12:])
        ok, said = run(where, "./example", emu, work, env)
        return ok, said.replace("./example", f"the program of {command.split(chr(10))[1]}...", 1)
    if command.split("\n", 1)[0] + "\n" in CHECKED.values():
        return check_block(where, command, work, env)
    if command.startswith(MQTT_BLOCK):
        if "zentak-mqtt" not in PROGRAMS:
            return True, f"not run: {where}: an MQTT block (zentak-mqtt is not built here)"
        return run_mqtt_block(where, command, work, env)
    for pattern, reason in NOT_HERE:
        if pattern.search(command):
            return True, f"not run: {where}: {command}  ({reason})"
    folder = work / re.sub(r"[^A-Za-z0-9]+", "_", where)
    folder.mkdir(parents=True, exist_ok=True)
    for name, text in FIXTURES.items():
        (folder / name).write_text(text)
    for name, target in LINKED.items():
        link = folder / name
        link.parent.mkdir(parents=True, exist_ok=True)
        if not link.is_symlink():
            link.symlink_to(target)
    if re.match(r"^([A-Za-z_]\w*=\S* )*zentak_emu ", command):
        argv = ["bash", "-c", command]
    else:
        # The module where the example looks for it.
        bus, address = re.search(r" -b (\d+)\b", command), re.search(r" -a (0x[\w,]+)", command)
        argv = emulator_argv(["bash", "-c", command], emu=emu, report=folder / "report",
                             bus=bus.group(1) if bus else None,
                             address=address.group(1).split(",") if address else [])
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


PROGRAMS = {}
SOURCE = []

# What each example's folder links, as a source tree after scripts/demo.sh has them.
LINKED = {}


def print_block(document: str, language: str) -> int:
    """The first block of that language, for a check that builds it."""
    for _, each, text in code_blocks(pathlib.Path(document)):
        if each == language:
            sys.stdout.write(text)
            return 0
    print(f"{document} has no {language} block", file=sys.stderr)
    return 1


def main() -> int:
    if sys.argv[1] == "--block":
        return print_block(sys.argv[2], sys.argv[3])
    source, work = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    programs = dict(arg.split("=", 1) for arg in sys.argv[3:])
    PROGRAMS.update(programs)
    SOURCE.append(source)
    programs.pop("libzentak", None)
    LINKED["examples"] = source / "examples"
    if "build" in programs:
        LINKED[DEMO_BUILD] = pathlib.Path(programs.pop("build"))
    work.mkdir(parents=True, exist_ok=True)
    bin_dir = work / "bin"
    bin_dir.mkdir(exist_ok=True)
    for name, path in programs.items():
        link = bin_dir / name
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(path)
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ.get('PATH', '')}:/usr/sbin:/sbin")
    if "python3" not in programs:
        NOT_HERE.append((re.compile(r"PYTHONPATH="), "the Python module is not built here"))
    examples = [e for name in DOCUMENTS for e in readme_examples(source / name, name)]
    # After the quick start only build/demo exists: a command naming another
    # build folder cannot be copied as it is, in a block or in the text.
    inline = [(f"{name}:{n}", c) for name in DOCUMENTS for n, line in
              enumerate((source / name).read_text().splitlines(), 1)
              for c in re.findall(r"`([^`]+)`", line)
              if program(c) in OURS + ("python3", "cmake") or program(c) != c.split()[0]]
    blocks = [(f"{name}:{start}", text) for name in DOCUMENTS
              for start, _, text in code_blocks(source / name)]
    # (A whole block is looked at once, not again as the command made of it.)
    commands = [(w, c) for w, c in examples
                if c.split("\n", 1)[0] + "\n" not in CHECKED.values()]
    stray = [(w, c) for w, c in commands + inline + blocks for folder in
             re.findall(r"\bbuild/[\w.-]+", c) +
             re.findall(r"(?:-B|--build|--install) +(build)\b(?!/)", c)
             if folder not in (DEMO_BUILD, BOARD_BUILD)]
    # The README's Layout names every folder of the tree's top (but the
    # build folders: a package build's obj-ARCH too).
    layout = next((text for _, language, text in code_blocks(source / "README.md")
                   if language == "text" and re.match(r"zentak/ ", text)), "")
    stray += [("README.md: Layout", f"{folder.name}/") for folder in sorted(source.iterdir())
              if folder.is_dir() and not folder.name.startswith((".", "build", "obj-"))
              and not re.search(rf"^{re.escape(folder.name)}/ ", layout, re.M)]
    # The README's table of packages has a row for each of debian/control.
    control = source / "debian" / "control"
    if control.exists():
        readme = (source / "README.md").read_text()
        stray += [("README.md: the Debian packages", package) for package in
                  re.findall(r"^Package: (\S+)", control.read_text(), re.M)
                  if f"\n| `{package}` | " not in readme]
    # Every build option a document gives is one the build has.
    cmake_files = [source / "CMakeLists.txt", *source.glob("cmake/*.cmake"),
                   *source.glob("*/CMakeLists.txt")]
    options = {a or b for f in cmake_files for a, b in re.findall(
        r"option\((ZENTAK_\w+)|set\((ZENTAK_\w+)[^)]*CACHE", f.read_text())}
    stray += [(f"{name}:{n}", f"-D{o}") for name in DOCUMENTS for n, line in
              enumerate((source / name).read_text().splitlines(), 1)
              for o in re.findall(r"-D(ZENTAK_\w+)", line) if o not in options]
    for page in sorted((source / "docs").glob("*.[0-9]")):
        examples += list(man_examples(page))
    # A program left out of this build (zentak_keyd without libevdev).
    for name in sorted({program(c) for _, c in examples
                        if not c.startswith(("#", "PYTHONPATH="))}
                       - set(programs) - {"i2cdetect"}):
        NOT_HERE.append((re.compile(rf"^{name} |-- {name} "), f"{name} is not built here"))
    if not examples:
        print("FAILED: no examples found")
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda e: run(*e, programs["zentak_emu"], work, env), examples))
    results += [(False, f"FAILED: {w}: {c}\n  " + (
        "an option the build does not have" if c.startswith("-DZENTAK") else
        "a folder of the tree that the Layout does not name" if w.endswith("Layout") else
        "a package of debian/control that the table lacks" if w.endswith("packages") else
        f"names a build folder other than {DEMO_BUILD}, the one the quick start makes"))
        for w, c in stray]
    for _, said in results:
        print(said)
    failed = sum(not ok for ok, _ in results)
    print(f"{len(results) - failed} of {len(results)} examples ran as written")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
