"""Builds and installs the kez module: `pip install ./python` from the source tree.

The extension is the CMake target _kez of the whole project (the module carries the library
compiled into it), configured in a build folder of its own without the tests. It needs only
Debian packages (cmake, g++, python3-dev, python3-pybind11, pybind11-dev, python3-setuptools)
and downloads nothing.
"""
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class cmake_build(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        subprocess.check_call(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                               "-DKEZ_TESTS=OFF", "-DPython3_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", build, "--target", "_kez", "-j", str(os.cpu_count() or 2)])
        built = [f for f in os.listdir(os.path.join(build, "python", "kez")) if f.startswith("_kez.")]
        if not built:
            sys.exit("cmake built no _kez module: are python3-dev, python3-pybind11 and pybind11-dev installed?")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(build, "python", "kez", built[0]), target)


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project(kez VERSION"):
                return line.split()[2]
    return "0"


setup(
    name="kez",
    version=version(),
    description="Compact lexicons (minimal acyclic automata): lookup, spelling, entity marking",
    license="MIT",
    packages=["kez"],
    package_data={"kez": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("kez._kez", sources=[])],
    cmdclass={"build_ext": cmake_build},
    python_requires=">=3.9",
    zip_safe=False,
)
