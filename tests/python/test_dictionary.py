# kez.Dictionary against the programs on the same files: kez_hash for membership and numbers,
# kez_prefix for iteration and completion, kez_spell, kez_morph, kez_guess and kez_accent for the
# searches; then the errors, and str against bytes.
import gc
import os

import pytest

import kez
from conftest import answers, run, word_list

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
WORDS = word_list(17, 300)


@pytest.fixture
def numbered(build):
    return build(WORDS, "-N")


def test_membership_and_numbers_are_those_of_kez_hash(numbered):
    d = kez.Dictionary(numbered)
    queries = WORDS + [w + b"x" for w in WORDS[::7]] + [w[:-1] for w in WORDS[::5]] + [b""]
    out, _, _ = run("kez_hash", ["-N", "-d", numbered], b"".join(q + b"\n" for q in queries if q))
    expected = dict(line.rsplit(b": ", 1) for line in out.splitlines())
    for q in queries:
        n = int(expected.get(q, b"-1"))
        text = q.decode("utf-8", "surrogateescape")
        assert (q in d, text in d) == (n >= 0, n >= 0), q
        if n >= 0:
            assert d.number(q) == d.number(text) == n
        else:
            with pytest.raises(KeyError):
                d.number(text)
    assert len(d) == len(WORDS)
    out, _, _ = run("kez_hash", ["-W", "-d", numbered], b"".join(b"%d\n" % n for n in range(len(WORDS) + 1)))
    lines = out.splitlines()
    for n in range(len(WORDS)):
        assert d.word(n).encode("utf-8", "surrogateescape") == lines[n].split(b": ", 1)[1]
    assert lines[-1].endswith(b"*not found*")
    for n in (len(WORDS), -1):
        with pytest.raises(IndexError):
            d.word(n)


def test_iteration_is_kez_prefix_a(build):
    plain = build(WORDS)  # without word counts: len() counts the words
    out, _, _ = run("kez_prefix", ["-a", "-d", plain])
    d = kez.Dictionary(plain)
    assert [w.encode("utf-8", "surrogateescape") for w in d] == out.splitlines()
    assert len(d) == len(WORDS) and not d.numbered
    with pytest.raises(kez.FormatError, match="no word counts"):
        d.number(WORDS[0])


@pytest.mark.parametrize("prefix", [b"a", b"ab", b"Z", "\u00fc".encode(), b"\xc3", b"eee", b"q", WORDS[40]])
def test_completion_is_kez_prefix(numbered, prefix):
    d = kez.Dictionary(numbered)
    out, _, _ = run("kez_prefix", ["-d", numbered], prefix + b"\n")
    rest = out[len(prefix) + 1:]
    expected = [] if rest == b" *not found*\n" else rest.removeprefix(b" ").splitlines()
    assert list(d.complete(prefix)) == expected
    if prefix != b"\xc3":
        assert list(d.complete(prefix.decode())) == [w.decode() for w in expected]
    # the half of a character: a str with a surrogate escape stands for that byte
    assert list(d.complete(prefix.decode("utf-8", "surrogateescape"))) == [
        w.decode("utf-8", "surrogateescape") for w in expected]


def test_words_outlive_the_dictionary_object(numbered):
    expected = list(kez.Dictionary(numbered).complete(b"a"))
    words = kez.Dictionary(numbered).complete(b"a")
    gc.collect()
    assert list(words) == expected and sorted(expected) == [w for w in WORDS if w.startswith(b"a")]


@pytest.mark.parametrize("word,distance,classes", [
    (b"abcd", 1, None), (b"abd", 2, None), (b"Abce", 1, None), (b"ab", 3, None), (b"a", 1, None),
    ("\u00fcb".encode(), 2, None), (b"abbc", 0, None), (b"abcx", 1, "ph"),
])
def test_suggestions_are_those_of_kez_spell(build, tmp_path, word, distance, classes):
    path = build(WORDS)
    args = ["-f", "-e", distance, "-d", path]
    if classes:
        cls = tmp_path / "classes.txt"
        cls.write_bytes(b"#\nx cd\nbc x\n")
        args += ["-r", cls]
    expected = answers("kez_spell", args, word)
    d = kez.Dictionary(path)
    cls_arg = str(tmp_path / "classes.txt") if classes else None
    assert d.suggest(word, distance, cls_arg) == expected
    assert d.suggest(word.decode(), distance=distance, classes=cls_arg) == [w.decode() for w in expected]


