#!/usr/bin/python3
"""A whole process per picture: the page host beside MapServer's map2img.

  bench/process-vs-map2img.py [--build build/release] [--before OTHER_BUILD] [--rounds 20] [--json FILE]

Measures, in one run and alternating ours and the peer in every round:
  - start-up: `kvtsv run` of a page that writes "ok" (CPU of the process:
    user + system time from wait4, median of the rounds);
  - the first picture of a fresh `kvtsv serve`: wall time from starting the
    process to the last byte of the demo page's picture, on a loopback port
    the server picks (median);
  - one process per picture: `kvtsv run` of the demo page (samples/world/demo.js,
    1024 x 512 of the whole world, PNG) beside `map2img` drawing the same
    countries from a shapefile at the same size, filled, outlined and labelled
    with their names (CPU of each process, median of the per-round ratios),
    at 1:110m (the bundled sample) and 1:10m (scripts/make-bench-data.sh,
    $KVT_BENCH_DATA or build/bench-data).

With --before, the page host of another build (an earlier commit's) runs the
same pages in the same rounds, so that before and after see the same load.

Every tool it runs must be there (kvtsv, map2img of mapserver-bin, ogr2ogr of
gdal-bin); the 1:10m level needs the bench data and is reported missing
otherwise. Prints one table and writes the figures as JSON with --json.
"""
import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'


def fail(message):
    print('process-vs-map2img: ' + message, file=sys.stderr)
    sys.exit(1)


