#!/usr/bin/env python3
"""Pictures per second of the world at 1024 x 512 served over HTTP on
loopback by three set-ups on the same cores, measured alternately:

  serve8   one `kvtsv serve --threads 8` (one project cache, eight page threads)
  procs8   eight `kvtsv serve --threads 1` processes, the clients spread over them
  ms8      eight MapServer processes (its C API through ctypes, as mapscript's
           draw() calls it: msDrawMap and msSaveImageBuffer), one map object each,
           the clients spread over them

Every client opens a connection, asks for the whole world, reads the PNG to the
end and asks again (one request per connection, as `kvtsv serve` answers). The
servers are pinned to the first 8 cores, the clients to the others, and all
servers run in the bench's own session (one scheduler autogroup). Each answer
is checked to be a 1024 x 512 PNG. The figures: pictures per second, p50 and
p99 latency, and the ratios of serve8 to ms8 and to procs8, for each level and
client count.

  bench/serve-vs-mapserver.py [--build build/release] [--levels 110,10]
                              [--clients 1,8,16,32] [--seconds 8] [--rounds 2]

--build given twice (a "before" tree and an "after" one) starts serve8 and
procs8 of each, named "serve8@1", "procs8@2" and so on, beside one ms8, and
measures all of them in turn in every round, so that the two trees meet the
same moments of a shared machine.

--counters counts, with `perf stat` on the servers of the set-up being
measured, the CPU time (task-clock), page faults and context switches per
picture: what a picture costs, which a loaded machine disturbs less than the
rate.

The 1:110m level is the bundled sample; the 1:10m level is world10m.kvt in
$KVT_BENCH_DATA (default build/bench-data, scripts/make-bench-data.sh). The
MapServer data are the same countries of world-atlas 2.0.2, converted from the
package's TopoJSON with ogr2ogr (--atlas: the folder of countries-*.json,
default build/bench-src/package, made by world_atlas_fetch of
scripts/world-atlas.sh).
"""
import argparse
import asyncio
import ctypes
import multiprocessing
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 1024, 512
SERVER_CORES = "0-7"
COLOURS = [(231, 204, 158), (196, 222, 164), (240, 190, 170), (210, 200, 230), (250, 230, 160), (180, 210, 200)]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def map_text(shapefile):
    text = ("MAP\n  SIZE %d %d\n  EXTENT -180 -90 180 90\n  IMAGECOLOR 170 211 223\n"
            "  OUTPUTFORMAT\n    NAME \"png\"\n    DRIVER AGG/PNG\n    IMAGEMODE RGB\n  END\n"
            "  LAYER\n    NAME \"countries\"\n    TYPE POLYGON\n    STATUS DEFAULT\n    DATA \"%s\"\n"
            "    CLASSITEM \"c\"\n") % (WIDTH, HEIGHT, shapefile)
    for c, (r, g, b) in enumerate(COLOURS):
        text += ("    CLASS\n      EXPRESSION \"%d\"\n      STYLE\n        COLOR %d %d %d\n"
                 "        OUTLINECOLOR 90 90 90\n      END\n    END\n") % (c, r, g, b)
    return text + "  END\nEND\n"


def mapserver_worker(port, mapfile_text):
    """One MapServer process: one map object, one picture per connection."""
    lib = ctypes.CDLL("libmapserver.so.2")
    libc = ctypes.CDLL("libc.so.6")
    lib.msSetup()
    lib.msLoadMapFromString.restype = ctypes.c_void_p
    lib.msLoadMapFromString.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.msDrawMap.restype = ctypes.c_void_p
    lib.msDrawMap.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.msSelectOutputFormat.restype = ctypes.c_void_p
    lib.msSelectOutputFormat.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.msSaveImageBuffer.restype = ctypes.c_void_p
    lib.msSaveImageBuffer.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.c_void_p]
    lib.msFreeImage.argtypes = [ctypes.c_void_p]
    libc.free.argtypes = [ctypes.c_void_p]
    themap = lib.msLoadMapFromString(mapfile_text.encode(), None)
    if not themap:
        sys.exit("MapServer did not load the map")
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(256)
    while True:
        conn, _ = listener.accept()
        with conn:
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
            image = lib.msDrawMap(themap, 0)
            size = ctypes.c_int(0)
            fmt = lib.msSelectOutputFormat(themap, b"png")
            buf = lib.msSaveImageBuffer(image, ctypes.byref(size), fmt)
            body = ctypes.string_at(buf, size.value)
            libc.free(buf)
            lib.msFreeImage(image)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: %d\r\n"
                         b"Connection: close\r\n\r\n" % len(body) + body)


def is_picture(answer):
    at = answer.find(b"\r\n\r\n")
    body = answer[at + 4:] if at >= 0 else b""
    if body[:8] != b"\x89PNG\r\n\x1a\n" or len(body) < 24:
        return False
    return struct.unpack(">II", body[16:24]) == (WIDTH, HEIGHT)


