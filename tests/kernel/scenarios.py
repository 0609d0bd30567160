# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""The kernel test's runs and what each must show, the same on every machine.

The chip is the kernel's i2c-stub: a send byte sets its register pointer, a
receive byte returns the register at the pointer and moves the pointer on, a
write byte data writes the register named by its command (and leaves the
pointer just after it). So after command C the module's reply bytes are read
from registers C, C+1, ...; the registers are loaded with i2cset before each
run, the stub being loaded afresh (all registers 0) for every run.

Transactions are written as the kernel's smbus trace names them:
  send(c)      protocol BYTE, write: one byte, c
  write(c, d)  protocol BYTE_DATA, write: command c, data d
  recv(r)      protocol BYTE, read: the chip answered r
and pause_ms/pause_us between them is the least time the trace must show from
the end of the transaction before to the start of the one after.

Adding a scenario is a matter of data: a Scenario here, in SCENARIOS. A
program of its own goes into the VM through a --program line in
tests/kernel/CMakeLists.txt; busybox's applets are there by path (/bin/sh).
Beyond one program on the stub at CHIP, a scenario can give the program an
environment (env; OnStubBus stands for the stub's bus number, which only the
VM knows), run other programs beside it (beside: each a Run, started in the
background just before it and waited for after it), ask for kernel modules
beyond i2c-dev and i2c-stub (modules, loaded at boot for every scenario),
name the --program programs that a script of it runs (uses) and the Python
modules it imports (python_imports), put the stub at more addresses (chips,
more_registers), leave the address or the transaction sequence unchecked
(address=None, transactions=None) and add checks of its own (check).
"""

import re
from dataclasses import dataclass, field

CHIP = 0x3C  # where the stub answers
NO_CHIP = 0x3D  # where nothing answers


@dataclass(frozen=True)
class Pause:
    us: int
    what: str


def send(c, res=0):
    return _failed(f"send 0x{c:02x}", res)


def write(c, d, res=0):
    return _failed(f"write 0x{c:02x} 0x{d:02x}", res)


def recv(r=None, res=0):
    return _failed("recv" if r is None else f"recv -> 0x{r:02x}", res)


def _failed(text, res):
    return text if res == 0 else f"{text} res={res}"


def pause_ms(ms, what):
    return Pause(ms * 1000, what)


def pause_us(us, what):
    return Pause(us, what)


@dataclass(frozen=True)
class OnStubBus:
    """An argument or environment value holding the stub's bus number:
    prefix, the number, suffix (OnStubBus("/dev/i2c-") is the device)."""

    prefix: str = ""
    suffix: str = ""


STUB_BUS = OnStubBus()


@dataclass
class Run:
    """A program run beside a scenario's own. None: not compared."""

    program: str  # a --program name, or a path in the VM
    args: list  # bytes, str or OnStubBus each
    stdout: bytes = None
    stderr: bytes = None
    status: int = None
    env: dict = field(default_factory=dict)  # name -> str, bytes or OnStubBus
    timeout_s: int = 60  # then it gets stop_signal (status 128 + its number)
    stop_signal: str = "KILL"  # TERM lets a daemon end as it would when stopped


@dataclass
class Scenario:
    name: str
    program: str  # a --program name, or a path in the VM
    args: list  # bytes, str or OnStubBus each
    address: int  # where every transaction must go; None: any address on the stub's bus
    stdout: bytes
    stderr: bytes
    status: int
    transactions: list  # str and Pause, in order; None: not compared
    registers: dict = field(default_factory=dict)  # stub register -> value at chips[0], before the run
    env: dict = field(default_factory=dict)  # name -> str, bytes or OnStubBus
    beside: list = field(default_factory=list)  # Run each
    modules: list = field(default_factory=list)  # kernel modules it needs, e.g. "uinput"
    uses: list = field(default_factory=list)  # --program names that a script of it runs
    chips: tuple = (CHIP,)  # the addresses the stub answers at
    more_registers: dict = field(default_factory=dict)  # chip -> {register: value}
    # Python modules a script of it imports (with "python3" in uses): copied
    # into the VM with what they import in turn (python_tree.py).
    python_imports: list = field(default_factory=list)
    # check(report, txns, result): more checks after the usual ones; txns
    # are smbus_trace.Txn, result(suffix) a result file's bytes ("beside0.out").
    check: object = None

    def chip_registers(self):
        return {self.chips[0]: self.registers, **self.more_registers}


def readings(command, values):
    """The reading block of command: a send, then 16 receives, which the stub
    answers from registers command, command+1, ... (the send set its pointer)."""
    return [send(command)] + [recv(values[i]) for i in range(16)]


# --- zentak_lcd: a message at row 2, column 5 -------------------------------

LCD_MESSAGE = b"21\xdfC zentak"  # 0xDF is a degree sign on the display; sent unchanged

lcd_message = Scenario(
    name="lcd_message",
    program="zentak_lcd",
    args=["0x3c", "2", "5", LCD_MESSAGE],
    address=CHIP,
    registers={0xA0: 2, 0xA1: 10},
    stdout=b"\nI2C address = 3c\nFirmware Version 2.10\n",
    stderr=b"",
    status=0,
    transactions=[
        send(0xA0), recv(2), recv(10),
        write(0x1F, 0x01), pause_ms(30, "after the clear"),
        write(0x1F, 0xC4),  # row 2, column 5
        *[write(0x20, c) for c in LCD_MESSAGE],
        pause_ms(5 * len(LCD_MESSAGE), "5 ms per character after the text"),
        send(0x03), recv(0),  # key buffer empty: the drain stops at once
    ],
)

# --- zentak_tune: two cycles -------------------------------------------------

# Registers 0x0A..0x1A. Averages (command 10) are read from 0x0A on, deltas
# (command 11) from 0x0B on, so each delta's high byte is an average's low byte.
TUNE_BYTES = [0x01, 0x02, 0x03, 0x04, 0x00, 0x10, 0x27, 0x10, 0xFF, 0xFF,
              0x00, 0x00, 0x00, 0x7B, 0x12, 0x34, 0x00]
TUNE_KEY = 200  # shown as -56 by the monitor

