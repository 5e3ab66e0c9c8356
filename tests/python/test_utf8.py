# The UTF-8 mode of the module (utf8=True on kez.Dictionary, kez.Marker and kez.build) against the
# programs run with -u on the same small UTF-8 files: letters of two, three and four bytes,
# capitals, an invalid byte; and each call without the switch against the program without -u.
import os
import pickle
import subprocess

import pytest

import kez
from conftest import answers, entity_list, run

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")

INVALID = b"\xff"

# Triples (inflected form, base form, tags) for examples/morph.sh -u and guess.sh -u.
TRIPLES = ("\u00e9l\u00e8ves\t\u00e9l\u00e8ve\tN:PL\n"  # élèves
           "\u017c\u00f3\u0142wie\t\u017c\u00f3\u0142w\tN:PL\n"  # żółwie
           "\u20acuros\t\u20acuro\tN:PL\n"  # €uros
           "\U0001d538\U0001d538s\t\U0001d538\U0001d538\tN:PL\n"  # 𝔸𝔸s
           "mang\u00e9es\tmanger\tV:PP\n"
           "Paris\tParis\tNP\n").encode()


def text(word):
    """word as a str, its invalid bytes as surrogate escapes."""
    return word.decode("utf-8", "surrogateescape")


def both(call, word):
    """call on the bytes and on the str of word, the str results given back as bytes."""
    as_bytes = call(word)
    as_str = [w.encode("utf-8", "surrogateescape") for w in call(text(word))]
    assert as_str == as_bytes, word
    return as_bytes


def coded(script, tmp_path):
    """The list that an examples/ coding script writes with -u from TRIPLES."""
    p = subprocess.run(["/bin/sh", os.path.join(EXAMPLES, script), "-u"], input=TRIPLES,
                       capture_output=True, timeout=60)
    assert p.returncode == 0, p.stderr
    return sorted(p.stdout.splitlines())


SPELL_WORDS = sorted([w.encode() for w in [
    "caf\u00e9", "cafe", "\u00e9cole", "\u00e9l\u00e8ve", "\u00e9lev\u00e9", "stra\u00dfe",
    "\u017c\u00f3\u0142w", "\u20acuro", "\U0001d538\U0001d538", "Paris"]] + [b"caf" + INVALID])


@pytest.mark.parametrize("word,distance,classes", [
    ("ecole", 1, False), ("Ecole", 1, False), ("\u00c9COLE", 1, False), ("eleve", 2, False),
    ("\u017c\u00f3\u0142v", 1, False), ("\u20acur", 1, False), ("\U0001d538", 1, False),
    ("\U0001d538\U0001d538\U0001d538", 1, False), ("strase", 1, False), ("strasse", 1, True),
    (b"caf\xfe", 1, False), ("PARIS", 1, False),
])
def test_suggest_is_kez_spell_u(build, tmp_path, word, distance, classes):
    word = word if isinstance(word, bytes) else word.encode()
    path = build(SPELL_WORDS)
    cls = tmp_path / "classes.txt"
    cls.write_bytes("#\nss \u00df\n".encode())
    args = ["-f", "-e", distance, "-d", path] + (["-r", cls] if classes else [])
    for utf8 in (True, False):
        d = kez.Dictionary(path, utf8=utf8)
        assert d.utf8 == utf8
        expected = answers("kez_spell", (["-u"] if utf8 else []) + args, word)
        assert both(lambda w: d.suggest(w, distance, cls if classes else None), word) == expected


MORPH_WORDS = ["\u00e9l\u00e8ves", "\u017b\u00f3\u0142wie", "\u017b\u00d3\u0141WIE", "\u20acuros",
               "\U0001d538\U0001d538s", "MANG\u00c9ES", "Paris", "PARIS"]


@pytest.mark.parametrize("word", [w.encode() for w in MORPH_WORDS] + [INVALID + b"x"])
def test_analyse_is_kez_morph_u(build, tmp_path, word):
    path = build(coded("morph.sh", tmp_path))
    for utf8 in (True, False):
        d = kez.Dictionary(path, utf8=utf8)
        u = ["-u"] if utf8 else []
        assert both(d.analyse, word) == answers("kez_morph", u + ["-d", path], word)
        assert both(lambda w: d.analyse(w, no_base_forms=True), word) == answers(
            "kez_morph", u + ["-A", "-d", path], word)


GUESS_WORDS = ["\u017c\u00f3\u0142wie", "kotwie", "\u017b\u00f3\u0142wie", "\u017b\u00d3\u0141WIE",
               "MANG\u00c9ES", "Mang\u00e9es", "m\u00e8ves", "\U0001d538\U0001d538s", "PARIS"]


# mmorph descriptions: from the word (lexemes; an ending of mangées) and from the annotation
# alone (lexemes=False; the words x1, x2, x3)
DESCRIPTIONS = sorted(line.encode() for line in [
    "1+na\u00efvet\u00e9+BAe+adj", "2+\u017c\u00f3\u0142w+ACC\u015b++noun",
    "3+\u017c\u00f3\u0142w+ACB\u015b++noun", "se\u00e9+A+DAer+verb pp"])


@pytest.mark.parametrize("word", [w.encode() for w in GUESS_WORDS] + [INVALID + b"ANG\xc3\x89ES"])
def test_guess_is_kez_guess_u(build, tmp_path, word):
    index = build(coded("guess.sh", tmp_path), "-X")
    descriptions = build(DESCRIPTIONS)
    for utf8 in (True, False):
        u = ["-u"] if utf8 else []
        d = kez.Dictionary(index, utf8=utf8)
        assert both(d.guess, word) == answers("kez_guess", u + ["-d", index], word)
        assert both(lambda w: d.guess(w, lexemes=False), word) == answers(
            "kez_guess", u + ["-A", "-d", index], word)
        m = kez.Dictionary(descriptions, utf8=utf8)
        assert both(lambda w: m.guess(w, mmorph=True), word) == answers(
            "kez_guess", u + ["-m", "-d", descriptions], word)


