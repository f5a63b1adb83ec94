#!/usr/bin/env python3
"""Lists the functions of the product code longer than a number of lines.

    scripts/long-functions.py [--over N] [--count] [--root DIR] [folder ...]

Function bodies come from Universal Ctags (its end-of-scope field), so a
function is measured from the line of its name to its closing brace. The
product code is every C++ file of the tree outside tests/, fuzz/, bench/,
build/ and the outside code the tree carries. Prints "lines path:line name",
longest first, or with --count only how many there are.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

LEFT_OUT = ("tests", "fuzz", "bench", "findings", "samples", "docs", "cmake", "scripts")


def product_files(root, folders):
    tops = folders or sorted(d for d in os.listdir(root)
                             if os.path.isdir(os.path.join(root, d)) and not d.startswith((".", "build")) and d not in LEFT_OUT)
    for top in tops:
        for here, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("third_party", "vendor", "build"))
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".hpp", ".cc")):
                    yield os.path.relpath(os.path.join(here, name), root)


def functions(root, paths):
    ctags = shutil.which("ctags")
    if not ctags:
        sys.exit("long-functions: Universal Ctags (ctags) is needed: apt-get install universal-ctags")
    args = [ctags, "--output-format=json", "--languages=C++", "--language-force=C++", "--kinds-C++=f",
            "--fields=+ne", "-f", "-", "-L", "-"]
    out = subprocess.run(args, input="\n".join(paths), capture_output=True, text=True, cwd=root, check=True).stdout
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or "end" not in tag:
            continue
        scope = tag.get("scope")
        name = f"{scope}::{tag['name']}" if scope and tag.get("scopeKind") in ("class", "struct") else tag["name"]
        yield tag["end"] - tag["line"] + 1, tag["path"], tag["line"], name


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--over", type=int, default=150, help="list functions longer than this (150)")
    parser.add_argument("--count", action="store_true", help="print only how many there are")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the top of the tree (the one this script is in)")
    parser.add_argument("folders", nargs="*")
    a = parser.parse_args()
    root = os.path.normpath(a.root)
    found = sorted((f for f in functions(root, list(product_files(root, a.folders))) if f[0] > a.over), reverse=True)
    if a.count:
        print(len(found))
        return
    for lines, path, line, name in found:
        print(f"{lines:5d} {path}:{line} {name}")


if __name__ == "__main__":
    main()
