#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""The kernel test: the shipped tools and library on a real Linux kernel's I2C
stack (i2c-dev and the i2c-stub chip), checked against the kernel's own smbus
trace.

Fetches Debian's kernel, busybox-static, i2c-tools and udev (with the
libraries udev loads) for the target once into the cache
(debian_packages.py), builds an initramfs with them, the shipped programs and
their shared libraries and files (initramfs.py), boots it under qemu (TCG)
where /init runs every scenario of scenarios.py (vm_init.py) and brings back
each run's stdout, stderr, exit status and trace through the console (vm.py).
Then compares them with the expectations (smbus_trace.py, compare.py). Exit
status 0 when all match, 1 otherwise: a missing package or tool is a failure,
never a skip. The machines it boots are in arches.py.

  kernel_test.py --arch x86_64 --cache DIR --work DIR \\
      --program zentak_tune=PATH --program zentak_lcd=PATH --program zentak_ops=PATH
"""

import argparse
import platform
import shutil
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from arches import ARCHES  # noqa: E402
from commands import Failure  # noqa: E402
from compare import Report, check_scenario  # noqa: E402
from debian_packages import fetch_kernel, fetch_package, library_dirs  # noqa: E402
from initramfs import build_initramfs  # noqa: E402
from python_tree import python_files  # noqa: E402
import scenarios as sc  # noqa: E402
from vm import boot  # noqa: E402


def programs_named(scenarios):
    """The --program names the scenarios run (paths are the VM's own)."""
    runs = [r for s in scenarios for r in [s, *s.beside]]
    return {r.program for r in runs if "/" not in r.program} | {p for s in scenarios
                                                                  for p in s.uses}


def write_figures(figures, arch, path):
    """The scenarios' figures, with what the machine they ran on does to them."""
    host = platform.machine()  # x86_64, aarch64, armv7l
    foreign = "" if host.startswith(arch) else f", a foreign processor on this {host} host"
    lines = [f"kernel test on {arch}: figures, never judged (qemu's TCG emulates the processor "
             f"instruction by instruction{foreign}: every program's work and wake-up takes many "
             "times what it takes on a board)"]
    for name, said in figures.items():
        lines += [f"{name}: {line}" for line in said]
    path.write_text("\n".join(lines) + "\n")
    print(f"  --   {lines[0]}; all in {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", required=True, choices=sorted(ARCHES))
    parser.add_argument("--cache", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--file", action="append", default=[], metavar="VM_PATH=PATH",
                        help="a file copied into the VM as it is (e.g. a udev rule)")
    parser.add_argument("--python-module-dir", action="append", default=[], metavar="DIR",
                        help="where the build's Python module is, for --program python3")
    parser.add_argument("--without", action="append", default=[], metavar="NAME",
                        help="a program the build left out: its scenarios are skipped")
    parser.add_argument("--missing", action="append", default=[], metavar="NAME=WHY",
                        help="a program the build carries but this machine lacks: a failure")
    parser.add_argument("--scenario", action="append", default=[], metavar="NAME",
                        help="run only this scenario (may be repeated)")
    args = parser.parse_args()
    arch = ARCHES[args.arch]
    programs = dict(p.split("=", 1) for p in args.program)
    files = dict(f.split("=", 1) for f in args.file)
    scenarios = []
    unknown = set(args.scenario) - {s.name for s in sc.SCENARIOS}
    if unknown:
        parser.error(f"no scenario {', '.join(sorted(unknown))}")
    for s in sc.SCENARIOS:
        if args.scenario and s.name not in args.scenario:
            continue
        left_out = programs_named([s]) & set(args.without)
        if left_out:
            print(f"skipped: {s.name} (this build has no {', '.join(sorted(left_out))})")
        else:
            scenarios.append(s)
    lacking = dict(m.split("=", 1) for m in args.missing)
    needing = {name: [s.name for s in scenarios if name in programs_named([s])] for name in lacking}
    if any(needing.values()):
        for name, names in needing.items():
            if names:
                print(f"Error: no {name} for {len(names)} scenarios ({', '.join(names)}): "
                      f"{lacking[name]}")
        print("kernel test: FAILED (could not run)")
        return 1
    missing = programs_named(scenarios) - programs.keys()
    if missing:
        parser.error(f"no --program for {', '.join(sorted(missing))}")
    extra_modules = sorted({m for s in scenarios for m in s.modules})

    started = time.monotonic()
    try:
        args.cache.mkdir(parents=True, exist_ok=True)
        args.work.mkdir(parents=True, exist_ok=True)
        package, kernel, modules = fetch_kernel(arch, args.cache, extra_modules)
        userland = [(f"/{path}", fetch_package(pkg, arch, args.cache) / path)
                    for pkg, path in arch.programs]
        more_lib_dirs = library_dirs(arch, args.cache)
        imports = sorted({m for s in scenarios for m in s.python_imports})
        if imports:
            evdev = fetch_package("python3-evdev", arch, args.cache) / "usr/lib/python3/dist-packages"
            files.update(python_files(programs["python3"], imports,
                                      [evdev, *map(Path, args.python_module_dir)]))
        fetched = time.monotonic()
        initramfs = build_initramfs(arch, programs, userland, modules, scenarios, args.work,
                                    files, more_lib_dirs, programs.get("python3") if imports else None)
        print(f"kernel test on {args.arch}: {package}, modules "
              f"{', '.join(m.stem for m in modules)}; ready in {fetched - started:.1f} s, "
              f"initramfs {initramfs.stat().st_size // 1024} KiB")
        booted = time.monotonic()
        files = boot(arch, kernel, initramfs, args.work)
        print(f"VM ran in {time.monotonic() - booted:.1f} s, kernel "
              f"{files.get('kernel', b'?').decode().strip()}")
    except Failure as e:
        print(f"Error: {e}")
        print("kernel test: FAILED (could not run)")
        return 1

    results = args.work / "results"
    shutil.rmtree(results, ignore_errors=True)
    results.mkdir()
    for name, data in files.items():
        (results / name).write_bytes(data)
    report = Report()
    if "init.err" in files:
        report.line(False, f"VM set-up: {files['init.err'].decode(errors='replace').strip()}")
    for s in scenarios:
        check_scenario(report, s, files)
    if report.figures:
        write_figures(report.figures, args.arch, args.work / "figures.txt")
    print(f"kernel test: {len(scenarios)} scenarios, {report.failed} failed checks, "
          f"{time.monotonic() - started:.1f} s in all (results in {results})")
    return 0 if report.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
