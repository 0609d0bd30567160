# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""The VM's /init: set up tracing, run every scenario on a freshly loaded
stub, and send the result files back over the console.

Each scenario leaves, under /results, NAME.setup (what went wrong loading the
stub and setting its registers, empty when nothing did), NAME.bus (the stub's
bus number), NAME.out, .err and .status of the program, the same three as
NAME.beside<i>.* for each program run beside it, and NAME.trace.
"""

import re

from debian_packages import STUB_MODULE
import scenarios as sc

VM_BIN = "/usr/bin"
VM_LIB = "/lib"
VM_RESULTS = "/results"
STUB_NAME = "SMBus stub driver"
ENV_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")

PROLOGUE = [
    "#!/bin/busybox sh",
    "/bin/busybox --install -s /bin",
    # No /usr/sbin on PATH: busybox has an i2cset of its own with other number rules.
    f"export PATH=/bin:{VM_BIN} LD_LIBRARY_PATH={VM_LIB}",
    "mount -t proc proc /proc; mount -t sysfs sysfs /sys; mount -t devtmpfs devtmpfs /dev",
    "mount -t tracefs tracefs /sys/kernel/tracing",
    f"T=/sys/kernel/tracing R={VM_RESULTS} BUS=none",
    "mkdir -p $R",
    'emit() { echo "@@ZT-FILE $1"; base64 "$R/$1"; echo "@@ZT-END $1"; }',
    'finish() { for f in $(ls $R); do emit $f; done; echo "@@ZT-DONE"; poweroff -f; }',
    'die() { echo "$*" >> $R/init.err; finish; }',
    "uname -r > $R/kernel",
]

STUB_FUNCTIONS = [
    "echo mono > $T/trace_clock || die 'no mono trace clock'",
    "echo 0 > $T/tracing_on",
    "echo 1 > $T/events/smbus/enable || die 'no smbus trace events'",
    "stub_bus() {",
    "  for a in /sys/class/i2c-dev/i2c-*; do",
    f'    [ "$(cat $a/name)" = "{STUB_NAME}" ] && echo ${{a##*/i2c-}}',
    "  done",
    "}",
    # load_stub NAME CHIP_ADDRS
    "load_stub() {",
    f"  rmmod {STUB_MODULE} 2>/dev/null",
    "  insmod /modules/$STUB chip_addr=$2 > $R/$1.setup 2>&1 || echo 'insmod failed' >> $R/$1.setup",
    "  BUS=$(stub_bus); echo $BUS > $R/$1.bus",
    "}",
    # set_reg NAME CHIP REGISTER VALUE
    "set_reg() {",
    '  /usr/sbin/i2cset -y "$BUS" $2 $3 $4 >> $R/$1.setup 2>&1 ||'
    ' echo "i2cset $2 $3 $4 failed" >> $R/$1.setup',
    "}",
]


def shell_word(arg):
    """arg as one shell word: str or bytes as they are, sc.OnStubBus with the
    stub's bus number in place."""
    if isinstance(arg, sc.OnStubBus):
        return b"".join([shell_word(arg.prefix) if arg.prefix else b"", b'"$BUS"',
                         shell_word(arg.suffix) if arg.suffix else b""])
    if isinstance(arg, str):
        arg = arg.encode()
    return b"'" + arg.replace(b"'", b"'\\''") + b"'"


def vm_path(program):
    """Where a scenario's program is in the VM: a --program name in VM_BIN,
    a path (e.g. /bin/sh, busybox's) as it is."""
    return program if "/" in program else f"{VM_BIN}/{program}"


def command(run, wrapper=()):
    """The shell words that start run with its environment, under wrapper
    (a program that runs it, such as timeout)."""
    env = []
    for name, value in run.env.items():
        if not ENV_NAME.match(name):
            raise ValueError(f"{name!r} is no environment variable name")
        env.append(name.encode() + b"=" + shell_word(value))
    argv = [shell_word(a) for a in [vm_path(run.program), *run.args]]
    return b" ".join([*env, *(w.encode() for w in wrapper), *argv])


def scenario_script(s):
    n = s.name
    chips = ",".join(f"0x{c:02x}" for c in s.chips)
    lines = [f"echo '@@ZT-RUN {n}'".encode(), f"load_stub {n} {chips}".encode()]
    for chip, registers in s.chip_registers().items():
        lines += [f"set_reg {n} 0x{chip:02x} 0x{reg:02x} 0x{value:02x}".encode()
                  for reg, value in registers.items()]
    lines += [b"echo > $T/trace", b"echo 1 > $T/tracing_on"]
    # Beside runs start first, in the background, bounded in time, and are
    # waited for after the program.
    for i, b in enumerate(s.beside):
        out = f"$R/{n}.beside{i}"
        lines.append(command(b, ["timeout", "-s", b.stop_signal, str(b.timeout_s)])
                     + f" > {out}.out 2> {out}.err & P{i}=$!".encode())
    lines.append(command(s) + f" > $R/{n}.out 2> $R/{n}.err".encode())
    lines.append(f"echo $? > $R/{n}.status".encode())
    for i, _ in enumerate(s.beside):
        lines.append(f"wait $P{i}; echo $? > $R/{n}.beside{i}.status".encode())
    lines += [b"echo 0 > $T/tracing_on", f"cat $T/trace > $R/{n}.trace".encode()]
    return b"\n".join(lines) + b"\n"


def init_script(modules, scenarios):
    """The whole /init for modules (in loading order) and scenarios."""
    stub = next(m for m in modules if m.stem == STUB_MODULE)
    others = [m for m in modules if m.stem != STUB_MODULE]
    lines = [
        *PROLOGUE,
        *[f"insmod /modules/{m.name} || die 'insmod {m.name} failed'" for m in others],
        f"STUB={stub.name}",
        *STUB_FUNCTIONS,
    ]
    script = "\n".join(lines).encode() + b"\n"
    for s in scenarios:
        script += scenario_script(s)
    script += b"finish\n"
    return script
