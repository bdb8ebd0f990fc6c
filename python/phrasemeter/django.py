"""A Django password validator that refuses passwords of low byte entropy.

In settings.py::

    AUTH_PASSWORD_VALIDATORS = [
        {
            "NAME": "phrasemeter.django.EntropyValidator",
            "OPTIONS": {"min_entropy": 3},
        },
    ]

Only this module imports Django; ``phrasemeter`` itself does not need it.
"""

from typing import Any, Optional

from django.core.exceptions import ImproperlyConfigured, ValidationError
from django.utils.translation import gettext, ngettext

import phrasemeter

# A measure runs from 0 to 8 and must be greater than the minimum, so a
# minimum of 8 or more would refuse every password, and one of 0 or less
# would switch the check off; neither belongs in a validator's settings.
_LOWEST_MINIMUM = 1
_HIGHEST_MINIMUM = 7


class EntropyValidator:
    """Refuses a password whose bytes (its UTF-8) carry no more than
    ``min_entropy`` bits of Shannon entropy per byte, as phrasemeter measures
    them: a whole number from 0 to 8, and the password passes only when it is
    greater than the minimum. "correct horse battery staple" measures 3;
    17 or more different characters, each about as often, measure 4 or more.

    ``min_entropy`` is a whole number from 1 to 7 (default 3).
    """

    def __init__(self, min_entropy: int = 3) -> None:
        if isinstance(min_entropy, bool) or not isinstance(min_entropy, int):
            raise ImproperlyConfigured(
                "phrasemeter: EntropyValidator's min_entropy must be an int, "
                f"not {type(min_entropy).__name__}"
            )
        if not _LOWEST_MINIMUM <= min_entropy <= _HIGHEST_MINIMUM:
            raise ImproperlyConfigured(
                f"phrasemeter: EntropyValidator's min_entropy must be from {_LOWEST_MINIMUM} "
                f"to {_HIGHEST_MINIMUM} (a measure runs from 0 to 8 and must exceed it), "
                f"not {min_entropy}"
            )
        self.min_entropy = min_entropy

    def validate(self, password: str, user: Optional[Any] = None) -> None:
        """Raises ValidationError (code ``password_too_weak``, with the
        measure and the minimum as ``entropy`` and ``min_entropy`` in its
        params) when the password is too weak, or code
        ``password_not_encodable`` when it holds a lone surrogate, which
        UTF-8, and so the password hashers, cannot encode."""
        try:
            result = phrasemeter.validate(password, self.min_entropy)
        except phrasemeter.LoneSurrogateError as error:
            raise ValidationError(
                gettext("This password holds a character that cannot be stored."),
                code="password_not_encodable",
            ) from error
        if not result.ok:
            raise ValidationError(
                ngettext(
                    "This password is too predictable: it must carry more than "
                    "%(min_entropy)d bit of entropy per byte, and it carries %(entropy)d.",
                    "This password is too predictable: it must carry more than "
                    "%(min_entropy)d bits of entropy per byte, and it carries %(entropy)d.",
                    self.min_entropy,
                ),
                code="password_too_weak",
                params={"entropy": result.entropy, "min_entropy": self.min_entropy},
            )

    def get_help_text(self) -> str:
        """What Django shows beside a password field: the minimum."""
        return ngettext(
            "Your password must carry more than %(min_entropy)d bit of entropy per byte: "
            "use many different characters.",
            "Your password must carry more than %(min_entropy)d bits of entropy per byte: "
            "use many different characters.",
            self.min_entropy,
        ) % {"min_entropy": self.min_entropy}
