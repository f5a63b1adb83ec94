#!/usr/bin/env python3
"""Fails when a test named in tests/tsan/threaded-tests.txt did not run in the
ThreadSanitizer build: a renamed or removed test would otherwise drop out of
`make tsan` without a word (the test filter skips names it does not know).

    scripts/check-tsan-ran.py <tsan build folder>

Reads the programs' results (<folder>/test-results/<program>.xml). A test that
starts threads but is not in the list yet is not found here: the list is made
again by scripts/make-tsan-list.py."""
import collections
import os
import sys
import xml.etree.ElementTree as ET

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "tsan")
listed = collections.defaultdict(list)
with open(os.path.join(root, "tests", "tsan", "threaded-tests.txt"), encoding="utf-8") as f:
    for line in f:
        parts = line.split()
        if len(parts) == 3 and parts[1] == "test":
            listed[parts[0]].append(parts[2])

missing = []
for program, tests in sorted(listed.items()):
    path = os.path.join(build, "test-results", program + ".xml")
    ran = set()
    try:
        for case in ET.parse(path).iter("testcase"):
            if case.get("result", "completed") != "suppressed" and case.get("status", "run") == "run":
                ran.add(case.get("classname") + "." + case.get("name"))
    except (OSError, ET.ParseError) as e:
        missing.append(f"{program}: no results ({e})")
        continue
    missing += [f"{program}: {t}" for t in tests if t not in ran]

if missing:
    print("threaded tests listed in tests/tsan/threaded-tests.txt that did not run "
          "(renamed or removed? run scripts/make-tsan-list.py):", file=sys.stderr)
    for m in missing:
        print("  " + m, file=sys.stderr)
    sys.exit(1)
print(f"all {sum(len(t) for t in listed.values())} listed threaded tests ran")
