# kez.build against kez_build (words in byte order) and kez_ubuild (any order): the same file,
# byte for byte, from the same words and options.
import random

import pytest

import kez
from conftest import run, word_list

WORDS = word_list(23, 6000)


def program_file(tmp_path, program, words, options):
    listing = tmp_path / "list.txt"
    listing.write_bytes(b"".join(w + b"\n" for w in words))
    out = tmp_path / f"{program}.kez"
    _, err, code = run(program, options + ["-i", listing, "-o", out])
    assert code == 0, err
    return out.read_bytes()


def shuffled(words):
    w = list(words)
    random.Random(4).shuffle(w)
    return w


ORDERS = {
    "sorted": (WORDS, "kez_build"),
    "sorted with repeats": (sorted(WORDS + WORDS[::3]), "kez_build"),
    "shuffled": (shuffled(WORDS), "kez_ubuild"),
    "out of order after 5000": (WORDS[:5000] + WORDS[:1] + WORDS[5000:], "kez_ubuild"),
    "empty": ([], "kez_build"),
}


@pytest.mark.parametrize("order", ORDERS)
@pytest.mark.parametrize("numbered,share_arcs", [(False, False), (True, False), (False, True)])
def test_build_writes_the_programs_file(tmp_path, order, numbered, share_arcs):
    words, program = ORDERS[order]
    options = (["-N"] if numbered else []) + (["-O"] if share_arcs else [])
    path = tmp_path / "built.kez"
    # str and bytes alike: every other word as str
    items = [w.decode("utf-8", "surrogateescape") if i % 2 else w for i, w in enumerate(words)]
    assert kez.build(items, path, numbered=numbered, share_arcs=share_arcs) is None
    assert path.read_bytes() == program_file(tmp_path, program, words, options)
    d = kez.build(iter(words), numbered=numbered, share_arcs=share_arcs)
    assert sorted(d.complete(b"")) == sorted(set(words)) and len(d) == len(set(words))
    if numbered and words:
        assert [d.number(w) for w in WORDS[:50]] == [kez.Dictionary(path).number(w) for w in WORDS[:50]]


def test_build_errors(tmp_path):
    with pytest.raises(kez.FileError) as e:
        kez.build([b"a"], tmp_path / "no" / "d.kez")
    assert e.value.filename == str(tmp_path / "no" / "d.kez")
    with pytest.raises(TypeError):
        kez.build([b"a", 3])
    with pytest.raises(TypeError):
        kez.build(5)