tune_cycle = [
    *readings(0x0A, TUNE_BYTES[0:16]),
    pause_ms(10, "between averages and deltas"),
    *readings(0x0B, TUNE_BYTES[1:17]),
    pause_ms(500, "after the readings"),
    send(0x03), recv(TUNE_KEY),
    send(0x01), pause_us(250, "after emptying the key buffer"),
]

TUNE_ROWS = (b"\n\n"
             b" 258  772   16 10000 65535    0  123 4660 \n"
             b" 515 1024 4135 4351 65280    0 31506 13312 "
             b" Decoded as -56")

tune_two = Scenario(
    name="tune_two_cycles",
    program="zentak_tune",
    args=["0x3c", "2"],
    address=CHIP,
    registers={0xA0: 1, 0xA1: 7, 0x03: TUNE_KEY,
               **{0x0A + i: v for i, v in enumerate(TUNE_BYTES)}},
    stdout=b"\nI2C address = 3c\nCount set to = 2\nFirmware Version 1.7\n"
           + TUNE_ROWS + TUNE_ROWS + b"\n",
    stderr=b"",
    status=0,
    transactions=[send(0xA0), recv(1), recv(7), *tune_cycle, *tune_cycle],
)

# --- The library's other operations (tests/kernel/zentak_ops.cpp) ----------


def ee_write(address, value):
    return [send(0x91), send(address), send(value)]


PATTERN = [0x1F, 0x11, 0x0A, 0x04, 0x04, 0x0A, 0x11, 0xFF]

library_ops = Scenario(
    name="library_ops",
    program="zentak_ops",
    args=["0x3c"],
    address=CHIP,
    registers={0x1B: 0x80, 0x12: 0x34, 0xA0: 2, 0xA1: 0x42, 0xA2: 0x07, 0x02: 3, 0x05: 0x5A},
    stdout=b"EEread(27) = 128\n"
           b"sv3_eeread(18) = 52\n"
           b"ID = 0x4207\n"
           b"sv3_deviceID = 0x4207\n"
           b"Version = 2.66\n"
           b"sv3_Version = 2.66\n"
           b"keysBuf = 3\n"
           b"key = 0\n"
           b"keyIn(44) = 90\n"
           b"scan = 90\n"
           b"errors = 0\n",
    stderr=b"",
    status=0,
    transactions=[
        *ee_write(18, 0x12), *ee_write(19, 0x34),  # trigger 0x1234
        *ee_write(20, 5),  # hyst
        *ee_write(21, 0x30),  # keyPtr
        *ee_write(22, 16),  # keySize
        *ee_write(23, 3),  # debounce
        *ee_write(24, 0xAB), *ee_write(25, 0xCD),  # repeat 0xABCD
        *ee_write(26, 8),  # timebase
        *ee_write(27, 1),  # defaultBL
        *ee_write(0x40, 0xFF), *ee_write(0x41, 0x00),
        send(0x90), send(27), recv(0x80),  # EEread
        send(0x90), send(18), recv(0x34),  # sv3_eeread
        send(0xA1), recv(0x42), recv(0x07),  # ID
        send(0xA1), recv(0x42), recv(0x07),  # sv3_deviceID
        send(0xA0), recv(2), recv(0x42),  # Version
        send(0xA0), recv(2), recv(0x42),  # sv3_Version
        send(0x95), pause_ms(1, "after the reset"),
        send(20),  # EEreset
        send(21),  # sleep
        send(0x02), recv(3),  # keysBuf
        send(0x03), recv(0),  # key
        write(0x04, 44), recv(0x5A),  # keyIn: the stub answers from register 5
        send(0x05), recv(0x5A),  # scan
        write(0x04, 7),  # bl
        send(0x01), pause_us(250, "after emptying the key buffer"),
        send(30), pause_ms(350, "after the display reset"),
        write(36, 0x80), write(37, 0x28), write(38, 1),
        write(31, 0x02), pause_ms(30, "after home"),
        write(31, 0xCF),  # column 16, row 2
        write(31, 0x0E), write(31, 0x0D), write(31, 0x0C), write(31, 0x0C),
        write(31, 0x08), write(31, 0x0C), write(31, 0x18), write(31, 0x1C),
        write(31, 0x07), write(31, 0x06), write(31, 0x04), write(31, 0x06),
        write(31, 0x48), pause_us(30, "after the pattern address"),
        *[x for row in PATTERN for x in (write(32, row), pause_us(30, "after a pattern row"))],
        write(32, 1),
        write(31, 0xC5),
    ],
)

# --- No chip at the address -------------------------------------------------

NO_ANSWER = (b"Error: no answer from the module at 0x3d while reading the firmware version: "
             b"No such device; check the wiring, the power and the address "
             b"(i2cdetect lists what answers)\n")
ENODEV = -19
version_unanswered = [send(0xA0, ENODEV), recv(res=ENODEV), recv(res=ENODEV)]

lcd_no_chip = Scenario(
    name="lcd_no_chip",
    program="zentak_lcd",
    args=["0x3d", "1", "1", "Hello"],
    address=NO_CHIP,
    stdout=b"\nI2C address = 3d",
    stderr=NO_ANSWER,
    status=2,
    transactions=version_unanswered,
)

tune_no_chip = Scenario(
    name="tune_no_chip",
    program="zentak_tune",
    args=["0x3d", "2"],
    address=NO_CHIP,
    stdout=b"\nI2C address = 3d\nCount set to = 2",
    stderr=NO_ANSWER,
    status=2,
    transactions=version_unanswered,
)

# --- The bus from ZENTAK_I2C_BUS -------------------------------------------


def lcd_message_on(name, bus):
    return Scenario(**{**lcd_message.__dict__, "name": name, "env": {"ZENTAK_I2C_BUS": bus}})


lcd_bus_number = lcd_message_on("lcd_bus_number", STUB_BUS)
lcd_bus_path = lcd_message_on("lcd_bus_path", OnStubBus("/dev/i2c-"))

# The hint names the buses there are (the stub's, whose number varies).
lcd_bus_not_there = Scenario(
    name="lcd_bus_not_there",
    program="/bin/sh",
    args=["-c", "zentak_lcd 0x3c 1 1 Hi 2> /tmp/lcd.err; echo \"status $?\"; "
                "sed 's/here are: [0-9][0-9, ]*/here are: N /' /tmp/lcd.err"],
    env={"ZENTAK_I2C_BUS": "/dev/i2c-77"},
    uses=["zentak_lcd"],
    address=CHIP,
    stdout=b"status 2\nError: cannot open the I2C bus /dev/i2c-77: No such file or directory; the "
           b"buses here are: N (ZENTAK_I2C_BUS=N chooses one)\n",
    stderr=b"",
    status=0,
    transactions=[],
)

