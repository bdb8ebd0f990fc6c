"""phrasemeter.django.EntropyValidator as Django uses it: from settings, in
validate_password and in auth's own forms, against a database."""

import os

import pytest

django = pytest.importorskip("django")

# "correct horse battery staple" measures 3, which a minimum of 3 refuses;
# 18 different characters measure 4. Both measures come from the library.
WEAK = "correct horse battery staple"
STRONG = "Tr0ub4dor&3-xyzQ!Kp"


@pytest.fixture(scope="module", autouse=True)
def database():
    os.environ["DJANGO_SETTINGS_MODULE"] = "django_settings"
    django.setup()
    from django.core.management import call_command

    call_command("migrate", verbosity=0)


@pytest.mark.parametrize(
    "password, measure",
    [(WEAK, 3), ("aaaaaaaaaaaa", 0), ("\u00e9t\u00e9 \u00e9t\u00e9", 1)],
)
def test_validate_password_refuses_a_weak_password(program, password, measure):
    from django.contrib.auth.password_validation import validate_password
    from django.core.exceptions import ValidationError

    assert program.measure([password.encode("utf-8")]) == [measure]

    with pytest.raises(ValidationError) as caught:
        validate_password(password)

    (error,) = caught.value.error_list
    assert error.code == "password_too_weak"
    assert error.params == {"entropy": measure, "min_entropy": 3}
    (message,) = caught.value.messages
    assert message == (
        "This password is too predictable: it must carry more than 3 bits of "
        f"entropy per byte, and it carries {measure}."
    )


def test_validate_password_accepts_a_strong_password(program):
    from django.contrib.auth.password_validation import validate_password

    assert program.measure([STRONG.encode("ascii"), STRONG[::-1].encode("ascii")]) == [4, 4]
    assert validate_password(STRONG) is None


def test_a_password_that_utf8_cannot_encode_is_refused():
    from django.contrib.auth.password_validation import validate_password
    from django.core.exceptions import ValidationError

    with pytest.raises(ValidationError) as caught:
        validate_password(STRONG + "\ud800")
    assert [error.code for error in caught.value.error_list] == ["password_not_encodable"]
    assert STRONG not in str(caught.value)


def test_the_help_text_names_the_minimum():
    from django.contrib.auth.password_validation import password_validators_help_texts

    assert password_validators_help_texts() == [
        "Your password must carry more than 3 bits of entropy per byte: "
        "use many different characters."
    ]


@pytest.mark.parametrize(
    "minimum, message",
    [
        ("3", "must be an int, not str"),
        (3.0, "must be an int, not float"),
        (True, "must be an int, not bool"),
        (0, "must be from 1 to 7 (a measure runs from 0 to 8 and must exceed it), not 0"),
        (8, "must be from 1 to 7 (a measure runs from 0 to 8 and must exceed it), not 8"),
    ],
)
def test_a_minimum_no_password_could_meet_or_fail_is_refused(minimum, message):
    from django.contrib.auth.password_validation import get_password_validators
    from django.core.exceptions import ImproperlyConfigured

    settings = [{"NAME": "phrasemeter.django.EntropyValidator", "OPTIONS": {"min_entropy": minimum}}]
    with pytest.raises(ImproperlyConfigured) as caught:
        get_password_validators(settings)
    assert str(caught.value) == f"phrasemeter: EntropyValidator's min_entropy {message}"


def test_set_password_form_refuses_a_weak_password_and_saves_a_strong_one():
    from django.contrib.auth.forms import SetPasswordForm
    from django.contrib.auth.models import User

    user = User.objects.create_user("alice", password=STRONG)

    weak = SetPasswordForm(user, {"new_password1": WEAK, "new_password2": WEAK})
    assert not weak.is_valid()
    assert [error.code for error in weak.errors.as_data()["new_password2"]] == ["password_too_weak"]

    strong_password = STRONG[::-1]
    strong = SetPasswordForm(user, {"new_password1": strong_password, "new_password2": strong_password})
    assert strong.is_valid(), strong.errors
    strong.save()
    assert User.objects.get(username="alice").check_password(strong_password)


def test_user_creation_form_refuses_a_weak_password_and_saves_a_strong_one():
    from django.contrib.auth.forms import UserCreationForm
    from django.contrib.auth.models import User

    weak = UserCreationForm({"username": "bob", "password1": WEAK, "password2": WEAK})
    assert not weak.is_valid()
    assert [error.code for error in weak.errors.as_data()["password2"]] == ["password_too_weak"]

    strong = UserCreationForm({"username": "bob", "password1": STRONG, "password2": STRONG})
    assert strong.is_valid(), strong.errors
    strong.save()
    assert User.objects.get(username="bob").check_password(STRONG)
