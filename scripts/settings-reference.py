#!/usr/bin/env python3
"""The settings the code reads, against the settings reference.

Finds every HxConfGet* call of the libraries (tests, benchmarks, harnesses and
tools left out) whose section is a literal or a constant of its file, and
every HxConfSectionInt of the values of such a section read at once
(`values = HxConfGetSectionValues(section)` in the same file), and
compares the (section, key) pairs with the rows of docs/reference/settings.md,
a Markdown table whose first two cells are `Section` and `Key`. A key the code
computes is one row with the key written as `*` and its rule in the text.

  settings-reference.py check [source folder]   fails on a key read but not
                                                documented, or documented but
                                                never read
  settings-reference.py list [source folder]    the keys read: section, key,
                                                kind, default and file
"""
import os
import re
import subprocess
import sys

CALL = re.compile(r'HxConfGet(String|Int64|Int|Hex|Double|Color|Binary|Block92|Scrambled|Section|GlobalMem)\s*\(')
CONST = re.compile(r'(?:constexpr|const)\s+(?:char16_t|const\s+char16_t\s*\*|char16_t\s+const\s*\*)\s*(\w+)\s*(?:\[\s*\])?\s*=\s*u"([^"]*)"')
VALUES = re.compile(r'(\w+)\s*=\s*HxConfGetSectionValues\s*\(')
FROM_VALUES = re.compile(r'HxConfSectionInt\s*\(')
SKIP = ('tests/', 'bench/', 'fuzz/', 'tools/', 'samples/')


def split_args(text, start):
    """The top-level arguments of a call whose '(' is at text[start - 1]."""
    depth, args, cur, i = 1, [], '', start
    in_str = False
    while i < len(text) and depth:
        c = text[i]
        if in_str:
            cur += c
            if c == '\\':
                cur += text[i + 1]
                i += 1
            elif c == '"':
                in_str = False
        elif c == '"':
            in_str = True
            cur += c
        elif c in '([{':
            depth += 1
            cur += c
        elif c in ')]}':
            depth -= 1
            if depth:
                cur += c
        elif c == ',' and depth == 1:
            args.append(cur.strip())
            cur = ''
        else:
            cur += c
        i += 1
    args.append(cur.strip())
    return args


def literal(arg, consts):
    m = re.fullmatch(r'u"([^"]*)"', arg)
    if m:
        return m.group(1)
    name = re.sub(r'\.c_str\(\)$', '', arg)
    return consts.get(name)


def keys_read(root):
    files = subprocess.check_output(['git', '-C', root, 'ls-files', '*.cpp', '*.h'], text=True).split()
    found = {}
    for f in files:
        if f.startswith(SKIP) or f == 'util/HxConf.cpp' or f == 'util/HxConf.h':
            continue
        text = open(os.path.join(root, f), encoding='utf-8', errors='replace').read()
        consts = dict(CONST.findall(text))
        for m in CALL.finditer(text):
            # A declaration or a definition of the readers themselves.
            before = text[max(0, m.start() - 30):m.start()]
            if re.search(r'(int|double|string|COLORREF|BYTE\*|void)\s*$', before):
                continue
            args = split_args(text, m.end())
            section = literal(args[0], consts) if args else None
            if section is None:
                continue
            if m.group(1) == 'Section':
                key = '*'
            else:
                key = literal(args[1], consts) if len(args) > 1 else None
                if key is None:
                    key = '*'
            default = args[2] if len(args) > 2 else ''
            found.setdefault((section, key), (m.group(1), default, f))
        sections = {}
        for m in VALUES.finditer(text):
            args = split_args(text, m.end())
            section = literal(args[0], consts) if args else None
            if section is not None:
                sections[m.group(1)] = section
        for m in FROM_VALUES.finditer(text):
            args = split_args(text, m.end())
            section = sections.get(args[0]) if args else None
            if section is None:
                continue
            key = (literal(args[1], consts) if len(args) > 1 else None) or '*'
            default = args[2] if len(args) > 2 else ''
            found.setdefault((section, key), ('Int', default, f))
    return found


def keys_documented(path):
    rows = set()
    for line in open(path, encoding='utf-8'):
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if len(cells) < 3 or not line.startswith('|'):
            continue
        sec, key = cells[0].strip('`'), cells[1].strip('`')
        if sec.lower() == 'section' or not sec or set(sec) <= set('-: '):
            continue
        rows.add((sec, key))
    return rows


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else 'check'
    root = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), '..')
    read = keys_read(root)
    if mode == 'list':
        for (sec, key), (kind, default, f) in sorted(read.items()):
            print(f'{sec}\t{key}\t{kind}\t{default}\t{f}')
        return 0
    documented = keys_documented(os.path.join(root, 'docs/reference/settings.md'))
    missing = sorted(set(read) - documented)
    stale = sorted(documented - set(read))
    for sec, key in missing:
        print(f'docs/reference/settings.md: [{sec}] {key} is read by {read[(sec, key)][2]} but not documented')
    for sec, key in stale:
        print(f'docs/reference/settings.md: [{sec}] {key} is documented but nothing reads it')
    if missing or stale:
        return 1
    print(f'the settings reference names the {len(read)} keys the code reads')
    return 0


if __name__ == '__main__':
    sys.exit(main())