# --- Two processes of two threads on one module at once -------------------

# Each operation the sharing run makes, by its first byte: the shapes of its
# three transactions (w: a send, r: a receive).
SHARED_OPERATIONS = {0xA0: "Version", 0xA1: "ID", 0x91: "EEWrite", 0x90: "EEread"}
SHAPES = {"Version": "wrr", "ID": "wrr", "EEWrite": "www", "EEread": "wwr"}
SHARING_ROUNDS = 150


def each_operation_together(report, txns, get):
    """In the kernel's trace every operation's three transactions come one
    after the other from one thread: no other thread's, of this process or
    the other, lies between them."""
    ops, threads, broken, i = 0, set(), [], 0
    while i < len(txns):
        first = txns[i]
        op = SHARED_OPERATIONS.get(first.cmd) if first.write and first.proto == "BYTE" else None
        three = txns[i:i + 3]
        shape = "".join("w" if t.write else "r" for t in three)
        if op is None or shape != SHAPES[op] or any(t.pid != first.pid for t in three):
            who = ", ".join(f"{t.pid} {t.text()}" for t in three)
            broken.append(f"transaction {i + 1}: {who}")
            i += 1
            continue
        ops += 1
        threads.add(first.pid)
        i += 3
    want = 2 * 2 * SHARING_ROUNDS * 4
    report.line(not broken and ops == want and len(threads) == 4,
                f"{ops} operations (want {want}) from {len(threads)} threads (want 4), "
                f"each one's transactions together" +
                ("" if not broken else f"; split: {len(broken)}, first {broken[:3]}"))


sharing_two_processes = Scenario(
    name="sharing_two_processes",
    program="zentak_share_hammer",
    args=["--unchecked", "2", "2", str(SHARING_ROUNDS), "2.10", "0x0a07"],
    address=CHIP,
    registers={0xA0: 2, 0xA1: 10, 0xA2: 7},
    stdout=None,
    stderr=b"",
    status=0,
    transactions=None,
    check=each_operation_together,
)

# --- zentak_keyd: one waiting code becomes a key on the kernel's uinput ------

# The stub holds one waiting code: the count (command 2) reads register 2, the
# code (command 3) register 3. Nothing takes the code out of the stub, so
# every poll finds it again and sends the key again; the reader takes the
# first press and release it sees after it opened the device.
KEYD_CODE = 5
KEYD_MAP = b"5 KEY_ENTER\n9 KEY_ESC\n"
KEYD_POLL = [send(0x02), recv(1), send(0x03), recv(KEYD_CODE)]

# The daemon in the background, the reader on its device once the start-up
# line names it, then SIGTERM, and whether the device node is gone.
KEYD_SCRIPT = r"""
printf '%s' "$KEYMAP" > /tmp/keyd.map
zentak_keyd --interval 20 --keymap /tmp/keyd.map 2> /tmp/keyd.err &
daemon=$!
node=
for i in $(seq 200); do
  node=$(sed -n 's|.* into input device "zentak keypad" \(/dev/input/event[0-9]*\) (.*)$|\1|p' /tmp/keyd.err)
  [ -n "$node" ] && break
  sleep 0.1
done
if [ -z "$node" ]; then echo "no input device"; else echo "device: /dev/input/eventN"; fi
cat /sys/class/input/"${node##*/}"/device/phys | sed 's|i2c-[0-9]*|i2c-N|; s|^|phys: |'
[ -n "$node" ] && { zentak_evread "$node" 60 || echo "zentak_evread failed"; }
kill -TERM $daemon
wait $daemon
echo "zentak_keyd status $?"
if [ -n "$node" ] && [ -e "$node" ]; then echo "device still there"; else echo "device gone"; fi
grep -l '^zentak keypad$' /sys/class/input/*/name 2>/dev/null || echo "no zentak keypad in sysfs"
cat /tmp/keyd.err >&2
"""

KEYD_STARTED = re.compile(
    rb'^Info: reading keys from the module at 0x3c on /dev/i2c-\d+ every 20 ms into input device '
    rb'"zentak keypad" /dev/input/event\d+ \(/dev/input/by-zentak/i2c-\d+-3c\)\n'
    rb"Info: SIGTERM: stopped after (\d+) polls, (\d+) key codes, (\d+) keys sent; input device "
    rb"removed\n$")


def check_keyd(report, txns, result):
    """The daemon's log, and a trace of nothing but whole polls: as many as
    it says it made, each the count and the one code."""
    err = result("err") or b""
    m = KEYD_STARTED.match(err)
    report.line(m is not None, "zentak_keyd's log: the start-up line and the stop line" +
                ("" if m else f":\n       got  {err!r}"))
    if m is None:
        return
    polls, codes, keys = (int(g) for g in m.groups())
    report.line(polls >= 1 and codes == polls and keys == polls,
                f"{polls} polls, {codes} codes, {keys} keys sent: one code and one key a poll")
    got = [t.text() for t in txns]
    want = KEYD_POLL * polls
    first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
    report.line(got == want, f"{len(got)} transactions: {polls} polls of {len(KEYD_POLL)} and "
                "nothing else" + ("" if got == want else
                                  f"; from transaction {first + 1} on: {got[first:first + 4]}"))


keyd_input = Scenario(
    name="keyd_input",
    program="/bin/sh",
    args=["-c", KEYD_SCRIPT],
    env={"ZENTAK_I2C_BUS": STUB_BUS, "KEYMAP": KEYD_MAP},
    modules=["uinput", "evdev"],
    uses=["zentak_keyd", "zentak_evread"],
    address=CHIP,
    registers={0x02: 1, 0x03: KEYD_CODE},
    stdout=b"device: /dev/input/eventN\n"
           b"phys: zentak/i2c-N-3c\n"
           b"name: zentak keypad\n"
           b"keys: KEY_ESC KEY_ENTER\n"
           b"press KEY_ENTER\n"
           b"release KEY_ENTER\n"
           b"zentak_keyd status 0\n"
           b"device gone\n"
           b"no zentak keypad in sysfs\n",
    stderr=None,
    status=0,
    transactions=None,
    check=check_keyd,
)

