# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""Running host commands for the kernel test, and the error that ends a run."""

import subprocess


class Failure(Exception):
    """The test could not run: a missing package or tool, a download, the VM."""


def run(cmd, **kwargs):
    try:
        p = subprocess.run([str(c) for c in cmd], capture_output=True, **kwargs)
    except FileNotFoundError as e:
        raise Failure(f"{cmd[0]} not found ({e}); install scripts/packages/kernel.txt")
    if p.returncode != 0:
        raise Failure(f"{' '.join(map(str, cmd))} failed with status {p.returncode}:\n"
                      + p.stdout.decode(errors="replace") + p.stderr.decode(errors="replace"))
    return p.stdout.decode(errors="replace")
