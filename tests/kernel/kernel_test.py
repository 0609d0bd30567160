#!/usr/bin/env python3
"""The kernel test: the shipped tools and library on a real Linux kernel's I2C
stack (i2c-dev and the i2c-stub chip), checked against the kernel's own smbus
trace.

Fetches Debian's kernel, busybox-static and i2c-tools for the target once into
the cache, builds an initramfs with them, the shipped programs and their
shared libraries, boots it under qemu (TCG), runs every scenario of
scenarios.py there and brings back each run's stdout, stderr, exit status and
trace through the console, base64-encoded between markers. Then compares them
with the expectations. Exit status 0 when all match, 1 otherwise: a missing
package or tool is a failure, never a skip.

  kernel_test.py --arch x86_64 --cache DIR --work DIR \
      --program zentak_tune=PATH --program zentak_lcd=PATH --program zentak_ops=PATH
"""

import argparse
import base64
import difflib
import gzip
import lzma
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from arches import ARCHES  # noqa: E402
import scenarios as sc  # noqa: E402

MODULES = ["i2c-dev", "i2c-stub"]  # and whatever they depend on
STUB_MODULE = "i2c_stub"
VM_BIN = "/usr/bin"
VM_LIB = "/lib"
VM_RESULTS = "/results"
STUB_NAME = "SMBus stub driver"
# A boot and every run take about 10 s here; TCG on a busy 2-core CI machine
# is several times slower, so allow plenty, but never hang.
VM_TIMEOUT_S = 300


class Failure(Exception):
    pass


def run(cmd, **kwargs):
    try:
        p = subprocess.run([str(c) for c in cmd], capture_output=True, **kwargs)
    except FileNotFoundError as e:
        raise Failure(f"{cmd[0]} not found ({e}); install scripts/packages/kernel.txt")
    if p.returncode != 0:
        raise Failure(f"{' '.join(map(str, cmd))} failed with status {p.returncode}:\n"
                      + p.stdout.decode(errors="replace") + p.stderr.decode(errors="replace"))
    return p.stdout.decode(errors="replace")


# --- Fetching Debian packages into the cache --------------------------------


def download(package, arch, into):
    shutil.rmtree(into, ignore_errors=True)
    into.mkdir(parents=True)
    try:
        run(["apt-get", "download", f"{package}:{arch.deb_arch}"], cwd=into)
    except Failure as e:
        raise Failure(f"cannot get Debian package {package}:{arch.deb_arch}, which the kernel "
                      f"test needs:\n{e}")
    debs = sorted(into.glob("*.deb"))
    if len(debs) != 1:
        raise Failure(f"apt-get download {package}:{arch.deb_arch} left {len(debs)} .deb files")
    return debs[0]


def fetch_package(package, arch, cache):
    """The unpacked package, downloaded on first use."""
    dest = cache / f"{package}_{arch.deb_arch}"
    if (dest / ".complete").exists():
        return dest
    tmp = cache / "download"
    deb = download(package, arch, tmp)
    shutil.rmtree(dest, ignore_errors=True)
    run(["dpkg-deb", "-x", deb, dest])
    (dest / ".complete").write_text(deb.name + "\n")
    shutil.rmtree(tmp)
    return dest


def kernel_package(arch):
    try:
        out = run(["apt-cache", "depends", f"{arch.kernel_meta}:{arch.deb_arch}"])
    except Failure as e:
        raise Failure(f"cannot find Debian's kernel package {arch.kernel_meta}:{arch.deb_arch} "
                      f"(apt-get update?):\n{e}")
    match = re.search(r"Depends: (linux-image-[^\s:<>]+)", out)
    if not match:
        raise Failure(f"{arch.kernel_meta}:{arch.deb_arch} names no linux-image package:\n{out}")
    return match.group(1)


def module_name(path):
    name = path.name
    for suffix in (".xz", ".gz", ".zst"):
        name = name.removesuffix(suffix)
    return name.removesuffix(".ko").replace("-", "_")


def module_bytes(path):
    # busybox insmod takes plain modules only.
    data = path.read_bytes()
    if path.name.endswith(".xz"):
        return lzma.decompress(data)
    if path.name.endswith(".gz"):
        return gzip.decompress(data)
    if path.name.endswith(".zst"):
        if not shutil.which("zstd"):
            raise Failure(f"{path.name} is zstd-compressed: add zstd to scripts/packages/kernel.txt")
        return subprocess.run(["zstd", "-dc", str(path)], capture_output=True, check=True).stdout
    return data


def module_depends(data):
    match = re.search(rb"(?:^|\0)depends=([^\0]*)", data)
    if not match:
        return []
    return [d.replace("-", "_") for d in match.group(1).decode().split(",") if d]