# --- zentak detect: read-only probing, then -y identifying -----------------

# Once without -y and once with it, on the stub's bus only (the VM may have
# buses of its own); the bus number, which only the VM knows, becomes N.
DETECT_SCRIPT = r"""
zentak detect > /tmp/detect.out; echo "status $?" >> /tmp/detect.out
zentak detect -y >> /tmp/detect.out; echo "status $?" >> /tmp/detect.out
sed 's|/dev/i2c-[0-9]*|/dev/i2c-N|' /tmp/detect.out
"""
DETECT_PROBES = 0x77 - 0x03 + 1
# At the stub: a receive byte each probe (the register pointer moving on from
# 0), and with -y the version and ID commands with their replies.
DETECT_AT_CHIP = ([recv(0x00), recv(0x00)] +
                  [send(0xA0), recv(2), recv(10), send(0xA1), recv(10), recv(7)])


def check_detect(report, txns, result):
    """Every probe of the two runs is one receive byte; nothing but the
    identifying commands of the -y run is written, and only to the stub."""
    at_chip = [t.text() for t in txns if t.addr == CHIP]
    elsewhere = [t for t in txns if t.addr != CHIP]
    report.line(at_chip == DETECT_AT_CHIP, "at 0x3c: a receive byte a run, then -y's version and "
                "ID commands" + ("" if at_chip == DETECT_AT_CHIP else f": got {at_chip}"))
    reads = [t for t in elsewhere if not t.write and t.proto == "BYTE" and t.res < 0]
    report.line(len(reads) == len(elsewhere) == 2 * (DETECT_PROBES - 1),
                f"{len(elsewhere)} transactions at other addresses, {len(reads)} of them failed "
                f"receive bytes (want {2 * (DETECT_PROBES - 1)}, all)")


zentak_detect = Scenario(
    name="zentak_detect",
    program="/bin/sh",
    args=["-c", DETECT_SCRIPT],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    uses=["zentak"],
    address=None,
    registers={0xA0: 2, 0xA1: 10, 0xA2: 7},
    stdout=b"/dev/i2c-N:\n"
           b"  0x3c  answers\n"
           b"zentak detect -y tells which are zentak modules (it writes a command to each)\n"
           b"status 0\n"
           b"/dev/i2c-N:\n"
           b"  0x3c  zentak module, firmware 2.10, device ID 0x0a07\n"
           b"status 0\n",
    stderr=b"",
    status=0,
    transactions=None,
    check=check_detect,
)

# --- zentak set: a chip that does not keep the settings ----------------------

# The stub takes the settings-memory writes as send bytes, which only move
# its pointer, so the value read back is the register's 0: set must say so.
# Before writing, set reads hyst, which a new trigger must stay above.
zentak_set_not_kept = Scenario(
    name="zentak_set_not_kept",
    program="zentak",
    args=["-a", "0x3c", "set", "trigger=773"],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    address=CHIP,
    stdout=b"",
    stderr=b"Error: trigger reads back 0 after 773 was written: the module did not keep it; "
           b"check that nothing else writes the settings, and the address\n",
    status=2,
    transactions=[send(0x90), send(20), recv(0),
                  send(0x91), send(18), send(3), send(0x91), send(19), send(5),
                  send(0x90), send(18), recv(0), send(0x90), send(19), recv(0)],
)

# --- zentak keys: a chip that never gives the empty buffer's 0 --------------

# Command 3 reads register 3 again and again: after the 255 codes a buffer can
# hold, and one more, the drain stops and says why, printing none of them.
zentak_keys_endless = Scenario(
    name="zentak_keys_endless",
    program="zentak",
    args=["-a", "0x3c", "keys"],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    address=CHIP,
    registers={0x03: 5},
    stdout=b"",
    stderr=b"Error: the module at 0x3c keeps giving key codes, more than the 255 its buffer "
           b"holds; check the address: another chip may be answering there (a blank EEPROM "
           b"reads 0xff)\n",
    status=2,
    transactions=[send(0x03), recv(5)] * 256,
)

# node_of LOG: the event node a keyd's start-up line in LOG names.
# reading OUT: waits until the zentak_evkeys read writing OUT has the device
# open (it has printed the phys).
NODE_OF_SCRIPT = r"""
node_of() {
  for i in $(seq 200); do
    node=$(sed -n 's|.* into input device ".*" \(/dev/input/event[0-9]*\) (.*)$|\1|p' $1)
    [ -n "$node" ] && break
    sleep 0.05
  done
  echo "$node"
}
reading() {
  for i in $(seq 200); do
    grep -q '^phys: ' $1 && return
    sleep 0.05
  done
}
"""

# --- the keys fanned out: keyd's device read by two programs at once ---------

