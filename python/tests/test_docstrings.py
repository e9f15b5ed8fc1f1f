"""The example in every public docstring runs and prints what it shows."""
import doctest
from fractions import Fraction

import numpy as np
import pytest

import kro

PUBLIC = [kro] + [getattr(kro, name) for name in kro.__all__]


@pytest.mark.parametrize("obj", PUBLIC, ids=lambda o: getattr(o, "__name__", str(o)))
def test_docstring_example(obj):
    finder = doctest.DocTestFinder(recurse=False)
    tests = [t for t in finder.find(obj, globs={"kro": kro, "np": np, "Fraction": Fraction})
             if t.examples]
    assert tests, f"{obj.__name__} has no example"
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for t in tests:
        runner.run(t)
    assert runner.failures == 0