async def one_client(targets, index, deadline, out):
    port, path = targets[index % len(targets)]
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path).encode()
    while time.monotonic() < deadline:
        start = time.monotonic()
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        writer.write(request)
        await writer.drain()
        answer = await reader.read()
        writer.close()
        end = time.monotonic()
        if not is_picture(answer):
            out["bad"] += 1
        elif end <= deadline:
            out["latencies"].append(end - start)


def client_process(targets, first, count, seconds, queue):
    os.sched_setaffinity(0, set(range(8, os.cpu_count())) or {0})
    out = {"latencies": [], "bad": 0}

    async def run():
        deadline = time.monotonic() + seconds
        await asyncio.gather(*(one_client(targets, first + i, deadline, out) for i in range(count)))

    asyncio.run(run())
    queue.put(out)


def measure(targets, clients, seconds):
    """Pictures per second, p50 and p99 in ms, and failed answers."""
    processes = min(clients, 4)
    queue = multiprocessing.Queue()
    workers, first = [], 0
    for p in range(processes):
        count = clients // processes + (1 if p < clients % processes else 0)
        workers.append(multiprocessing.Process(target=client_process, args=(targets, first, count, seconds, queue)))
        first += count
    for w in workers:
        w.start()
    latencies, bad = [], 0
    for _ in workers:
        out = queue.get()
        latencies += out["latencies"]
        bad += out["bad"]
    for w in workers:
        w.join()
    latencies.sort()
    if not latencies:
        return 0.0, 0.0, 0.0, bad
    p99 = latencies[min(len(latencies) - 1, int(0.99 * len(latencies)))]
    return len(latencies) / seconds, statistics.median(latencies) * 1000, p99 * 1000, bad


