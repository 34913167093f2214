// How the autonomous traffic's cost grows with the number of objects: a traffic cycle with 10, 100
// and 1000 autonomous cars at the same density (100 m apart in each lane of a straight link long
// enough for all of them, one lane a side, the left lane's cars driving the other way) at 1000
// cycles per second. Target: the instructions per object and cycle within 20 % across the three
// counts (callgrind: 3225 / 2929 / 2888, against 3281 / 3010 / 2971 before the candidate grid's
// nodes held each object's cell, point and link in one piece with cells of 128 m, and the edge
// detection read the candidate's corners in place, 3464 / 3207 / 3169 before the road's point steps
// (roadEvalPoint, roadEvalLinkPoint) and RoadPathEval were flattened and the path evaluation took
// its lane's border record from the handle, and 3766 / 3514 / 3477 before the walks along the
// dynamic path were kept, the zero angles skipped their sine and cosine, the curve-speed walk
// passed over flat blocks of the horizon, the interpolation wrote straight into the object and the
// grid answered a move within the cell from its bounds, the same run). An object steps and its
// autonomous driver runs every fifth cycle; at 1000 objects an object's cycle holds about 730
// instructions of road evaluations (its own path under it, about 420 with the lane layout it
// copies, and the visible corners of the candidate ahead, about 310, both in road/), the
// projection of the corners onto the horizon (about 310: every fourth of the horizon's points for
// each visible corner of a candidate, then the eight segments around the nearest), the candidate
// search (about 180, the grid 105 of it), the horizon's update (about 215) and the object's pose;
// the boundary points' update (about 150) and the interpolation (about 105) run every cycle. The
// wall time per object at 1000 objects is about 1.6 times that at 10 (16 interleaved rounds on one
// core of a machine with a load of 2.5-4.5: medians 0.391 / 0.412 / 0.609 us at 10 / 100 / 1000
// against 0.409 / 0.431 / 0.633 us before the flattening, so a traffic cycle of 1000 objects takes
// 0.61 ms of the 1 ms it simulates; with a load of 6-7 the ratio is 1.9-2.9, medians 0.391 / 0.427
// / 0.968 us in 8 rounds), from the caches: a driver's run misses the last-level cache about 100
// times (8 MB simulated), 40 of them in the target search (about 24 the horizon's points and
// segments the projection reads, 15 the corner evaluations' handles), 16 in the horizon's update
// (the distances ahead read every kept point's position), then the object step and the evaluation
// of its own path. With a 512 kB second-level cache simulated (--cache-sim=yes --LL=524288,8,64) an
// object's cycle misses it 0.14 times at 10 objects and 74 at 1000: at 1000 an object's own
// records (about 70 lines a cycle) are gone again by its next cycle, while what it reads of the
// others (the grid's nodes, the candidates' records and corners) is about 8 of them.
// Since the objects' records are laid out by what a cycle reads (the boundary record without its
// unread path cache: 1 024 B instead of 15 368 B), the path result's locate, lane layout and path
// look-ups are inline and the grid search's few indices are sorted by insertion: 2997 / 2698 /
// 2657 against 3052 / 2753 / 2711 of 8387022c (callgrind, the same run); the 512 kB second-level
// cache missed 64.9 times an object and cycle at 1000 against 75.9; a cycle of 1000 objects on
// one core 0.92-1.07 ms against 1.10-1.19 ms (four interleaved rounds), the time an object 2.6
// to 3.0 times that at 10 (2.9 to 3.2 for 8387022c).
// Since the interpolation lerps its runs two values at a time, the pose keeps the last sine and
// cosine of its pitch and yaw for their angles' bits (the library's sine of the left lane's yaw
// of pi was taken twice every update), an interpolating cycle no longer saves the update's
// registers and the pose's position reads its inputs once: 2938 / 2639 / 2598 against 2997 / 2698
// / 2657 of 2ac89c75 (callgrind, the same run; every object's per-cycle state at 10/100/1000
// byte-identical); the 512 kB second-level cache missed 64.8 times an object and cycle at 1000
// against 64.9; a cycle of 1000 objects on one core of a fully loaded machine 0.81-0.95 ms
// against 0.81-0.92 ms, of 10 objects 3.46-3.66 us against 3.61-3.76 us (four interleaved rounds).
// Since a candidate's visible corners are placed on the horizon by their road data (the link
// position between the two preview points that bracket it) instead of being projected onto the
// horizon's polyline (every fourth of its ~50 points, then eight segments, ~330 an object and
// cycle), and their road evaluation leaves out the frame, heading sign and lane: 2824 / 2513 /
// 2471 against 2997 / 2698 / 2657 of 2ac89c75 (callgrind, the same run). Every visible corner is
// evaluated now, the oncoming cars' too (3.8 a driver step instead of 2.0, about 500 instructions
// each, most of them the road's point search), and the car ahead in the lane, 96 m off, lies past
// the horizon's last point (the range is about 93 m at 15 m/s) and is no longer a target, as the
// projection made it along the last segment's line: every object's position and speed in every
// cycle are the same to the bit, its target not. The 512 kB second-level cache misses 65.3
// times an object and cycle at 1000 against 64.9 (0.36 against 0.26 at 10). A cycle of 1000
// objects on one core (two sets of four interleaved rounds with a load of 8-16 on the machine):
// medians 1131 and 841 us against 1260 and 911 us for 2ac89c75.
// Why the time an object grows (measured at 2ac89c75): not the second-level cache. At 100 objects
// an object's cycle already misses the simulated 512 kB cache 37.2 times (64.9 at 1000, 0.13 at
// 10), yet its time is that at 10; those misses are shared-cache hits the core overlaps. What grows
// is what an update (every fifth cycle) touches and no cycle between: with a last-level cache of
// 8 / 16 / 32 MB simulated, an object's cycle at 1000 misses it 29.0 / 0.8 / 0.02 times, so five
// cycles of 1000 objects touch between 8 and 16 MB; the boundary update, the interpolation and the
// pass before the steps miss none of it at 8 MB. About 23 of the 29 are in the driver's horizon
// (each field an array of its own over twice the ring's points), the road evaluations' handles, the
// follow model, the driver and the candidates, about 6 in the objects' own records (the step, its
// pose and path following). So the time at 1000 follows the shared cache the machine's other cores
// leave it: on one core with little else running 0.345-0.366 us at 10 and 0.48-0.63 us at 1000
// (1.35-1.75 times), beside builds and runs on most cores 0.57-1.13 us (1.6-2.9 times). By count
// (medians of three rounds) 10 / 100 / 200 / 300 / 500 / 700 / 1000 objects take
// 0.357 / 0.357 / 0.41 / 0.41 / 0.43 / 0.47 / 0.68 us an object; the process holds
// 7.9 / 14.0 / 76.6 MB at 10 / 100 / 1000. Software prefetch, measured in one process with the
// hints switched on and off every 20 cycles: the updating object's records (motion, public and
// private records, driver: about 80 lines) two objects ahead in the step loop -1 to -3 %, the
// interpolation's lines alone within 0.8 %, the boundary pass's records four and two objects ahead
// +1.2 %, the updating driver's horizon (every valid point of every field) +4 %. The best costs
// about 40 instructions an object and cycle, 22 of them prefetches, and needs forced inlining (the
// compiler takes a function holding only prefetches as one without effect and drops its calls), so
// none was kept. Huge pages for the whole heap (glibc.malloc.hugetlb=1): about 5 %, within the
// noise. 1.3 times needs the update's data smaller or touched less often (the horizon's ring
// first), not hints.
// Since the visible corners' road data come from a place-only point query (roadEvalPlace: the point
// step, then s, t, the link and junction ids, the junction flag and the class, without the extended
// query's call, its output record and its flags): 2729 / 2401 / 2356 against 2763 / 2454 / 2411 of
// ef2c60be (callgrind, the same run; every object's per-cycle state, its corners' road data and
// their handles' result and cache fields at 10/100/1000 byte-identical). A corner costs about 447
// instructions instead of 506, 424 of them the point step itself (on this straight link the kept
// piece and border-record range, a Newton step and its check, the class, tangent and flat height),
// which the query runs unchanged so that the handle ends as it did. A cycle of 1000 objects on one
// core (three interleaved rounds on a loaded machine): 775 / 717 / 514 us against 792 / 751 / 596
// us for ef2c60be.
// Since the driver's horizon holds a quarter of its points' count as room instead of twice it,
// stores its optional values (friction, grade, lane width) only with their flag, keeps the runs
// of its points on links, junctions and elements as a few segment records instead of two
// per-point first slots (the hand-out and the path mode read those records, not five arrays at
// the last point), keeps a chain element's entry, exit and length in one record, no longer
// writes the element lists no one read, and the generic follow model keeps only what its step
// reads: 2763 / 2454 / 2411 against 2764 / 2455 / 2411 of ba81e357 (callgrind, the same run;
// every object's per-cycle state at 10/100/1000 byte-identical). With an 8 MB last-level cache
// simulated an object's cycle at 1000 misses it 26.3 times (18.6 reads, 7.8 writes) against
// 29.8 (21.1, 8.7): the horizon's update 11.1 lines an update against 17.6, its hand-out none
// against 3.1. The process holds 7.7 / 12.8 / 63.4 MB at 10 / 100 / 1000 against 7.9 / 13.8
// / 73.0 MB (about 9.6 kB less an object). What an update still touches is mostly the road
// evaluations' handles (roadEvalPoint, 8.4 misses an object and cycle), the driver record and
// its follow slot (about 3.8), the distances ahead (every kept point's position, about 6 lines
// an update) and the candidates. On one core with a load of 2.5-3.7 on the machine (two sets of
// six interleaved rounds, medians): 0.322 / 0.322 / 0.520 and 0.325 / 0.354 / 0.515 us an object
// at 10 / 100 / 1000 against 0.326 / 0.327 / 0.584 and 0.326 / 0.329 / 0.639 us, the time at
// 1000 1.62 and 1.55 times that at 10 (medians of the rounds' ratios) against 1.80 and 1.96.
// All of this round together (the object step, the corners placed by their link position, their
// place-only road query, the horizon's smaller update), measured in one run against 2ac89c75:
// 2729 / 2400 / 2356 instructions an object and cycle at 10 / 100 / 1000 against 2997 / 2698 /
// 2657 (callgrind); at 1000 objects the 512 kB second-level cache missed 63.2 times an object and
// cycle against 64.9, an 8 MB last level 26.6 against 29.0. On one core of the otherwise idle
// machine (14 interleaved rounds on three cores; the figure at 1000 varies with what the
// machine's neighbours do to the shared last-level cache): a cycle of 1000 objects 0.44-0.84
// ms, median 0.57 ms, against 0.54-1.00 ms, median 0.77 ms; the time an object at 1000 is 1.75
// times that at 10 by the medians (1.37 by the best rounds) against 2.13 (1.52).
// Since the road writes the object's own path evaluation's lane layout straight into the
// object's result (no copy of it a step), looks the path's registry entry up once, asks only a
// connection path's parent for its kind (lane and user paths lie on links), and converts between
// path s and reference-line s inline: 2698 / 2370 / 2325 instructions an object and cycle at
// 10 / 100 / 1000 against 2729 / 2400 / 2356 of 0c4912b6 (callgrind, the same run; every
// object's per-cycle state at 10/100/1000 byte-identical). Traffic_MovePath 1111 -> 1045 M at
// 1000 objects (2644 -> 2487 instructions a step). Of a step, the path evaluation under the
// object is about 1450: the road's point step 403 (roadEvalLocate; on this straight link the
// kept piece and one Newton step, no search), the path's lateral position and s about 180, the
// result's frame, lane layout, ids and distances about 650 and its curvature 212; then its copy
// into the object's result 95, the road application 279, the motion itself about 360, its body
// axes 88 and the direction of its path 150. On one core
// (six interleaved rounds on a loaded machine, medians): 3.11 / 31.3 us a cycle at 10 / 100
// against 3.26 / 32.5 us; at 1000 the rounds spread too widely (423-670 against 450-657 us).
// Since the corners' place query leaves out the tangent and the flat surface on a flat link's
// plain range (its code and every field a later step reads unchanged), the overlap test bounds
// the two circles without roots and the dynamic-path walk's memo compares its ids inline: 2691 /
// 2352 / 2306 against 2729 / 2401 / 2356 of 0c4912b6 (callgrind, the same run; every object's
// per-cycle state, its targets and its corners' road data at 10/100/1000 byte-identical). The
// driver's targets 1341 -> 1256 M at 1000 objects, a corner's query 447 -> 402 instructions, the
// lane-change point search 133 -> 95 M. A corner takes two Newton steps from its handle's kept
// place (the corner moved 1.5-7.5 cm since); started from that place moved by the point's motion
// along the piece it converges in one (the corners' steps at 100 objects 201 000 -> 42 000, the
// rest the path locates'), 26 instructions a corner less after the start's own cost, but the
// corners' s then move by an ulp here and on a curve by up to the step's tolerance, so it was
// left out. On one core of a loaded machine (8 interleaved rounds, medians): 3.17 / 31.6 / 483
// us a cycle at 10 / 100 / 1000 against 3.25 / 32.0 / 504 us (at 1000 the rounds' ratios spread
// 0.64-1.17).
// Since the grid has eight buckets an object (a search walked 9 nodes, 2.4 of them other cells
// sharing a bucket; now 7), hands its objects out unsorted and the driver sorts the one to three
// it takes, a cell number takes one range test, the every-cycle move checks its cell's bounds
// apart from the rare relink, a chain without a stop is asked for stops once instead of every
// horizon update, the horizon's point count rounds without the library call and its distances
// ahead are unrolled, the follow model's record is written once instead of zeroed first, and the
// driver's slope on the level skips the arc sine: 2666 / 2334 / 2287 against 2729 / 2401 / 2356
// of 0c4912b6 (callgrind, the same run; every object's per-cycle state at 10/100/1000
// byte-identical). At 1000 objects the candidate search 362 -> 330 M (the grid's 197 -> 148 M),
// the horizon's update 372 -> 299 M (its stop query 50 M -> once a chain), the grid move 67 -> 55
// M, the follow model 106 -> 92 M. A simulated 512 kB second-level cache misses 63.5 times an
// object and cycle at 1000 against 63.4, an 8 MB last level 26.8 against 26.5 (with two buckets
// an object as before 63.3 and 26.7: not the larger bucket table). On one core (four interleaved rounds, a load of 13 on the machine):
// 0.312 / 0.306 / 0.439 us an object at 10 / 100 / 1000 against 0.323 / 0.317 / 0.451 us
// (medians), the time at 1000 1.41 times that at 10 against 1.40: the growth is unchanged.
// Since the boundary points' move resets the points' road data by their count (4 or 6) and takes
// the road's direction only at the first full update (which runs apart, so that the move of every
// other cycle keeps no registers for it), and what an update reads of its manoeuvre (the kinds,
// limit, set-up and end flags, visibility, the driver's acceleration, the superimposed motions'
// kinds) lies in the record's first lines (three lines an update instead of six): 2699 / 2371 /
// 2327 instructions an object and cycle at 10 / 100 / 1000 against 2729 / 2400 / 2356 of 0c4912b6
// (callgrind, the same run; every object's per-cycle state at 10/100/1000 byte-identical). At 1000
// objects the simulated 512 kB cache misses 62.6 times an object and cycle against 63.3, an 8 MB
// last level 25.6 against 26.5 (0.08 and 0.03 at 10). On one core of a machine with a load of
// 10-12 (16 interleaved rounds on two cores, medians): 0.317 / 0.483 us an object at 10 / 1000
// against 0.322 / 0.508 us, 1.52 times against 1.58 (the best rounds 1.38 against 1.36).
// Where the time grows (0c4912b6, the parts of a cycle timed by the time-stamp counter, ticks of
// 2.4 GHz an object and cycle at 10 -> 1000 objects): the pass before the steps 44 -> 90, the
// interpolating steps 136 -> 80 (four in five cycles), the updates 606 -> 1065 (one in five): in
// them the driver 328 -> 660 (its targets 120 -> 275, its candidates 47 -> 112, its horizon 51 ->
// 99, the follow model's desired distance 13 -> 43), the path following 163 -> 197, the pose 30
// -> 34. So the every-cycle part does not grow; an update does, once in five cycles, after the
// other objects' work has passed through the core's cache: it reads the candidates' corner handles
// (four of 1440 B an object, from the road), its horizon and follow model, and its own records
// (every line of the driver record's 14, most of the motion record's 37, 9 of the boundary
// record's 15). Measured and left out: the boundary records in one array in index order (the pass
// before the steps about 9 of its 80 ticks an object less, but the corner handles, no longer
// between them, lie at other offsets of their lines, and their evaluations then miss 0.5 (512 kB)
// to 1.3 (8 MB) times more an object and cycle).
// All of this round together (the object's path evaluation, the corners' place query and
// junction cache, the candidates' grid and the horizon's stops, the boundary move and the manoeuvre
// record's layout), measured in one run against 0c4912b6: 2568 / 2226 / 2177 instructions an object
// and cycle at 10 / 100 / 1000 against 2729 / 2400 / 2356 (callgrind); at 1000 objects the
// simulated 512 kB cache misses 63.4 times an object and cycle against 63.3, an 8 MB last level
// 26.9 against 26.5. On one core of a machine with a load of 2-4 (12 interleaved rounds on two
// cores): a cycle of 1000 objects 0.39-0.46 ms, median 0.42 ms, against 0.44-0.49 ms, median 0.45
// ms; of 10 objects 2.97 against 3.21 us (medians); the time an object at 1000 is 1.43 times that
// at 10 by the medians (1.34 by the best rounds) against 1.42 (1.37).
// Since the objects' records, their private parts and their motion, boundary and driver records are
// arrays in index order in one region made of whole huge pages from 2 MB on (the motion and driver
// records lay one by one among the start's other blocks, 3.4 to 4.9 kB apart with jumps, the
// boundary records 10.9 kB apart among their road handles, so the lines every cycle reads of an
// object lay on two or three small pages of its own): 2568 / 2225 / 2177 instructions an object and
// cycle at 10 / 100 / 1000, as for 4c43bb3b (callgrind, the same run; every object's per-cycle
// state at 10/100/1000 byte-identical). The simulated caches do not see it: a 512 kB second level
// misses 62.8 times an object and cycle at 1000 against 62.6 (35.9 against 35.3 at 100), an 8 MB
// last level 27.7 against 27.0. What it saves is page translations: the same arrays on small pages
// are as slow as before (paired ratio 0.995 against 0.899 with huge pages, 14 interleaved rounds).
// On one core of a machine with a load of 5 to 20 (interleaved): a cycle of 1000 objects median 427
// us (381-501) against 481 us (399-565) in 12 rounds and 456 us (390-534) against 495 us (444-611)
// in 16, 9 and 13 of them faster, and a paired ratio of 0.92 (0.74-1.08) in 20 rounds of 1000
// alone; of 10 objects 2.95-2.96 against 2.97-3.01 us (paired ratio 0.99); the time an object at
// 1000 is 1.45 and 1.54 times that at 10 by the two sets' medians against 1.62 and 1.65. The
// process holds 65.2 against 63.5 MB at 1000 (the region's last huge page), with 13 600 page faults
// against 15 300. Measured and left out: taking an interpolating object's step in the pass before
// the steps, while its records are at hand (512 kB misses 62.6 -> 59.9, the time unchanged, and
// another object's update could then see it stepped through a user expression); a boundary record's
// four road handles allocated one after the other (no change); the radius beside the pose in the
// boundary record (0.26 misses less of 62.7, within what placement moves). Why 1.3 is not met: an
// update still reads blocks of its own and of its candidates on small pages (the horizon's arrays,
// the road handles of its path and of the candidates' corners, the manoeuvre list, the lights and
// the follow model's data), which are made elsewhere. And the figure at 10 holds work the one at
// 1000 does not: all 10 objects lie within the 800 m of the ego inside which every cycle updates an
// object's envelope ("Traffic.UpdateEnvOnlyNearEgo"; Contour_Update, 638 instructions an object and
// cycle and 17 % of the time), at 1000 about 12 do (8 instructions an object and cycle), so without
// it an object's time at 10 is about 0.245 us and the growth of the like work about 1.75 times.
// Since a dynamic path's walk keeps how many lane-change points its links hold, so that the own
// lane's two searches an update (where a lane joins it, where it ends) answer at once and inline
// on a path that meets none (113 instructions a search before), a candidate keeps the traffic
// index the search took it with, and a corner's junction mappings are emptied only when its new
// road data lie on a junction, the only place they are read (every evaluated corner wrote a line
// of its record that nothing else touches): 2524 / 2182 / 2133 instructions an object and cycle
// at 10 / 100 / 1000 against 2568 / 2226 / 2177 of 4c43bb3b (callgrind, the same run; every
// object's per-cycle state at 10/100/1000 byte-identical). At 1000 objects the simulated 512 kB
// cache misses 62.0 times an object and cycle against 63.2, an 8 MB last level 25.2 against 27.0
// (its write misses 7.7 against 8.6). The rest of the targets' cost is what they must evaluate:
// an update sees 1.94 candidates, the car ahead in its lane (its rear corners just past the
// horizon's last point) and about one oncoming car (outside the corridor), 3.98 visible corners,
// 3.94 of them evaluated and 1.98 placed on the horizon, and no target. Telling either kind apart
// before the corners' road evaluation needs a bound on a corner's link s or t from its position,
// which a curved road with wide lanes does not give, and a skipped evaluation changes the start of
// the next one on the corner's handle (its s in the last bits). On one core of a loaded machine
// (six interleaved rounds, medians): 2.98 / 28.9 / 466 us a cycle at 10 / 100 / 1000 against
// 3.00 / 29.7 / 484 us (the rounds' ratios at 1000 spread 0.92-1.07).
// Since the road's evaluation handle orders its fields by the cache lines a point step touches
// (a corner's place on a link's kept range read or wrote 13 of its 23 lines, now 8: the
// location's fields in its first four, the counters and the location's serial with the start of
// the projection record in two, the kept range's facts in the last two; a path result's own
// fields and its lateral facts one line each; every handle allocated on a cache line, 1472 B
// instead of 1440): 2569 / 2228 / 2180 instructions an object and cycle at 10 / 100 / 1000
// against 2568 / 2226 / 2177 of 4c43bb3b (callgrind, the same run; every object's per-cycle state
// at 10/100/1000 byte-identical). At 1000 objects the simulated 512 kB cache misses 57.9 times an
// object and cycle against 62.4, an 8 MB last level 18.7 against 26.5 (0.02 and 0.001 at 10, as
// before); a corner's place misses 8.0 lines a call against 13.0 (512 kB), 5.7 against 11.5 (8 MB),
// the object's path evaluation 10.3 against 12.9 (512 kB), 8.4 against 11.5 (8 MB). Times on one
// core, interleaved rounds on two cores: with the final layout and a load of 4-9 (24 rounds) a
// cycle of 1000 objects median 0.393 ms against 0.412 ms (the paired ratio's median 0.965), of 10
// objects 3.015 against 3.010 us (1.003), the time an object at 1000 1.30 times that at 10 against
// 1.37 by the medians (1.27 against 1.30 by the best rounds); with a load of 6-19 the paired ratio
// at 1000 had the medians 0.972, 0.977 (the layout's earlier steps) and 1.006 (the final one, a
// load up to 19): a few per cent, at the edge of this machine's noise.
// All of this round together (the objects' records in one region of huge pages, the driver's
// kept lane-change walks and candidate indices, the evaluation handle's fields by cache line),
// measured in one run against 4c43bb3b: 2527 / 2184 / 2136 instructions an object and cycle at
// 10 / 100 / 1000 against 2568 / 2226 / 2177 (callgrind); at 1000 objects the simulated 512 kB
// cache misses 57.5 times an object and cycle against 63.2, an 8 MB last level 16.3 against
// 27.0. Times on one core of the otherwise idle machine, whose memory timing spread widely this
// round (the same binary's 1000-object cycle 396-666 us within one set), two sets of twelve
// interleaved rounds: a 1000-object cycle 425 and 488 us by the medians against 556 and 547 us
// (the rounds' paired ratios 0.82 and 0.90), 10 objects unchanged (0.99-1.00); the time an
// object at 1000 against 10 1.41 and 1.58 times by the medians (1.85 and 1.78 for 4c43bb3b),
// 1.33 and 1.34 in the best rounds (1.70 and 1.53).
// Since the candidate search leaves out, on the level, the objects whose reference point lies
// more than their corners' reach (Length + HalfWidth) and 1 m behind the driver's front along its
// heading (none of their corners can pass the ahead test; on a road along x or y the search's
// square is cut to the box around the rest): 2530 / 2171 / 2121 instructions an object and cycle
// at 10 / 100 / 1000 against 2527 / 2184 / 2136 of b4262669 (callgrind, the same run; every
// object's per-cycle state at 10/100/1000 byte-identical). At 1000 objects the candidate search
// 186 -> 148 M, the grid's 148 -> 155 M; the simulated 512 kB cache misses 56.1 times an object
// and cycle against 57.5, an 8 MB last level 16.4 against 16.3. On one core, interleaved rounds
// on a loaded machine: with a load of 8.5 (six rounds) a 1000-object cycle 345 against 356 us by
// the medians; with a load of 11 (eight rounds) the rounds' paired ratios at 1000 spread
// 0.66-1.25 (median 1.00), at 10 0.99. The corners' evaluations that decide nothing (the car
// ahead's rear corners, 97.95 m from the own centre of mass with the horizon's last point at
// 94.58 m; the oncoming car's front corners, 2.65 and 4.35 m left of the own path against a
// corridor of 0.75 m) are still made: a bound by straight distances (a path at least as long as
// its chord) must allow for the corner's lateral offset, which before its evaluation only the
// road's extent bounds (5.25 m left of this path), so it passes neither; a tighter one needs a
// bound on the reference line's turning that the road does not keep.
// Since an object's step takes its motion slot by its index (the slot's lines are asked for
// beside the object's and the private record's, not after the private record's pointer has
// arrived), the pose's base frame, the previous body axes and the centre of mass's velocity are
// no longer kept in the motion record (written every update, never read after it), and the
// dynamic path's length ahead is summed only for an extension: 2524 / 2182 / 2133 instructions an
// object and cycle at 10 / 100 / 1000 against 2527 / 2184 / 2136 of b4262669 (callgrind, the same
// run; every object's per-cycle state at 10/100/1000 byte-identical). At 1000 objects the
// simulated 512 kB cache misses 56.2 times an object and cycle against 56.7, an 8 MB last level
// 15.3 against 16.3 (data reads and writes). Times on one core, two sets of twelve interleaved
// rounds with a load of 7-10: the paired ratio at 1000 objects 1.007 and 0.996 by the medians, at
// 10 0.997 and 0.993, the time an object at 1000 1.33 and 1.27 times that at 10 against 1.32 and
// 1.26: within the noise. Where an update's time still waits (perf, 1000 objects): on the first
// line of its manoeuvre, a heap block of its own (over half of the update step's own samples,
// about 2.7 % of the run), on the road handle of its path evaluation and on the lights record the
// driver reads. Every object's manoeuvres in one block of huge pages instead (measured, not kept):
// the paired ratio at 1000 objects 1.014 in twelve rounds, so that wait is the line's miss (read
// once in five cycles), not its page's translation.
// Since what an update reads beside the objects' records is made in a second region of huge pages
// for a run of 128 objects and more, in the order the objects are made (its path's road handle,
// its manoeuvre list, its driver's horizon as one block of record, road handle and arrays, its
// generic follow model's record, and the corners' road handles; the road library builds a handle
// in its caller's memory), where these were heap blocks of their own, about 22 kB an object on
// small pages (fewer objects keep them on the heap): 2527 / 2184 / 2136 instructions an object and
// cycle at 10 / 100 / 1000, as for b4262669 (callgrind, the same run; every object's per-cycle
// state at 10/100/1000 byte-identical). The simulated caches barely see it: at 1000 objects a
// 512 kB second level misses 56.9 times an object and cycle against 57.5, an 8 MB last level 15.5
// against 16.3, the first level 67.0 against 70.1. An update (every fifth cycle) still misses the
// 8 MB level about 18 times in the object's own step (its records, the pose, the path following),
// 14 in its driver's record, follow slot and model, 12 in the candidates' corner places (three
// lines of each corner's handle), 9.5 in its own path's evaluation, 7.6 in the horizon (3.2 of
// them the distances ahead: every kept point's s) and 6 in the candidates' records. What it saves
// is mostly page translations, the more so the busier the machine: in two sets of 14 and 16 rounds
// of the three interleaved, the same region on small pages (no huge-page advice) took paired
// ratios of 0.93 and 0.96 of b4262669's 1000-object cycle, on huge pages 0.94 and 0.85. On one
// core of a machine with a load of 4 to 11, two sets of 16 rounds interleaved with b4262669: a
// 1000-object cycle 373 / 367 us by the medians against 437 / 455 us (paired ratios 0.86 and
// 0.83), 10 objects 2.98 / 2.99 against 2.94 / 2.97 us (paired 1.006, the same code on the
// heap); the time an object at 1000 against 10 1.25 and 1.23 times by the medians (1.49 and 1.53
// for b4262669), 1.15 and 1.13 in the best rounds (1.29 and 1.34). The process holds 65.4 MB at
// 1000 and 7.8 MB at 10, as before, with 8 000 page faults against 13 600 at 1000.
// Since the driver's horizon no longer writes every handed-out point's distance ahead at every
// update (it keeps each point's position along the chain, rewritten only where the chain is made
// anew, and a consumer reckons the distances it reads from it and the request's position, with
// the same operations), hands out its points' field views in place from a record of its own
// (made again only where the first point moves; its hot fields in four lines and the views every
// update reads in one), and the curve-speed walk counts the ring's blocks: 2476 / 2119 / 2069
// instructions an object and cycle at 10 / 100 / 1000 against 2528 / 2169 / 2119 of 0ae7ff6d
// (callgrind, the same run; every object's per-cycle state at 10/100/1000 byte-identical). At
// 1000 objects the horizon's update 303 -> 193 M (AutoDrv_Calc, which now reckons the distances
// its curve speed reads, 257 -> 255 M with the block walk); an 8 MB last level misses 13.0 times
// an object and cycle against 14.2 (data reads and writes), a 512 kB second level 53.9 against
// 54.4, the first level 196.3 against 193.1 (the views' line and the chain positions read).
// Since the edge detection takes each side's offset as the dot product with the body axis,
// negated for the rear and the right side, instead of building four normals for every candidate,
// and the corner refinement reuses the offset its side loop took from the same corner, and since
// the boundary update reads the pose into locals before its first store into the record (the
// compiler had checked the two for overlap at every update and kept a scalar copy of the corner
// arithmetic): 2515.0 / 2152.9 / 2102.5 instructions an object and cycle at 10 / 100 / 1000,
// against 2527.6 / 2168.6 / 2118.6 for 14dfdd3a (callgrind); the edge detection 104.5 M against
// 123.6 M at 1000 objects, the boundary update 178.5 M against 193.2 M. The same arithmetic, so
// every object's per-cycle state and boundary points at 10/100/1000 stay byte-identical.
// Since the steps' loop sits beside the step and the boundary update and the grid move are
// inline in the pass over every object each cycle (the arrays' addresses read once a cycle, the
// snapshot's even runs on 16 bytes), the straight piece's derivative square is kept with its end
// record and the projection leaves its loop once where that derivative vanishes, the path under
// an object, its lateral look-up, curvature and direction are evaluated without the wrappers'
// calls, the driver's target search places a candidate's corners before it takes their extent and
// reads what the corners share once, its speed limits go straight into the follow slot, and the
// horizon keeps its chain's ids with their end mark and the chain's resolved speed lists (again
// when the road's paths or lists change): 2281.9 / 1907.1 / 1855.5 instructions an object and
// cycle at 10 / 100 / 1000 against 2463.9 / 2103.5 / 2053.3 of 3156410d (callgrind, the same run;
// every object's per-cycle state, driver targets and boundary points at 10/100/1000
// byte-identical). Keeping the horizon's point count for the last requested length saved 8 M more
// here and was left out: a driver whose speed changes asks for another length each update (999 of
// 1000 in DemoTrafficAuto). On one core of the idle machine, two sets of twelve interleaved
// rounds: a 1000-object cycle 298.7 / 286.8 us by the medians against 322.1 / 303.3 us (paired
// 0.947 / 0.939), 10 objects 2.61 / 2.60 against 2.80 / 2.80 us (paired 0.93 / 0.93); the time an
// object at 1000 1.15 / 1.10 times that at 10 (base 1.15 / 1.08), 1.07 in the best rounds of
// both.
// Run: build/release/bench/bench_traffic_autoscale (2000 cycles each: the cars must not run off
// the link); instructions: valgrind --tool=callgrind --toggle-collect='Traffic_Calc(double)'
// --benchmark_filter='/1000/', the total divided by the 2100 cycles (100 before the measured ones)
// and the count.
#include "trafficBenchScene.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "traffic/TrfFollow.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "traffic/AutoDrv.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"

