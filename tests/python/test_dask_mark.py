# examples/dask_mark.py on a LocalCluster of worker processes: every result file of a generated
# corpus of a few hundred files equals tarn -p on that file, and so does the gathered table.
import os
import random
import sys

import pytest

from conftest import entity_list, entity_text, run

EXAMPLES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def dask_mark():
    sys.path.insert(0, EXAMPLES)
    import dask_mark
    yield dask_mark
    sys.path.remove(EXAMPLES)


@pytest.fixture
def client(monkeypatch):
    # The worker processes import the example's functions by module name.
    monkeypatch.setenv("PYTHONPATH", EXAMPLES + os.pathsep + os.environ.get("PYTHONPATH", ""))
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as c:
        yield c


def test_every_result_file_is_tarns(build, tmp_path, dask_mark, client):
    automaton = build(entity_list())
    rnd = random.Random(3)
    corpus = tmp_path / "corpus"
    corpus.mkdir()
    paths = []
    for i in range(300):
        p = corpus / f"doc{i:03}.txt"
        p.write_text(entity_text(i, rnd.randint(0, 40)))
        paths.append(str(p))
    out = tmp_path / "results"
    counts = dask_mark.run(client, str(automaton), paths, out=str(out))
    assert len(counts) == 300 and sum(counts) > 1000
    expected_rows = []
    for p in paths:
        want, err, code = run("tarn", ["-p", "-d", automaton, "-f", p])
        assert code == 0, err
        assert (out / (os.path.basename(p) + ".tarn")).read_bytes() == want, p
        expected_rows += [(p,) + tuple(line.split(b"\t")) for line in want.splitlines()]
    rows = dask_mark.run(client, str(automaton), paths[:50], ship=True)
    got = [(path, lines.encode(), b"%d" % first, b"%d" % last, name) for path, lines, first, last, name in rows]
    assert got == [r for r in expected_rows if r[0] in paths[:50]]