def test_suggest_refuses_a_distance_beyond_three(numbered):
    with pytest.raises(ValueError):
        kez.Dictionary(numbered).suggest("ab", 4)


@pytest.mark.parametrize("word", [b"children", b"walks", b"Children", b"best", b"xyz", b"Paris"])
def test_analyses_are_those_of_kez_morph(build, word):
    path = build(open(os.path.join(EXAMPLES, "morph.words"), "rb").read().splitlines())
    d = kez.Dictionary(path)
    assert d.analyse(word) == answers("kez_morph", ["-d", path], word)
    assert d.analyse(word.decode(), no_base_forms=True) == [
        w.decode() for w in answers("kez_morph", ["-A", "-d", path], word)]


@pytest.mark.parametrize("word", [b"stalked", b"fried", b"zzz", b"walked", b"x"])
def test_guesses_are_those_of_kez_guess(build, word):
    path = build(open(os.path.join(EXAMPLES, "guess.words"), "rb").read().splitlines(), "-X")
    d = kez.Dictionary(path)
    assert d.guess(word) == answers("kez_guess", ["-d", path], word)
    assert d.guess(word.decode(), lexemes=False) == [w.decode() for w in answers("kez_guess", ["-A", "-d", path], word)]


@pytest.mark.parametrize("word", [b"cafe", b"Cafe", b"resume", b"cafx", b"caf\xe9"])
def test_accents_are_those_of_kez_accent(build, tmp_path, word):
    path = build(sorted([b"caf\xe9", b"cafe", b"r\xe9sum\xe9", b"resume", b"r\xe9sume"]))
    accents = tmp_path / "accents.txt"
    accents.write_bytes(b"#\na\xe0\xe1\ne\xe9\xe8\n")
    d = kez.Dictionary(path)
    assert d.accents(word, accents) == answers("kez_accent", ["-d", path, "-a", accents], word)
    with pytest.raises(kez.FileError, match="accent"):
        d.accents(word, tmp_path / "none.txt")


def damaged(good, tmp_path):
    """Faulty files made from a good one, each with the message the programs print for it."""
    body = good.read_bytes()
    cases = {"missing": None, "truncated": body[: len(body) // 2], "magic": b"\\xyz" + body[4:],
             "version": body[:4] + b"\x07" + body[5:], "empty": b""}
    paths = {}
    for name, data in cases.items():
        p = tmp_path / f"{name}.kez"
        if data is not None:
            p.write_bytes(data)
        paths[name] = p
    return paths


@pytest.mark.parametrize("fault,error", [("missing", kez.FileError), ("truncated", kez.FormatError),
                                         ("magic", kez.FormatError), ("version", kez.FormatError),
                                         ("empty", kez.Error)])
def test_a_faulty_file_raises_naming_it(numbered, tmp_path, fault, error):
    path = damaged(numbered, tmp_path)[fault]
    _, err, code = run("kez_prefix", ["-d", path], b"a\n")
    assert code != 0
    for make in (kez.Dictionary, kez.Marker):
        with pytest.raises(error) as e:
            make(path)
        assert e.value.filename == str(path)
        assert str(e.value).encode() in err
    if path.exists():
        with pytest.raises(error) as e:
            kez.Dictionary(path.read_bytes())
        assert e.value.filename == "(memory)"


def test_arguments_of_other_types(numbered):
    d = kez.Dictionary(numbered)
    assert 3 not in d and None not in d
    with pytest.raises(TypeError):
        d.number(3)
    with pytest.raises(TypeError):
        d.complete(["a"])
    assert [kez.Dictionary(numbered.read_bytes()).number(w) for w in WORDS] == [d.number(w) for w in WORDS]
    assert kez.Dictionary(memoryview(numbered.read_bytes())).name == "(memory)"


def test_threads_share_one_dictionary(numbered, tmp_path):
    import threading
    d = kez.Dictionary(numbered)
    words = [w.decode("utf-8", "surrogateescape") for w in WORDS[:120]]
    def calls():
        return ([d.suggest(w, 2) for w in words], [list(d.complete(w[:2])) for w in words],
                [w in d for w in words], [d.number(w) for w in words])
    expected = calls()
    results = [None] * 4
    def work(i):
        results[i] = calls()
    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4
