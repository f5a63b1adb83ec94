#!/usr/bin/python3
"""The first picture of a fresh `kvtsv serve`, and what comes before it.

  bench/first-picture.py [--build build/release] [--before OTHER_BUILD] [--rounds 20] [--json FILE]

Every round starts a fresh `kvtsv serve` on a loopback port (the demo
page, samples/world/demo.js: the 1:110m world, 1024 x 512, PNG), asks it
for two pictures one after the other and stops it. Per server, the medians
of the rounds of: the wall time from starting the process until it takes a
connection, until the whole first picture has come back (the goal's
figure), and the second picture's own time (the same picture warm), so that
the first picture's start-up share is their difference; and the CPU time of
the whole process (less noisy than wall times on a loaded machine). With --before, the
page host of another build runs in the same rounds, the order turned every
round.
"""
import argparse
import importlib.util
import os
import shutil
import statistics
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_process_bench():
    """The server timing of bench/process-vs-map2img.py, one copy of it."""
    spec = importlib.util.spec_from_file_location('process_vs_map2img',
                                                  os.path.join(ROOT, 'bench', 'process-vs-map2img.py'))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', default=os.path.join(ROOT, 'build', 'release'))
    parser.add_argument('--before', help='another build folder whose kvtsv runs beside')
    parser.add_argument('--rounds', type=int, default=20)
    parser.add_argument('--json')
    args = parser.parse_args()
    bench = load_process_bench()

    hosts = []
    for who, build in (('ours', args.build), ('before', args.before)):
        if build is None:
            continue
        kvtsv = os.path.join(build, 'server', 'host', 'kvtsv', 'kvtsv')
        if not os.access(kvtsv, os.X_OK):
            bench.fail(kvtsv + ' is not built (make build)')
        hosts.append((who, kvtsv))

    work = tempfile.mkdtemp(prefix='kvt-first-picture-')
    try:
        module = os.path.join(work, 'module')
        site = os.path.join(work, 'site')
        os.makedirs(module)
        os.makedirs(site)
        shutil.copy(os.path.join(ROOT, 'samples', 'symbols', 'kvt.sym'), module)
        shutil.copy(os.path.join(ROOT, 'samples', 'world', 'KvtSv1.ini'), module)
        demo = open(os.path.join(ROOT, 'samples', 'world', 'demo.js')).read()
        with open(os.path.join(site, 'demo.js'), 'w') as f:
            f.write(demo.replace('@SAMPLE_DIR@', os.path.join(ROOT, 'samples', 'world')))

        results = {'rounds': args.rounds, 'load': os.getloadavg()}
        for _, host in hosts:  # a warm-up: every file in the page cache
            bench.serve_times(host, site, module, 2)
        times = {who: {'listening': [], 'first': [], 'second': [], 'cpu': []} for who, _ in hosts}
        for r in range(args.rounds):
            for who, host in (hosts if r % 2 == 0 else hosts[::-1]):
                listening, ends, cpu = bench.serve_times(host, site, module, 2)
                times[who]['listening'].append(listening)
                times[who]['first'].append(ends[0])
                times[who]['second'].append(ends[1] - ends[0])
                times[who]['cpu'].append(cpu)

        print('| server | listening ms | first picture ms (from start) | second picture ms | start-up share ms '
              '| CPU of the process, start and both pictures, ms |')
        print('|---|---|---|---|---|---|')
        for who, _ in hosts:
            m = {k: statistics.median(v) for k, v in times[who].items()}
            results[who] = m
            print('| %s | %.1f | %.1f | %.1f | %.1f | %.1f |' % (who, m['listening'], m['first'], m['second'],
                                                                m['first'] - m['second'], m['cpu']))
        bench.report_end(results, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
