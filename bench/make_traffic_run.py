#!/usr/bin/env python3
"""Writes a user's test run of autonomous traffic into a copy of the demo project: a straight
road of 40 km (the demo road's lanes, lane paths and centre marking on one straight segment, its
route along the right lane) and a test run of the demo car on it with n traffic cars on the same
lane, 30 m apart from 100 m on, each driving autonomously towards 15 m/s (LongDyn = auto 15, the
driver and vehicle parameters of the demo's DemoTrafficAuto follower, the driver's logic
updated at 100 Hz). The run stores the demo's result quantities, not the traffic's. The cost of the cars in
the whole cycle (callgrind: a 1 s run minus a 0.5 s run over 500 cycles, less the same two
without the cars, over n):

  cp -r examples/demo /tmp/proj
  bench/make_traffic_run.py /tmp/proj 1000 TrafficAuto1000
  bench/make_traffic_run.py /tmp/proj 0 TrafficAuto0
  valgrind --tool=callgrind kestrion -projectdir /tmp/proj -kv SimParam.TAccel=1000 -noyux \\
      -tstop 1 TrafficAuto1000      (and -tstop 0.5, and both for TrafficAuto0)

At 1000 cars: 1 876.3 instructions an object and cycle in the whole cycle, 1 794.0 inside
Traffic_Calc, against 2 077.1 and 1 995.8 of a86a2a96 (the same run), since the route window is
updated only when the car's s or speed changed or it stepped (each car updates one cycle in
five: 119 -> 24), the route's direction under the car comes from its handle's route record and
the last piece (RoadGetObjectDirVec 100 -> 37), the route evaluations check the handle with its
route looked up once and take the path s from the handle's path record (the route evaluation
under the car 431 -> 402) and the driver's horizon evaluates its points by the lane layout's
counts into a record it does not clear (47 -> 25); the cars' positions and speeds over 3 s are
the same to the bit. Most of what is left is the road under each car and its candidates'
corners (229, about six a driver's step).
"""
import os
import sys

if len(sys.argv) != 4:
    sys.exit("usage: make_traffic_run.py <project dir> <n cars> <test run name>")
proj, n, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
LENGTH, GAP, FIRST = 40000.0, 30.0, 100.0
if n < 0 or FIRST + GAP * n > LENGTH - 1000:
    sys.exit(f"{n} cars do not fit the road")

demo = open(os.path.join(proj, 'Data', 'Road', 'DemoRoad')).read().splitlines()
road = []
for ln in demo:
    key = ln.split(' = ', 1)[0]
    if key.startswith(('Link.0.Seg.1.', 'Link.0.Seg.2.', 'RL.1.Mount.', 'RL.1.Marker.')):
        continue   # one straight segment; no speed sign, no pylon
    if key in ('RoadNetworkLength', 'Route.0.Length'):
        ln = f'{key} = {LENGTH!r}'
    elif key == 'Link.0.Seg.0.Param':
        ln = f'{key} = {LENGTH!r} 0 0 0 0 0 0 0'
    elif key == 'Link.0.Node1':
        ln = f'{key} = {LENGTH!r} 0 0 0'
    elif key == 'BBox':
        ln = f'{key} = 0 {LENGTH!r} -3.5 3.5 -1 1'
    road.append(ln)
with open(os.path.join(proj, 'Data', 'Road', 'Straight40km'), 'w') as f:
    f.write('\n'.join(road) + '\n')

run = f'''#QUORVANT1 - Do not remove this line!
FileIdent = Kestrion-TestRun 9
Description:
	The demo car and {n} autonomous traffic cars on a straight road of 40 km.
Vehicle = DemoCar
Vehicle.Reload = Auto
Road.FName = Straight40km
RandomSeed = 42
DrivMan.nDMan = 1
DStore.Format = erg
DStore.Quantities:
	DM.ManNo DM.Gas DM.Brake SC.CycleNo Car.Road.sRoad
Traffic.N = {n}
'''
for i in range(n):
    t = f'Traffic.{i}.'
    run += f'''{t}Name = T{i}
{t}ObjectClass = Car
{t}Route = 0 1
{t}Init.Road = {FIRST + GAP * i!r} 0
{t}Init.v = 15
{t}Man.N = 1
{t}Man.0.Limit = t 100000
{t}Man.0.LongDyn = auto 15
{t}AutoDrv.UpdRate = 100
{t}AutoDrv.AccLatMax = 4
{t}AutoDrv.Cautious = 0.5
{t}AutoDrv.Long.Kind = Generic
{t}AutoDrv.Long.Gen.DistPreview = 150
{t}AutoDrv.Long.Gen.DecComf = -2
{t}AutoDrv.Long.Gen.DecMax = -6
{t}AutoDrv.Long.Gen.AccMax = 2
{t}AutoDrv.Long.Gen.PCtrlSpd = 0.5
{t}AutoDrv.Long.Gen.DistStand = 5
{t}AutoDrv.Long.Gen.TimeGap = 1.5
{t}AutoDrv.Long.Gen.RelSpdRef = 0
{t}AutoDrv.Long.Gen.TAdaptDist = 2
{t}AutoDrv.Long.Gen.TAdaptRelSpd_low = 2
{t}AutoDrv.Long.Gen.TAdaptRelSpd_high = 1
{t}LVD.AxMax = 9
{t}LVD.vMax = 180
{t}LVD.Pmax = 80
{t}LVD.tBuildUp = 0.2
'''
with open(os.path.join(proj, 'Data', 'TestRun', name), 'w') as f:
    f.write(run)
