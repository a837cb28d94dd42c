#!/usr/bin/env python3
"""Looks words up in a dictionary with the tarn module:  lookup.py FILE WORD..."""
import sys

import tarn


def main():
    if len(sys.argv) < 3:
        print("usage: lookup.py FILE WORD...", file=sys.stderr)
        return 2
    try:
        with tarn.open(sys.argv[1]) as d:
            info = d.info()
            print("tarn %s: revision %s, language %d, %d words" % (tarn.version(), info.revision, info.language,
                                                                   info.words))
            missing = 0
            for word in sys.argv[2:]:
                entry = d.lookup(word)
                if entry.accepted:
                    print("%s: found (as %s)" % (word, entry.stored))
                else:
                    missing = 1
                    print("%s: not found; %s" % (word, ", ".join(d.suggest(word, 5))))
            return missing
    except tarn.Error as e:
        print("lookup.py: %s: %s (%s)" % (sys.argv[1], e.name, e.reason), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
