import sys
from typing import Any, Dict, List, Optional, Protocol, TypeVar, Union

if sys.version_info >= (3, 12):
    from collections.abc import Buffer
else:
    from typing_extensions import Buffer

# What every operation measures: bytes and other buffers as their bytes, a
# str as its UTF-8.
_Data = Union[str, Buffer]

_Self = TypeVar("_Self", bound="Meter")

class _Readable(Protocol):
    def read(self, size: int = ..., /) -> Union[str, Buffer, None]: ...

__version__: str
__all__: List[str]

class Options:
    entropy: int
    compress: int
    char_distribution: int
    dictionary: int
    def __init__(
        self, entropy: int = 0, compress: int = 0, char_distribution: int = 0, dictionary: int = 0
    ) -> None: ...

class Result:
    ok: bool
    entropy: int
    options: Options
    compress: int
    char_distribution: int
    dictionary: int
    def __init__(
        self,
        ok: bool,
        entropy: int,
        options: Options,
        compress: int = 0,
        char_distribution: int = 0,
        dictionary: int = 0,
    ) -> None: ...
    def __bool__(self) -> bool: ...

class LoneSurrogateError(ValueError):
    index: int
    code_point: int
    def __init__(self, index: int, code_point: int) -> None: ...

DEFAULT_OPTIONS: Options

def check_entropy(data: _Data, /) -> int: ...
def validate(data: _Data, /, entropy: int = 80) -> Result: ...

class Meter:
    def __init__(self) -> None: ...
    def add(self, data: Union[_Data, "Meter"], /) -> None: ...
    def check_entropy(self) -> int: ...
    def validate(self, entropy: int = 80) -> Result: ...
    def measure(self: _Self, file: _Readable, /) -> _Self: ...
    def copy(self: _Self) -> _Self: ...
    def __copy__(self: _Self) -> _Self: ...
    def __deepcopy__(self: _Self, memo: Optional[Dict[int, Any]], /) -> _Self: ...
