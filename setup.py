# SPDX-FileCopyrightText: 2026 The zentak developers
# SPDX-License-Identifier: GPL-2.0-or-later
"""The extension zentak._zentak, built by the project's own CMake with the
library built in (pyproject.toml holds the rest of the package)."""
import atexit
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
NEEDED = "cmake (3.25 or later), g++, libi2c-dev and python3-dev: apt install cmake g++ " \
         "libi2c-dev python3-dev"


def version() -> str:
    found = re.search(r"project\(zentak VERSION (\d+\.\d+\.\d+)",
                      (ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise RuntimeError("no project(zentak VERSION x.y.z) in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # Only what the extension needs: no tools' extras, tests or daemons.
        options = [f"-DPython3_EXECUTABLE={sys.executable}", "-DCMAKE_BUILD_TYPE=Release",
                   "-DZENTAK_PYTHON=ON", "-DZENTAK_PYTHON_WHEEL=ON", "-DBUILD_TESTING=OFF",
                   "-DZENTAK_BENCH=OFF", "-DZENTAK_EMULATOR=OFF", "-DZENTAK_LCDPROC=OFF",
                   "-DZENTAK_KEYD=OFF", "-DZENTAK_COMMAND=OFF"]
        try:
            import pybind11  # an isolated build's; else CMake finds pybind11-dev's
            options.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        try:
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *options], check=True)
            subprocess.run(["cmake", "--build", str(build), "--target", "zentak_python",
                            "--parallel", jobs], check=True)
        except FileNotFoundError as e:
            raise RuntimeError(f"building zentak needs {NEEDED}") from e
        built = next((build / "python" / "zentak").glob("_zentak*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# setuptools builds in build/ beside this file unless told: pip's build of
# the tree would leave build/lib.*, build/temp.* and build/bdist.* there,
# among the project's own build folders, and python/zentak.egg-info.
BUILD_BASE = tempfile.mkdtemp(prefix="zentak-setup-")
atexit.register(shutil.rmtree, BUILD_BASE, ignore_errors=True)

setup(version=version(), ext_modules=[Extension("zentak._zentak", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}})
