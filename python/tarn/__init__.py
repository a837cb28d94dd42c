"""Custom dictionaries of a spelling checker, from Python, over libtarn.

    import tarn
    with tarn.open("user.dic") as d:
        for word in d:                  # every word, in the file's order
            ...
        d.lookup("Perro")               # Entry(found, accepted, stored, flags)
        d.suggest("pero", 5)            # ["perro", "pera", ...]
    with tarn.open("user.dic", change=True) as d:
        d.add("madrid")
        d.remove("old")
        d.commit()
    tarn.convert("old.dic")             # what tarnconv does

Failures raise tarn.Error, which carries the library's status (a number
and its name) and the reason in words.

The module is plain Python over the C interface through ctypes: nothing is
compiled, so it needs no Python headers and works with whatever Python 3
the system has (Debian's /usr/bin/python3 of any minor version), and one
module serves every interpreter, since the only binary interface it meets
is libtarn's C one, which keeps to its major version.
"""

import ctypes
import os

__all__ = ["open", "convert", "Dictionary", "Entry", "Info", "CheckReport", "ConvertReport", "Error", "version"]

OK = 0
END = 1


def _load():
    # TARN_LIBRARY names the library to load (the build tree's, for tests);
    # otherwise the one installed beside this module.
    path = os.environ.get("TARN_LIBRARY")
    if not path:
        try:
            from tarn import _where
        except ImportError:
            _where = None
        if _where is not None:
            path = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), _where.LIBRARY_FROM_HERE))
        else:
            path = "libtarn.so.1"
    return ctypes.CDLL(path)


_lib = _load()

_c_char_pp = ctypes.POINTER(ctypes.c_char_p)


class _Info(ctypes.Structure):
    _fields_ = [
        ("revision", ctypes.c_char_p),
        ("language", ctypes.c_int),
        ("tables", ctypes.c_int),
        ("encoding", ctypes.c_char_p),
        ("bytes", ctypes.c_longlong),
        ("blocks", ctypes.c_int),
        ("words", ctypes.c_longlong),
        ("levels", ctypes.c_int),
        ("tarnconv", ctypes.c_char_p),
        ("tarnconv_status", ctypes.c_int),
    ]


class _Entry(ctypes.Structure):
    _fields_ = [
        ("found", ctypes.c_int),
        ("accepted", ctypes.c_int),
        ("stored", ctypes.c_char_p),
        ("flags", ctypes.c_uint),
    ]


class _Check(ctypes.Structure):
    _fields_ = [
        ("checked", ctypes.c_int),
        ("sound", ctypes.c_int),
        ("words", ctypes.c_longlong),
        ("blocks", ctypes.c_int),
        ("levels", ctypes.c_int),
        ("block", ctypes.c_int),
        ("rule", ctypes.c_char_p),
    ]


class _Convert(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_int),
        ("converted", ctypes.c_int),
        ("words_read", ctypes.c_longlong),
        ("words_written", ctypes.c_longlong),
        ("left_out", ctypes.c_longlong),
    ]


_LEFT_OUT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p)


def _declare(name, restype, *argtypes):
    f = getattr(_lib, name)
    f.restype = restype
    f.argtypes = list(argtypes)
    return f


_version = _declare("tarn_version", ctypes.c_char_p)
_status_text = _declare("tarn_status_text", ctypes.c_char_p, ctypes.c_int)
_open = _declare("tarn_open", ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_void_p),
                 ctypes.c_char_p, ctypes.c_size_t)
_close = _declare("tarn_close", None, ctypes.c_void_p)
_reason = _declare("tarn_reason", ctypes.c_char_p, ctypes.c_void_p)
_info = _declare("tarn_info_get", ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_Info))
_iter_open = _declare("tarn_iter_open", ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p))
_iter_next = _declare("tarn_iter_next", ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                      ctypes.POINTER(ctypes.c_uint))
_iter_reason = _declare("tarn_iter_reason", ctypes.c_char_p, ctypes.c_void_p)
_iter_close = _declare("tarn_iter_close", None, ctypes.c_void_p)
_lookup = _declare("tarn_lookup", ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(_Entry))
_suggest = _declare("tarn_suggest", ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                    ctypes.POINTER(_c_char_pp), ctypes.POINTER(ctypes.c_size_t))
_add = _declare("tarn_add", ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p)
_remove = _declare("tarn_remove", ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p)
_staged = _declare("tarn_staged", ctypes.c_size_t, ctypes.c_void_p)
_commit = _declare("tarn_commit", ctypes.c_int, ctypes.c_void_p, ctypes.c_double)
_check = _declare("tarn_check", ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(_Check))
_convert = _declare("tarn_convert", ctypes.c_int, ctypes.c_char_p, ctypes.c_int, _LEFT_OUT, ctypes.c_void_p,
                    ctypes.POINTER(_Convert), ctypes.c_char_p, ctypes.c_size_t)

# The statuses by name, as the header has them.
STATUS_NAMES = {
    0: "ok", 1: "end", 2: "invalid", 3: "cannot_open", 4: "not_dictionary", 5: "no_reader", 6: "refused",
    7: "damaged", 8: "unspelled", 9: "not_current", 10: "bad_word", 11: "read_only", 12: "in_use",
    13: "changed", 14: "cannot_write", 15: "no_memory", 16: "internal",
}


def _text(b):
    return b.decode("utf-8") if b is not None else ""


def _bytes(s):
    if isinstance(s, bytes):
        return s
    return os.fsencode(s) if isinstance(s, os.PathLike) else str(s).encode("utf-8")


