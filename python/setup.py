"""Builds phrasemeter._native from the library's own sources in ../src.

The version is the library's, read from its header, so that it is written
in one place only.
"""

import platform
import re
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def library_version() -> str:
    header = (ROOT / "include" / "phrasemeter" / "lib.h").read_text(encoding="utf-8")
    parts = dict(
        re.findall(r"^#define PHRASEMETER_VERSION_(MAJOR|MINOR|PATCH) (\d+)$", header, re.M)
    )
    return ".".join(parts[part] for part in ("MAJOR", "MINOR", "PATCH"))


def relative(path: Path) -> str:
    # setuptools takes paths relative to the folder of setup.py, its cwd.
    return "../" + path.relative_to(ROOT).as_posix()


def is_32_bit_x86() -> bool:
    x86 = platform.machine().lower() in {"i386", "i486", "i586", "i686", "x86", "x86_64", "amd64"}
    return x86 and sys.maxsize < 2**32


class BuildExt(build_ext):
    """Adds the flags the library needs for the compiler in use: C++17 and,
    on 32-bit x86, SSE2 arithmetic instead of x87 (lib.cpp refuses x87)."""

    def build_extensions(self) -> None:
        if self.compiler.compiler_type == "msvc":
            flags = ["/std:c++17"]
        else:
            flags = ["-std=c++17"]
            if is_32_bit_x86():
                flags += ["-msse2", "-mfpmath=sse"]
        for extension in self.extensions:
            extension.extra_compile_args = flags + extension.extra_compile_args
        super().build_extensions()


library_sources = sorted((ROOT / "src").glob("*.cpp"))

setup(
    version=library_version(),
    packages=["phrasemeter"],
    package_data={"phrasemeter": ["py.typed", "*.pyi"]},
    ext_modules=[
        Extension(
            "phrasemeter._native",
            sources=["src/native.cpp"] + [relative(source) for source in library_sources],
            include_dirs=[relative(ROOT / "include")],
            language="c++",
            py_limited_api=True,
        )
    ],
    cmdclass={"build_ext": BuildExt},
)
