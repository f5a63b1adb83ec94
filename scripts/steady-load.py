#!/usr/bin/env python3
"""A steady load on `kvtsv serve`, for figures by hand (never run by the tests).

Starts kvtsv on a free loopback port with a page that renders the world sample
through "KvtSv1.AutoEx" (a different view each request), keeps C clients asking
for it for the given seconds, and prints the server's resident memory every
--every seconds and the answers' latencies per interval (median, 99th
percentile, slowest), then errors. With --abandon N it first sends N requests
for an endless page whose clients close (after --abandon-after seconds), then
times one normal request. With --oneoff N it instead makes N sessions one
after the other, each loading a copy of the world sample with a quick-shape
file of its own, and prints the memory and the median time of a request
after the first 50 and at the end (--ini adds lines to the module's settings,
"|" between lines). With --save-every N the map is a copy of the sample and
every N-th request of a client saves it instead (over its own file and as
"saves/copy.kvt" by turns); with --ini-rewrite S the settings file is written
again every S seconds (by a temporary name and a rename). Both count as errors
when they fail. With --query-every N every N-th request of a client is a
query (a search by name and the attributes under a point) and with
--check-every N every N-th asks one of eight fixed views: their answers are
compared with the ones the server gave before the load, and each that
differs counts as a wrong answer.

  scripts/steady-load.py --kvtsv build/release/server/host/kvtsv/kvtsv --seconds 600 -c 20 [--cpus 0,1]
"""
import argparse
import http.client
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE = r"""var map = Server.CreateObject("KvtSv1.AutoEx");
map.width = 512;
map.height = 256;
if (!map.LoadKvtMgrEx(Request("dir") + "/world.kvt", "", 0)) throw new Error("no project");
map.viewCx = Number(Request("cx"));
map.viewCy = Number(Request("cy"));
map.viewDx = Number(Request("dx"));
map.viewDy = Number(Request("dx")) / 2;
map.ViewFix();
Response.ContentType = "image/png";
if (map.WriteImage(Response.OpenHandle()) <= 0) throw new Error("WriteImage wrote nothing");
"""
ONEOFF = r"""var map = Server.CreateObject("KvtSv1.AutoEx");
map.width = 64;
map.height = 32;
if (!map.LoadKvtMgrEx(Request("dir") + "/world.kvt", "visitor" + Request("n") + ".qshp", 0)) throw new Error("no project");
Response.Write("ok");
"""
SAVE = r"""var map = Server.CreateObject("KvtSv1.AutoEx");
if (!map.LoadKvtMgrEx(Request("dir") + "/world.kvt", "", 0)) throw new Error("no project");
if (map.SaveFile(Request("name"), 0) != 1) throw new Error("SaveFile failed");
Response.Write("saved");
"""
QUERY = r"""var map = Server.CreateObject("KvtSv1.AutoEx");
Response.ContentType = "text/plain";
if (!map.LoadKvtMgrEx(Request("dir") + "/world.kvt", "", 0)) throw new Error("no project");
var found = map.searchLayerItem("World", 3, "NAME", 0, 0, Request("name"));
Response.Write(found + "|" + map.resultLayerItem(0, 0) + "|" +
               map.getAttrInqStr(3, Number(Request("x")), Number(Request("y")), -1, 256));
"""
QUERIES = [("Australia", 134, -25), ("Brazil", -52, -10), ("France", 2.5, 46.5), ("Japan", 138, 36),
           ("Canada", -100, 60), ("Egypt", 30, 26), ("India", 78, 22), ("Chile", -71, -30)]
CHECK_VIEWS = [(0, 0, 120), (134, -25, 40), (-52, -10, 30), (2.5, 46.5, 12), (138, 36, 10), (-100, 50, 60),
               (30, 10, 80), (-150, 60, 25)]
ENDLESS = "var p = Server.CreateObject('KvtSv1.AutoEx'); for (;;) p.width;\n"


