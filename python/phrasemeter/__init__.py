"""Passphrase strength by the Shannon entropy of its bytes.

The phrasemeter C++ library's measure and verdicts, the same to the last
bit: ``check_entropy(data)`` gives a whole number of bits per byte from 0 to
8, ``validate(data, entropy)`` holds it against a minimum, and a ``Meter``
measures data that arrives in pieces. Bytes and buffers are measured as they
are, a str as its UTF-8 bytes. ``phrasemeter.django`` holds a password
validator for Django.
"""

from ._types import LoneSurrogateError, Options, Result
from ._native import DEFAULT_OPTIONS, Meter, __version__, check_entropy, validate

__all__ = [
    "DEFAULT_OPTIONS",
    "LoneSurrogateError",
    "Meter",
    "Options",
    "Result",
    "__version__",
    "check_entropy",
    "validate",
]
