#!/usr/bin/env python3
"""Writes a road file of n copies of the demo road's link (examples/demo/Data/Road/DemoRoad:
657 m with its lanes, lane paths, centre marking, speed sign and pylon marker), 400 m apart in x
and 500 m in y on a square field, every object id moved by 35 a copy; the route "Route" stays on
the first link. The road of a batch run that reads 10 000 links (6 570 km):

  bench/make_links_road.py examples/demo/Data/Road/DemoRoad 10000 <project>/Data/Road/Links10000
  kestrion -projectdir <project> -kv Road.FName=Links10000 -tstop 0.001 DemoRun

--id-step S moves the ids by S a copy instead (S >= 35): a road editor numbers its objects so,
with gaps between the links (--id-step 1000 puts them far above the object count).
"""
import math
import sys

args = sys.argv[1:]
NID = 35
step = NID
if len(args) == 5 and args[0] == '--id-step':
    step = int(args[1])
    args = args[2:]
if len(args) != 3 or step < NID:
    sys.exit("usage: make_links_road.py [--id-step S] <DemoRoad file> <n> <out file>")
src, n, out = args[0], int(args[1]), args[2]
lines = open(src).read().splitlines()
head, link, rest = [], [], []
for ln in lines:
    if ln.startswith('Link.0.') or ln.startswith('LanePath.') or ln.startswith('RL.1.'):
        link.append(ln)
    elif ln.startswith('Route.') or ln.startswith('\t'):
        rest.append(ln)
    elif ln.startswith('MaxUsedObjId'):
        pass
    else:
        head.append(ln)
per_row = math.ceil(math.sqrt(n))
body = []
def shift_ids(vals, k):
    return ' '.join(str(int(v) + step * k) for v in vals)
for k in range(n):
    dx, dy = 400.0 * (k % per_row), 500.0 * (k // per_row)
    for ln in link:
        key, val = ln.split(' = ', 1)
        key = key.replace('Link.0.', f'Link.{k}.').replace('RL.1.', f'RL.{1 + step*k}.')
        if key.startswith('LanePath.'):
            key = f'LanePath.{2*k + int(key.split(".")[1])}'
            f = val.split()
            val = ' '.join([shift_ids(f[:2], k)] + f[2:])
        elif key.endswith('.ID') or key.endswith('.ARP'):
            f = val.split()
            if key.endswith('.ARP') or key.startswith('RL.'):
                val = shift_ids(f, k)   # an object's id and its reference line's
            else:
                val = ' '.join([shift_ids(f[:1], k)] + f[1:])
        elif key.endswith('.Node0') or key.endswith('.Node1'):
            f = [float(v) for v in val.split()]
            f[0] += dx; f[1] += dy
            val = ' '.join(repr(v) for v in f)
        body.append(f'{key} = {val}')
L = float(next(l for l in lines if l.startswith('RoadNetworkLength')).split('=')[1])
for i, ln in enumerate(head):
    if ln.startswith('nLinks'): head[i] = f'nLinks = {n}'
    elif ln.startswith('nObjects'): head[i] = f'nObjects = {NID * n}'
    elif ln.startswith('RoadNetworkLength'): head[i] = f'RoadNetworkLength = {L * n!r}'
    elif ln.startswith('BBox'):
        head[i] = f'BBox = 0 {400.0*(per_row-1)+303.5} -3.5 {500.0*((n-1)//per_row)+400} -1 1'
with open(out, 'w') as f:
    f.write('\n'.join(head + body + rest + [f'MaxUsedObjId = {step * (n - 1) + NID - 1}']) + '\n')
