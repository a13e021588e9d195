"""The Python module built by the project's CMake: only the native half's
target and what it links, into setuptools' build folder."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator, "-DCMAKE_BUILD_TYPE=Release",
                        "-DAMBIMINT_BUILD_UI=OFF", "-DBUILD_TESTING=OFF", "-DAMBIMINT_BUILD_PYTHON=ON",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "_ambimint", "--parallel", jobs], check=True)
        built = next((build / "python" / "ambimint").glob("_ambimint*.so"), None)
        if built is None:
            sys.exit("CMake built no Python module: install python3-dev and pybind11-dev")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    packages=["ambimint"],
    package_dir={"": "python"},
    package_data={"ambimint": ["py.typed", "__init__.pyi"]},
    ext_modules=[Extension("ambimint._ambimint", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Not build/: the CMake build folder of a checkout.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
    zip_safe=False,
)
