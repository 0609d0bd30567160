# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""The VM's initramfs: busybox, i2c-tools, udev, the programs under test with
every shared library they load, the files they read, the kernel modules, and
/init (vm_init.py)."""

import re
import shutil
import subprocess
from pathlib import Path

from commands import Failure, run
from vm_init import VM_BIN, VM_LIB, init_script


def elf_info(path):
    out = run(["readelf", "-W", "-d", "-l", path])
    interp = re.search(r"Requesting program interpreter: ([^\]]+)\]", out)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)
    runpath = []
    for dirs in re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^\]]+)\]", out):
        runpath += [d.replace("$ORIGIN", str(Path(path).parent)) for d in dirs.split(":")]
    return (interp.group(1) if interp else None), needed, runpath


def strip_debug(path):
    """Without its debug sections, which the VM would load for nothing (tens
    of megabytes for a debug build). A target this binutils does not know
    keeps them."""
    try:
        subprocess.run(["objcopy", "--strip-debug", str(path)], capture_output=True)
    except FileNotFoundError:
        pass


def find_library(name, dirs, wanted_by):
    for d in dirs:
        candidate = Path(d) / name
        if candidate.exists():
            return candidate
    raise Failure(f"{name} (needed by {wanted_by}) is in none of {', '.join(map(str, dirs))}")


def copy_with_libraries(program, vm_path, root, arch, copied, more_lib_dirs=()):
    """Copy program to vm_path in root with every shared library it loads
    (into VM_LIB, found as the dynamic loader would, else in more_lib_dirs)
    and its loader."""
    target = root / vm_path.lstrip("/")
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(program, target)
    target.chmod(0o755)
    strip_debug(target)
    pending = [Path(program)]
    while pending:
        elf = pending.pop()
        interp, needed, runpath = elf_info(elf)
        if interp and interp not in copied:
            # The loader by its name in the target's library dirs first (a cross
            # target's /lib/ld-linux-*.so is no host path), else the path itself.
            dirs = arch.lib_dirs + [str(Path(interp).parent)]
            source = find_library(Path(interp).name, dirs, elf.name)
            dest = root / interp.lstrip("/")
            dest.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source.resolve(), dest)
            dest.chmod(0o755)
            copied.add(interp)
        for name in needed:
            if name in copied:
                continue
            source = find_library(name, [*runpath, *arch.lib_dirs, *more_lib_dirs], elf.name)
            shutil.copyfile(source.resolve(), root / VM_LIB.lstrip("/") / name)
            copied.add(name)
            pending.append(source)


def build_initramfs(arch, programs, userland, modules, scenarios, work, files=None,
                    more_lib_dirs=(), python=None):
    """files: {path in the VM: host path}, copied as they are (a shared
    object with the libraries it loads); python: the interpreter that
    compiles the Python files among them, which an emulated processor would
    otherwise compile at every start."""
    root = work / "root"
    shutil.rmtree(root, ignore_errors=True)
    for d in ["bin", "dev", "proc", "sys", "tmp", "modules", VM_LIB.lstrip("/")]:
        (root / d).mkdir(parents=True, exist_ok=True)
    copied = set()
    for vm_path, source in userland:
        copy_with_libraries(source, vm_path, root, arch, copied, more_lib_dirs)
    for name, source in programs.items():
        copy_with_libraries(source, f"{VM_BIN}/{name}", root, arch, copied, more_lib_dirs)
    for vm_path, source in (files or {}).items():
        with open(source, "rb") as f:
            elf = f.read(4) == b"\x7fELF"
        if elf:  # an extension module: with the libraries it loads
            copy_with_libraries(source, vm_path, root, arch, copied, more_lib_dirs)
            continue
        target = root / vm_path.lstrip("/")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
    for m in modules:
        shutil.copyfile(m, root / "modules" / m.name)
    python_dirs = sorted({str(root / Path(p).parent.relative_to("/")) for p in (files or {})
                          if p.endswith(".py")})
    if python and python_dirs:
        run([python, "-m", "compileall", "-q", "-l", "-s", str(root), "-p", "/", *python_dirs])
    init = root / "init"
    init.write_bytes(init_script(modules, scenarios))
    init.chmod(0o755)
    names = sorted(str(p.relative_to(root)) for p in root.rglob("*"))
    image = work / "initramfs.cpio"
    with open(image, "wb") as out:
        try:
            p = subprocess.run(["cpio", "-o", "-H", "newc", "-R", "0:0", "--quiet"], cwd=root,
                               input="\n".join(names).encode(), stdout=out,
                               stderr=subprocess.PIPE)
        except FileNotFoundError:
            raise Failure("cpio not found; install scripts/packages/kernel.txt")
    if p.returncode != 0:
        raise Failure(f"cpio failed: {p.stderr.decode(errors='replace')}")
    return image
