# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later

"""What differs between the machines the kernel test boots.

Everything else (the scenarios, the expected transactions and output, the
initramfs layout, the trace parsing) is the same for every architecture.

To add one: an entry here, keyed by the build's CMAKE_SYSTEM_PROCESSOR, and
that processor in tests/kernel/CMakeLists.txt. The programs under test come
from the build itself (--program), so a cross build tests cross-built tools;
busybox, i2c-tools and udev are fetched for deb_arch like the kernel.
"""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Arch:
    # Debian's name for the architecture, for apt-get download pkg:<deb_arch>.
    deb_arch: str
    # The kernel metapackage; its dependency is the versioned image package.
    kernel_meta: str
    # qemu without -kernel/-initrd/-append, which the test adds.
    qemu: list
    # The serial console the kernel writes to and init talks on.
    console: str
    # Where the target's shared libraries are found on the host (ldd's paths
    # for a native build, the multiarch or cross directories otherwise).
    lib_dirs: list
    # Packages of the target architecture whose programs go into the
    # initramfs, fetched like the kernel: (package, path inside it).
    programs: list = field(
        default_factory=lambda: [
            ("busybox-static", "bin/busybox"),
            ("i2c-tools", "usr/sbin/i2cset"),
            ("i2c-tools", "usr/sbin/i2cget"),
            # Debian's udev: udevadm, which is systemd-udevd too by that name.
            ("udev", "bin/udevadm"),
        ]
    )
    # Packages of the target architecture whose shared libraries the
    # programs above may load: searched after lib_dirs, so that a machine
    # without them installed for the target (a cross build's) still has them.
    library_packages: list = field(
        default_factory=lambda: ["libkmod2", "libacl1", "libblkid1", "libcap2", "libselinux1",
                                 "libpcre2-8-0", "liblzma5", "libzstd1", "libssl3"]
    )
    # Kernel command line beyond console, init and quietness.
    append: str = ""
    # For a kernel that ships no i2c-stub.ko: the kernel's ARCH and the
    # CROSS_COMPILE prefix to build it with (tests/kernel/arm/stub_module.py).
    stub_build: tuple = None


ARCHES = {
    # /dev/kvm is present on the build machines but hangs: plain TCG.
    "x86_64": Arch(
        deb_arch="amd64",
        kernel_meta="linux-image-amd64",
        qemu=["qemu-system-x86_64", "-accel", "tcg", "-M", "pc", "-m", "256"],
        console="ttyS0",
        lib_dirs=["/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu"],
    ),
    # Debian's ARM kernels lack i2c-stub, so it is built from Debian's kernel
    # packages. The C and C++ runtime come from the cross compiler's packages,
    # libi2c from the multiarch one. -cpu max is five times slower than these.
    "aarch64": Arch(
        deb_arch="arm64",
        kernel_meta="linux-image-arm64",
        qemu=["qemu-system-aarch64", "-accel", "tcg", "-M", "virt", "-cpu", "cortex-a53",
              "-m", "256"],
        console="ttyAMA0",
        lib_dirs=["/usr/aarch64-linux-gnu/lib", "/usr/lib/aarch64-linux-gnu"],
        stub_build=("arm64", "aarch64-linux-gnu-"),
    ),
    # The armmp kernel has no LPAE and cannot reach devices above 4 GiB: highmem=off.
    "arm": Arch(
        deb_arch="armhf",
        kernel_meta="linux-image-armmp",
        qemu=["qemu-system-arm", "-accel", "tcg", "-M", "virt,highmem=off", "-cpu",
              "cortex-a15", "-m", "256"],
        console="ttyAMA0",
        lib_dirs=["/usr/arm-linux-gnueabihf/lib", "/usr/lib/arm-linux-gnueabihf"],
        stub_build=("arm", "arm-linux-gnueabihf-"),
    ),
}
