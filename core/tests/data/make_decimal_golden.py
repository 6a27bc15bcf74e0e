#!/usr/bin/env python3
"""Writes decimal_golden.jsonl: random decimal texts with the value each must
parse to, computed independently of the C++ parser with Python's decimal
module (ROUND_HALF_UP rounds ties away from zero).

Each line is a JSON array [text, scale, expected], expected being the count of
units of 10^-scale as a decimal string, or null when the text must not parse
(malformed, or outside the signed 128-bit range).

Run once; the output is checked in. Re-running with the same seed gives the
same file.
"""

import json
import random
import re
from decimal import ROUND_HALF_UP, Context, Decimal, localcontext

SEED = 20261221
COUNT = 4000
SCALES = [0, 1, 2, 3, 4, 6, 8, 12, 18]
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1
INT128_MIN, INT128_MAX = -(2**127), 2**127 - 1
WHITE_SPACE = [" ", "\t", "\n", "\r", "\v", "\f", "\u0085", "\u00a0", "\u1680", "\u2000", "\u2007",
               "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"]
# Characters that are not part of a decimal text (some look like one).
FOREIGN = [" ", ",", "_", "x", "٫", "١", "٥", "−", "\u200b", "+", "-", ".", "e", "E", "\u00a0"]
GRAMMAR = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")


def reference(text, scale):
    """The expected units, or None."""
    body = text.strip("".join(WHITE_SPACE))
    if not GRAMMAR.fullmatch(body):
        return None
    mantissa, _, exponent_text = body.lstrip("+-").replace("E", "e").partition("e")
    exponent = int(exponent_text) if exponent_text else 0
    if not INT64_MIN <= exponent <= INT64_MAX:
        return None
    digits = mantissa.replace(".", "")
    if int(digits) == 0:
        return 0
    fraction_digits = len(mantissa) - mantissa.index(".") - 1 if "." in mantissa else 0
    shift = exponent - fraction_digits
    if not INT64_MIN <= shift <= INT64_MAX or not INT64_MIN <= shift + scale <= INT64_MAX:
        return None
    significant = digits.lstrip("0")
    k = shift + scale
    # Far outside the 128-bit range either way; decimal's exponent range is
    # smaller than 64 bits, so these are decided here.
    if k > 60:
        return None
    if k < -(len(significant) + 5):
        return 0
    negative = body.startswith("-")
    with localcontext(Context(prec=5000)):
        value = Decimal(("-" if negative else "") + digits) * Decimal(10) ** k
        units = int(value.quantize(Decimal(1), rounding=ROUND_HALF_UP))
    return units if INT128_MIN <= units <= INT128_MAX else None


def digits(rng, count):
    return "".join(rng.choice("0123456789") for _ in range(count))


def money_text(rng):
    whole = str(rng.randrange(0, 10 ** rng.randint(1, 9)))
    fraction = digits(rng, rng.randint(0, 8))
    return whole + ("." + fraction if fraction or rng.random() < 0.1 else "")


def tie_text(rng):
    # A value exactly half-way at a scale-2 or scale-0 cut.
    whole = str(rng.randrange(0, 10 ** rng.randint(1, 6)))
    return whole + "." + digits(rng, rng.randint(0, 2)) + "5"


def long_text(rng):
    text = digits(rng, rng.randint(20, 90))
    point = rng.randint(0, len(text))
    return text[:point] + "." + text[point:]


def boundary_text(rng):
    # Around 2^127 units at a random scale, sometimes with more digits.
    scale = rng.choice(SCALES)
    units = 2**127 + rng.randint(-3, 3)
    text = str(units).rjust(scale + 1, "0")
    text = text[: len(text) - scale] + ("." + text[len(text) - scale:] if scale else "")
    if rng.random() < 0.5:
        text += ("." if scale == 0 else "") + digits(rng, rng.randint(1, 4))
    return text, scale


def exponent_text(rng):
    mantissa = rng.choice([money_text(rng), "." + digits(rng, rng.randint(1, 6)), digits(rng, rng.randint(1, 40))])
    exponent = rng.choice([rng.randint(-45, 45), rng.randint(-3, 3), rng.choice([38, 39, -38, -39, 40])])
    sign = "-" if exponent < 0 else rng.choice(["", "+"])
    return mantissa + rng.choice("eE") + sign + "0" * rng.randint(0, 2) + str(abs(exponent))


def extreme_exponent_text(rng):
    exponent = rng.choice([INT64_MAX, INT64_MIN, INT64_MAX + 1, INT64_MIN - 1, INT64_MAX - 1, INT64_MIN + 1,
                           10**18, -(10**18)])
    mantissa = rng.choice(["0", "0.0", "1", "0.5", "12.5", "000"])
    return mantissa + "e" + ("+" if exponent >= 0 and rng.random() < 0.5 else "") + str(exponent)


def mutate(rng, text):
    position = rng.randint(0, len(text))
    choice = rng.random()
    if choice < 0.5:
        return text[:position] + rng.choice(FOREIGN) + text[position:]
    if choice < 0.75 and len(text) > 1:
        return text[:position] + text[position + 1:]
    return text[:position] + text[position:] * 2


def decorate(rng, text):
    if rng.random() < 0.2:
        text = rng.choice(["", "-", "+"]) + text
    else:
        text = rng.choice(["", "", "-"]) + text
    if rng.random() < 0.2:
        text = "".join(rng.choices(WHITE_SPACE, k=rng.randint(1, 3))) + text
    if rng.random() < 0.2:
        text += "".join(rng.choices(WHITE_SPACE, k=rng.randint(1, 3)))
    return text


def main():
    rng = random.Random(SEED)
    cases = []
    for _ in range(COUNT):
        kind = rng.random()
        scale = rng.choice(SCALES)
        if kind < 0.30:
            text = money_text(rng)
        elif kind < 0.42:
            text = tie_text(rng)
            scale = rng.choice([0, 1, 2])
        elif kind < 0.55:
            text = long_text(rng)
        elif kind < 0.65:
            text, scale = boundary_text(rng)
        elif kind < 0.80:
            text = exponent_text(rng)
        elif kind < 0.83:
            text = extreme_exponent_text(rng)
        else:
            text = mutate(rng, rng.choice([money_text, long_text, exponent_text])(rng))
        text = decorate(rng, text)
        expected = reference(text, scale)
        cases.append([text, scale, None if expected is None else str(expected)])
    with open("decimal_golden.jsonl", "w", encoding="utf-8") as out:
        for case in cases:
            out.write(json.dumps(case, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