# keyd takes the key claim; two readers of its device's stable link (made by
# hand as the udev rule makes it; udev_link runs the rule in Debian's udev)
# get each key it sends. Keys flow while the test sets the stub's count
# register to 1: each poll then finds one code. Then keyd again, killed with
# SIGKILL while keys flow: its device goes with it, the watch that read the
# device goes on with the keys from the module, and a plain reader takes the
# keys from the module at once.
KEYS_FAN_OUT_SCRIPT = NODE_OF_SCRIPT + r"""
BUS=$ZENTAK_I2C_BUS
zentak_keyd --interval 20 2> /tmp/keyd.err &
daemon=$!
node=$(node_of /tmp/keyd.err)
link=/dev/input/by-$(cat /sys/class/input/${node##*/}/device/phys)
mkdir -p /dev/input/by-zentak && ln -s "$node" "$link"
echo "link: ${link%-*}" | sed 's|i2c-[0-9]*|i2c-N|'
for reader in 1 2; do
  zentak -a 0x3c keys --watch --timeout 3 > /tmp/reader$reader 2> /tmp/reader$reader.err &
done
sleep 0.7
/usr/sbin/i2cset -y $BUS 0x3c 0x02 1
sleep 0.4
/usr/sbin/i2cset -y $BUS 0x3c 0x02 0
wait %2 %3
kill -TERM $daemon; wait $daemon; echo "keyd status $?"
echo "keyd sent $(sed -n 's/.*, \([0-9]*\) keys sent.*/\1/p' /tmp/keyd.err)"
for reader in 1 2; do
  echo "reader $reader got $(grep -c ' 5$' /tmp/reader$reader) other $(grep -vc ' 5$' /tmp/reader$reader)"
  cat /tmp/reader$reader.err >&2
done
rm -f "$link"

/usr/sbin/i2cset -y $BUS 0x3c 0x02 1
zentak_keyd --interval 20 2> /tmp/keyd2.err &
daemon=$!
node=$(node_of /tmp/keyd2.err)
ln -s "$node" "$link"
zentak -a 0x3c keys --watch --count 40 --timeout 5 > /tmp/survivor 2> /tmp/survivor.err &
survivor=$!
sleep 0.3
{ kill -KILL $daemon; wait $daemon; } 2> /dev/null; echo "keyd status $?"
sleep 0.2
if [ -e "$node" ]; then echo "device still there"; else echo "device gone"; fi
wait $survivor
echo "the watch on its device: status $? got $(grep -c ' 5$' /tmp/survivor)"
cat /tmp/survivor.err >&2
rm -f "$link"
zentak_tune 0x3c 1 > /tmp/plain 2> /tmp/plain.err
echo "plain reader status $?: $(grep -o 'Decoded as [0-9]*' /tmp/plain)"
cat /tmp/plain.err >&2
"""


def check_keys_fan_out(report, txns, result):
    out = (result("out") or b"").decode(errors="replace")
    sent = re.search(r"^keyd sent (\d+)$", out, re.M)
    got = [int(n) for n in re.findall(r"^reader \d got (\d+) other 0$", out, re.M)]
    n = int(sent.group(1)) if sent else -1
    report.line(n > 0 and got == [n, n],
                f"keyd sent {n} keys; its two readers got {got}, each every one once")
    plain = re.search(r"^keyd status 137\ndevice gone\nthe watch on its device: status 0 got 40\n"
                      r"plain reader status 0: Decoded as 5$", out, re.M)
    report.line(plain is not None, "keyd killed with SIGKILL: its device gone, the watch that "
                "read it went on from the module, and a plain reader (zentak_tune) took a key "
                "at once" +
                ("" if plain else f":\n       got  {out!r}"))


keys_fan_out = Scenario(
    name="keys_fan_out",
    program="/bin/sh",
    args=["-c", KEYS_FAN_OUT_SCRIPT],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    modules=["uinput", "evdev"],
    uses=["zentak_keyd", "zentak", "zentak_tune"],
    address=None,
    registers={0x02: 0, 0x03: KEYD_CODE},
    stdout=None,
    stderr=b"",
    status=0,
    transactions=None,
    check=check_keys_fan_out,
)

# --- keyd's keys to LCDd's linux_input, the display through the driver ------

# Debian's LCDd loads both drivers: zentak.so (Keys=none) for the display and
# its own linux_input on keyd's link for the keys; a protocol client (busybox
# nc) shows a screen and registers Enter, which linux_input's key 6 (KEY_5,
# keyd's key for code 5) is. zentak keys --watch reads the same device.
LCDD_BESIDE_KEYD_SCRIPT = NODE_OF_SCRIPT + r"""
BUS=$ZENTAK_I2C_BUS
ifconfig lo 127.0.0.1 up
mkdir -p /etc && echo "root:x:0:0:root:/:/bin/sh" > /etc/passwd
zentak_keyd --interval 100 2> /tmp/keyd.err &
daemon=$!
node=$(node_of /tmp/keyd.err)
link=/dev/input/by-$(cat /sys/class/input/${node##*/}/device/phys)
mkdir -p /dev/input/by-zentak && ln -s "$node" "$link"
printf '%s\n' "[server]" "DriverPath=/usr/bin/" "Driver=zentak" "Driver=linux_input" \
  "Bind=127.0.0.1" "Port=13666" "ReportLevel=4" "ReportToSyslog=no" "User=root" \
  "Foreground=yes" "ServerScreen=no" "Heartbeat=off" "TitleSpeed=0" \
  "[zentak]" "Keys=none" "[linux_input]" "Device=$link" "key=6,Enter" > /tmp/LCDd.conf
LCDd -f -c /tmp/LCDd.conf > /tmp/lcdd.log 2>&1 &
lcdd=$!
sleep 1.5
( echo hello; sleep 0.3; echo "client_set -name k"; echo "screen_add s"
  echo "widget_add s t string"; echo 'widget_set s t 1 1 "from LCDd"'
  echo "client_add_key Enter"; sleep 4 ) | nc 127.0.0.1 13666 > /tmp/client &
client=$!
zentak -a 0x3c keys --watch --timeout 4 > /tmp/reader 2> /tmp/reader.err &
reader=$!
sleep 1.5
/usr/sbin/i2cset -y $BUS 0x3c 0x02 1
sleep 0.55
/usr/sbin/i2cset -y $BUS 0x3c 0x02 0
wait $reader
wait $client
kill -TERM $daemon; wait $daemon
echo "keyd sent $(sed -n 's/.*, \([0-9]*\) keys sent.*/\1/p' /tmp/keyd.err)"
echo "reader got $(grep -c ' 5$' /tmp/reader)"
echo "LCDd's client got $(grep -c '^key Enter' /tmp/client)"
{ kill -KILL $lcdd; wait $lcdd; } 2> /dev/null
grep -i "error\|warning\|critical" /tmp/lcdd.log >&2
cat /tmp/reader.err >&2
rm -f "$link"
"""


def check_lcdd_beside_keyd(report, txns, result):
    out = (result("out") or b"").decode(errors="replace")
    counts = [int(n) for n in re.findall(r"^(?:keyd sent|reader got|LCDd's client got) (\d+)$",
                                         out, re.M)]
    report.line(len(counts) == 3 and counts[0] > 0 and counts[1:] == counts[:1] * 2,
                f"keyd sent, zentak keys --watch and LCDd's client (through linux_input) got: "
                f"{counts}, each every key once" + ("" if len(counts) == 3 else f": {out!r}"))
    got = [t.text() for t in txns]
    shown = all(f"write 0x20 0x{ord(c):02x}" in got for c in "from LCDd")
    report.line(shown, "LCDd's screen went to the display through the driver (command 32, "
                       "each character of 'from LCDd')")


