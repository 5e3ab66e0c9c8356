"""kez: compact lexicons for Python.

A kez dictionary is a minimal acyclic automaton in one file, built with kez_build (or
kez.build). This module opens such files as Dictionary objects (membership, word numbers,
completion, spelling suggestions, morphological analysis, guessing, accents) and entity
automata as Marker objects (the longest entity names at the word starts of a text, as tarn
reports them). Words are byte strings: a str is taken as its UTF-8 bytes, and a call given a
str answers with str, one given bytes with bytes.

Dictionary and Marker objects may be shared between threads; their long calls release the GIL.
"""
from ._kez import (
    Dictionary,
    Error,
    FileError,
    FileMatches,
    FormatError,
    Marker,
    Match,
    WordIterator,
    __version__,
    build,
)

__all__ = [
    "Dictionary",
    "Error",
    "FileError",
    "FileMatches",
    "FormatError",
    "Marker",
    "Match",
    "WordIterator",
    "__version__",
    "build",
]