def built_stub(arch, deb, image, available, cache):
    """i2c-stub.ko built for a kernel package that ships none (arches.py)."""
    from arm import stub_module

    version = run(["dpkg-deb", "-f", deb, "Version"]).strip()
    release = image.name.removeprefix("vmlinuz-")
    shipped = module_bytes(available["i2c_dev"])
    try:
        return stub_module.build_i2c_stub(release, arch.deb_arch, version, *arch.stub_build,
                                          cache, stub_module.vermagic(shipped))
    except stub_module.BuildError as e:
        raise Failure(f"building i2c-stub for {release}: {e}")


def fetch_kernel(arch, cache):
    """(kernel image, [module paths in loading order]), cached by package."""
    package = kernel_package(arch)
    dest = cache / f"{package}_{arch.deb_arch}"
    order_file = dest / "modules.order"
    if not (dest / ".complete").exists():
        tmp = cache / "download"
        deb = download(package, arch, tmp)
        tree = tmp / "tree"
        run(["dpkg-deb", "-x", deb, tree])
        images = sorted((tree / "boot").glob("vmlinuz-*"))
        if len(images) != 1:
            raise Failure(f"{deb.name} holds {len(images)} boot/vmlinuz-* images")
        shutil.rmtree(dest, ignore_errors=True)
        (dest / "modules").mkdir(parents=True)
        shutil.copyfile(images[0], dest / "vmlinuz")
        available = {module_name(p): p for p in tree.rglob("*.ko*") if "/modules/" in str(p)}
        if STUB_MODULE not in available and arch.stub_build:
            available[STUB_MODULE] = built_stub(arch, deb, images[0], available, cache)
        order = []

        def add(name, wanted_by):
            if name in order:
                return
            if name not in available:
                raise Failure(f"{deb.name} has no module {name} (needed by {wanted_by}); is it "
                              f"built in? Then drop it from the list")
            data = module_bytes(available[name])
            for dep in module_depends(data):
                add(dep, name)
            (dest / "modules" / f"{name}.ko").write_bytes(data)
            order.append(name)

        for name in MODULES:
            add(name.replace("-", "_"), "the test")
        order_file.write_text("\n".join(order) + "\n")
        (dest / ".complete").write_text(deb.name + "\n")
        shutil.rmtree(tmp)
    order = order_file.read_text().split()
    return package, dest / "vmlinuz", [dest / "modules" / f"{n}.ko" for n in order]


# --- The initramfs ------------------------------------------------------------


def elf_info(path):
    out = run(["readelf", "-W", "-d", "-l", path])
    interp = re.search(r"Requesting program interpreter: ([^\]]+)\]", out)
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)
    runpath = []
    for dirs in re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^\]]+)\]", out):
        runpath += [d.replace("$ORIGIN", str(Path(path).parent)) for d in dirs.split(":")]
    return (interp.group(1) if interp else None), needed, runpath


def find_library(name, dirs, wanted_by):
    for d in dirs:
        candidate = Path(d) / name
        if candidate.exists():
            return candidate
    raise Failure(f"{name} (needed by {wanted_by}) is in none of {', '.join(map(str, dirs))}")


def copy_with_libraries(program, vm_path, root, arch, copied):
    """Copy program to vm_path in root with every shared library it loads
    (into VM_LIB, found as the dynamic loader would) and its loader."""
    target = root / vm_path.lstrip("/")
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(program, target)
    target.chmod(0o755)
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
            source = find_library(name, runpath + arch.lib_dirs, elf.name)
            shutil.copyfile(source.resolve(), root / VM_LIB.lstrip("/") / name)
            copied.add(name)
            pending.append(source)


def quote(arg):
    if isinstance(arg, str):
        arg = arg.encode()
    return b"'" + arg.replace(b"'", b"'\\''") + b"'"