lcdd_beside_keyd = Scenario(
    name="lcdd_beside_keyd",
    program="/bin/sh",
    args=["-c", LCDD_BESIDE_KEYD_SCRIPT],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    modules=["uinput", "evdev"],
    uses=["zentak_keyd", "zentak", "LCDd", "zentak.so", "linux_input.so"],
    address=None,
    registers={0x02: 0, 0x03: KEYD_CODE, 0xA0: 1, 0xA1: 0},
    stdout=None,
    stderr=b"",
    status=0,
    transactions=None,
    check=check_lcdd_beside_keyd,
)

# --- two modules on one bus, a keyd instance for each ----------------------

# The stub answers at 0x3c and 0x3d, each chip with registers of its own; two
# zentak_keyd started as zentak-keyd@.service starts them (--instance
# BUS-ADDR), each linked as the udev rule links it. Each module's code waits
# in its buffer while the count registers are 1; a reader on each link, which
# reads until its device goes, must get only its own module's keys, every one
# its daemon sent.
TWO_MODULES = {0x3C: 3, 0x3D: 6}  # address -> the code waiting there (KEY_3, KEY_6)


TWO_MODULES_SCRIPT = NODE_OF_SCRIPT + r"""
BUS=$ZENTAK_I2C_BUS
unset ZENTAK_I2C_BUS  # the instance names the bus
mkdir -p /dev/input/by-zentak
for a in 3c 3d; do
  zentak_keyd --interval 20 --instance $BUS-$a 2> /tmp/keyd-$a.err &
  echo $! > /tmp/keyd-$a.pid
done
for a in 3c 3d; do
  node=$(node_of /tmp/keyd-$a.err)
  # -f: as udev would, over a link that an earlier run left
  [ -n "$node" ] && ln -sf "$node" /dev/input/by-$(cat /sys/class/input/${node##*/}/device/phys)
done
for a in 3c 3d; do
  zentak_evkeys read /dev/input/by-zentak/i2c-$BUS-$a 30 > /tmp/reader-$a 2>&1 &
done
for a in 3c 3d; do reading /tmp/reader-$a; done
for a in 3c 3d; do /usr/sbin/i2cset -y $BUS 0x$a 0x02 1; done
sleep 0.4
for a in 3c 3d; do /usr/sbin/i2cset -y $BUS 0x$a 0x02 0; done
for a in 3c 3d; do
  pid=$(cat /tmp/keyd-$a.pid)
  kill -TERM $pid; wait $pid; echo $? > /tmp/keyd-$a.status
done
wait %3 %4
for a in 3c 3d; do
  pid=$(cat /tmp/keyd-$a.pid) status=$(cat /tmp/keyd-$a.status)
  echo "keyd $a pid $pid status $status sent $(sed -n 's/.*, \([0-9]*\) keys sent.*/\1/p' /tmp/keyd-$a.err)"
  sed "s/^/reader $a /; s/keypad $BUS-/keypad N-/; s/i2c-$BUS-/i2c-N-/" /tmp/reader-$a
  sed "s|/dev/i2c-$BUS |/dev/i2c-N |; s|keypad $BUS-|keypad N-|; s|i2c-$BUS-|i2c-N-|; s|event[0-9]*|eventX|" /tmp/keyd-$a.err >&2
done
"""


def check_two_modules(report, txns, result):
    out = (result("out") or b"").decode(errors="replace")
    pids = {}
    for address, code in TWO_MODULES.items():
        a = f"{address:02x}"
        daemon = re.search(rf"^keyd {a} pid (\d+) status (\d+) sent (\d+)$", out, re.M)
        lines = re.findall(rf"^reader {a} (.*)$", out, re.M)
        if daemon is None:
            report.line(False, f"keyd {a}: no pid, status and keys sent in:\n       {out!r}")
            continue
        pids[address] = int(daemon.group(1))
        sent = int(daemon.group(3))
        header = [f"name: zentak keypad N-{a}", f"phys: zentak/i2c-N-{a}"]
        key = f"KEY_{code}"
        want = header + [f"press {key} code {code}", f"release {key}"] * sent
        report.line(daemon.group(2) == "0" and sent > 0 and lines == want,
                    f"keyd --instance N-{a}: status {daemon.group(2)}, {sent} keys sent; the "
                    f"reader on /dev/input/by-zentak/i2c-N-{a} got its name, phys and each of "
                    f"them as {key} (code {code}) once, nothing else" +
                    ("" if lines == want else f":\n       got  {lines[:6]}...({len(lines)})"))
    if len(pids) != len(TWO_MODULES):
        return
    # Each daemon polls its own module only; the count writes are i2cset's.
    strays = [f"{t.pid} at 0x{t.addr:02x}: {t.text()}" for t in txns
              if t.pid in pids.values() and pids.get(t.addr) != t.pid]
    polls = {a: sum(1 for t in txns if t.pid == pid and t.addr == a) for a, pid in pids.items()}
    report.line(not strays and all(polls.values()),
                f"each daemon spoke to its own address only ({polls[0x3C]} and {polls[0x3D]} "
                "transactions)" + ("" if not strays else f"; strays: {strays[:3]}"))


two_modules_two_keyds = Scenario(
    name="two_modules_two_keyds",
    program="/bin/sh",
    args=["-c", TWO_MODULES_SCRIPT],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    modules=["uinput", "evdev"],
    uses=["zentak_keyd", "zentak_evkeys"],
    address=None,
    chips=tuple(TWO_MODULES),
    registers={0x02: 0, 0x03: TWO_MODULES[0x3C]},
    more_registers={0x3D: {0x02: 0, 0x03: TWO_MODULES[0x3D]}},
    stdout=None,
    stderr=None,
    status=0,
    transactions=None,
    check=check_two_modules,
)

# --- the stable link made by Debian's udev with the installed rule ----------