#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr double Gap = 100;   /* m between two cars of a lane */

struct Scene {
    tInfo* tr = InfoCreate();
    roadtest::RoadPtr own{RoadNew()};
    tRoad* demo = nullptr;
    int demoRoute = -1;
    int lane[2] = {-1, -1};
    bool ok = false;
    void set(int i, const char* key, const std::string& v)
    {
        std::string k = "Traffic.";
        k += std::to_string(i);
        k += '.';
        k += key;
        InfoSetString(tr, k.c_str(), v.c_str());
    }
    void car(int i, int path, double s)
    {
        std::string name = "T";   // appended: g++ 12 warns wrongly on "T" + a temporary
        name += std::to_string(i);
        set(i, "Name", name);
        set(i, "ObjectClass", "Car");
        set(i, "DynPath", std::to_string(path));
        set(i, "Init.Road", std::to_string(s) + " 0");
        set(i, "Init.v", "15");
        set(i, "DetectMask", "1 1");
        set(i, "Man.N", "1");
        set(i, "Man.0.Limit", "t 100000");
        set(i, "Man.0.LongDyn", "auto 15");
        trafficBenchAutoDriver(tr, i, 0);
    }
    explicit Scene(int n)
    {
        static const bool once = (Env_Init(), TrfFollow_Register(), true);
        (void)once;
        trafficBenchTestRun(tr, n);
        const double length = Gap * (n + 1) / 2 + 400;
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, length)};
        const roadeval::BuiltLink link = roadeval::addLink(own.get(), spec);
        if (link.ObjId < 0 || RoadBuilderFinish(own.get()) != 0)
            return;
        for (int k = 0; k < 2; k++)
            lane[k] = RoadGetLanePathObjId(own.get(), link.LaneId[k]);
        if (lane[0] < 0 || lane[1] < 0 || Env_New() != 0 || !Env.Road || Traffic_Init() != 0)
            return;
        for (int i = 0; i < n; i++)
            car(i, lane[i % 2], 100 + Gap * (i / 2));
        demo = Env.Road;
        Env.Road = own.get();
        demoRoute = Env.Route.ObjId;
        Env.Route.ObjId = -1;   /* the ego's route lies on the demo road */
        ok = Traffic_New(tr, Env.Road) == 0 && Log_nError == 0;
    }
    ~Scene()
    {
        Traffic_Cleanup();
        if (demo) {
            Env.Road = demo;
            Env.Route.ObjId = demoRoute;
        }
        Env_Cleanup();
        Anim_SetSendHook(nullptr);
        SimCore.TestRunInf = nullptr;
        InfoDestroy(tr);
        DDict_Cleanup();
    }
};

void BM_Traffic_Calc_AutoScale(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Scene scene(n);
    if (!scene.ok) {
        state.SkipWithError("no autonomous traffic on the long link");
        return;
    }
    for (int k = 0; k < 100; k++)
        Traffic_Calc(0.001);
    int bad = 0;
    for (auto _ : state)
        bad += Traffic_Calc(0.001) != 0;
    int moving = 0;
    for (int k = 0; k < n; k++)
        moving += traffic.Objs[k].State == TrfState_Moving && traffic.Objs[k].LongVel > 1;
    if (bad || moving != n)
        state.SkipWithError("a traffic cycle failed or an object stopped");
    state.counters["per_obj_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
/* 2000 cycles (2 s, 30 m of travel): no car reaches its link's end */
BENCHMARK(BM_Traffic_Calc_AutoScale)->Arg(10)->Arg(100)->Arg(1000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