class Error(Exception):
    """A call of libtarn failed: `status` (int), `name` ("in_use") and `reason` (words)."""

    def __init__(self, status, reason):
        self.status = status
        self.name = STATUS_NAMES.get(status, "unknown")
        self.reason = reason
        super().__init__("%s: %s" % (_text(_status_text(status)), reason) if reason else _text(_status_text(status)))


def version():
    """The version of the library loaded ("1.0.0")."""
    return _text(_version())


class Entry:
    __slots__ = ("found", "accepted", "stored", "flags")

    def __init__(self, found, accepted, stored, flags):
        self.found, self.accepted, self.stored, self.flags = found, accepted, stored, flags

    def __repr__(self):
        return "Entry(found=%r, accepted=%r, stored=%r, flags=%r)" % (self.found, self.accepted, self.stored,
                                                                       self.flags)


class Info:
    def __init__(self, c):
        self.revision = _text(c.revision)
        self.language = c.language
        self.tables = c.tables
        self.encoding = _text(c.encoding)
        self.bytes = c.bytes
        self.blocks = c.blocks
        self.words = c.words
        self.levels = c.levels
        self.tarnconv = _text(c.tarnconv)
        self.tarnconv_status = c.tarnconv_status

    def __repr__(self):
        return "Info(%s)" % ", ".join("%s=%r" % (k, v) for k, v in vars(self).items())


class CheckReport:
    def __init__(self, c):
        self.checked = bool(c.checked)
        self.sound = bool(c.sound)
        self.words = c.words
        self.blocks = c.blocks
        self.levels = c.levels
        self.block = c.block
        self.rule = _text(c.rule)


class ConvertReport:
    def __init__(self, c, left_out):
        self.status = c.status
        self.converted = bool(c.converted)
        self.words_read = c.words_read
        self.words_written = c.words_written
        self.left_out = left_out


class Dictionary:
    """An open dictionary; use tarn.open()."""

    def __init__(self, path, change=False):
        handle = ctypes.c_void_p()
        reason = ctypes.create_string_buffer(512)
        s = _open(_bytes(path), 1 if change else 0, ctypes.byref(handle), reason, len(reason))
        if s != OK:
            raise Error(s, _text(reason.value))
        self._handle = handle

    def _raise(self, status):
        raise Error(status, _text(_reason(self._handle)))

    def _live(self):
        if self._handle is None:
            raise ValueError("the dictionary is closed")
        return self._handle

    def close(self):
        if getattr(self, "_handle", None) is not None:
            _close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        self.close()

    def info(self):
        out = _Info()
        s = _info(self._live(), ctypes.byref(out))
        if s != OK:
            self._raise(s)
        return Info(out)

    def words(self):
        """(word, flags) for every word, in the file's order."""
        it = ctypes.c_void_p()
        s = _iter_open(self._live(), ctypes.byref(it))
        if s != OK:
            self._raise(s)
        try:
            word = ctypes.c_char_p()
            flags = ctypes.c_uint()
            while True:
                s = _iter_next(it, ctypes.byref(word), ctypes.byref(flags))
                if s == END:
                    return
                if s != OK:
                    raise Error(s, _text(_iter_reason(it)))
                yield word.value.decode("utf-8"), flags.value
        finally:
            _iter_close(it)

    def __iter__(self):
        for word, _ in self.words():
            yield word

    def lookup(self, word):
        out = _Entry()
        s = _lookup(self._live(), _bytes(word), ctypes.byref(out))
        if s != OK:
            self._raise(s)
        return Entry(bool(out.found), bool(out.accepted), _text(out.stored) if out.found else None, out.flags)

    def __contains__(self, word):
        return self.lookup(word).accepted

    def suggest(self, word, n=10):
        words = _c_char_pp()
        count = ctypes.c_size_t()
        s = _suggest(self._live(), _bytes(word), n, ctypes.byref(words), ctypes.byref(count))
        if s != OK:
            self._raise(s)
        return [words[i].decode("utf-8") for i in range(count.value)]

    def add(self, *words):
        for w in words:
            s = _add(self._live(), _bytes(w))
            if s != OK:
                self._raise(s)

    def remove(self, *words):
        for w in words:
            s = _remove(self._live(), _bytes(w))
            if s != OK:
                self._raise(s)

    @property
    def staged(self):
        return _staged(self._live())

    def commit(self, wait=10.0):
        s = _commit(self._live(), float(wait))
        if s != OK:
            self._raise(s)

    def check(self, strict=False):
        out = _Check()
        s = _check(self._live(), 1 if strict else 0, ctypes.byref(out))
        if s != OK:
            self._raise(s)
        return CheckReport(out)


def open(path, change=False):
    """Opens the dictionary `path`: any revision to read; change=True for a
    current revision 5 file whose words are to be added and removed."""
    return Dictionary(path, change)


def convert(path, dry_run=False):
    """Converts `path` in place as tarnconv does. The report's `left_out`
    lists (word, why) for every word left out."""
    left = []

    def visit(_context, word, why):
        left.append((_text(word), _text(why)))
        return 0

    callback = _LEFT_OUT(visit)
    out = _Convert()
    reason = ctypes.create_string_buffer(512)
    s = _convert(_bytes(path), 1 if dry_run else 0, callback, None, ctypes.byref(out), reason, len(reason))
    if s != OK:
        raise Error(s, _text(reason.value))
    return ConvertReport(out, left)
