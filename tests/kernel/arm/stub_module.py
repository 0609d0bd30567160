# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""i2c-stub.ko for a Debian kernel that does not ship it (Debian's ARM kernels).

Built as Debian builds an out-of-tree module, from Debian's own packages of the
kernel image's version: drivers/i2c/i2c-stub.c from linux-source-<major>, the
kernel's build tree from linux-headers-<release> (the target's) with
linux-headers-<abi>-common, and linux-kbuild-<major> (this machine's) for the
build programs. Its vermagic then matches the modules the image ships. All of it
is kept in the cache, by release and version.
"""

import re
import shutil
import subprocess
import tarfile
from pathlib import Path

STUB_SOURCE = "drivers/i2c/i2c-stub.c"


class BuildError(Exception):
    pass


def _run(cmd, cwd=None):
    try:
        p = subprocess.run([str(c) for c in cmd], cwd=cwd, capture_output=True)
    except FileNotFoundError as e:
        raise BuildError(f"{cmd[0]} not found ({e})")
    if p.returncode != 0:
        raise BuildError(f"{' '.join(map(str, cmd))} failed with status {p.returncode}:\n"
                         + p.stdout.decode(errors="replace")[-3000:]
                         + p.stderr.decode(errors="replace")[-3000:])
    return p.stdout.decode(errors="replace")


def _download(wanted, into):
    """The one .deb of wanted ("name[:arch]=version"), downloaded into a fresh dir."""
    shutil.rmtree(into, ignore_errors=True)
    into.mkdir(parents=True)
    try:
        _run(["apt-get", "download", wanted], cwd=into)
    except BuildError as e:
        raise BuildError(f"cannot get Debian package {wanted}, which building i2c-stub needs:\n{e}")
    debs = list(into.glob("*.deb"))
    if len(debs) != 1:
        raise BuildError(f"apt-get download {wanted} left {len(debs)} .deb files")
    return debs[0]


def vermagic(module_bytes):
    match = re.search(rb"(?:^|\0)vermagic=([^\0]*)", module_bytes)
    return match.group(1).decode() if match else None


def _stub_source(major, version, cache):
    """i2c-stub.c out of linux-source, read as a stream: the source tarball
    inside the package is never written out."""
    dest = cache / f"linux-source-{major}_{version}" / Path(STUB_SOURCE).name
    if dest.exists():
        return dest
    tmp = cache / "download-source"
    deb = _download(f"linux-source-{major}={version}", tmp)
    data = None
    with subprocess.Popen(["dpkg-deb", "--fsys-tarfile", str(deb)],
                          stdout=subprocess.PIPE) as p:
        with tarfile.open(fileobj=p.stdout, mode="r|") as package:
            for member in package:
                if not member.name.endswith(".tar.xz"):
                    continue
                with tarfile.open(fileobj=package.extractfile(member), mode="r|xz") as tree:
                    for entry in tree:
                        if entry.name.endswith("/" + STUB_SOURCE):
                            data = tree.extractfile(entry).read()
                            break
                break
        p.kill()
    if data is None:
        raise BuildError(f"{deb.name} holds no {STUB_SOURCE}")
    dest.parent.mkdir(parents=True, exist_ok=True)
    dest.write_bytes(data)
    shutil.rmtree(tmp)
    return dest


def _headers(release, deb_arch, version, cache):
    """The kernel's build tree, unpacked with its common part and kbuild into
    one root, so that their relative links hold."""
    root = cache / f"linux-headers-{release}_{version}"
    tree = root / "usr" / "src" / f"linux-headers-{release}"
    if (root / ".complete").exists():
        return tree
    abi = re.match(r"\d+\.\d+\.\d+-\d+", release)
    major = re.match(r"\d+\.\d+", release)
    if not abi or not major:
        raise BuildError(f"cannot tell the ABI and major version of kernel release {release}")
    shutil.rmtree(root, ignore_errors=True)
    tmp = cache / "download-headers"
    for wanted in (f"linux-headers-{release}:{deb_arch}={version}",
                 f"linux-headers-{abi.group(0)}-common={version}",
                 f"linux-kbuild-{major.group(0)}={version}"):
        _run(["dpkg-deb", "-x", _download(wanted, tmp), root])
    shutil.rmtree(tmp)
    # The flavour's Makefile includes the common one by its installed path.
    makefile = tree / "Makefile"
    text = makefile.read_text()
    fixed = re.sub(r"^include /usr/src/", f"include {root}/usr/src/", text, flags=re.M)
    if fixed == text:
        raise BuildError(f"{makefile} does not include the common headers as expected:\n{text}")
    makefile.write_text(fixed)
    (root / ".complete").write_text(version + "\n")
    return tree


def build_i2c_stub(release, deb_arch, version, kernel_arch, cross_compile, cache, want_vermagic):
    """The path of i2c-stub.ko for kernel release (e.g. 6.1.0-59-arm64) of
    package version, built once into the cache. want_vermagic is that of a
    module the kernel ships; the stub must carry the same."""
    cache = Path(cache)
    dest = cache / f"i2c-stub_{release}_{version}" / "i2c-stub.ko"
    if not dest.exists():
        major = re.match(r"\d+\.\d+", release)
        source = _stub_source(major.group(0) if major else release, version, cache)
        tree = _headers(release, deb_arch, version, cache)
        work = dest.parent / "build"
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        shutil.copyfile(source, work / source.name)
        (work / "Kbuild").write_text("obj-m := i2c-stub.o\n")
        _run(["make", "-C", tree, f"M={work}", f"ARCH={kernel_arch}",
              f"CROSS_COMPILE={cross_compile}", "modules"])
        shutil.copyfile(work / "i2c-stub.ko", dest)
    got = vermagic(dest.read_bytes())
    if got != want_vermagic:
        raise BuildError(f"the i2c-stub built for {release} has vermagic {got!r}, "
                         f"the kernel's modules {want_vermagic!r}")
    return dest
