#!/usr/bin/env python3
"""What the page threads of one `kvtsv serve --threads 8` wait for, serving
the world at 1:10m (world10m.kvt of $KVT_BENCH_DATA, default build/bench-data)
at 1024 x 512 to `--clients` clients (16):

  perf record -e sched:sched_switch --call-graph dwarf,16384 -p <server> -- sleep 8

for each release build folder given, alternately, `--rounds` times (perf needs
the right to trace the server). For each run: the load average, pictures per
second, the scheduler switches, those that block, the futex waits among them,
those in cairo's glyph compositing (cairo_show_glyphs on the stack) and those
from the grid's axis labels, and the first frame of our own code in each wait.

  bench/text-lock-waits.py <build> [<build> ...] [--rounds 2] [--clients 16] [--demo-settings]

--demo-settings gives the server module the demo's settings
(samples/world/KvtSv1.ini): among them section "HxGdi" key "AntiAliasFont" 1,
which draws the labels (the grid's axis labels, in a heavy weight of a font
that has none, with their halo) as smoothed text: GDI+ strings on a picture of
their own, the halo copies and the fill. --bold-labels makes the countries'
labels (their "MS UI Gothic" fonts of weight 400 in the copy of the project
the server is given) of weight 800: a weight that font has not, emboldened by
FreeType, as a site's labels in a heavy weight of a one-weight font are.
"""
import argparse, importlib.util, multiprocessing, os, re, shutil, struct, subprocess, sys, tempfile, threading, time, collections

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
spec = importlib.util.spec_from_file_location("svm", os.path.join(ROOT, "bench", "serve-vs-mapserver.py"))
svm = importlib.util.module_from_spec(spec)
spec.loader.exec_module(svm)


def embolden_labels(path):
    """The LOGFONTs of face "MS UI Gothic" and weight 400 in the project file
    at `path` (stored as they are: the face name 28 bytes in, the weight 16)
    given weight 800; how many."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    count = 0
    for m in re.finditer(re.escape("MS UI Gothic\0".encode("utf-16-le")), bytes(data)):
        at = m.start() - 28 + 16
        if at >= 0 and struct.unpack_from("<i", data, at)[0] == 400:
            struct.pack_into("<i", data, at, 800)
            count += 1
    with open(path, "wb") as f:
        f.write(data)
    return count


def classify(script):
    total = blocking = futex = 0
    cairo_text = grid = 0
    owners = collections.Counter()
    for block in script.split("\n\n"):
        lines = block.strip().split("\n")
        if not lines or "sched:sched_switch" not in lines[0]:
            continue
        total += 1
        head = lines[0]
        state = head.split("prev_state=")[1].split()[0] if "prev_state=" in head else "?"
        if state.startswith("R"):
            continue
        blocking += 1
        stack = "\n".join(lines[1:])
        if "futex" not in stack:
            continue
        futex += 1
        if "cairo_show_glyphs" in stack:
            cairo_text += 1
        if "DrawGridAxis" in stack:
            grid += 1
        # The first frame of our own code.
        own = "?"
        for l in lines[1:]:
            parts = l.strip().split(None, 1)
            if len(parts) < 2:
                continue
            sym = parts[1]
            if "kvtsv" in sym and "pthread" not in sym:
                own = sym.split("+0x")[0][:90]
                break
        owners[own] += 1
    return total, blocking, futex, cairo_text, grid, owners


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--clients", type=int, default=16)
    ap.add_argument("--demo-settings", action="store_true")
    ap.add_argument("--bold-labels", action="store_true")
    args = ap.parse_args()
    data = os.environ.get("KVT_BENCH_DATA") or os.path.join(ROOT, "build", "bench-data")
    work = tempfile.mkdtemp(prefix="kvt-text-waits-")
    pages = os.path.join(work, "pages"); os.makedirs(pages)
    folder = os.path.join(work, "world10"); os.makedirs(folder)
    shutil.copy(os.path.join(data, "world10m.kvt"), os.path.join(folder, "world.kvt"))
    if args.bold_labels and embolden_labels(os.path.join(folder, "world.kvt")) == 0:
        sys.exit("--bold-labels: the project has no label font of \"MS UI Gothic\" at weight 400")
    with open(os.path.join(ROOT, "samples", "world", "demo.js"), encoding="utf-8") as f:
        demo = f.read()
    with open(os.path.join(pages, "world10.js"), "w", encoding="utf-8") as f:
        f.write(demo.replace("@SAMPLE_DIR@", folder))
    size = (1024, 512)
    target = lambda port: [(port, "/world10.js?" + svm.size_query(*size), size)]
    for r in range(args.rounds):
        for build in args.builds:
            kvtsv = os.path.join(build, "server", "host", "kvtsv", "kvtsv")
            modules = tempfile.mkdtemp(dir=work)
            if args.demo_settings:
                shutil.copy(os.path.join(ROOT, "samples", "world", "KvtSv1.ini"), os.path.join(modules, "KvtSv1.ini"))
            port = svm.free_port()
            child = subprocess.Popen(["taskset", "-c", svm.SERVER_CORES, kvtsv, "serve", "--root", pages, "--port",
                                      str(port), "--threads", "8", "--module-dir", modules],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                if not svm.wait_port(port):
                    sys.exit("no server")
                svm.measure(target(port), 8, 2.0)  # warm
                out = {}
                t = threading.Thread(target=lambda: out.update(res=svm.measure(target(port), args.clients, 11.0)))
                load0 = os.getloadavg()[0]
                t.start()
                time.sleep(1.5)
                data_file = os.path.join(work, "perf-%d.data" % port)
                subprocess.run(["perf", "record", "-q", "-o", data_file, "-e", "sched:sched_switch", "--call-graph",
                                "dwarf,16384", "-p", str(child.pid), "--", "sleep", "8"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                t.join()
                load1 = os.getloadavg()[0]
                script = subprocess.run(["perf", "script", "-i", data_file], capture_output=True, text=True).stdout
                total, blocking, futex, ctext, grid, owners = classify(script)
                rate, p50, p99, bad = out["res"]
                print("round %d %-40s load %.1f->%.1f  %.1f pictures/s (%d bad)  switches %d, blocking %d, "
                      "futex waits %d, in cairo_show_glyphs %d, from DrawGridAxis %d" %
                      (r + 1, build, load0, load1, rate, bad, total, blocking, futex, ctext, grid), flush=True)
                for own, n in owners.most_common(6):
                    print("      %3d  %s" % (n, own), flush=True)
                os.remove(data_file)
            finally:
                child.terminate()
                child.wait()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