def test_mmorph_descriptions_are_kez_guess_u_m(build):
    descriptions = build(DESCRIPTIONS)
    for utf8 in (True, False):
        m = kez.Dictionary(descriptions, utf8=utf8)
        for w in (b"x1", b"x2", b"x3"):
            assert both(lambda v: m.guess(v, lexemes=False, mmorph=True), w) == answers(
                "kez_guess", (["-u"] if utf8 else []) + ["-A", "-m", "-d", descriptions], w)


@pytest.mark.parametrize("word", [w.encode() for w in [
    "eleve", "ecole", "Ecole", "ELEVE", "zolw", "Zolw", "curo", "\U0001d538\U0001d538"]] + [INVALID + b"x"])
def test_accents_are_kez_accent_u(build, tmp_path, word):
    path = build(sorted(w.encode() for w in [
        "\u00e9l\u00e8ve", "\u00e9lev\u00e9", "\u00e9cole", "\u017c\u00f3\u0142w", "\u20acuro",
        "\U0001d538x"]) + [INVALID + b"x"])
    accents = tmp_path / "accents.txt"
    accents.write_bytes("#\ne \u00e9\u00e8\u00ea\u00eb\no \u00f3\u00f4\nz \u017c\u017a\nl \u0142\n"
                        "E \u00c9\nc \u20ac\n\U0001d538 x\n".encode())
    for utf8 in (True, False):
        d = kez.Dictionary(path, utf8=utf8)
        expected = answers("kez_accent", (["-u"] if utf8 else []) + ["-d", path, "-a", accents], word)
        assert both(lambda w: d.accents(w, accents), word) == expected


def test_a_language_file_is_read_as_utf8(build, tmp_path):
    # Ż is the capital of x here: the lower-case form of Żółwie is xółwie, not Unicode's żółwie.
    index = build(sorted(w.encode() for w in ["eiw\u0142\u00f3x_+C+N:PL", "eiw\u0142\u00f3\u017c_+C+Y"]))
    lang = tmp_path / "lang"
    lang.write_bytes("#\n-\nx\u017b\n".encode())
    word = "\u017b\u00f3\u0142wie".encode()
    expected = answers("kez_guess", ["-u", "-l", lang, "-d", index], word)
    assert kez.Dictionary(index, lang, utf8=True).guess(word) == expected
    assert expected != answers("kez_guess", ["-u", "-d", index], word)


def test_build_gives_a_utf8_dictionary(build):
    words = SPELL_WORDS
    d = kez.build(words, utf8=True)
    assert d.utf8 and not kez.build(words).utf8
    path = build(words)
    for w in (b"ecole", "\u00c9COLE".encode(), b"strase"):
        assert d.suggest(w) == answers("kez_spell", ["-u", "-f", "-d", path], w)


# Names in UTF-8 quotes and dashes, after a no-break space and an ideographic space, beside a letter
# of four bytes and invalid bytes.
MARKER_TEXT = ("\u00abParis\u00bb \u201eZ\u00fcrich\u201c Paris\u2019s\t(Rome) New\u00a0York Ulm!\n"
               "\u2014Rome\u2014 \U0001d538 Rome S\u00e3o Paulo, Saint-\u00c9tienne\u3000York\n").encode() + (
                   INVALID + b"Paris " + INVALID + b"\n")


def tarn_lines(matches):
    return b"".join(b"%s\t%d\t%d\t%s\n" % (";".join(map(str, m.kb_lines)).encode(), m.start + 1, m.end, m.name)
                    for m in matches)


def test_marker_is_tarn_u(build, tmp_path):
    entities = build(entity_list())
    path = tmp_path / "text.txt"
    path.write_bytes(MARKER_TEXT)
    for utf8 in (True, False):
        out, err, code = run("tarn", (["-u"] if utf8 else []) + ["-p", "-d", entities, "-f", path])
        assert code == 0, err
        m = kez.Marker(entities, utf8=utf8)
        assert m.utf8 == utf8
        assert tarn_lines(m.mark(MARKER_TEXT)) == out
        assert tarn_lines(m.mark_file(path)) == out
        assert m.write_marks(path, tmp_path / "marks.tsv") == out.count(b"\n")
        assert (tmp_path / "marks.tsv").read_bytes() == out
        # a str gives character offsets, an invalid byte being one character (a surrogate escape)
        s = text(MARKER_TEXT)
        by_chars = m.mark(s)
        assert [(c.name.encode("utf-8", "surrogateescape"), c.kb_lines) for c in by_chars] == [
            (b.name, b.kb_lines) for b in m.mark(MARKER_TEXT)]
        assert all(s[c.start:c.end] == c.name for c in by_chars)
        again = pickle.loads(pickle.dumps(m))
        assert again.utf8 == utf8 and again.mark(MARKER_TEXT) == m.mark(MARKER_TEXT)
        assert kez.Marker(entities.read_bytes(), utf8=utf8).mark(MARKER_TEXT) == m.mark(MARKER_TEXT)
    assert b"Paris" in [x.name for x in kez.Marker(entities, utf8=True).mark("\u00abParis\u00bb".encode())]
    assert kez.Marker(entities).mark("\u00abParis\u00bb".encode()) == []


def test_a_marker_pickled_as_bytes_alone_reads_bytes(build):
    entities = build(entity_list())
    m = kez.Marker.__new__(kez.Marker)
    m.__setstate__(entities.read_bytes())
    assert not m.utf8 and m.mark(b"in Paris.") == kez.Marker(entities).mark(b"in Paris.")
