"""The records and the error that phrasemeter hands out, mirroring the
library's ``Options`` and ``Result``."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Options:
    """The options of one validation, as the library's ``Options`` record.

    ``entropy`` is the minimum in bits per byte: a measure must be strictly
    greater to pass, and 0 or below switches the check off. The other fields
    are carried as the library carries them; nothing reads them.
    """

    entropy: int = 0
    compress: int = 0
    char_distribution: int = 0
    dictionary: int = 0


@dataclass(frozen=True)
class Result:
    """The outcome of one validation, as the library's ``Result`` record.

    ``ok`` is the verdict. ``entropy`` is the measure (0 to 8) when it was
    taken, and 0 when the check was off. ``compress``, ``char_distribution``
    and ``dictionary`` are always 0. ``options`` holds the options in force.

    A result has no truth value: ``if validate(p, 3):`` would otherwise pass
    every passphrase, so test ``result.ok``.
    """

    ok: bool
    entropy: int
    options: Options
    compress: int = 0
    char_distribution: int = 0
    dictionary: int = 0

    def __bool__(self) -> bool:
        raise TypeError("phrasemeter: a Result has no truth value; test its ok field")


class LoneSurrogateError(ValueError):
    """A str holds a lone surrogate, a code point that UTF-8 cannot encode
    (only the 'surrogatepass' error handler would), so it has no bytes to
    measure.

    ``index`` and ``code_point`` tell where and which; the text itself is
    neither shown nor kept, since it may be a secret.
    """

    def __init__(self, index: int, code_point: int) -> None:
        super().__init__(index, code_point)
        self.index = index
        self.code_point = code_point

    def __str__(self) -> str:
        return (
            f"phrasemeter: the text holds a lone surrogate, U+{self.code_point:04X} "
            f"at index {self.index}, which UTF-8 cannot encode"
        )
