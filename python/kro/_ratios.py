"""Factors as the library takes them: exact ratios of two 32-bit integers."""
from __future__ import annotations

import math
import numbers
from fractions import Fraction

INT32_MAX = 2**31 - 1

# A float factor is taken as the fraction nearest to it whose denominator is at most this.
# Any fraction a/b with b <= 2**16 that a float stands for (0.5, 1.25, 0.3, 2/3, 320/960) is
# recovered exactly: two different fractions with denominators up to 2**16 lie at least 2**-32
# apart, while a float of magnitude below 2**20 is within 2**-33 of the value it was computed
# as, so the nearest such fraction is that value. Image sides up to 65536 pixels are covered:
# a float computed as target / source width is taken as that exact ratio.
DENOMINATOR_LIMIT = 2**16


def ratio(value) -> Fraction:
    """The exact ratio kro uses for a factor: an int or a fractions.Fraction as it is; a string
    as fractions.Fraction reads it ("5/2", "0.3"); a float as the fraction nearest to it whose
    denominator is at most 65536 (kro.DENOMINATOR_LIMIT), which is the float's own value when
    that is such a fraction (0.5, 1.25) and the intended one for decimals up to four places and
    for ratios of integers up to 65536 computed as floats.

    Example::

        >>> kro.ratio(0.5), kro.ratio(0.3), kro.ratio(640 / 480), kro.ratio("5/2")
        (Fraction(1, 2), Fraction(3, 10), Fraction(4, 3), Fraction(5, 2))
    """
    if isinstance(value, bool):
        raise TypeError("a factor is a number, not a bool")
    if isinstance(value, (numbers.Rational, str)):
        try:
            exact = Fraction(value)
        except ValueError:
            raise ValueError(f"factor {value!r} is not a number such as '5/2' or '0.5'") from None
    elif isinstance(value, numbers.Real):
        f = float(value)
        if not math.isfinite(f):
            raise ValueError(f"factor {value!r} is not finite")
        # The bound also keeps the numerator within 32 bits for factors up to 32768.
        limit = max(1, min(DENOMINATOR_LIMIT, INT32_MAX // max(1, math.ceil(abs(f)))))
        exact = Fraction(f).limit_denominator(limit)
    else:
        raise TypeError(f"a factor is an int, a float, a fractions.Fraction or a string such "
                        f"as '5/2', not {type(value).__name__}")
    if max(abs(exact.numerator), exact.denominator) > INT32_MAX:
        raise ValueError(f"factor {exact} does not fit the library's 32-bit factors")
    return exact
