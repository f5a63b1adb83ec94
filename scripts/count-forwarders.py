#!/usr/bin/env python3
"""Counts the out-of-line member definitions of a class and how many of them
are one-line forwarders: a body of one statement that hands *this (or this)
as the first argument to another function.

    scripts/count-forwarders.py KvtLayer layer
    scripts/count-forwarders.py KvtDb db
    LIST=1 scripts/count-forwarders.py KvtLayer layer   # names the forwarders
"""
import os
import pathlib
import re
import sys


def definitions(cls, text):
    head = re.compile(r'^(?!\s)(?!return\b)[^;{}()\n]*?\b' + cls + r'::(~?\w+)\s*\(', re.M)
    for m in head.finditer(text):
        i, depth = m.end(), 1
        while depth and i < len(text):
            depth += {'(': 1, ')': -1}.get(text[i], 0)
            i += 1
        j = i
        while j < len(text) and text[j] not in '{;':
            j += 1
        if j >= len(text) or text[j] == ';':
            continue
        k, depth = j + 1, 1
        while depth and k < len(text):
            depth += {'{': 1, '}': -1}.get(text[k], 0)
            k += 1
        yield m.group(1), text[j + 1:k - 1].strip()


def is_forwarder(body):
    return (body.count(';') == 1 and '{' not in body
            and re.match(r'^(return\s+)?[\w:]+\(\s*\*?this\s*[,)]', body) is not None)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cls, roots = sys.argv[1], sys.argv[2:]
    total = forwarders = 0
    for root in roots:
        for path in sorted(pathlib.Path(root).rglob('*.cpp')):
            for name, body in definitions(cls, path.read_text(errors='replace')):
                total += 1
                if is_forwarder(body):
                    forwarders += 1
                    if os.environ.get('LIST'):
                        print(f'{path} {name}')
    print(f'{cls}: {total} out-of-line definitions, {forwarders} one-line forwarders')


if __name__ == '__main__':
    main()
