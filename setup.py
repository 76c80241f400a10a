"""The native part of the package ctlr, built by the project's CMake build:
the module and the libraries it links, all in the package's folder (the
module finds the libraries beside itself). Configuration in pyproject.toml."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# Only the libraries and the bindings: no tests, programs or service.
SKIP = "sim;tools;examples;soak;ctlrd;ctlrconfig"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        work = Path(self.build_temp).resolve()
        build, stage = work / "cmake", work / "stage"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DSC_BUILD_TESTS=OFF", f"-DSC_SKIP={SKIP}", f"-DPython3_EXECUTABLE={sys.executable}",
                     "-DSC_PYTHON_INSTALL_DIR=python", "-DCMAKE_INSTALL_LIBDIR=lib"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2))
        subprocess.run(["cmake", "--build", str(build), "--parallel", jobs], check=True)
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(stage)], check=True,
                       stdout=subprocess.DEVNULL)

        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        module = next((stage / "python" / "ctlr").glob("_native*.so"))
        shutil.copyfile(module, target)
        # Each library under the name the others ask for (its soname).
        for library in (stage / "lib").glob("lib*.so.*"):
            if library.is_symlink() and library.name.count(".so.") == 1 and library.name.split(".so.")[1].isdigit():
                shutil.copyfile(library.resolve(), target.parent / library.name)


setup(ext_modules=[Extension("ctlr._native", sources=[])], cmdclass={"build_ext": CMakeBuild})
