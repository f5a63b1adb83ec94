#!/usr/bin/env python3
"""Writes tests/tsan/threaded-tests.txt: the tests that run on more than one
thread, found by running every test program of a checked build under strace.

    scripts/make-tsan-list.py [build folder (build/test)] [jobs (4)] [program ...]

Named programs (CTest names, such as server or render_paint) are traced
alone and their lines replaced; the other programs keep the lines the list
has. Tracing every program takes a quiet machine and most of an hour of CPU;
after a change to one program's tests, naming it is enough.

Each program runs as CTest runs it (its command, folder and environment, with
LeakSanitizer off: it cannot work under ptrace), with strace following every
thread and child. A test counts as threaded when, while it runs, one of the
program's threads starts a thread, or a thread other than the main one runs:
it comes back from a futex wait, writes or ends (a pool of an earlier test
that an idle test leaves alone stays asleep and makes no call). What runs
while a suite sets itself up counts for the whole suite ("Suite.*"). Children
(the servers the tests start) do not count: only clones with CLONE_THREAD from
the program's own threads do. gtest's own output ("[ RUN      ] Suite.Name",
"[       OK ] ...") tells which test runs.

The list names, for each test program, the source files that define those
tests (the ThreadSanitizer build compiles only them, with the program's files
that define no test) and the tests themselves (the only ones it runs). Run it
again after adding or changing a test that starts threads, after `make test`.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, "tests", "tsan", "threaded-tests.txt")

# strace writes a newline as the two characters "\n", and pads the thread
# number with blanks to a width of its own.
RUN = re.compile(r"\[ RUN      \] ([^\\\s]+)")
SUITE = re.compile(r"\[----------\] \d+ tests? from ([^\\\s]+)( \(\d+ ms total\))?")
END = re.compile(r"\[ *(OK|FAILED|SKIPPED) *\] ")
LINE = re.compile(r"^(\d+) +(.*)$")
WRITE = re.compile(r'^write\(1, "(.*)"')
CLONE = re.compile(r"^(clone3?)\(")
RESULT = re.compile(r"= (\d+)(?: <|$| )")


def programs(build):
    out = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    for test in json.loads(out)["tests"]:
        cmd = test.get("command") or []
        if not cmd or not os.path.basename(cmd[0]).startswith("test_"):
            continue
        env = dict(os.environ)
        wd = ROOT
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                for kv in prop["value"]:
                    k, _, v = kv.partition("=")
                    env[k] = v
            elif prop["name"] == "WORKING_DIRECTORY":
                wd = prop["value"]
        yield test["name"], cmd, wd, env


def trace(name, cmd, wd, env):
    """The threaded tests (and suites, as "Suite.*") of one program."""
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "strace.log")
        # Only the program's own output decides what runs: no XML report.
        args = [a for a in cmd if not a.startswith("--gtest_output")]
        # LeakSanitizer cannot run under ptrace (in the program or in the
        # programs it starts).
        env = dict(env, ASAN_OPTIONS="detect_leaks=0")
        subprocess.run(["strace", "-f", "-q", "--seccomp-bpf", "-s", "4096", "-e", "signal=none",
                        "-e", "trace=clone,clone3,write,futex", "-o", log] + args,
                       cwd=wd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return name, parse(log)


def parse(log):
    """The threaded tests of one strace log."""
    with open(log, errors="replace") as f:
        main = None
        mine = set()       # the program's threads, main included
        pending = {}       # tid -> whether its unfinished clone makes a thread
        current = None     # the running test, "Suite.*" while a suite sets up
        threaded = set()
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            tid, rest = int(m.group(1)), m.group(2)
            if main is None:
                main = tid
                mine.add(tid)
            if tid not in mine:
                continue
            if tid == main:
                w = WRITE.match(rest)
                if w:
                    text = w.group(1)
                    for line in text.split("\\n"):
                        s = SUITE.match(line)
                        r = RUN.match(line)
                        if s:
                            # The start of a suite, or its end ("(N ms total)").
                            current = None if s.group(2) else s.group(1) + ".*"
                        elif r:
                            current = r.group(1)
                        elif END.match(line):
                            current = None
                    continue
            else:
                # Another thread of the program ran: it woke (a futex
                # call came back), wrote or ended while this test ran.
                if current:
                    threaded.add(current)
                if rest.startswith("+++"):
                    continue
            c = CLONE.match(rest)
            if c or rest.startswith("<... clone"):
                if c:
                    is_thread = "CLONE_THREAD" in rest
                    if rest.endswith("<unfinished ...>"):
                        pending[tid] = is_thread
                        continue
                else:
                    is_thread = pending.pop(tid, False)
                r = RESULT.search(rest)
                if is_thread and r:
                    mine.add(int(r.group(1)))
                    if current:
                        threaded.add(current)
    return threaded


def test_defs(folder):
    """Suite -> source files under `folder` that define its tests."""
    defs = {}
    pat = re.compile(r"^\s*(?:TYPED_)?TEST(?:_F|_P)?\(\s*(\w+)\s*,", re.M)
    for dirpath, dirs, files in os.walk(folder):
        # A nested folder with a CMakeLists.txt of its own is another program.
        if dirpath != folder and "CMakeLists.txt" in files:
            dirs[:] = []
            continue
        for f in files:
            if f.endswith(".cpp"):
                path = os.path.join(dirpath, f)
                with open(path, errors="replace") as src:
                    for suite in pat.findall(src.read()):
                        defs.setdefault(suite, set()).add(os.path.relpath(path, ROOT))
    return defs


def suite_of(test):
    # "Inst/Suite.Name/3" and "Suite/0.Name" (typed) name the suite "Suite".
    suite = test.split(".", 1)[0]
    suite = suite.split("/")[1] if "/" in suite and not suite.split("/")[1].isdigit() else suite.split("/")[0]
    return suite


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "test")
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    only = set(sys.argv[3:])
    progs = list(programs(build))
    unknown = only - {p[0] for p in progs}
    if unknown:
        sys.exit(f"make-tsan-list: no test program {', '.join(sorted(unknown))} in {build}")
    traced = [p for p in progs if not only or p[0] in only]
    with ThreadPoolExecutor(jobs) as pool:
        results = dict(pool.map(lambda p: trace(*p), traced))
    for name, tests in sorted(results.items()):
        print(f"{name}: {len(tests)} threaded tests")
    # The programs not traced keep the lines the list has.
    kept = {}
    if only:
        with open(LIST) as old:
            for line in old:
                if line.strip() and not line.startswith("#") and line.split()[0] not in only:
                    kept.setdefault(line.split()[0], []).append(line.rstrip("\n"))
    lines = []
    for name, cmd, _, _ in progs:
        if name in kept:
            lines += kept[name]
            continue
        tests = results.get(name) or set()
        if not tests:
            continue
        # The program's folder is where its CMakeLists.txt registers it.
        folder = None
        for d, _, files in os.walk(os.path.join(ROOT, "tests")):
            if "CMakeLists.txt" in files:
                with open(os.path.join(d, "CMakeLists.txt")) as cm:
                    if re.search(r"kvt_test\(\s*%s[\s)]" % re.escape(name), cm.read()):
                        folder = d
                        break
        defs = test_defs(folder) if folder else {}
        files = set()
        for t in tests:
            files |= defs.get(suite_of(t), set())
        for f in sorted(files):
            lines.append(f"{name} file {f}")
        for t in sorted(tests):
            lines.append(f"{name} test {t}")
    with open(LIST, "w") as out:
        out.write("# The tests that run on more than one thread, made by scripts/make-tsan-list.py\n"
                  "# from a checked build: do not edit. `make tsan` compiles the named files of\n"
                  "# each program (with its files that define no test) and runs the named tests.\n")
        out.write("\n".join(lines) + "\n")
    print(f"{LIST}: {sum(1 for l in lines if ' test ' in l)} tests in "
          f"{sum(1 for l in lines if ' file ' in l)} files of "
          f"{len({l.split()[0] for l in lines})} programs")


if __name__ == "__main__":
    main()
