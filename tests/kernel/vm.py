# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""Booting the initramfs under qemu and bringing its result files back from
the serial console, where /init writes each base64-encoded between markers."""

import base64
import subprocess

from commands import Failure

# A boot and every run take about 10 s here; TCG on a busy 2-core CI machine
# is several times slower, so allow plenty, but never hang.
VM_TIMEOUT_S = 300


def boot(arch, kernel, initramfs, work):
    """{file name: bytes} of what /init sent back."""
    append = f"console={arch.console} rdinit=/init loglevel=1 panic=-1 {arch.append}".strip()
    cmd = arch.qemu + ["-nodefaults", "-display", "none", "-monitor", "none", "-serial", "stdio",
                       "-no-reboot", "-kernel", str(kernel), "-initrd", str(initramfs),
                       "-append", append]
    (work / "qemu-command").write_text(" ".join(cmd) + "\n")
    try:
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
    except FileNotFoundError:
        raise Failure(f"{cmd[0]} not found; install scripts/packages/kernel.txt")
    try:
        console, _ = proc.communicate(timeout=VM_TIMEOUT_S)
        timed_out = False
    except subprocess.TimeoutExpired:
        proc.kill()
        console, _ = proc.communicate()
        timed_out = True
    (work / "console.log").write_bytes(console)
    files, done = decode_console(console)
    if timed_out or not done:
        why = f"did not finish within {VM_TIMEOUT_S} s" if timed_out else "ended early"
        tail = console[-3000:].decode(errors="replace")
        raise Failure(f"the VM {why} (status {proc.returncode}); console's end:\n{tail}")
    return files


def decode_console(console):
    # The console turns \n into \r\n and may carry kernel messages; only the
    # base64 between the markers counts.
    files, name, chunks, done = {}, None, [], False
    for line in console.replace(b"\r", b"").split(b"\n"):
        if line.startswith(b"@@ZT-FILE "):
            name, chunks = line[10:].decode().strip(), []
        elif line.startswith(b"@@ZT-END ") and name is not None:
            try:
                files[name] = base64.b64decode(b"".join(chunks), validate=True)
            except ValueError as e:
                raise Failure(f"{name} came back garbled through the console ({e})")
            name = None
        elif name is not None:
            chunks.append(line.strip())
        elif line.strip() == b"@@ZT-DONE":
            done = True
    return files, done
