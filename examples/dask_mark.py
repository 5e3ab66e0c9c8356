#!/usr/bin/python3
"""Marks a corpus of many files with an entity automaton on a Dask cluster.

    dask_mark.py AUTOMATON --out DIR   [--scheduler ADDRESS | --workers N] [--ship] FILE...
    dask_mark.py AUTOMATON --table OUT [--scheduler ADDRESS | --workers N] [--ship] FILE...

Each worker opens the automaton once (a worker plugin does it as the worker joins) and marks
whole files, one task per file. With --out, every input gets a result file DIR/NAME.tarn in
tarn's line format (what `tarn -p -d AUTOMATON -f NAME` prints: line numbers, first and last byte
position, name, separated by tabs), written by kez.Marker.write_marks. With --table, the matches
of kez.Marker.mark_file are gathered on the client into one table OUT (file, line numbers, first,
last, name, tab-separated; "-" for standard output).

Without --scheduler a LocalCluster of N worker processes (default: the machine's cores) runs on
this machine. With --scheduler the workers of that cluster need the kez module and, unless
--ship is given, the automaton at the same path (shared storage); --ship sends its bytes to every
worker instead. The inputs and DIR must be readable and writable by the workers at the same paths.
"""
import argparse
import os
import sys
import time

import kez
from distributed import Client, LocalCluster, get_worker
from distributed.diagnostics.plugin import WorkerPlugin


class OpenMarker(WorkerPlugin):
    """Opens the automaton (a path or the bytes of the file) once on each worker."""

    name = "kez-marker"

    def __init__(self, source):
        self.source = source

    def setup(self, worker):
        worker.kez_marker = kez.Marker(self.source)


def mark_to_file(path, out):
    """Marks one file into its result file (tarn's lines, written without a Python object per
    match); returns the number of matches."""
    return get_worker().kez_marker.write_marks(path, out)


def mark_to_rows(path):
    """The matches of one file as rows (file, line numbers, first, last, name)."""
    return [(path, ";".join(map(str, m.kb_lines)), m.start + 1, m.end, m.name)
            for m in get_worker().kez_marker.mark_file(path)]


def result_names(paths, out):
    """DIR/NAME.tarn for every input; two inputs of one name would overwrite each other."""
    names = [os.path.join(out, os.path.basename(p) + ".tarn") for p in paths]
    if len(set(names)) != len(names):
        raise SystemExit("dask_mark.py: two inputs have the same file name; --out needs distinct names")
    return names


def run(client, automaton, paths, out=None, ship=False):
    """Marks paths on the client's cluster. With out, writes DIR/NAME.tarn per input and returns
    the number of matches per input; otherwise returns the gathered rows."""
    source = open(automaton, "rb").read() if ship else os.path.abspath(automaton)
    client.register_worker_plugin(OpenMarker(source), name=OpenMarker.name)
    paths = [os.path.abspath(p) for p in paths]
    if out is not None:
        os.makedirs(out, exist_ok=True)
        futures = client.map(mark_to_file, paths, result_names(paths, out), pure=False)
        return client.gather(futures)
    futures = client.map(mark_to_rows, paths, pure=False)
    return [row for rows in client.gather(futures) for row in rows]


def main(argv=None):
    p = argparse.ArgumentParser(description="Marks a corpus with an entity automaton on a Dask cluster.")
    p.add_argument("automaton")
    p.add_argument("files", nargs="+")
    where = p.add_mutually_exclusive_group(required=True)
    where.add_argument("--out", help="folder of one result file per input, in tarn's line format")
    where.add_argument("--table", help="one table of all matches ('-': standard output)")
    p.add_argument("--scheduler", help="address of a running Dask scheduler (tcp://host:8786)")
    p.add_argument("--workers", type=int, default=os.cpu_count(), help="local worker processes")
    p.add_argument("--ship", action="store_true", help="send the automaton's bytes to the workers")
    a = p.parse_args(argv)
    if a.scheduler:
        client = Client(a.scheduler)
    else:
        cluster = LocalCluster(n_workers=a.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    with client:
        start = time.perf_counter()
        result = run(client, a.automaton, a.files, out=a.out, ship=a.ship)
        seconds = time.perf_counter() - start  # the marking, once the workers are up
        workers = len(client.scheduler_info()["workers"])
    if a.out is not None:
        print(f"{len(result)} files, {sum(result)} matches, {seconds:.2f} s on {workers} workers, "
              f"results in {a.out}", file=sys.stderr)
        return 0
    f = sys.stdout.buffer if a.table == "-" else open(a.table, "wb")
    with f:
        for path, lines, first, last, name in result:
            f.write(b"%s\t%s\t%d\t%d\t%s\n" % (os.fsencode(path), lines.encode(), first, last, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
