# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""Python in the VM, for a native build: the build's interpreter (Debian's
python3) with only the modules that the programs run there import, Debian's
python3-evdev fetched for the target, and the zentak module from the build,
both where Debian installs modules (/usr/lib/python3/dist-packages).

Which modules a program imports is asked of the interpreter itself: it
imports them on the host, as in the VM (C locale, the same paths), and names
every module file it then holds."""

import json
import os
from pathlib import Path

from commands import Failure, run

VM_DIST_PACKAGES = "/usr/lib/python3/dist-packages"

# Run by the interpreter: import each module named, then print every file of
# a module it holds (the start-up's, the standard library's, the named ones').
PROBE = """
import sys
for name in sys.argv[1:]:
    __import__(name)
files = sorted({m.__file__ for m in list(sys.modules.values()) if getattr(m, "__file__", None)})
import json
print(json.dumps({"files": files, "landmark": __import__("os").__file__}))
"""


def python_files(python, imports, module_dirs):
    """{path in the VM: host path} of what `python` loads to import
    `imports` with module_dirs on its path; .so files among them are
    extension modules, to be copied with their libraries."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C",
           "PYTHONPATH": os.pathsep.join(str(d) for d in module_dirs),
           "PYTHONDONTWRITEBYTECODE": "1"}
    try:
        found = json.loads(run([python, "-c", PROBE, *imports], env=env))
    except (Failure, ValueError) as e:
        raise Failure(f"{python} cannot import {', '.join(imports)} here: {e}")
    files = {}
    for name in [*found["files"], found["landmark"]]:
        host = Path(name).resolve()
        vm_path = str(host)
        for d in module_dirs:
            if host.is_relative_to(Path(d).resolve()):
                vm_path = f"{VM_DIST_PACKAGES}/{host.relative_to(Path(d).resolve())}"
        files[vm_path] = host
    return files
