"""Seeded inputs that the tests share."""

import random
from typing import Sequence


def random_bytes(rng: random.Random, size: int, alphabet: Sequence[int] = range(256)) -> bytes:
    """size bytes drawn from alphabet, fast enough for tens of MiB."""
    raw = rng.getrandbits(8 * size).to_bytes(size, "little") if size else b""
    table = bytes(alphabet[value % len(alphabet)] for value in range(256))
    return raw.translate(table)