def init_script(arch, modules):
    """The VM's /init: set up, run every scenario, send back the results."""
    stub = next(m for m in modules if m.stem == STUB_MODULE)
    others = [m for m in modules if m.stem != STUB_MODULE]
    lines = [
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
        *[f"insmod /modules/{m.name} || die 'insmod {m.name} failed'" for m in others],
        "echo mono > $T/trace_clock || die 'no mono trace clock'",
        "echo 0 > $T/tracing_on",
        "echo 1 > $T/events/smbus/enable || die 'no smbus trace events'",
        "stub_bus() {",
        "  for a in /sys/class/i2c-dev/i2c-*; do",
        f'    [ "$(cat $a/name)" = "{STUB_NAME}" ] && echo ${{a##*/i2c-}}',
        "  done",
        "}",
        "load_stub() {",
        f"  rmmod {STUB_MODULE} 2>/dev/null",
        f"  insmod /modules/{stub.name} chip_addr=0x{sc.CHIP:02x} > $R/$1.setup 2>&1 ||"
        " echo 'insmod failed' >> $R/$1.setup",
        "  BUS=$(stub_bus); echo $BUS > $R/$1.bus",
        "}",
        "set_reg() {",
        f'  /usr/sbin/i2cset -y "$BUS" 0x{sc.CHIP:02x} $2 $3 >> $R/$1.setup 2>&1 ||'
        ' echo "i2cset $2 $3 failed" >> $R/$1.setup',
        "}",
    ]
    script = "\n".join(lines).encode() + b"\n"
    for s in sc.SCENARIOS:
        n = s.name
        body = [f"echo '@@ZT-RUN {n}'", f"load_stub {n}"]
        body += [f"set_reg {n} 0x{reg:02x} 0x{value:02x}" for reg, value in s.registers.items()]
        body += ["echo > $T/trace", "echo 1 > $T/tracing_on"]
        script += "\n".join(body).encode() + b"\n"
        argv = b" ".join(quote(a) for a in [f"{VM_BIN}/{s.program}", *s.args])
        script += argv + f" > $R/{n}.out 2> $R/{n}.err\n".encode()
        script += f"echo $? > $R/{n}.status\n".encode()
        script += f"echo 0 > $T/tracing_on\ncat $T/trace > $R/{n}.trace\n".encode()
    script += b"finish\n"
    return script


def build_initramfs(arch, programs, userland, modules, work):
    root = work / "root"
    shutil.rmtree(root, ignore_errors=True)
    for d in ["bin", "dev", "proc", "sys", "tmp", "modules", VM_LIB.lstrip("/")]:
        (root / d).mkdir(parents=True, exist_ok=True)
    copied = set()
    for vm_path, source in userland:
        copy_with_libraries(source, vm_path, root, arch, copied)
    for name, source in programs.items():
        copy_with_libraries(source, f"{VM_BIN}/{name}", root, arch, copied)
    for m in modules:
        shutil.copyfile(m, root / "modules" / m.name)
    init = root / "init"
    init.write_bytes(init_script(arch, modules))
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


# --- Booting and bringing the results back ----------------------------------


def boot(arch, kernel, initramfs, work):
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


# --- The kernel's trace --------------------------------------------------------

EVENT = re.compile(
    r"^\s*(?P<task>.*)-(?P<pid>\d+)\s+\[\d+\]\s+(?:\S+\s+)?(?P<sec>\d+)\.(?P<usec>\d{6}):\s+"
    r"(?P<event>smbus_\w+):\s+i2c-(?P<bus>\d+) a=(?P<addr>[0-9a-f]+) f=(?P<flags>[0-9a-f]+) "
    r"c=(?P<cmd>[0-9a-f]+) (?P<proto>\w+)(?P<rest>.*)$")
DATA = re.compile(r"l=(\d+) \[([0-9a-f-]*)\]")
RESULT = re.compile(r"(wr|rd) res=(-?\d+)")


class Txn:
    def __init__(self, event, m):
        self.write = event == "smbus_write"
        self.proto = m["proto"]
        self.cmd = int(m["cmd"], 16)
        self.bus, self.addr, self.flags = int(m["bus"]), int(m["addr"], 16), int(m["flags"], 16)
        self.start = int(m["sec"]) * 1000000 + int(m["usec"])
        self.data = parse_data(m["rest"]) if self.write else []
        self.reply, self.res, self.end = None, None, None

    def text(self):
        if self.write and self.proto == "BYTE":
            t = sc.send(self.cmd, self.res)
        elif self.write and self.proto == "BYTE_DATA" and len(self.data) == 1:
            t = sc.write(self.cmd, self.data[0], self.res)
        elif not self.write and self.proto == "BYTE":
            t = sc.recv(self.reply[0] if self.reply else None, self.res)
        else:  # no shape the library may use
            data = self.data if self.write else self.reply
            t = (f"{self.proto} {'wr' if self.write else 'rd'} c=0x{self.cmd:02x} "
                 f"data={' '.join(f'{b:02x}' for b in data or [])} res={self.res}")
        return t if self.flags == 0 else f"{t} f={self.flags:04x}"


def parse_data(rest):
    m = DATA.search(rest)
    return [int(b, 16) for b in m.group(2).split("-") if b] if m else []