# systemd-udevd (udevadm by that name) with only our rule file, started as at
# boot; then keyd --instance: udev itself links its device as
# /dev/input/by-zentak/i2c-N-3c, a reader on the link gets every key, and the
# link goes with the device. The rule's other half gives /dev/uinput to the
# group input.
UDEV_SCRIPT = NODE_OF_SCRIPT + r"""
BUS=$ZENTAK_I2C_BUS
unset ZENTAK_I2C_BUS
mkdir -p /run /etc /lib/systemd && mount -t tmpfs tmpfs /run
grep -q '^input:' /etc/group 2>/dev/null || echo "input:x:101:" >> /etc/group
ln -sf /bin/udevadm /lib/systemd/systemd-udevd
rm -rf /dev/input/by-zentak  # what the runs before made by hand
/lib/systemd/systemd-udevd --daemon 2> /tmp/udevd.err || echo "systemd-udevd status $?"
udevadm trigger --action=add && udevadm settle --timeout=60 || echo "trigger and settle failed"
echo "uinput: $(stat -c '%G %a' /dev/uinput)"
link=/dev/input/by-zentak/i2c-$BUS-3c
zentak_keyd --interval 20 --instance $BUS-3c 2> /tmp/keyd.err &
daemon=$!
node=$(node_of /tmp/keyd.err)
udevadm settle --timeout=60
if [ -n "$node" ] && [ "$(readlink -f $link)" = "$node" ]; then echo "udev's link: keyd's device"
else echo "udev's link: $(ls -l /dev/input/by-zentak 2>&1) for $node"; fi
zentak_evkeys read $link 30 > /tmp/reader 2>&1 &
reader=$!
reading /tmp/reader
/usr/sbin/i2cset -y $BUS 0x3c 0x02 1
sleep 0.3
/usr/sbin/i2cset -y $BUS 0x3c 0x02 0
kill -TERM $daemon; wait $daemon; echo "keyd status $?"
wait $reader
udevadm settle --timeout=60
if [ -e "$link" ] || [ -L "$link" ]; then echo "link still there"; else echo "link gone"; fi
echo "keyd sent $(sed -n 's/.*, \([0-9]*\) keys sent.*/\1/p' /tmp/keyd.err)"
echo "reader got $(grep -c '^press KEY_5 code 5$' /tmp/reader) other $(grep -vc '^press KEY_5\|^release KEY_5\|^name:\|^phys:' /tmp/reader)"
udevadm control --exit
cat /tmp/udevd.err >&2
"""

UDEV_OUT = re.compile(
    r"^uinput: input 660\nudev's link: keyd's device\nkeyd status 0\nlink gone\n"
    r"keyd sent (\d+)\nreader got (\d+) other 0\n$")


def every_key_read(pattern, what):
    """A check: the script's whole output matches pattern, whose two groups
    are the keys keyd sent and those its reader got, the same and not 0."""

    def check(report, txns, result):
        out = (result("out") or b"").decode(errors="replace")
        m = pattern.match(out)
        report.line(m is not None and int(m.group(1)) > 0 and m.group(1) == m.group(2),
                    what + ("" if m else f":\n       got  {out!r}"))

    return check


check_udev = every_key_read(
    UDEV_OUT, "Debian's udev with the installed rule: /dev/uinput for the group input (0660), "
    "keyd's device linked as /dev/input/by-zentak/i2c-N-3c, every key keyd sent read on the "
    "link, the link gone with the device")


udev_link = Scenario(
    name="udev_link",
    program="/bin/sh",
    args=["-c", UDEV_SCRIPT],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    modules=["uinput", "evdev"],
    uses=["zentak_keyd", "zentak_evkeys"],
    address=None,
    registers={0x02: 0, 0x03: KEYD_CODE},
    stdout=None,
    stderr=None,
    status=0,
    transactions=None,
    check=check_udev,
)

# --- a key's time from the module's buffer to a second reader ---------------

# A figure, not a check of time: keyd polls every LATENCY_INTERVAL_MS; a first
# reader reads its device all along, and zentak_evkeys lag, the second,
# puts a code into the stub's buffer (its count register to 1) at a random
# phase of the poll, takes the time (CLOCK_MONOTONIC) and waits for the
# press, LATENCY_KEYS times. The bound is the interval plus 2 ms. The code is
# 1: a count written between keyd's count command and its read moves the
# stub's one register pointer on to the code's register, and so the count
# still reads 1.
LATENCY_INTERVAL_MS = 20
LATENCY_KEYS = 30
LATENCY_CODE = 1

KEYS_LATENCY_SCRIPT = NODE_OF_SCRIPT + f"""
BUS=$ZENTAK_I2C_BUS
unset ZENTAK_I2C_BUS
zentak_keyd --interval {LATENCY_INTERVAL_MS} --instance $BUS-3c 2> /tmp/keyd.err &
daemon=$!
node=$(node_of /tmp/keyd.err)
link=/dev/input/by-zentak/i2c-$BUS-3c
mkdir -p /dev/input/by-zentak && ln -sf "$node" "$link"
zentak_evkeys read "$link" 60 > /tmp/first 2>&1 &
first=$!
reading /tmp/first
zentak_evkeys lag "$link" /dev/i2c-$BUS 0x3c {LATENCY_KEYS} {LATENCY_INTERVAL_MS}
echo "lag status $?"
kill -TERM $daemon; wait $daemon; echo "keyd status $?"
wait $first
rm -f "$link"
echo "first reader got $(grep -c '^press KEY_{LATENCY_CODE} code {LATENCY_CODE}$' /tmp/first)"
cat /tmp/keyd.err >&2
"""

LAG_LINE = re.compile(r"^key (\d+) written (\d+) stamped (\d+) read (\d+) extra (\d+)$", re.M)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def count_reads(txns, pid):
    """When keyd's polls found the code waiting: the end of each receive of
    the count (register 2) that read 1, in trace microseconds."""
    found = []
    for before, t in zip(txns, txns[1:]):
        if (t.pid == pid and before.pid == pid and before.text() == send(0x02)
                and t.text() == recv(1)):
            found.append(t.end)
    return found


