# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""Debian's packages for the kernel test, fetched once into the cache: the
kernel image with the modules the test loads (and what they depend on), and
the target's userland programs (busybox, i2c-tools, udev) and the libraries
they load."""

import gzip
import lzma
import os
import re
import shutil
import subprocess

from commands import Failure, run

# Always loaded; scenarios may ask for more (Scenario.modules).
MODULES = ["i2c-dev", "i2c-stub"]
STUB_MODULE = "i2c_stub"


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
    tmp = cache / f"download.{os.getpid()}"
    deb = download(package, arch, tmp)
    shutil.rmtree(dest, ignore_errors=True)
    run(["dpkg-deb", "-x", deb, dest])
    (dest / ".complete").write_text(deb.name + "\n")
    shutil.rmtree(tmp)
    return dest


def library_dirs(arch, cache):
    """The folders of the fetched library packages that hold shared
    libraries (lib/TRIPLET, usr/lib/TRIPLET)."""
    dirs = []
    for package in arch.library_packages:
        tree = fetch_package(package, arch, cache)
        dirs += sorted({p.parent for p in tree.rglob("*.so.*")})
    return dirs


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


def built_in_modules(tree):
    """Modules compiled into the image (modules.builtin), which need no insmod."""
    names = set()
    for listing in tree.rglob("modules.builtin"):
        names |= {module_name(listing.parent / line) for line in listing.read_text().split()}
    return names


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


def fetch_kernel(arch, cache, extra_modules=()):
    """(package, kernel image, [module paths in loading order]), cached by
    package; unpacked again when a scenario asks for a module the cache
    lacks."""
    package = kernel_package(arch)
    dest = cache / f"{package}_{arch.deb_arch}"
    builtin_file = dest / "modules.builtin"
    wanted = [m.replace("-", "_") for m in [*MODULES, *extra_modules]]
    if (dest / ".complete").exists():
        have = {p.stem for p in (dest / "modules").glob("*.ko")}
        if builtin_file.exists():
            have |= set(builtin_file.read_text().split())
        if not set(wanted) <= have:
            (dest / ".complete").unlink()
    if not (dest / ".complete").exists():
        tmp = cache / f"download.{os.getpid()}"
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
        builtin = built_in_modules(tree) - available.keys()
        load_order(wanted, builtin, deb.name, available,
                   lambda name: (dest / "modules" / f"{name}.ko").write_bytes(
                       module_bytes(available[name])))
        builtin_file.write_text("".join(f"{m}\n" for m in sorted(builtin)))
        (dest / ".complete").write_text(deb.name + "\n")
        shutil.rmtree(tmp)
    cached = {p.stem: p for p in (dest / "modules").glob("*.ko")}
    builtin = set(builtin_file.read_text().split()) if builtin_file.exists() else set()
    order = load_order(wanted, builtin, package, cached)
    return package, dest / "vmlinuz", [cached[n] for n in order]


def load_order(wanted, builtin, where, available, keep=lambda name: None):
    """wanted and what they depend on, each after its dependencies; keep(name)
    is called for each."""
    order = []

    def add(name, wanted_by):
        if name in order or name in builtin:
            return
        if name not in available:
            raise Failure(f"{where} has no module {name} (needed by {wanted_by})")
        for dep in module_depends(module_bytes(available[name])):
            add(dep, name)
        keep(name)
        order.append(name)

    for name in wanted:
        add(name, "the test")
    return order
