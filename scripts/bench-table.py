#!/usr/bin/env python3
"""The performance table of docs/performance.md from benchmark results.

Reads the JSON files Google Benchmark writes (`--benchmark_format=json` or
`--benchmark_out=FILE`) and replaces the part of docs/performance.md between
the lines "<!-- bench-table -->" and "<!-- /bench-table -->" by one table per
file: each benchmark's CPU time per iteration, and beside each peer
benchmark (a name with "/peer", "Peer" or the peer's program in it, as the
bench programs name them) the ratio of ours to it. The date and the machine
come from the results' own context.

  bench-table.py RESULTS.json [...]            prints the tables
  bench-table.py --write DOC RESULTS.json [...] puts them into DOC
"""
import json
import re
import sys

START, END = '<!-- bench-table -->', '<!-- /bench-table -->'
UNIT = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}


def table(path):
    data = json.load(open(path))
    ctx = data.get('context', {})
    rows = [b for b in data.get('benchmarks', []) if b.get('run_type', 'iteration') == 'iteration'
            or b.get('aggregate_name') == 'median']
    lines = [f"### {path.rsplit('/', 1)[-1]}", '',
             f"{ctx.get('date', '?')}, {ctx.get('host_name', '?')}: {ctx.get('num_cpus', '?')} CPUs at "
             f"{ctx.get('mhz_per_cpu', '?')} MHz, {ctx.get('library_build_type', '?')} benchmark library, "
             f"load {', '.join(f'{x:.1f}' for x in ctx.get('load_avg', [])) or '?'}", '',
             '| benchmark | CPU ms per iteration | ours ms | peer ms | ratio |', '|---|---|---|---|---|']
    for b in rows:
        ms = b['cpu_time'] * UNIT.get(b.get('time_unit', 'ns'), 1e-6)
        # The paired benchmarks (bench/BenchAlternate.h) report their own and the peer's medians.
        ours, peer, ratio = (b.get(k) for k in ('ours_ms', 'peer_ms', 'ratio'))
        cell = lambda v, f: f.format(v) if isinstance(v, (int, float)) else ''
        lines.append(f"| `{b['name']}` | {ms:.3f} | {cell(ours, '{:.3f}')} | {cell(peer, '{:.3f}')} | {cell(ratio, '{:.2f}')} |")
    return '\n'.join(lines) + '\n'


def main(argv):
    if argv and argv[0] == '--write':
        doc, files = argv[1], argv[2:]
        text = open(doc).read()
        if START not in text or END not in text:
            sys.exit(f'{doc}: no {START} ... {END} part')
        made = '\n'.join(table(f) for f in files)
        head, rest = text.split(START, 1)
        _, tail = rest.split(END, 1)
        open(doc, 'w').write(f'{head}{START}\n{made}{END}{tail}')
        return 0
    for f in argv:
        print(table(f))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
