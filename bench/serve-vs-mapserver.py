#!/usr/bin/env python3
"""Pictures per second of the world served over HTTP on loopback by the
set-ups below on the same cores, measured alternately, at 1024 x 512 and
1024 x 768 of the whole world and as 256 x 256 tiles (Europe, 0 to 45 east,
22.5 to 67.5 north):

  serve8          one `kvtsv serve --threads 8` (one project cache, eight page
                  threads) with the demo module's settings (samples/world/KvtSv1.ini:
                  anti-aliased lines, fills and text, labels kept apart)
  serve8-aliased  the same without them (the aliased road of a module folder
                  without [HxGdi]), with --roads demo,aliased
  procs8          eight `kvtsv serve --threads 1` processes with the demo settings,
                  the clients spread over them
  fcgi8           eight mapserv FastCGI processes (Debian's mapserver-bin) behind
                  nginx, which spreads the requests over them (mode=map, the size
                  and extent in the query)
  ms8             eight MapServer processes (its C API through ctypes, as
                  mapscript's draw() calls it: msDrawMap and msSaveImageBuffer), one
                  map object a picture size each, the clients spread over them

MapServer's map labels the countries with their names as ours does (8 points,
centred, none over another or the picture's edge). Every client is a visitor
of its own, connecting from an address of its own (127.0.0.2, 127.0.0.3 and
so on): it opens a connection, asks for its picture, reads the PNG to the end
and asks again (one request per connection, as `kvtsv serve` answers). The servers are pinned to
the first 8 cores, the clients to the others, and all servers run in the
bench's own session (one scheduler autogroup). Each answer is checked to be a
PNG of the size asked. The figures: pictures per second, p50 and p99 latency,
and the ratios of serve8 to fcgi8, ms8 and procs8, for each level, size and
client count.

  bench/serve-vs-mapserver.py [--build build/release] [--levels 110,10]
                              [--sizes 1024x512,1024x768,256x256]
                              [--roads demo,aliased] [--clients 1,8,32]
                              [--seconds 8] [--rounds 2] [--no-procs]

--build given twice (a "before" tree and an "after" one) starts serve8 and
procs8 of each, named "serve8@1", "procs8@2" and so on, beside one fcgi8 and
one ms8, and measures all of them in turn in every round, so that the two
trees meet the same moments of a shared machine.

--counters counts, with `perf stat` on the servers of the set-up being
measured, the CPU time (task-clock), page faults and context switches per
picture: what a picture costs, which a loaded machine disturbs less than the
rate (nginx's own work is not counted for fcgi8).

The 1:110m level is the bundled sample; the 1:10m level is world10m.kvt in
$KVT_BENCH_DATA (default build/bench-data, scripts/make-bench-data.sh). The
MapServer data are the same countries of world-atlas 2.0.2, converted from the
package's TopoJSON with ogr2ogr (--atlas: the folder of countries-*.json;
by default tests/data/world for 1:110m and $KVT_BENCH_DATA, where
scripts/make-bench-data.sh puts them, for the others).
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
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER_CORES = "0-7"
TILE_VIEW = (0.0, 22.5, 45.0, 67.5)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MAPSERV = "/usr/lib/cgi-bin/mapserv"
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


def view_of(width, height):
    """The view of a picture size: a tile of Europe at 256 x 256, else the
    whole world 360 degrees wide, as high as the picture's sides give."""
    if (width, height) == (256, 256):
        return TILE_VIEW
    half = 180.0 * height / width
    return (-180.0, -half, 180.0, half)


def map_text(shapefile, fontset, width, height, view):
    text = ("MAP\n  SIZE %d %d\n  EXTENT %r %r %r %r\n  IMAGECOLOR 170 211 223\n  FONTSET \"%s\"\n"
            "  OUTPUTFORMAT\n    NAME \"png\"\n    DRIVER AGG/PNG\n    MIMETYPE \"image/png\"\n"
            "    IMAGEMODE RGB\n    EXTENSION \"png\"\n  END\n"
            "  LAYER\n    NAME \"countries\"\n    TYPE POLYGON\n    STATUS DEFAULT\n    DATA \"%s\"\n"
            "    CLASSITEM \"c\"\n    LABELITEM \"name\"\n") % ((width, height) + tuple(view) + (fontset, shapefile))
    for c, (r, g, b) in enumerate(COLOURS):
        text += ("    CLASS\n      EXPRESSION \"%d\"\n      STYLE\n        COLOR %d %d %d\n"
                 "        OUTLINECOLOR 90 90 90\n      END\n"
                 "      LABEL TYPE TRUETYPE FONT \"sans\" SIZE 8 COLOR 0 0 0 POSITION CC PARTIALS FALSE END\n"
                 "    END\n") % (c, r, g, b)
    return text + "  END\nEND\n"


