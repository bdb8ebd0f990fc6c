"""The library's rules as Python sees them (the check off, the default
minimum, the strict comparison), and what the module refuses, saying why
without showing the passphrase."""

import pickle

import pytest

import phrasemeter

SECRET = "hunter2"
EVERY_BYTE = bytes(range(256))


def validate(data, *entropy):
    return phrasemeter.validate(data, *entropy)


def validate_meter(data, *entropy):
    meter = phrasemeter.Meter()
    meter.add(data)
    return meter.validate(**({"entropy": entropy[0]} if entropy else {}))


FORMS = pytest.mark.parametrize("judge", [validate, validate_meter], ids=["validate", "Meter.validate"])


@FORMS
@pytest.mark.parametrize(
    "data, entropy, ok, measure",
    [
        # A minimum of 0 or below switches the check off: nothing is measured.
        pytest.param(b"abcd", (0,), True, 0, id="0 is off"),
        pytest.param(b"abcd", (-1,), True, 0, id="-1 is off"),
        pytest.param(EVERY_BYTE, (-(2**63),), True, 0, id="-2**63 is off"),
        # The default minimum, 80, is beyond the highest measure, 8.
        pytest.param(b"abcd", (), False, 2, id="default"),
        pytest.param(EVERY_BYTE, (), False, 8, id="default, highest measure"),
        # Only a measure greater than the minimum passes.
        pytest.param(b"abcd", (2,), False, 2, id="equal"),
        pytest.param(b"abcd", (1,), True, 2, id="greater"),
        pytest.param(EVERY_BYTE, (7,), True, 8, id="greater, highest measure"),
        pytest.param(EVERY_BYTE, (2**63 - 1,), False, 8, id="2**63 - 1"),
    ],
)
def test_verdicts(judge, data, entropy, ok, measure):
    minimum = entropy[0] if entropy else phrasemeter.DEFAULT_OPTIONS.entropy

    result = judge(data, *entropy)

    assert result == phrasemeter.Result(
        ok=ok, entropy=measure, options=phrasemeter.Options(entropy=minimum)
    )
    assert (result.compress, result.char_distribution, result.dictionary) == (0, 0, 0)


def test_the_default_options_are_the_librarys():
    assert phrasemeter.DEFAULT_OPTIONS == phrasemeter.Options(entropy=80)
    assert phrasemeter.validate(b"abcd").options == phrasemeter.DEFAULT_OPTIONS


def test_with_the_check_off_the_data_is_not_read():
    assert phrasemeter.validate("\ud800", 0).ok
    with pytest.raises(TypeError):
        phrasemeter.validate(5, 0)


def test_a_result_has_no_truth_value():
    # `if validate(p, 3):` would otherwise pass every passphrase.
    with pytest.raises(TypeError, match="test its ok field"):
        bool(phrasemeter.validate(b"x" * 40, 3))


class Secretive:
    def __repr__(self):
        return SECRET

    __str__ = __repr__


DATA_CALLS = {
    "check_entropy": phrasemeter.check_entropy,
    "validate": lambda data: phrasemeter.validate(data, 3),
    "validate with the check off": lambda data: phrasemeter.validate(data, 0),
    "Meter.add": lambda data: phrasemeter.Meter().add(data),
}


@pytest.mark.parametrize("call", DATA_CALLS.values(), ids=DATA_CALLS.keys())
@pytest.mark.parametrize(
    "value, name",
    [(5, "int"), (None, "NoneType"), (1.5, "float"), ([b"a"], "list"), (Secretive(), "Secretive")],
)
def test_data_of_another_type_is_refused_by_its_type_name(call, value, name):
    with pytest.raises(TypeError) as caught:
        call(value)

    message = str(caught.value)
    assert message.startswith("phrasemeter: data must be bytes, a buffer")
    assert message.endswith(f", not {name}")
    assert SECRET not in message


@FORMS
@pytest.mark.parametrize(
    "entropy, error, message",
    [
        ("3", TypeError, "phrasemeter: entropy must be an int, not str"),
        (3.0, TypeError, "phrasemeter: entropy must be an int, not float"),
        (True, TypeError, "phrasemeter: entropy must be an int, not bool"),
        (None, TypeError, "phrasemeter: entropy must be an int, not NoneType"),
        (2**63, OverflowError, "phrasemeter: entropy must lie between -2**63 and 2**63 - 1"),
        (-(2**63) - 1, OverflowError, "phrasemeter: entropy must lie between -2**63 and 2**63 - 1"),
    ],
)
def test_an_entropy_that_is_not_a_64_bit_int_is_refused(judge, entropy, error, message):
    with pytest.raises(error) as caught:
        judge(b"abcd", entropy)
    assert str(caught.value).startswith(message)


BEYOND_A_PIECE = 300_000
SURROGATE_CALLS = {
    "check_entropy": phrasemeter.check_entropy,
    "validate": lambda text: phrasemeter.validate(text, 3),
    "Meter.add": lambda text: phrasemeter.Meter().add(text),
}


@pytest.mark.parametrize("call", SURROGATE_CALLS.values(), ids=SURROGATE_CALLS.keys())
@pytest.mark.parametrize(
    "text, index, code_point",
    [
        pytest.param("\ud800", 0, 0xD800, id="alone"),
        pytest.param(SECRET + "\udfff-swordfish", 7, 0xDFFF, id="inside"),
        # A str holds code points: a surrogate pair in one is two lone ones.
        pytest.param(SECRET + "\ud83d\ude00", 7, 0xD83D, id="a pair"),
        pytest.param("\u00e9" * 100 + "\udbff" + SECRET, 100, 0xDBFF, id="after non-ASCII"),
        # Past the first piece that long text is encoded in.
        pytest.param(
            "x" * BEYOND_A_PIECE + SECRET + "\udc80", BEYOND_A_PIECE + 7, 0xDC80, id="beyond a piece"
        ),
    ],
)
def test_a_lone_surrogate_is_refused_by_its_index_and_code_point(call, text, index, code_point):
    with pytest.raises(phrasemeter.LoneSurrogateError) as caught:
        call(text)

    error = caught.value
    assert isinstance(error, ValueError)
    assert (error.index, error.code_point) == (index, code_point)
    assert str(error) == (
        f"phrasemeter: the text holds a lone surrogate, U+{code_point:04X} "
        f"at index {index}, which UTF-8 cannot encode"
    )
    # Neither the message nor the exception's other parts show the text:
    # the encoder's own error, which holds it, is not chained.
    for shown in (str(error), repr(error), repr(error.args)):
        assert SECRET not in shown and "swordfish" not in shown
    assert error.__context__ is None and error.__cause__ is None
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.index, copy.code_point, str(copy)) == (index, code_point, str(error))


def test_a_refused_add_adds_nothing():
    meter = phrasemeter.Meter()
    meter.add(b"aaaa")
    # The first pieces of this text encode; the last does not.
    with pytest.raises(phrasemeter.LoneSurrogateError):
        meter.add("abcd" * BEYOND_A_PIECE + "\ud800")
    assert meter.check_entropy() == 0