def counted(pids, run):
    """run() under `perf stat` of the processes `pids`: its result and the
    counts (task-clock in ms, page-faults, context-switches)."""
    fd, out = tempfile.mkstemp(prefix="kvt-serve-perf-")
    os.close(fd)
    perf = subprocess.Popen(["perf", "stat", "-x,", "-o", out, "-e", "task-clock,page-faults,context-switches",
                             "-p", ",".join(str(p) for p in pids)], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    time.sleep(0.3)  # attached before the first request
    result = run()
    perf.send_signal(signal.SIGINT)
    perf.wait()
    counts = {}
    with open(out) as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) > 2 and fields[0][:1].isdigit():
                counts[fields[2]] = float(fields[0])
    os.unlink(out)
    if "task-clock" not in counts:
        sys.exit("perf stat counted nothing: --counters needs perf (linux-perf) and leave to attach")
    return result, counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="append", help="a build folder; twice to compare two trees")
    parser.add_argument("--levels", default="110,10")
    parser.add_argument("--clients", default="1,8,16,32")
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--counters", action="store_true", help="CPU time, faults and switches a picture (perf stat)")
    parser.add_argument("--atlas", default=os.path.join(ROOT, "build", "bench-src", "package"))
    args = parser.parse_args()
    builds = args.build or [os.path.join(ROOT, "build", "release")]
    if len(builds) > 2:
        sys.exit("--build is given once or twice")
    kvtsvs = [os.path.join(b, "server", "host", "kvtsv", "kvtsv") for b in builds]
    tags = [""] if len(builds) == 1 else ["@%d" % (i + 1) for i in range(len(builds))]
    data = os.environ.get("KVT_BENCH_DATA") or os.path.join(ROOT, "build", "bench-data")
    work = tempfile.mkdtemp(prefix="kvt-serve-bench-")
    children = []
    pid_of = {}  # port -> the process serving it

    def start(command):
        # One session for every server: with the scheduler's autogroups a
        # session of its own would give each process a share of the machine
        # of its own against the other users' sessions.
        child = subprocess.Popen(["taskset", "-c", SERVER_CORES] + command, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        children.append(child)
        return child

    try:
        pages = os.path.join(work, "pages")
        os.makedirs(pages)
        with open(os.path.join(ROOT, "samples", "world", "demo.js"), encoding="utf-8") as f:
            demo = f.read()
        setups = {}
        for level in [int(x) for x in args.levels.split(",")]:
            folder = os.path.join(work, "world%d" % level)
            os.makedirs(folder)
            source = os.path.join(ROOT, "samples", "world", "world.kvt") if level == 110 else \
                os.path.join(data, "world%dm.kvt" % level)
            shutil.copy(source, os.path.join(folder, "world.kvt"))
            shapefile = os.path.join(folder, "countries.shp")
            subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", shapefile,
                            os.path.join(args.atlas, "countries-%dm.json" % level), "-dialect", "SQLite", "-sql",
                            "SELECT geometry, CAST(rowid % 6 AS TEXT) AS c FROM countries"], check=True)
            # The demo page names its folder itself: a page of its own per level.
            with open(os.path.join(pages, "world%d.js" % level), "w", encoding="utf-8") as f:
                f.write(demo.replace("@SAMPLE_DIR@", folder))
            path = "/world%d.js?width=%d&height=%d" % (level, WIDTH, HEIGHT)
            sets = {}
            for kvtsv, tag in zip(kvtsvs, tags):
                modules = os.path.join(work, "module%d%s" % (level, tag))
                os.makedirs(modules)
                serve8 = free_port()
                pid_of[serve8] = start([kvtsv, "serve", "--root", pages, "--port", str(serve8), "--threads", "8",
                                        "--module-dir", modules]).pid
                procs = []
                for i in range(8):
                    port = free_port()
                    own = os.path.join(work, "module%d-%d%s" % (level, i, tag))
                    os.makedirs(own)
                    pid_of[port] = start([kvtsv, "serve", "--root", pages, "--port", str(port), "--threads", "1",
                                          "--module-dir", own]).pid
                    procs.append((port, path))
                sets["serve8" + tag] = [(serve8, path)]
                sets["procs8" + tag] = procs
            ms = []
            for i in range(8):
                port = free_port()
                pid_of[port] = start([sys.executable, os.path.abspath(__file__), "--mapserver-worker", str(port),
                                      shapefile[:-4]]).pid
                ms.append((port, "/"))
            sets["ms8"] = ms
            setups[level] = sets
            for targets in setups[level].values():
                for port, _ in targets:
                    if not wait_port(port):
                        sys.exit("a server on port %d did not start" % port)
        load = os.getloadavg()
        print("load average before: %.1f %.1f %.1f; %d cores, servers on %s" %
              (load[0], load[1], load[2], os.cpu_count(), SERVER_CORES))
        clients = [int(x) for x in args.clients.split(",")]
        results = {}
        for level, sets in setups.items():
            for name, targets in sets.items():  # warm every server: caches, first loads
                measure(targets, max(8, len(targets)), 1.5)
        for r in range(args.rounds):
            for level, sets in setups.items():
                for n in clients:
                    for name, targets in sets.items():
                        run = lambda: measure(targets, n, args.seconds)
                        if args.counters:
                            (rate, p50, p99, bad), counts = counted([pid_of[port] for port, _ in targets], run)
                        else:
                            (rate, p50, p99, bad), counts = run(), {}
                        pictures = max(1.0, rate * args.seconds)
                        cost = tuple(counts.get(k, 0.0) / pictures
                                     for k in ("task-clock", "page-faults", "context-switches"))
                        results.setdefault((level, n, name), []).append((rate, p50, p99, bad) + cost)
                        print("round %d  1:%dm  %2d clients  %-8s %7.1f pictures/s  p50 %7.1f ms  p99 %7.1f ms%s%s" %
                              (r + 1, level, n, name, rate, p50, p99,
                               "  CPU %.1f ms, %.0f faults, %.1f switches a picture" % cost if counts else "",
                               "  %d bad answers" % bad if bad else ""), flush=True)
        load = os.getloadavg()
        print("load average after: %.1f %.1f %.1f" % load)
        for tag in tags:
            if tag:
                print("\n%s: %s" % (tag, builds[tags.index(tag)]))
            print("\nlevel clients | serve8/s procs8/s ms8/s | serve8:ms8 serve8:procs8 | p50 ms serve8 procs8 ms8 |"
                  " p99 ms serve8 procs8 ms8")
            for level in setups:
                for n in clients:
                    def mean(name, k):
                        return statistics.mean(v[k] for v in results[(level, n, name)])
                    sn, pn = "serve8" + tag, "procs8" + tag
                    s8, p8, m8 = mean(sn, 0), mean(pn, 0), mean("ms8", 0)
                    print("1:%dm %3d | %7.1f %7.1f %7.1f | %5.2f %5.2f | %6.1f %6.1f %6.1f | %6.1f %6.1f %6.1f" %
                          (level, n, s8, p8, m8, s8 / m8 if m8 else 0, s8 / p8 if p8 else 0, mean(sn, 1), mean(pn, 1),
                           mean("ms8", 1), mean(sn, 2), mean(pn, 2), mean("ms8", 2)))
            if args.counters:
                print("\nlevel clients | CPU ms a picture serve8 procs8 ms8 | page faults serve8 procs8 ms8 |"
                      " switches serve8 procs8 ms8")
                for level in setups:
                    for n in clients:
                        row = [statistics.mean(v[k] for v in results[(level, n, name)])
                               for k in (4, 5, 6) for name in ("serve8" + tag, "procs8" + tag, "ms8")]
                        print("1:%dm %3d | %6.1f %6.1f %6.1f | %6.0f %6.0f %6.0f | %5.1f %5.1f %5.1f" %
                              ((level, n) + tuple(row)))
    finally:
        for child in children:
            child.terminate()
        for child in children:
            try:
                child.wait(timeout=15)
            except subprocess.TimeoutExpired:
                child.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--mapserver-worker":
        shapefile = sys.argv[3]
        mapserver_worker(int(sys.argv[2]), map_text(shapefile))
    else:
        main()
