"""kez: compact lexicons for Python.

A kez dictionary is a minimal acyclic automaton in one file, built with kez_build (or
kez.build). This module opens such files as Dictionary objects (membership, word numbers,
completion, spelling suggestions, morphological analysis, guessing, accents) and entity
automata as Marker objects (the longest entity names at the word starts of a text, as tarn
reports them). Words are byte strings: a str is taken as its UTF-8 bytes, and a call given a
str answers with str, one given bytes with bytes.

With utf8=True (Dictionary, Marker, build) a letter is a UTF-8 character, as with the programs'
-u: spelling, analysis, guessing and accents count, cut and compare characters and try capitals
in lower case too; the marker also starts and ends names at Unicode's spaces and punctuation.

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
