# Helpers of the Python tests: the programs that serve as oracles (from KEZ_BIN_DIR, which ctest
# sets to the build's bin folder), dictionaries built with kez_build in a temporary folder, and a
# generated text of entity names.
import os
import random
import subprocess

import pytest

BIN = os.environ.get("KEZ_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))


def run(program, args, stdin=b""):
    """Runs a built program; returns (stdout, stderr, exit code)."""
    p = subprocess.run([os.path.join(BIN, program)] + [str(a) for a in args], input=stdin,
                       capture_output=True, timeout=120)
    return p.stdout, p.stderr, p.returncode


def answers(program, args, word):
    """The results a dictionary tool prints for one word: its line after "word:", split at ", "."""
    out, err, code = run(program, args, word + b"\n")
    assert code == 0, err
    head = word + b":"
    assert out.startswith(head) and out.endswith(b"\n"), out
    rest = out[len(head):-1]
    if rest in (b" *not found*", b" *OK*"):
        return []
    assert rest.startswith(b" "), out
    return rest[1:].split(b", ")


@pytest.fixture
def build(tmp_path):
    """build(words, *options) -> path of an automaton made by kez_build from the words (bytes)."""
    count = [0]

    def make(words, *options):
        count[0] += 1
        listing = tmp_path / f"list{count[0]}.txt"
        listing.write_bytes(b"".join(w + b"\n" for w in words))
        out = tmp_path / f"dict{count[0]}.kez"
        _, err, code = run("kez_build", list(options) + ["-i", listing, "-o", out])
        assert code == 0, err
        return out

    return make


def word_list(seed, n, letters=(b"a", b"b", b"c", b"d", b"e", "\u00fc".encode(), "\u00e9".encode(), b"Z")):
    """n distinct random words over letters (some of two UTF-8 bytes), sorted by bytes."""
    rnd = random.Random(seed)
    words = set()
    while len(words) < n:
        words.add(b"".join(rnd.choice(letters) for _ in range(rnd.randint(1, 7))))
    return sorted(words)


# Entity names for the marker: several words, punctuation, bytes above 0x7f.
ENTITIES = [
    ("New York", "2"), ("New", "1"), ("York", "3;4"), ("Paris", "12;34"), ("Z\u00fcrich", "5"),
    ("S\u00e3o Paulo", "6"), ("Saint-\u00c9tienne", "7"), ("Ulm", "N"), ("Rome", "8;9;10"),
]


def entity_list():
    return sorted(f"{name}|{lines}".encode() for name, lines in ENTITIES)


def entity_text(seed, lines):
    """A text of the entity names among other words, with spaces, tabs, punctuation and CRLF."""
    rnd = random.Random(seed)
    pool = [n for n, _ in ENTITIES] + ["the", "Newark", "(Paris)", "Paris,Rome", "\u00fcber", "caf\u00e9",
                                       "Yorkshire", "New\tYork", "Rome.", "Ulm!"]
    out = []
    for _ in range(lines):
        words = [rnd.choice(pool) for _ in range(rnd.randint(0, 9))]
        seps = [rnd.choice([" ", " ", "  ", ", ", "\t"]) for _ in words]
        line = "".join(w + s for w, s in zip(words, seps)).rstrip(" ")
        out.append(line + rnd.choice(["\n", "\n", "\r\n"]))
    return "".join(out)