def size_query(width, height):
    view = view_of(width, height)
    return "width=%d&height=%d&view=%s" % (width, height, ",".join("%r" % v for v in view))


def mapserver_worker(port, shapefile, fontset):
    """One MapServer process: one map object a picture size (from the
    request's width and height), one picture per connection."""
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
    maps = {}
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
            line = data.split(b"\r\n", 1)[0].decode(errors="replace").split(" ")
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(line[1] if len(line) > 1 else "/").query)
            size = (int(query.get("width", ["1024"])[0]), int(query.get("height", ["512"])[0]))
            if size not in maps:
                maps[size] = lib.msLoadMapFromString(
                    map_text(shapefile, fontset, size[0], size[1], view_of(*size)).encode(), None)
                if not maps[size]:
                    sys.exit("MapServer did not load the map")
            themap = maps[size]
            image = lib.msDrawMap(themap, 0)
            size = ctypes.c_int(0)
            fmt = lib.msSelectOutputFormat(themap, b"png")
            buf = lib.msSaveImageBuffer(image, ctypes.byref(size), fmt)
            body = ctypes.string_at(buf, size.value)
            libc.free(buf)
            lib.msFreeImage(image)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: %d\r\n"
                         b"Connection: close\r\n\r\n" % len(body) + body)


def dechunked(body):
    """A chunked body's bytes (nginx sends the FastCGI answers so)."""
    out, at = b"", 0
    while True:
        end = body.find(b"\r\n", at)
        if end < 0:
            return out
        n = int(body[at:end].split(b";")[0] or b"0", 16)
        if n == 0:
            return out
        out += body[end + 2:end + 2 + n]
        at = end + 2 + n + 2


def is_picture(answer, size):
    at = answer.find(b"\r\n\r\n")
    body = answer[at + 4:] if at >= 0 else b""
    if at >= 0 and b"transfer-encoding: chunked" in answer[:at].lower():
        body = dechunked(body)
    if body[:8] != b"\x89PNG\r\n\x1a\n" or len(body) < 24:
        return False
    return struct.unpack(">II", body[16:24]) == size


def client_address(index):
    """The loopback address client `index` connects from: each client is a
    visitor of its own (127.0.0.2 on), as the visitors of a site are, not one
    address opening many connections, which a server may hold to its share
    of the threads (kvtsv's --max-running-per-client)."""
    return "127.0.%d.%d" % (index // 250, 2 + index % 250)


async def one_client(targets, index, deadline, out):
    port, path, size = targets[index % len(targets)]
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path).encode()
    while time.monotonic() < deadline:
        start = time.monotonic()
        reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(client_address(index), 0))
        writer.write(request)
        await writer.drain()
        answer = await reader.read()
        writer.close()
        end = time.monotonic()
        if not is_picture(answer, size):
            out["bad"] += 1
            out.setdefault("first_bad", answer[:300])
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
        if "first_bad" in out and not measure.told:
            measure.told = True
            print("a bad answer from port %d: %r" % (targets[0][0], out["first_bad"]), file=sys.stderr)
    for w in workers:
        w.join()
    latencies.sort()
    if not latencies:
        return 0.0, 0.0, 0.0, bad
    p99 = latencies[min(len(latencies) - 1, int(0.99 * len(latencies)))]
    return len(latencies) / seconds, statistics.median(latencies) * 1000, p99 * 1000, bad


measure.told = False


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