def check_keys_latency(report, txns, result):
    out = (result("out") or b"").decode(errors="replace")
    keys = [tuple(int(g) for g in m.groups()) for m in LAG_LINE.finditer(out)]
    extra = sum(k[4] for k in keys)
    first = re.search(r"^first reader got (\d+)$", out, re.M)
    got_first = int(first.group(1)) if first else -1
    report.line(len(keys) == LATENCY_KEYS and "lag status 0" in out and
                got_first == LATENCY_KEYS + extra,
                f"the second reader got each of {len(keys)} keys (want {LATENCY_KEYS}), the "
                f"first reader {got_first} (want {LATENCY_KEYS + extra}: {extra} more found by "
                "a poll before the count was back to 0)" +
                ("" if len(keys) == LATENCY_KEYS else f":\n       got  {out!r}"))
    if not keys:
        return
    bound_ms = LATENCY_INTERVAL_MS + 2
    to_read = [(k[3] - k[1]) / 1000 for k in keys]
    to_stamp = [(k[2] - k[1]) / 1000 for k in keys]
    within = sum(1 for v in to_read if v <= bound_ms)
    lines = [f"a key from the stub's buffer to a second reader of keyd's device, {len(keys)} keys, "
             f"poll interval {LATENCY_INTERVAL_MS} ms: median {median(to_read):.1f} ms, max "
             f"{max(to_read):.1f} ms; bound {bound_ms} ms (the interval + 2 ms), "
             f"{within} of {len(keys)} within",
             f"to the event's own time stamp: median {median(to_stamp):.1f} ms, max "
             f"{max(to_stamp):.1f} ms"]
    # keyd's own part: from the poll that read the count to the event.
    daemon = {t.pid for t in txns if t.text() == send(0x03)}
    if len(daemon) == 1:
        reads = count_reads(txns, daemon.pop())
        own = []
        for k in keys:
            found = [r for r in reads if k[1] <= r <= k[2]]
            if found:
                own.append((k[2] - found[0]) / 1000)
        if own:
            lines.append(f"of which keyd's own work, from the poll's read of the count to the "
                         f"event: median {median(own):.2f} ms, max {max(own):.2f} ms")
    figures(report, "keys_latency", lines)


def figures(report, name, lines):
    """A figure for the log, never judged."""
    for line in lines:
        print(f"  --   {line}")
    report.figures.setdefault(name, []).extend(lines)


keys_latency = Scenario(
    name="keys_latency",
    program="/bin/sh",
    args=["-c", KEYS_LATENCY_SCRIPT],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    modules=["uinput", "evdev"],
    uses=["zentak_keyd", "zentak_evkeys"],
    address=None,
    registers={0x02: 0, 0x03: LATENCY_CODE},
    stdout=None,
    stderr=None,
    status=0,
    transactions=None,
    check=check_keys_latency,
)

# --- docs/python.md's python3-evdev example, as written, reading keyd's device ---

# The example is taken from docs/python.md in the VM (the block that reads
# key_device()) and run by Debian's python3 with python3-evdev and the zentak
# module until SIGINT, as a user would stop it, while keyd sends keys.
PYTHON_EXAMPLE_SCRIPT = NODE_OF_SCRIPT + r"""
BUS=$ZENTAK_I2C_BUS
awk '/^```python$/ { block = ""; inside = 1; next }
     /^```$/ { if (inside && block ~ /key_device\(\)/) printf "%s", block; inside = 0; next }
     inside { block = block $0 "\n" }' /usr/share/doc/zentak/python.md > /tmp/example.py
echo "example: $(wc -l < /tmp/example.py) lines"
zentak_keyd --interval 20 2> /tmp/keyd.err &
daemon=$!
node=$(node_of /tmp/keyd.err)
link=/dev/input/by-$(cat /sys/class/input/${node##*/}/device/phys)
mkdir -p /dev/input/by-zentak && ln -sf "$node" "$link"
# Keys once the example reads the device (an emulated processor starts
# Python slowly), then SIGINT to it. The example runs in the foreground: a
# shell without job control starts background commands with SIGINT ignored.
(
  for i in $(seq 300); do
    for p in /proc/[0-9]*; do
      read -r name < $p/comm 2> /dev/null && [ "$name" = python3 ] && reader=${p#/proc/}
    done
    [ -n "$reader" ] && ls -l /proc/$reader/fd 2> /dev/null | grep -q " -> $node$" && break
    sleep 0.1
  done
  /usr/sbin/i2cset -y $BUS 0x3c 0x02 1
  sleep 0.3
  /usr/sbin/i2cset -y $BUS 0x3c 0x02 0
  sleep 0.5
  kill -INT $reader
) &
keys=$!
timeout -s INT 60 python3 /tmp/example.py > /tmp/example.out 2> /tmp/example.err
wait $keys
kill -TERM $daemon; wait $daemon; echo "keyd status $?"
rm -f "$link"
echo "keyd sent $(sed -n 's/.*, \([0-9]*\) keys sent.*/\1/p' /tmp/keyd.err)"
echo "example got $(grep -c '^key code 5$' /tmp/example.out) other $(grep -vc '^key code 5$' /tmp/example.out)"
echo "example ended with: $(tail -n 1 /tmp/example.err)"
cat /tmp/example.err >&2
"""

PYTHON_EXAMPLE_OUT = re.compile(
    r"^example: \d+ lines\nkeyd status 0\nkeyd sent (\d+)\nexample got (\d+) other 0\n"
    r"example ended with: KeyboardInterrupt\n$")


check_python_example = every_key_read(
    PYTHON_EXAMPLE_OUT, "docs/python.md's python3-evdev example, as written: 'key code 5' for every "
    "key keyd sent, nothing else, until SIGINT")


python_evdev_example = Scenario(
    name="python_evdev_example",
    program="/bin/sh",
    args=["-c", PYTHON_EXAMPLE_SCRIPT],
    env={"ZENTAK_I2C_BUS": STUB_BUS},
    modules=["uinput", "evdev"],
    uses=["zentak_keyd", "python3"],
    python_imports=["evdev", "zentak"],
    address=None,
    registers={0x02: 0, 0x03: KEYD_CODE},
    stdout=None,
    stderr=None,
    status=0,
    transactions=None,
    check=check_python_example,
)

SCENARIOS = [lcd_message, tune_two, library_ops, lcd_no_chip, tune_no_chip, lcd_bus_number,
             lcd_bus_path, lcd_bus_not_there, sharing_two_processes, keyd_input, zentak_detect,
             zentak_set_not_kept, zentak_keys_endless, keys_fan_out,
             lcdd_beside_keyd, two_modules_two_keyds, udev_link, keys_latency,
             python_evdev_example]