def cpu_ms(pid):
    """The process's processor time (user and system) in milliseconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kvtsv", required=True)
    ap.add_argument("--module-dir", default="", help="the module folder (settings, log); a fresh one by default")
    ap.add_argument("--samples", default=os.path.join(os.path.dirname(__file__), "..", "samples", "world"))
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("-c", type=int, default=20)
    ap.add_argument("--every", type=int, default=10)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--page-seconds", type=int, default=30)
    ap.add_argument("--cpus", default="", help="taskset list for the server, e.g. 0,1")
    ap.add_argument("--abandon", type=int, default=0)
    ap.add_argument("--oneoff", type=int, default=0)
    ap.add_argument("--ini", default="")
    ap.add_argument("--save-every", type=int, default=0)
    ap.add_argument("--ini-rewrite", type=float, default=0)
    ap.add_argument("--query-every", type=int, default=0)
    ap.add_argument("--check-every", type=int, default=0)
    ap.add_argument("--abandon-after", type=float, default=0, help="seconds the abandoning clients wait before closing")
    a = ap.parse_args()

    site = tempfile.mkdtemp(prefix="kvtsv-load-")
    with open(os.path.join(site, "map.js"), "w") as f:
        f.write(PAGE)
    with open(os.path.join(site, "endless.js"), "w") as f:
        f.write(ENDLESS)
    log = open(os.path.join(site, "serve.log"), "w+")
    module = a.module_dir or os.path.join(site, "module")
    os.makedirs(module, exist_ok=True)
    with open(os.path.join(site, "oneoff.js"), "w") as f:
        f.write(ONEOFF)
    with open(os.path.join(site, "save.js"), "w") as f:
        f.write(SAVE)
    with open(os.path.join(site, "query.js"), "w") as f:
        f.write(QUERY)
    if a.ini:
        with open(os.path.join(module, "KvtSv1.ini"), "w") as f:
            f.write(a.ini.replace("|", "\n") + "\n")
    cmd = [a.kvtsv, "serve", "--root", site, "--port", "0", "--threads", str(a.threads), "--page-seconds", str(a.page_seconds),
           "--max-per-client", "1024", "--module-dir", os.path.abspath(module)]
    if a.cpus:
        cmd = ["taskset", "-c", a.cpus] + cmd
    server = subprocess.Popen(cmd, stderr=log)
    port = None
    for _ in range(500):
        log.seek(0)
        text = log.read()
        if "127.0.0.1:" in text and "\n" in text.split("127.0.0.1:", 1)[1]:
            port = int(text.split("127.0.0.1:", 1)[1].split("\n", 1)[0])
            break
        time.sleep(0.02)
    if not port:
        sys.exit("kvtsv did not start: " + text)
    dirq = os.path.abspath(a.samples)
    if a.save_every:
        saved = os.path.join(site, "saved")
        os.makedirs(os.path.join(saved, "saves"))
        shutil.copy(os.path.join(dirq, "world.kvt"), saved)
        dirq = saved

    def ask(path):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
        c.request("GET", path)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, body

    def view():
        return (f"/map.js?dir={dirq}&cx={random.uniform(-150, 150):.3f}&cy={random.uniform(-60, 60):.3f}"
                f"&dx={random.uniform(10, 120):.3f}")

    def query_path(q):
        return f"/query.js?dir={dirq}&name={q[0]}&x={q[1]}&y={q[2]}"

    def check_path(v):
        return f"/map.js?dir={dirq}&cx={v[0]}&cy={v[1]}&dx={v[2]}"

    # The answers before the load, which every later one must equal.
    expected = {}
    if a.query_every or a.check_every:
        for path in [query_path(q) for q in QUERIES] + [check_path(v) for v in CHECK_VIEWS]:
            status, body = ask(path)
            if status != 200:
                sys.exit(f"{path}: {status} {body[:200]!r}")
            expected[path] = body
        print(f"references: {len(expected)} answers, e.g. {expected[query_path(QUERIES[0])][:80]!r}")

    if a.abandon:
        held = []
        for i in range(a.abandon):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(f"GET /endless.js?n={i} HTTP/1.1\r\n\r\n".encode())
            held.append(s)
        time.sleep(a.abandon_after)
        start = time.monotonic()
        for s in held:
            s.close()
        status, body = ask(view())
        took = time.monotonic() - start
        time.sleep(2)
        log.seek(0)
        text = log.read()
        dropped = text.count("dropped GET /endless.js")
        stopped = text.count("stopped GET /endless.js")
        print(f"abandoned {a.abandon}: the normal request answered {status} ({len(body)} bytes) "
              f"{took:.3f} s after the clients closed; dropped {dropped}, stopped {stopped}")

    if a.oneoff:
        data = os.path.join(site, "data")  # the sets are made beside the project: a copy of it
        os.makedirs(data)
        shutil.copy(os.path.join(dirq, "world.kvt"), data)
        times, marks, cpu = [], {}, {}
        for i in range(a.oneoff):
            if i in (50, a.oneoff - 200):
                cpu[i] = cpu_ms(server.pid)
            t = time.monotonic()
            status, body = ask(f"/oneoff.js?dir={data}&n={i}")
            if status != 200:
                sys.exit(f"session {i}: {status} {body[:200]!r}")
            times.append(time.monotonic() - t)
            if i + 1 == 250 or i + 1 == a.oneoff:
                cpu[i + 1] = cpu_ms(server.pid)
            if i + 1 == 50 or (i + 1) % 2000 == 0 or i + 1 == a.oneoff:
                marks[i + 1] = round(rss_kb(server.pid) / 1024, 1)
        # The server's processor time per session is what other load on the machine disturbs least.
        first = (cpu[250] - cpu[50]) / 200
        last = (cpu[a.oneoff] - cpu[a.oneoff - 200]) / 200
        print(f"one-off sessions: {a.oneoff}; rss MB after n sessions {marks}; server CPU ms a session, "
              f"sessions 51-250: {first:.2f}, the last 200: {last:.2f}; median answer ms of sessions 51-100 "
              f"{statistics.median(times[50:100]) * 1000:.2f}, of the last 50 {statistics.median(times[-50:]) * 1000:.2f}")
        server.terminate()
        server.wait(timeout=60)
        return

    lock = threading.Lock()
    lat, errors = [], []
    stop = time.monotonic() + a.seconds

    saves = [0]
    kinds = {"picture": 0, "query": 0, "check": 0, "save": 0}
    wrong = []

    def client():
        n = 0
        while time.monotonic() < stop:
            t = time.monotonic()
            n += 1
            try:
                if a.save_every and n % a.save_every == 0:
                    name = "" if (n // a.save_every) % 2 else "saves/copy.kvt"
                    status, body = ask(f"/save.js?dir={dirq}&name={name}")
                    ok = status == 200 and body == b"saved"
                    with lock:
                        saves[0] += 1
                        kinds["save"] += 1
                elif (a.query_every and n % a.query_every == 0) or (a.check_every and n % a.check_every == 0):
                    kind = "query" if a.query_every and n % a.query_every == 0 else "check"
                    path = query_path(random.choice(QUERIES)) if kind == "query" else check_path(random.choice(CHECK_VIEWS))
                    status, body = ask(path)
                    ok = status == 200
                    with lock:
                        kinds[kind] += 1
                        if ok and body != expected[path]:
                            wrong.append(path)
                else:
                    status, body = ask(view())
                    ok = status == 200 and body[:4] == b"\x89PNG"
                    with lock:
                        kinds["picture"] += 1
            except Exception as e:  # noqa: BLE001 - any failure is counted
                ok, status = False, repr(e)
            d = time.monotonic() - t
            with lock:
                lat.append(d)
                if not ok:
                    errors.append(status)

    def rewrite_settings():
        ini = os.path.join(module, "KvtSv1.ini")
        text = (a.ini.replace("|", "\n") + "\n") if a.ini else "[SvApp]\nDebugLevel=1\n"
        k = 0
        while time.monotonic() < stop:
            time.sleep(a.ini_rewrite)
            k += 1
            with open(ini + ".new", "w") as f:
                f.write(text + f"; rewrite {k}\n")
            os.replace(ini + ".new", ini)

    workers = [threading.Thread(target=client) for _ in range(a.c)]
    if a.ini_rewrite:
        workers.append(threading.Thread(target=rewrite_settings))
    t0 = time.monotonic()
    for w in workers:
        w.start()
    every, rss_seen = [], [rss_kb(server.pid) / 1024]
    print(f"t(s)  rss(MB)  answers  median(ms)  p99(ms)  max(ms)  errors")
    print(f"{0:4d}  {rss_kb(server.pid) / 1024:7.1f}")
    while time.monotonic() < stop:
        time.sleep(max(0.0, min(a.every, stop - time.monotonic())))
        with lock:
            window, lat[:] = list(lat), []
            errs = len(errors)
        every.extend(window)
        rss_seen.append(rss_kb(server.pid) / 1024)
        if window:
            window.sort()
            p99 = window[min(len(window) - 1, int(len(window) * 0.99))]
            print(f"{time.monotonic() - t0:4.0f}  {rss_kb(server.pid) / 1024:7.1f}  {len(window):7d}  "
                  f"{statistics.median(window) * 1000:10.1f}  {p99 * 1000:7.1f}  {window[-1] * 1000:7.1f}  {errs:6d}",
                  flush=True)
    for w in workers:
        w.join()
    with lock:
        every.extend(lat)
    every.sort()
    print(f"errors: {len(errors)} {sorted(set(map(str, errors)))[:5]}; saves: {saves[0]}")
    print(f"answers by kind: {kinds}; wrong answers (against the ones before the load): {len(wrong)} "
          f"{sorted(set(wrong))[:3]}; latency over the whole run: median {statistics.median(every) * 1000:.1f} ms, "
          f"p90 {every[int(len(every) * 0.9)] * 1000:.1f}, p99 {every[int(len(every) * 0.99)] * 1000:.1f}, "
          f"p99.9 {every[min(len(every) - 1, int(len(every) * 0.999))] * 1000:.1f}, max {every[-1] * 1000:.1f} ms; "
          f"rss MB min {min(rss_seen):.1f} max {max(rss_seen):.1f}")
    server.terminate()
    server.wait(timeout=60)


if __name__ == "__main__":
    main()