def nginx_fcgi(work, sockets, port):
    """An nginx on the port passing /mapserv to the FastCGI sockets (spread
    over them as it spreads requests over an upstream's servers)."""
    d = os.path.join(work, "nginx") + "/"
    for sub in ("logs", "body", "proxy", "fastcgi", "uwsgi", "scgi"):
        os.makedirs(d + sub, exist_ok=True)
    upstream = "".join("    server unix:%s;\n" % sock for sock in sockets)
    conf = ("daemon off;\nmaster_process off;\nworker_processes 1;\npid %snginx.pid;\nerror_log %slogs/error.log;\n"
            "events { worker_connections 1024; }\nhttp {\n  access_log off;\n  client_body_temp_path %sbody;\n"
            "  proxy_temp_path %sproxy;\n  fastcgi_temp_path %sfastcgi;\n  uwsgi_temp_path %suwsgi;\n"
            "  scgi_temp_path %sscgi;\n  upstream mapserv {\n%s  }\n  server {\n    listen 127.0.0.1:%d;\n"
            "    location = /mapserv {\n      fastcgi_pass mapserv;\n"
            "      fastcgi_param QUERY_STRING $query_string;\n      fastcgi_param REQUEST_METHOD $request_method;\n"
            "      fastcgi_param CONTENT_TYPE $content_type;\n      fastcgi_param CONTENT_LENGTH $content_length;\n"
            "      fastcgi_param SCRIPT_NAME /mapserv;\n      fastcgi_param SERVER_NAME $host;\n"
            "      fastcgi_param SERVER_PORT $server_port;\n      fastcgi_param SERVER_PROTOCOL $server_protocol;\n"
            "      fastcgi_param GATEWAY_INTERFACE CGI/1.1;\n      fastcgi_param REMOTE_ADDR $remote_addr;\n"
            "    }\n  }\n}\n") % (d, d, d, d, d, d, d, upstream, port)
    with open(d + "nginx.conf", "w") as f:
        f.write(conf)
    return ["/usr/sbin/nginx", "-p", d, "-c", d + "nginx.conf"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="append", help="a build folder; twice to compare two trees")
    parser.add_argument("--levels", default="110,10")
    parser.add_argument("--sizes", default="1024x512,1024x768,256x256")
    parser.add_argument("--roads", default="demo,aliased", help="demo (the demo module's settings), aliased")
    parser.add_argument("--clients", default="1,8,32")
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--no-procs", action="store_true", help="leave out the eight kvtsv processes")
    parser.add_argument("--counters", action="store_true", help="CPU time, faults and switches a picture (perf stat)")
    parser.add_argument("--atlas", help="the folder of countries-*.json (default: tests/data/world for 1:110m, "
                                        "$KVT_BENCH_DATA for the others)")
    args = parser.parse_args()
    builds = args.build or [os.path.join(ROOT, "build", "release")]
    if len(builds) > 2:
        sys.exit("--build is given once or twice")
    roads = [r for r in args.roads.split(",") if r]
    if not roads or any(r not in ("demo", "aliased") for r in roads):
        sys.exit("--roads names demo and aliased")
    for tool in ("ogr2ogr", "/usr/sbin/nginx", MAPSERV, FONT):
        if not (shutil.which(tool) or os.path.exists(tool)):
            sys.exit(tool + " is missing: run scripts/install-deps.sh")
    sizes = [tuple(int(v) for v in size.split("x")) for size in args.sizes.split(",")]
    kvtsvs = [os.path.join(b, "server", "host", "kvtsv", "kvtsv") for b in builds]
    tags = [""] if len(builds) == 1 else ["@%d" % (i + 1) for i in range(len(builds))]
    data = os.environ.get("KVT_BENCH_DATA") or os.path.join(ROOT, "build", "bench-data")
    work = tempfile.mkdtemp(prefix="kvt-serve-bench-")
    children = []
    pid_of = {}  # port -> the processes serving it

    def start(command, **kw):
        # One session for every server: with the scheduler's autogroups a
        # session of its own would give each process a share of the machine
        # of its own against the other users' sessions.
        child = subprocess.Popen(["taskset", "-c", SERVER_CORES] + command, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, **kw)
        children.append(child)
        return child

    try:
        pages = os.path.join(work, "pages")
        os.makedirs(pages)
        fontset = os.path.join(work, "fonts.txt")
        with open(fontset, "w") as f:
            f.write("sans " + FONT + "\n")
        with open(os.path.join(ROOT, "samples", "world", "demo.js"), encoding="utf-8") as f:
            demo = f.read()
        # Eight mapserv FastCGI processes, each on a socket of its own, and nginx before them.
        msconf = os.path.join(work, "mapserver.conf")
        with open(msconf, "w") as f:
            f.write('CONFIG\n  ENV\n    MS_MAP_PATTERN "^%s"\n    MS_ERRORFILE "%s"\n  END\nEND\n'
                    % (work, os.path.join(work, "mapserv.log")))
        fcgi_pids, sockets = [], []
        for i in range(8):
            sock_path = os.path.join(work, "mapserv%d.sock" % i)
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(sock_path)
            listener.listen(256)
            env = dict(os.environ, MAPSERVER_CONFIG_FILE=msconf)
            fcgi_pids.append(start([MAPSERV], stdin=listener.fileno(), env=env).pid)
            listener.close()
            sockets.append(sock_path)
        fcgi_port = free_port()
        nginx = start(nginx_fcgi(work, sockets, fcgi_port))
        pid_of[fcgi_port] = fcgi_pids + [nginx.pid]

        setups = {}  # (level, size) -> {name: targets}
        for level in [int(x) for x in args.levels.split(",")]:
            folder = os.path.join(work, "world%d" % level)
            os.makedirs(folder)
            source = os.path.join(ROOT, "samples", "world", "world.kvt") if level == 110 else \
                os.path.join(data, "world%dm.kvt" % level)
            shutil.copy(source, os.path.join(folder, "world.kvt"))
            shapefile = os.path.join(folder, "countries.shp")
            subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", shapefile,
                            os.path.join(args.atlas or (os.path.join(ROOT, "tests", "data", "world") if level == 110
                                                        else data), "countries-%dm.json" % level),
                            "-q", "-dialect", "SQLite", "-sql",
                            "SELECT geometry, CAST(rowid % 6 AS TEXT) AS c, name FROM countries"], check=True)
            mapfiles = {}
            for size in sizes:
                mapfiles[size] = os.path.join(folder, "world-%dx%d.map" % size)
                with open(mapfiles[size], "w") as f:
                    f.write(map_text(shapefile[:-4], fontset, size[0], size[1], view_of(*size)))
            # The demo page names its folder itself: a page of its own per level.
            with open(os.path.join(pages, "world%d.js" % level), "w", encoding="utf-8") as f:
                f.write(demo.replace("@SAMPLE_DIR@", folder))
            servers = {}  # set-up name -> ports
            for kvtsv, tag in zip(kvtsvs, tags):
                for road in roads:
                    modules = os.path.join(work, "module%d%s-%s" % (level, tag, road))
                    os.makedirs(modules)
                    if road == "demo":
                        shutil.copy(os.path.join(ROOT, "samples", "world", "KvtSv1.ini"), modules)
                    serve8 = free_port()
                    pid_of[serve8] = [start([kvtsv, "serve", "--root", pages, "--port", str(serve8), "--threads", "8",
                                             "--module-dir", modules]).pid]
                    servers["serve8" + ("" if road == "demo" else "-aliased") + tag] = [serve8]
                if not args.no_procs:
                    procs = []
                    for i in range(8):
                        port = free_port()
                        own = os.path.join(work, "module%d-%d%s" % (level, i, tag))
                        os.makedirs(own)
                        shutil.copy(os.path.join(ROOT, "samples", "world", "KvtSv1.ini"), own)
                        pid_of[port] = [start([kvtsv, "serve", "--root", pages, "--port", str(port), "--threads", "1",
                                               "--module-dir", own]).pid]
                        procs.append(port)
                    servers["procs8" + tag] = procs
            ms = []
            for i in range(8):
                port = free_port()
                pid_of[port] = [start([sys.executable, os.path.abspath(__file__), "--mapserver-worker", str(port),
                                       shapefile[:-4], fontset]).pid]
                ms.append(port)
            for ports in list(servers.values()) + [ms, [fcgi_port]]:
                for port in ports:
                    if not wait_port(port):
                        sys.exit("a server on port %d did not start" % port)
            for size in sizes:
                ours = "/world%d.js?%s" % (level, size_query(*size))
                sets = {name: [(port, ours, size) for port in ports] for name, ports in servers.items()}
                view = view_of(*size)
                sets["fcgi8"] = [(fcgi_port, "/mapserv?map=%s&mode=map&mapsize=%d+%d&mapext=%s" %
                                  (mapfiles[size], size[0], size[1], "+".join("%r" % v for v in view)), size)]
                sets["ms8"] = [(port, "/?" + size_query(*size), size) for port in ms]
                setups[(level, size)] = sets
        load = os.getloadavg()
        print("load average before: %.1f %.1f %.1f; %d cores, servers on %s" %
              (load[0], load[1], load[2], os.cpu_count(), SERVER_CORES))
        clients = [int(x) for x in args.clients.split(",")]
        results = {}
        for key, sets in setups.items():
            for name, targets in sets.items():  # warm every server: caches, first loads
                rate, _, _, bad = measure(targets, max(8, len(targets)), 1.5)
                if bad or not rate:
                    sys.exit("%s at 1:%dm %dx%d gave no pictures (%d bad answers)" % ((name,) + key[:1] + key[1] + (bad,)))
        for r in range(args.rounds):
            for key, sets in setups.items():
                level, size = key
                for n in clients:
                    for name, targets in sets.items():
                        run = lambda: measure(targets, n, args.seconds)
                        if args.counters:
                            pids = [pid for port in sorted({t[0] for t in targets}) for pid in pid_of[port]]
                            (rate, p50, p99, bad), counts = counted(pids, run)
                        else:
                            (rate, p50, p99, bad), counts = run(), {}
                        pictures = max(1.0, rate * args.seconds)
                        cost = tuple(counts.get(k, 0.0) / pictures
                                     for k in ("task-clock", "page-faults", "context-switches"))
                        results.setdefault((key, n, name), []).append((rate, p50, p99, bad) + cost)
                        print("round %d  1:%dm %4dx%-4d %2d clients  %-16s %7.1f pictures/s  p50 %7.1f ms  "
                              "p99 %7.1f ms%s%s" %
                              (r + 1, level, size[0], size[1], n, name, rate, p50, p99,
                               "  CPU %.1f ms, %.0f faults, %.1f switches a picture" % cost if counts else "",
                               "  %d bad answers" % bad if bad else ""), flush=True)
        load = os.getloadavg()
        print("load average after: %.1f %.1f %.1f" % load)

        def mean(key, n, name, k):
            values = results.get((key, n, name))
            return statistics.mean(v[k] for v in values) if values else 0.0

        for tag in tags:
            if tag:
                print("\n%s: %s" % (tag, builds[tags.index(tag)]))
            names = ["serve8" + tag] + (["serve8-aliased" + tag] if "aliased" in roads else []) + \
                ([] if args.no_procs else ["procs8" + tag]) + ["fcgi8", "ms8"]
            if "demo" not in roads:
                names = names[1:]
            print("\nlevel size clients | " + " ".join("%s/s" % n for n in names) +
                  " | %s:fcgi8 %s:ms8 | p50 ms %s | p99 ms %s" % (names[0], names[0], " ".join(names),
                                                                " ".join(names)))
            for key in setups:
                level, size = key
                for n in clients:
                    rates = [mean(key, n, name, 0) for name in names]
                    fcgi, ms = mean(key, n, "fcgi8", 0), mean(key, n, "ms8", 0)
                    print("1:%dm %dx%d %3d | %s | %5.2f %5.2f | %s | %s" %
                          (level, size[0], size[1], n, " ".join("%7.1f" % v for v in rates),
                           rates[0] / fcgi if fcgi else 0, rates[0] / ms if ms else 0,
                           " ".join("%6.1f" % mean(key, n, name, 1) for name in names),
                           " ".join("%6.1f" % mean(key, n, name, 2) for name in names)))
            if args.counters:
                print("\nlevel size clients | CPU ms a picture %s | page faults | switches" % " ".join(names))
                for key in setups:
                    level, size = key
                    for n in clients:
                        row = [mean(key, n, name, k) for k in (4, 5, 6) for name in names]
                        print("1:%dm %dx%d %3d | %s | %s | %s" %
                              (level, size[0], size[1], n, " ".join("%6.1f" % v for v in row[:len(names)]),
                               " ".join("%6.0f" % v for v in row[len(names):2 * len(names)]),
                               " ".join("%5.1f" % v for v in row[2 * len(names):])))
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
    if len(sys.argv) == 5 and sys.argv[1] == "--mapserver-worker":
        mapserver_worker(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    else:
        main()