def cpu_ms(argv, stdout=subprocess.DEVNULL, env=None):
    """Runs argv to its end; its CPU time (user + system) in ms."""
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors='replace')
    proc.stderr.close()
    if proc.returncode != 0:
        fail('%s failed (%d): %s' % (' '.join(argv), proc.returncode, err.strip()))
    return (usage.ru_utime + usage.ru_stime) * 1000.0


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def serve_times(kvtsv, site, module, pictures=1):
    """Starts a fresh `kvtsv serve` and asks it for the demo page's picture
    `pictures` times, one after another, then stops it. Wall times in ms
    from the start of the process, and the CPU time of the whole process:
    (listening, [end of each picture], cpu)."""
    port = free_port()
    start = time.monotonic()
    server = subprocess.Popen([kvtsv, 'serve', '--root', site, '--port', str(port), '--module-dir', module],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        request = b'GET /demo.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n'
        listening = None
        ends = []
        for _ in range(pictures):
            while True:
                try:
                    conn = socket.create_connection(('127.0.0.1', port), timeout=10)
                    break
                except ConnectionRefusedError:
                    if server.poll() is not None:
                        fail('kvtsv serve ended before it listened')
                    if time.monotonic() - start > 10:
                        fail('kvtsv serve did not listen within 10 s')
                    time.sleep(0.0005)
            if listening is None:
                listening = (time.monotonic() - start) * 1000.0
            with conn:
                conn.sendall(request)
                reply = b''
                while True:
                    chunk = conn.recv(1 << 16)
                    if not chunk:
                        break
                    reply += chunk
            ends.append((time.monotonic() - start) * 1000.0)
            if not reply.startswith(b'HTTP/1.1 200') or b'\x89PNG' not in reply:
                fail('a picture of kvtsv serve is no PNG: ' + reply[:200].decode(errors='replace'))
    finally:
        server.terminate()
        _, _, usage = os.wait4(server.pid, 0)
        server.returncode = 0
    return listening, ends, (usage.ru_utime + usage.ru_stime) * 1000.0


def first_picture_ms(kvtsv, site, module):
    """Wall time from starting `kvtsv serve` to the whole first picture."""
    return serve_times(kvtsv, site, module)[1][0]


def map_file(shapefile, width, height):
    return '''MAP
  SIZE %d %d
  EXTENT -180 -90 180 90
  IMAGECOLOR 170 211 223
  FONTSET "fonts.txt"
  OUTPUTFORMAT
    NAME "png"
    DRIVER AGG/PNG
    IMAGEMODE RGB
  END
  LAYER
    NAME "countries"
    TYPE POLYGON
    STATUS DEFAULT
    DATA "%s"
    LABELITEM "name"
    CLASS
      STYLE COLOR 241 214 171 OUTLINECOLOR 96 96 96 END
      LABEL TYPE TRUETYPE FONT "sans" SIZE 8 COLOR 0 0 0 POSITION CC PARTIALS FALSE END
    END
  END
END
''' % (width, height, shapefile)


def shapefile_of(topojson, work, name):
    """The countries of a world-atlas TopoJSON as a shapefile (path without .shp)."""
    base = os.path.join(work, name)
    subprocess.run(['ogr2ogr', '-q', '-f', 'ESRI Shapefile', base + '.shp', topojson, 'countries'],
                   check=True)
    return base


def report_end(results, args):
    """The closing lines of a run: the load around it, and the figures as JSON when asked."""
    print('load before the run %.1f %.1f %.1f, after %.1f %.1f %.1f; %d rounds'
          % (tuple(results['load']) + os.getloadavg() + (args.rounds,)))
    if args.json:
        with open(args.json, 'w') as f:
            json.dump(results, f, indent=1)


def median(values):
    return statistics.median(values) if values else float('nan')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build', 'release'))
    parser.add_argument('--before', help='another build folder whose kvtsv runs beside')
    parser.add_argument('--rounds', type=int, default=20)
    parser.add_argument('--json')
    args = parser.parse_args()

    kvtsv = os.path.join(args.build, 'server', 'host', 'kvtsv', 'kvtsv')
    if not os.access(kvtsv, os.X_OK):
        fail(kvtsv + ' is not built (make build)')
    hosts = [('ours', kvtsv)]
    if args.before:
        before = os.path.join(args.before, 'server', 'host', 'kvtsv', 'kvtsv')
        if not os.access(before, os.X_OK):
            fail(before + ' is not built')
        hosts.append(('before', before))
    for tool in ('map2img', 'ogr2ogr'):
        if not shutil.which(tool):
            fail(tool + ' is missing: run scripts/install-deps.sh')
    if not os.path.exists(FONT):
        fail(FONT + ' is missing: run scripts/install-deps.sh')
    data = os.environ.get('KVT_BENCH_DATA') or os.path.join(ROOT, 'build', 'bench-data')

    work = tempfile.mkdtemp(prefix='kvt-process-bench-')
    try:
        module = os.path.join(work, 'module')
        site = os.path.join(work, 'site')
        os.makedirs(module)
        os.makedirs(site)
        shutil.copy(os.path.join(ROOT, 'samples', 'symbols', 'kvt.sym'), module)
        shutil.copy(os.path.join(ROOT, 'samples', 'world', 'KvtSv1.ini'), module)
        with open(os.path.join(work, 'ok.js'), 'w') as f:
            f.write('Response.Write("ok");\n')
        with open(os.path.join(work, 'fonts.txt'), 'w') as f:
            f.write('sans ' + FONT + '\n')
        demo = open(os.path.join(ROOT, 'samples', 'world', 'demo.js')).read()
        levels = [('110m', os.path.join(ROOT, 'samples', 'world'), 'world.kvt',
                   os.path.join(ROOT, 'tests', 'data', 'world', 'countries-110m.json'))]
        ten = os.path.join(data, 'world10m.kvt')
        if os.path.exists(ten) and os.path.exists(os.path.join(data, 'countries-10m.json')):
            levels.append(('10m', data, 'world10m.kvt', os.path.join(data, 'countries-10m.json')))
        else:
            print('1:10m: %s or countries-10m.json is missing: run scripts/make-bench-data.sh' % ten,
                  file=sys.stderr)
        cases = []
        for name, folder, project, topojson in levels:
            page = os.path.join(work, 'demo-%s.js' % name)
            with open(page, 'w') as f:
                f.write(demo.replace('@SAMPLE_DIR@', folder).replace('"world.kvt"', '"%s"' % project))
            mapfile = os.path.join(work, 'world-%s.map' % name)
            with open(mapfile, 'w') as f:
                f.write(map_file(shapefile_of(topojson, work, 'world' + name), 1024, 512))
            cases.append((name, page, mapfile))
        with open(os.path.join(site, 'demo.js'), 'w') as f:
            f.write(demo.replace('@SAMPLE_DIR@', os.path.join(ROOT, 'samples', 'world')))

        results = {'rounds': args.rounds, 'load': os.getloadavg()}
        peer_argv = {name: ['map2img', '-m', mapfile, '-o', os.path.join(work, 'peer.png')]
                     for name, _, mapfile in cases}
        # One warm-up of each, so that every round finds the files in the page cache.
        for _, host in hosts:
            cpu_ms([host, 'run', os.path.join(work, 'ok.js'), '--module-dir', module])
            first_picture_ms(host, site, module)
            for name, page, _ in cases:
                cpu_ms([host, 'run', page, '--module-dir', module])
        for name, _, _ in cases:
            cpu_ms(peer_argv[name])

        ok = {who: [] for who, _ in hosts}
        first = {who: [] for who, _ in hosts}
        per = {(who, name): [] for who, _ in hosts for name, _, _ in cases}
        peer = {name: [] for name, _, _ in cases}
        for r in range(args.rounds):
            # Every side in every round, the order turned each round so that
            # none always runs on the heels of another.
            order = hosts if r % 2 == 0 else hosts[::-1]
            for who, host in order:
                ok[who].append(cpu_ms([host, 'run', os.path.join(work, 'ok.js'), '--module-dir', module]))
                first[who].append(first_picture_ms(host, site, module))
            for name, page, _ in cases:
                runs = [(who, [host, 'run', page, '--module-dir', module]) for who, host in hosts]
                runs.append(('map2img', peer_argv[name]))
                for who, argv in (runs if r % 2 == 0 else runs[::-1]):
                    (peer[name] if who == 'map2img' else per[(who, name)]).append(cpu_ms(argv))

        print('| operation | ' + ' | '.join('%s ms' % who for who, _ in hosts) + ' | map2img ms | ratio to map2img |')
        print('|---|' + '---|' * (len(hosts) + 2))
        def row(label, values, peer_values=None):
            cells = ['%.1f' % median(v) for v in values]
            if peer_values is None:
                print('| %s | %s | | |' % (label, ' | '.join(cells)))
            else:
                ratios = ['%.2f' % median([o / p for o, p in zip(v, peer_values)]) for v in values]
                print('| %s | %s | %.1f | %s |' % (label, ' | '.join(cells), median(peer_values), ' / '.join(ratios)))
        row('`kvtsv run` of a page writing "ok" (CPU)', [ok[w] for w, _ in hosts])
        row('first picture of a fresh `kvtsv serve` (wall, from its start)', [first[w] for w, _ in hosts])
        for who, _ in hosts:
            results[who] = {'ok_page_cpu_ms': median(ok[who]), 'first_picture_wall_ms': median(first[who])}
        for name, _, _ in cases:
            row('one process per picture, 1:%s, 1024 x 512 (CPU)' % name, [per[(w, name)] for w, _ in hosts],
                peer[name])
            for who, _ in hosts:
                results[who]['picture_' + name] = {
                    'cpu_ms': median(per[(who, name)]), 'map2img_cpu_ms': median(peer[name]),
                    'ratio': median([o / p for o, p in zip(per[(who, name)], peer[name])])}
        report_end(results, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
