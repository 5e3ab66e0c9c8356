# kez.Marker against tarn -p on the same files: mark_file, mark on bytes and on str (character
# offsets), threads that mark at once, an iteration left early, and the errors.
import pickle
import threading
import time

import pytest

import kez
from conftest import entity_list, entity_text, run


def tarn_lines(matches):
    """tarn's result lines of byte-offset matches."""
    return b"".join(b"%s\t%d\t%d\t%s\n" % (";".join(map(str, m.kb_lines)).encode(), m.start + 1, m.end, m.name)
                    for m in matches)


@pytest.fixture
def entities(build):
    return build(entity_list())


TEXTS = {
    "generated": entity_text(5, 400),
    "no final line feed": "We live in Paris\nNew York is big. Z\u00fcrich",
    "empty": "",
    "only separators": " \t\n\n  \r\n",
    "overlapping": "New York New York  York, Saint-\u00c9tienne S\u00e3o Paulo Ulm\n",
}


@pytest.mark.parametrize("name", TEXTS)
def test_mark_file_and_mark_bytes_give_tarns_lines(entities, tmp_path, name):
    path = tmp_path / "text.txt"
    data = TEXTS[name].encode()
    path.write_bytes(data)
    out, err, code = run("tarn", ["-p", "-d", entities, "-f", path])
    assert code == 0, err
    m = kez.Marker(entities)
    assert tarn_lines(m.mark_file(path)) == out
    assert tarn_lines(m.mark(data)) == out
    assert m.write_marks(path, tmp_path / "marks.tsv") == out.count(b"\n")
    assert (tmp_path / "marks.tsv").read_bytes() == out
    assert name == "empty" or name == "only separators" or out


@pytest.mark.parametrize("name", ["generated", "overlapping", "no final line feed"])
def test_mark_str_gives_character_offsets(entities, name):
    text = TEXTS[name]
    m = kez.Marker(entities)
    by_bytes = m.mark(text.encode())
    by_chars = m.mark(text)
    assert len(by_chars) == len(by_bytes) > 0
    for c, b in zip(by_chars, by_bytes):
        assert text[c.start:c.end] == c.name and c.name.encode() == b.name
        assert len(text[:c.start].encode()) == b.start and c.kb_lines == b.kb_lines
    assert any(len(c.name) != len(c.name.encode()) for c in by_chars)


def test_mark_str_with_escaped_bytes(entities):
    raw = b"\xff\x80\xbf Paris \xe9t\xe9\xa9 Z\xc3\xbcrich\n"  # stray lead and continuation bytes
    text = raw.decode("utf-8", "surrogateescape")
    found = kez.Marker(entities).mark(text)
    assert [(m.name, text[m.start:m.end]) for m in found] == [("Paris", "Paris"), ("Z\u00fcrich", "Z\u00fcrich")]


def test_kb_lines_of_each_annotation(entities):
    found = {m.name: m.kb_lines for m in kez.Marker(entities).mark("Ulm Rome York Paris\n")}
    assert found == {"Ulm": (0,), "Rome": (8, 9, 10), "York": (3, 4), "Paris": (12, 34)}


def test_four_threads_mark_at_once(entities):
    m = kez.Marker(entities)
    texts = [entity_text(seed, 20000) for seed in range(4)]
    expected = [m.mark(t) for t in texts]

    def round_of_four():
        barrier = threading.Barrier(4)
        spans, results = [None] * 4, [None] * 4

        def work(i):
            barrier.wait()
            t0 = time.perf_counter()
            results[i] = m.mark(texts[i])
            spans[i] = (t0, time.perf_counter())

        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert results == expected
        return max(s for s, _ in spans) < min(e for _, e in spans)

    # Each call holds no GIL while it searches: all four are inside mark() at one moment. A loaded
    # machine may not run the four threads together in one round, so a few rounds are tried.
    assert any(round_of_four() for _ in range(5))


def test_a_file_iteration_left_early_and_a_long_one(entities, tmp_path):
    path = tmp_path / "long.txt"
    path.write_text(entity_text(9, 30000))  # some 10^5 matches: many batches through the queue
    m = kez.Marker(entities)
    it = m.mark_file(path)
    first = [next(it) for _ in range(3)]
    del it  # the search behind it stops
    out, _, _ = run("tarn", ["-p", "-d", entities, "-f", path])
    assert tarn_lines(first) == b"".join(out.splitlines(keepends=True)[:3])
    assert tarn_lines(m.mark_file(path)) == out
    both = [m.mark_file(path), m.mark_file(path)]  # two at once share the marker's automaton
    assert [tarn_lines(i) for i in both] == [out, out]


def test_errors_name_the_file(entities, tmp_path):
    m = kez.Marker(entities)
    with pytest.raises(kez.FileError) as e:
        m.mark_file(tmp_path / "none.txt")
    assert e.value.filename == str(tmp_path / "none.txt") and "none.txt" in str(e.value)
    with pytest.raises(kez.FileError):
        list(m.mark_file(tmp_path))  # a folder opens but cannot be read
    with pytest.raises(TypeError):
        m.mark(3)
    text = tmp_path / "text.txt"
    text.write_text("Paris\n")
    for out in (tmp_path / "no" / "out.tsv", "/dev/full"):
        with pytest.raises(kez.FileError) as e:
            m.write_marks(text, out)
        assert e.value.filename == str(out) and str(out) in str(e.value)


def test_a_marker_pickles_and_opens_from_bytes(entities):
    text = TEXTS["generated"]
    m = kez.Marker(entities)
    assert pickle.loads(pickle.dumps(m)).mark(text) == m.mark(text)
    assert kez.Marker(entities.read_bytes()).mark(text) == m.mark(text)