def parse_trace(text):
    """The transactions in order, and what is wrong with the trace itself."""
    txns, problems, current = [], [], None
    lost = re.search(r"entries-in-buffer/entries-written: (\d+)/(\d+)", text)
    if not lost:
        problems.append("no trace header")
    elif lost.group(1) != lost.group(2):
        problems.append(f"the trace lost events ({lost.group(1)}/{lost.group(2)})")
    for line in text.splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        m = EVENT.match(line)
        if not m:
            problems.append(f"unreadable trace line: {line}")
            continue
        event = m["event"]
        if event in ("smbus_write", "smbus_read"):
            if current is not None:
                problems.append(f"transaction without a result before: {line.strip()}")
            current = Txn(event, m)
        elif current is None:
            problems.append(f"event outside a transaction: {line.strip()}")
        elif event == "smbus_reply":
            current.reply = parse_data(m["rest"])
        elif event == "smbus_result":
            r = RESULT.search(m["rest"])
            current.res = int(r.group(2)) if r else None
            current.end = int(m["sec"]) * 1000000 + int(m["usec"])
            txns.append(current)
            current = None
    if current is not None:
        problems.append("the last transaction has no result")
    return txns, problems


# --- Comparing -----------------------------------------------------------------


class Report:
    def __init__(self):
        self.failed = 0

    def line(self, ok, text):
        if not ok:
            self.failed += 1
        print(f"  {'ok  ' if ok else 'FAIL'} {text}")


def show(data):
    return repr(data)[1:] if len(data) < 400 else repr(data[:400])[1:] + "..."


def check_bytes(report, what, got, want):
    if got == want:
        report.line(True, f"{what}: {len(got)} bytes as expected")
    else:
        report.line(False, f"{what}:\n       got  {show(got)}\n       want {show(want)}")


def check_scenario(report, s, files):
    def get(suffix):
        return files.get(f"{s.name}.{suffix}")

    argv = " ".join(quote(a).decode(errors="backslashreplace") for a in [s.program, *s.args])
    print(f"--- {s.name}: {argv}")
    setup, bus = get("setup"), get("bus")
    if setup is None or bus is None or get("status") is None:
        report.line(False, "the run left no results")
        return
    report.line(setup == b"", "stub loaded and registers set" + ("" if setup == b"" else
                f": {setup.decode(errors='replace').strip()}"))
    status = get("status").decode().strip()
    report.line(status == str(s.status), f"exit status {status} (want {s.status})")
    check_bytes(report, "stdout", get("out"), s.stdout)
    check_bytes(report, "stderr", get("err"), s.stderr)

    txns, problems = parse_trace(get("trace").decode(errors="replace"))
    for p in problems:
        report.line(False, p)
    stub_bus = int(bus.decode().strip()) if bus.strip().isdigit() else None
    where = sorted({(t.bus, t.addr) for t in txns})
    if where and where != [(stub_bus, s.address)]:
        report.line(False, f"transactions on (bus, address) {where}, want "
                           f"[({stub_bus}, {s.address:#04x})]")
    got = [t.text() for t in txns]
    want = [t for t in s.transactions if isinstance(t, str)]
    if got == want:
        report.line(True, f"{len(got)} transactions as expected")
    else:
        diff = difflib.unified_diff(want, got, "expected", "kernel trace", n=2, lineterm="")
        report.line(False, f"transactions differ ({len(got)}, want {len(want)}):\n       "
                    + "\n       ".join(diff))
        return
    index = 0
    for item in s.transactions:
        if isinstance(item, str):
            index += 1
            continue
        if index == len(txns):
            print(f"  --   pause {item.what}: at the end of the run, nothing to measure it by")
            continue
        gap = txns[index].start - txns[index - 1].end
        # Trace timestamps are cut to whole microseconds, so a gap can read
        # up to 1 us short of the real one.
        report.line(gap >= item.us - 1,
                    f"pause {item.what}: {gap / 1000:.3f} ms, at least {item.us / 1000:g} ms "
                    f"(before transaction {index + 1})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", required=True, choices=sorted(ARCHES))
    parser.add_argument("--cache", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    args = parser.parse_args()
    arch = ARCHES[args.arch]
    programs = dict(p.split("=", 1) for p in args.program)
    missing = {s.program for s in sc.SCENARIOS} - programs.keys()
    if missing:
        parser.error(f"no --program for {', '.join(sorted(missing))}")

    started = time.monotonic()
    try:
        args.cache.mkdir(parents=True, exist_ok=True)
        args.work.mkdir(parents=True, exist_ok=True)
        package, kernel, modules = fetch_kernel(arch, args.cache)
        userland = [(f"/{path}", fetch_package(pkg, arch, args.cache) / path)
                    for pkg, path in arch.programs]
        fetched = time.monotonic()
        initramfs = build_initramfs(arch, programs, userland, modules, args.work)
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
    for s in sc.SCENARIOS:
        check_scenario(report, s, files)
    print(f"kernel test: {len(sc.SCENARIOS)} scenarios, {report.failed} failed checks, "
          f"{time.monotonic() - started:.1f} s in all (results in {results})")
    return 0 if report.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
