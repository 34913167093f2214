// How reading a road file grows with the road: files of 100, 1000 and 10 000 links, straight
// links of 100 m (one lane a side with its lane path, each link on a row of a square field) or
// links shaped like the demo road's (657 m with a turn, lanes, markings, the route on the first,
// so that reading finishes the road twice), read into a new handle with everything reading does
// up to the finished road. Target: the time per link ("per_link_us") within 30 % across the three
// (callgrind, RoadReadFile alone: straight 563 k, 568 k and 576 k instructions per link, demo
// links 1100 k, 1125 k and 1131 k; since values are tokenised in place, plain decimals pass the
// finite check unconverted and absent keys are looked up without building copies: straight 519 k
// at 1000 links, demo links 1030 k, 1055 k and 1061 k; the wall time of the largest file also
// pays for its memory. Since the file's object notes no absent key, the key index filters absent
// names, the update scheduler keeps small successor lists and the finish after the routes keeps
// its lookup tree: straight 464 k at 1000, demo links 914 k, 929 k and 936 k, against 664 k and
// 1218 k, 1244 k, 1257 k of the commit before, measured in the same run). Since a reader's
// record gives the object the texts its conversion takes instead of a copy of each, the 0.001 s
// batch run of DemoRun on make_links_road.py's road, the whole program: 164.8 M, 1153.0 M and
// 11 062.9 M instructions at 100, 1000 and 10 000 links, against 167.0 M, 1174.7 M and
// 11 281.3 M of the commit before (callgrind, the same run), the road's evaluation unchanged.
// Since a road file's sections are probed only below the keys and in the lists the file holds
// and the parameter reader sizes its line list and key index once: 157.8 M, 1079.1 M and
// 10 339.0 M (1.024 M and 1.029 M a link from 100 to 1000 and from 1000 to 10 000), against
// 164.8 M, 1153.0 M and 11 062.5 M of the base (1.098 M, 1.101 M), the same run; the 10 000-link
// run's CPU time 2.00 / 1.98 / 1.86 s against 1.99 / 2.11 / 2.06 s, 9.8 to 10.5 times a 30 s
// DemoRun beside it (10.5 to 11.1 for the base), peak memory 329 MB as before (three interleaved
// pairs; bounding box, lookup boxes and tree, plane heights and points along the links equal).
// Since reading registers again only the owners of 1D nodes (a lane before its width nodes)
// instead of all 330 000 objects: 154.5 M, 1052.0 M and 10 074.9 M (0.997 M and 1.003 M a link),
// against 157.1 M, 1078.3 M and 10 338.2 M of the commit before, the same run; CPU time of the
// 10 000-link run 1.91 / 1.87 / 1.82 and 1.89 / 1.89 / 1.80 s against 1.82 / 1.84 / 1.83 and
// 1.86 / 1.91 / 1.98 s (two sets of three interleaved pairs: within the noise, 8.2 to 10.1 times
// a 30 s DemoRun, 8.3 to 10.1 for the commit before), peak memory 329 MB as before.
// Looking for the profiles' pieces and the border record from the last step of the link boxes'
// walk was tried and left out: the demo link's lists hold a piece or two, and the hinted tests
// cost more than the branch-free search (1060.4 M at 1000 links against 1052.0 M). What pays
// is keeping them with the bounds within which a search finds them again, so that a step of the
// walk reads no list at all, in one flattened call for both margin points (tRoadLinkWalk), and
// the lookup tree's histograms of both axes in one pass: 139.6 M, 923.5 M and 8 818.9 M
// (0.871 M and 0.877 M a link), against 152.1 M, 1049.7 M and 10 072.3 M of the commit before,
// the same run; the finish at 1000 links 255.8 M against 382.0 M (link boxes 150.7 M against
// 273.3 M, tree 24.4 M against 28.2 M). CPU time of the 10 000-link run 1.87 / 1.86 / 1.88 and
// 1.80 / 1.85 / 2.02 s against 1.86 / 1.87 / 1.89 and 1.84 / 1.91 / 2.06 s (two sets of three
// interleaved pairs: within the noise; the finish's share of the samples 19 % against 22 % in
// perf), peak memory 319.8-320.3 MiB against 320.8-321.3 MiB; bounding box, lookup boxes and
// tree, plane heights and points along the links equal.
// Since the value texts' numbers go through std::from_chars where strtod would give the same,
// ids are scanned without sscanf, the look-ups' keys are built without a string each, a reader's
// record keeps its slots in itself and is converted where it stands, an entry keeps a name
// record only where it names a value, a successor list is made only with a successor and the
// object operations are found by type in a table: 142.2 M, 949.4 M and 9064.8 M (0.897 M and
// 0.902 M a link), against 152.1 M, 1049.7 M and 10 072.3 M of the commit before (0.997 M,
// 1.003 M), the same build recipe; the links' read (roadReadLink) 23.9 M, 243.3 M and 2467.2 M
// against 29.7 M, 302.1 M and 3059.3 M, the road's deletion 45.1 M against 57.8 M at 1000
// links (frees 969 k against 1518 k); CPU time of the 10 000-link run 1.88 / 1.83 / 1.79 and
// 1.89 / 1.74 / 1.75 s against 2.07 / 2.08 / 2.12 and 2.02 / 1.97 / 2.01 s (two sets of three
// interleaved pairs on a loaded machine, 8.3 to 9.5 times a 30 s DemoRun beside it, 7.2 to 10.4
// for the commit before), peak memory 305 MB against 329 MB; every demo result equal.
// Since the reference lines' boxes sample a line by a walk that keeps its piece and elevation
// piece (tRoadRefLineWalk) and the pieces' lateral bounds take the margin edges at their nodes
// by one walk along the link: 127.7 M, 802.9 M and 7594.3 M at 100, 1000 and 10 000 links,
// against 129.0 M, 815.6 M and 7721.6 M of the commit before (152.1 M, 1049.7 M, 10 072.3 M for
// the base of this round), the same run; at 1000 links roadRefLineCalcXYZ 37.3 M against 48.8 M,
// the update 80.0 M against 81.3 M. CPU time of the 10 000-link run 1.59 / 1.62 / 1.63 and
// 1.51 / 1.65 / 1.57 s against 1.80 / 1.69 / 1.72 and 1.55 / 1.56 / 1.62 s (2.25 / 2.07 / 2.03
// and 1.94 / 1.85 / 2.03 s for the base; two sets of three interleaved pairs, within the noise
// of the second), 7.1 to 8.7 times a 30 s DemoRun beside it; peak memory 288 MB as before;
// every demo result equal bit for bit.
// Since a conversion holds its parameter record and its node list in place, finds a type's
// layout and its array, count and number slots by index, reads whole numbers through
// std::from_chars where atoi gives the same and checks only a record's number slots for finite
// values: 125.6 M, 781.4 M and 7378.7 M at 100, 1000 and 10 000 links (0.729 M and 0.733 M a
// link), against 127.7 M, 802.9 M and 7595.1 M of the commit before (0.750 M, 0.755 M), the same
// run; at 1000 links the objects' add from their records (addObject) 138.1 M against 152.5 M,
// 496 k allocations against 512 k (memcheck). CPU time of the 10 000-link run 1.53 / 1.55 / 1.61
// and 1.61 / 1.72 / 1.57 s against 1.60 / 1.58 / 1.50 and 1.58 / 1.78 / 1.66 s (two sets of
// three interleaved pairs on a loaded machine: within the noise), a 30 s DemoRun 0.18-0.30 s
// beside them; peak memory 288 MB as before; every object's parameters, names and nodes of the
// demo, generated and test roads equal, every demo result equal bit for bit.
// Since a road file's optional keys (tags, options, materials, movie, friction, HRV, widths,
// offsets, profiles) are looked up only where a key below the object has their name, recorded in
// the same pass over the key names as the sections (45 absent look-ups a link become 9, the ends
// of the numbered lists), a plain token is copied by its known length and a parent's section
// words are found once for its kinds: 125.8 M, 783.8 M and 7408.2 M at 100, 1000 and 10 000
// links (0.731 M and 0.736 M a link), against 127.7 M, 802.9 M and 7594.3 M of the commit
// before (0.750 M, 0.755 M), the same run; at 1000 links roadReadLink 233.2 M against 246.3 M,
// the parameter look-ups (InfoGetString) 11.7 M against 19.5 M, the pass over the key names
// 12.9 M against 12.1 M. CPU time of the 10 000-link run 1.57 / 1.65 / 1.65 s against
// 1.68 / 1.69 / 1.69 s (three interleaved pairs on a loaded machine), a 30 s DemoRun beside them
// 0.18 to 0.32 s; peak memory 288 MB as before (massif: the same peak heap to 2 bytes); every
// demo result equal bit for bit.
// Since the update scheduler keeps an entry's pending phases in bits of the entry (a pair marked
// again costs no search of the pending list), appends a pair behind a list's last one without a
// search, walks only the phases and successor lists an entry has, and takes the successor lists'
// blocks from a store of the road's own (by size, with a free list each, freed with the road)
// instead of a malloc and a free each, and a node copied from a record is not cleared first:
// 124.4 M, 767.0 M and 7211.1 M at 100, 1000 and 10 000 links, against 127.7 M, 802.9 M and
// 7594.3 M of the commit before, the same run; at 1000 links marking 15.8 M against 31.8 M,
// registering 23.4 M against 32.6 M, the road's deletion 38.4 M against 45.1 M, the builder
// update 79.0 M against 80.0 M; peak memory of the 10 000-link run 284 MB against 288 MB; the
// road read (its written file, link boxes, pieces, border records) and every demo result equal
// bit for bit.
// Since the link walk keeps its border record and line piece on a span of s that two comparisons
// test (the searches' tests written once, tRoadWalkTest), reads both margin cubics from one
// record look-up and the lookup tree gives its children runs of one list: 123.9 M, 764.0 M and
// 7211.2 M at 100, 1000 and 10 000 links (0.711 M and 0.716 M a link), against 127.7 M, 802.9 M
// and 7594.4 M of 8387022c, the same build recipe; the finish at 1000 links 203.2 M against
// 243.5 M (link boxes 112.5 M against 150.7 M, tree 22.4 M against 24.4 M). CPU time of the
// 10 000-link run 1.57 / 1.51 / 1.47 s against 1.54 / 1.80 / 1.52 s (three interleaved pairs on
// a loaded machine: within the noise), a 30 s DemoRun 0.18-0.20 s beside both; peak memory
// 288 MB as before; bounding box, lookup boxes and tree, plane heights and points along the
// links equal, every demo result equal bit for bit.
// Since the builder update builds the paths' attribute and object lists again only when an
// object was added, removed, changed or updated since they were built (or the marker types or
// the speed types' speeds moved), two of a read's four full builds are kept: 115.6 M, 676.4 M
// and 6311.3 M at 100, 1000 and 10 000 links, against 116.0 M, 685.7 M and 6356.4 M of
// 3561d1c5, the same build recipe; the path lists at 1000 links 6.8 M against 11.8 M (the
// change notes 7.3 M against 6.7 M); peak memory of the 10 000-link run 261 MB as before;
// every demo result equal bit for bit.
// All of this round together (the parameter store, the objects' add, the readers, the update
// scheduler, the finish, the numbers' texts, the path lists, the deletion, the node lists):
// 114.8 M, 668.5 M and 6232.5 M at 100, 1000 and 10 000 links (0.615 M and 0.618 M a link),
// against 127.7 M, 802.9 M and 7594.2 M of 8387022c (0.750 M, 0.755 M), the same run; CPU time of
// the 10 000-link run 1.23-1.51 s against 1.47-2.11 s (four sets of three interleaved pairs),
// 6.1 to 7.4 times a 30 s DemoRun beside it (7.0 to 9.6 for 8387022c), peak memory 261 MB against
// 288 MB; every demo result equal bit for bit.
// Since the finish walks each box of a link (its margin points every 2 m) and of a reference line
// (its points every 3 m) in one call, the points inline and the box held between them, and the
// link walk keeps the line normal's unit factor while the normal's bits repeat: 111.2 M, 632.9 M
// and 5877.0 M at 100, 1000 and 10 000 links (0.580 M and 0.583 M a link), against 114.8 M,
// 668.6 M and 6232.7 M of 2ac89c75 (0.615 M, 0.618 M), the same build recipe; at 10 000 links the
// finish 1663.8 M against 2019.5 M, the link boxes 918.7 M against 1124.6 M (hypot 89.5 M against
// 119.4 M), the reference lines' boxes 325.5 M against 475 M (the walk with its loop). CPU time of
// the 10 000-link run 1.23 / 1.25 / 1.22 s against 1.27 / 1.28 / 1.30 s (three interleaved pairs
// on a loaded machine), a 30 s DemoRun 0.19 s; peak memory 261 MB as before; link, reference-line
// and lookup boxes, the tree and the points along the links equal, every demo result equal bit for
// bit.
// Since the lookup tree's nodes and leaf lists live in a few blocks of the tree instead of an
// allocation each, a node's boxes are compared only with its split where the rest cannot fail
// (below the root every box overlaps its node strictly), their children come from a table by the
// sides they lie on, the split's candidates are ranked by one key over running sums (the distance
// from the half width only among the best keys, none where no split pays) and the build's list and
// sides only grow: 114.0 M, 657.8 M and 6128.5 M at 100, 1000 and 10 000 links, against 114.8 M,
// 668.6 M and 6232.6 M of 2ac89c75, the same build recipe; the tree build 0.92 M, 13.4 M and
// 143.8 M against 1.50 M, 22.4 M and 237.3 M (9.2 k, 13.4 k and 14.4 k a link against 15.0 k,
// 22.4 k and 23.7 k: a box is read once a level on its way down, 6.1 and 7.6 times at 1000 and
// 10 000 links, as deep as the leaves lie, 6.0 and 7.5 levels on average, so the tree grows as n
// log n; the 993 M callgrind gave it inclusive at 10 000 links counted its recursion again), the
// road's deletion 361.2 M against 375.5 M (freeing the tree 0.01 M against 9.4 M; the change lists'
// frees just after it, where glibc merged the 63 000 freed nodes, 0.001 M against 5.2 M). CPU time
// of the 10 000-link run 1.22 / 1.33 / 1.31 s against 1.20 / 1.33 / 1.32 s (three interleaved pairs
// on a loaded machine: within the noise), peak memory 260.5-261.0 MB against 261.1-261.3 MB; the
// lookup tree (every node's rectangle, split, children and boxes) of the generated roads, the demo
// roads and the repository's road files equal, every demo result equal bit for bit.
// Since an object's add formats a segment's message opening only for a message, finds a record's
// kept names and converted slots by slot masks, zeroes its parameter record once, notes a change
// under the last noted id without a search, takes ARP records and the short pointer lists of the
// registry's entries from the registry's own blocks, and finds a type's operations in a table
// made at build time: 112.9 M, 649.0 M and 6030.1 M at 100, 1000 and 10 000 links (0.596 M and
// 0.598 M a link), against 114.8 M, 668.6 M and 6232.9 M of 2ac89c75, the same run; at 10 000
// links the objects' add 1110.6 M against 1235.8 M (the registry's 145.1 M against 195.3 M, the
// ARPs' 110.0 M against 157.5 M), the builder update 718.0 M against 734.3 M, the deletion
// 369.6 M against 375.5 M; peak memory 258.8-259.0 MB against 260.6-261.1 MB (three runs each);
// every object's parameters, ids, names, messages and the registry's state equal, every demo
// result equal bit for bit.
// Since the readers sum whole numbers of up to 18 digits in place of strtol, give a name two bits
// of 64 in the pass over the key names (a reference line no longer probes TreeStrip for its
// Mount, nor a link RoadTunnel for its Seg), scan a name in that pass only from where it differs
// from the key before's parent, find a key's lists once for all kinds of its sections, cut a
// segment's numbers in their token and build a list's element keys in one kept buffer: 112.9 M,
// 649.9 M and 6043.5 M at 100, 1000 and 10 000 links (0.597 M and 0.599 M a link), against
// 114.8 M, 668.5 M and 6232.3 M of 2ac89c75 (0.615 M, 0.618 M), the same build recipe; at 10 000
// links RoadReadInfo 5342.0 M against 5527.7 M, the links' read 1869.6 M against 1977.2 M, the
// key objects' readers 857.4 M against 936.2 M, the pass over the key names 112.5 M against
// 131.1 M, strtol 17.5 M against 71.5 M; RoadReadFile of DemoLinks/1000 here 472.5 M against
// 488.4 M. CPU time of the 10 000-link run 1.37 / 1.35 / 1.23 s against 1.23 / 1.36 / 1.25 s
// (three interleaved pairs at a load of 11: within the noise), a 30 s DemoRun 0.18-0.22 s beside
// both; peak memory 261 MB as before; every object's parameter texts, the messages and the
// written file of the generated, demo, test and fuzz-corpus roads equal, every demo result equal
// bit for bit.
// Since a node record and a node list's array come from the road's store of small blocks (the
// chunks by size with a free list each that the successor lists used, freed whole with the road)
// instead of a malloc and a free each, a link and its three profiles are one block, and the
// builder update makes the paths' connections again only after an object changed (the path
// lists' rule): 113.6 M, 657.5 M and 6119.9 M at 100, 1000 and 10 000 links (0.604 M and
// 0.607 M a link), against 114.8 M, 668.6 M and 6232.0 M of 2ac89c75, the same build recipe; at
// 10 000 links the allocator's own instructions 741.9 M against 868.2 M, the builder update
// 673.6 M against 734.3 M, the road's deletion 323.2 M against 375.5 M. CPU time of the
// 10 000-link run 1.44 / 1.36 / 1.36, 1.25 / 1.34 / 1.33 and 1.33 / 1.21 / 1.27 s against
// 2.15 / 1.53 / 1.47, 1.30 / 1.33 / 1.28 and 1.25 / 1.24 / 1.28 s (three sets of three
// interleaved pairs on a shared machine: within the noise), a 30 s DemoRun 0.18-0.23 s (once
// 0.38 s) beside both; peak memory 256.5 MB against 261.0 MB; the road read (its written file, every object's
// entry and node records, pieces, border records, link boxes, lookup boxes and tree, points
// along the links, the lane paths' connections) and every demo result equal bit for bit.
// Since a reader's record takes its texts from a buffer of the thread instead of one allocation
// each (tRoadParTxtRec with RoadPooled: its tokens, the texts set into it and a segment's
// formatted numbers; every slot text is released by roadTextFree, which frees only what is not
// in the buffer): 564.2 M and 5183.6 M at 1000 and 10 000 links against 583.9 M and 5381.4 M of
// 0be3fe74, the same build recipe; at 10 000 links RoadReadInfo 4498.8 M against 4700.0 M, the
// objects' add 983.7 M against 1085.2 M, malloc and free with their insides 396 M against 659 M
// (self); RoadReadFile of DemoLinks/1000 here 398.9 M against 412.4 M. CPU time of the
// 10 000-link run 0.87+0.21 / 0.86+0.18 / 0.89+0.20 s against 0.91+0.20 / 0.88+0.18 /
// 0.93+0.20 s (three interleaved pairs: within the noise); peak memory 258.7-258.8 MB against
// 258.1-258.4 MB: the heap's peak is higher by the 64 KiB buffer alone (massif), the rest does
// not grow with the road (0.3-0.6 MB at 100 links too). Every object's parameter texts, names,
// messages and the written file of the generated, demo, test and fuzz-corpus roads equal.
// All of this round together (the box walks, the lookup tree, the objects' add, the readers, the
// road's store, the read buffer), measured in one run against 2ac89c75 with the same recipe:
// 103.4 M, 551.7 M and 5058.4 M at 100, 1000 and 10 000 links (0.498 M and 0.501 M a link)
// against 114.8 M, 668.6 M and 6232.9 M (0.615 M, 0.618 M); CPU time of the 10 000-link run
// 1.06-1.12 s against 1.21-1.29 s (two sets of three interleaved pairs on the idle machine,
// 0.87 of it), 5.1 to 5.9 times a 30 s DemoRun beside it (0.18-0.21 s; 6.0 to 7.0 for 2ac89c75);
// peak memory 253.0-253.5 MB against 260.9-261.0 MB; every demo result equal bit for bit but
// DemoTrafficAuto (the traffic's change of this round, 1.4e-10 at most).
// Since a box walk takes the walk's kept pieces as they are while s stays on the span where all
// of them hold (a link's line piece, profiles and border record; a reference line's piece and
// elevation piece), from the last box's on, instead of asking the walk for each of them at every
// point, and the line normal's length is the square root of its sum of squares instead of hypot
// (the walk's memo of the last normal's factor is gone with it): 100.9 M, 526.3 M and 4804.3 M at
// 100, 1000 and 10 000 links (0.473 M and 0.475 M a link), against 103.4 M, 551.7 M and
// 5058.4 M of 0c4912b6 (0.498 M, 0.501 M), the same run; at 10 000 links the finish 1306.9 M
// against 1561.7 M, the link boxes 677.6 M against 966.0 M with hypot (198 instructions a 2 m
// step against 282), the reference lines' boxes 268.7 M against 325.5 M. The square root can
// give a normal's unit factor another last bit than hypot (about one near-unit normal in eight):
// yet link, reference-line and lookup boxes and the tree node by node came out the same bits on
// the generated, demo and repository roads, and every demo result is equal bit for bit. Peak
// memory 253 MB as before.
// Since the whole road's deletion (RoadDelete) is its own operation, an object it frees mending
// no link of the registry or the scheduler (a dropped entry stays in its block, without type or
// record, until the registry goes; a lane's bound objects go with its line's) and the road's
// store keeping its larger blocks in a list of its own so that none of its blocks is given back
// while the road goes, and since a registry entry keeps its two dependency lists in a block of
// the store made with its first dependency (96 bytes an entry instead of 136): 541.7 M and
// 4958.9 M at 1000 and 10 000 links (0.491 M a link) against 551.7 M and 5058.3 M of 0c4912b6
// (0.501 M), the same build recipe; RoadDelete 19.9 M and 199.2 M against 29.4 M and 294.1 M
// (569 instructions an object against 840). Peak memory of the 10 000-link run 240.1-240.6 MB
// against 252.9-253.4 MB (11 interleaved pairs; the heap's peak by massif 241.6 MB against
// 254.2 MB, the registry's entries 31.8 MB against 45.1 MB); CPU time user 0.80-0.88 s (mean
// 0.83) against 0.81-0.96 s (0.89), sys 0.15-0.26 s (0.19) against 0.14-0.25 s (0.19), on a
// machine at a load of 8-20: the sys time moves less than its noise. Every demo result equal bit
// for bit.
// Since the parameter reader looks for NULs and '$' once a file instead of once a line, and the
// road readers convert a plain decimal where it stands (a mantissa of at most 2^53 with at most
// 22 digits after the point, divided once by an exact power of ten: the correctly rounded value
// from_chars gave, without strlen or from_chars), take a slot's number without looking for a
// name or cutting its token, split tokens by a class table with NamedValues and quoted texts
// made apart, check a plain decimal's finiteness inline, sum whole ints of up to nine digits in
// place of strtol and write a whole number's "%.15g" as the integer it is: 100.5 M, 522.7 M and
// 4767.8 M at 100, 1000 and 10 000 links (0.469 M and 0.472 M a link), against 103.4 M, 551.7 M
// and 5058.5 M of 0c4912b6 (0.498 M, 0.501 M), the same run; at 10 000 links the numbers'
// conversion 71.4 M against 180.6 M (from_chars 124.0 M of it), a slot's number taken 116.1 M
// against 228.3 M, the segments' read 300.6 M against 419.2 M, the tokens 141.0 M against
// 166.7 M, the finite checks 66.8 M against 95.5 M, the parameter read 244.3 M against 274.9 M;
// RoadReadFile of DemoLinks/1000 here 370.2 M against 392.5 M. The heap's peak is the same
// (massif, 1000 links), peak memory 253.3-253.5 MB against 253.3-253.6 MB; every demo result
// equal bit for bit.
// Since the update scheduler finds an entry's phases and a type's being one in tables made at
// build time, appends a pair behind a list's last one inline and without a search, takes a
// first list block from the store without a move, has a registered entry join its predecessors'
// lists as the type's rules name them (the rules looked up once for all its phases), walks a mark
// on only into successors that have lists and notes a change by the entry it holds (a change
// list's note of its last id inline), and an add from a record its reader keeps converts a copy
// in the read buffer (no strdup and free a text), a reader's short token is copied without a
// library call and a count of plain digits summed in place of strtol: 101.9 M, 536.3 M and
// 4904.7 M at 100, 1000 and 10 000 links (0.483 M and 0.485 M a link), against 103.4 M,
// 551.7 M and 5058.3 M of 0c4912b6 (0.498 M, 0.501 M), the same build recipe and run; at
// 10 000 links the objects' add 873.3 M against 982.0 M (the registration 176.5 M against
// 220.1 M, the marks 102.5 M against 146.9 M, the registry's 134.6 M against 143.2 M, the adds
// from kept records 136.0 M against 178.2 M, the ARPs' 88.7 M against 105.6 M), the builder
// update 661.9 M against 663.2 M (it runs each object's update once; what it costs is those
// updates' own work: the line fits, border records, ARP and path geometry); RoadReadFile of
// DemoLinks/1000 here 381.2 M against 392.5 M. CPU time of the 10 000-link run 0.98-1.07 s
// against 1.02-1.12 s (six interleaved pairs on the shared machine, medians 1.02 and 1.07 s:
// about the noise); peak RSS 253.5-253.9 MB against 253.0-253.6 MB (it varies by as much from
// run to run; the mapped pages' peak 395.3 MB against 395.6 MB, and the heap's peak at 1000
// links the same to 59 bytes, massif); every object's entry, pending phases, successor and
// predecessor lists and the written file of the generated, demo, test and fuzz-corpus roads
// equal, every demo result equal bit for bit.
// Since the road's store takes its chunks from the kernel (Plat_MemMap), growing from 64 kB to
// 2 MB and then 2 MB regions aligned and advised for transparent huge pages, and holds blocks up
// to 4 kB, so that a link's block, its segments and the link and reference-line box arrays of
// the finish are the store's too (a chunk's tail too small for a block waits in its free list):
// the 10 000-link read takes 37 950 page faults against 59 250 of 4cf57794 (42 huge pages a run
// with the machine's THP mode "madvise", no fallback and no compaction stall in 30 runs); CPU
// time user 0.66-0.81 s (mean 0.75) against 0.72-0.84 s (0.79), sys 0.07-0.22 s (0.14) against
// 0.13-0.23 s (0.18), about 9 % less (30 interleaved pairs on a core of its own, load 2-4);
// peak memory 240.8-241.5 MB against 240.2-240.9 MB, 0.6 MB more (1000 links 38.1 MB against
// 36.9 MB: a huge page is resident whole; 100 links and the demo's road 0.2-0.5 MB less); moving
// a lane path's record too made the peak larger again (241.9 MB), so it stays the allocator's;
// instructions 485.2 M and 4391.8 M at 1000 and 10 000 links against 487.2 M and 4412.7 M (the
// allocator's 16 M fewer at 10 000). Every demo result equal bit for bit.
// Since the box walks' kept spans end below a bound by an inline next-below step (the same bits as
// nextafter toward -inf, which was a library call a box piece), a split's candidates are ranked in
// one pass that stops once R (which only falls along the axis) is below the best score, the
// finish's piece lists are kept from link to link and a link's lookup box is formed in one
// aggregate: the batch run of DemoRun on the generated road, 483.1 M and 4370.3 M at 1000 and
// 10 000 links against 487.2 M and 4412.6 M of 4cf57794 (callgrind, the same run); the finish
// 125.3 M and 1265.1 M against 129.4 M and 1307.0 M; at 10 000 links nextafter 0 against 28.0 M
// (the link walk 625.7 M against 623.0 M, the line walk 244.6 M against 245.1 M), the tree's build
// 140.0 M against 143.8 M, the finish's own 37.8 M against 42.0 M, the allocator 283.5 M against
// 287.3 M. The link, reference-line and lookup boxes, the tree node by node, the points along
// every link and plane heights equal bit for bit on the generated and demo roads.
// All of this round together (the box walks' kept pieces, the readers' numbers, the whole
// road's deletion and the entries' dependency block, the objects' registration, the store's
// huge-page regions, the lookup tree's split), measured in one run against 0c4912b6 with the same
// recipe: 99.8 M, 466.2 M and 4199.2 M at 100, 1000 and 10 000 links (0.407 M and 0.415 M a link)
// against 108.4 M, 551.8 M and 5058.6 M (0.493 M, 0.501 M); CPU time (user + sys) of the
// 10 000-link run 0.79-0.85 s against 0.99-1.06 s (two sets of three interleaved pairs on one
// core of the idle machine), 4.4 to 4.7 times a 30 s DemoRun beside it (0.18-0.19 s; 5.5 to 5.9
// for 0c4912b6); peak memory 241.3-241.6 MB against 253.5-254.0 MB; every demo result equal bit
// for bit.
// Since the registry's entries (96 bytes; blocks of up to 4096 of them from the allocator before),
// the lane paths' records (480 bytes), the records of signs, lights and scene objects and the
// markers' records are blocks of the road's store instead of the allocator's, given back to it by
// their size and going with the road: the 10 000-link batch run of DemoRun takes 24 953-24 959 page
// faults against 37 865-37 890 of 4c43bb3b (1 000 links 3 910-3 913 against 5 210-5 219, 100 links
// 1 503-1 508 against 1 509-1 515; with the machine loaded some runs got plain pages for a few
// chunks: 25 930-28 990); the heap's peak 103.2 MB against 155.7 MB (massif; 1 000 links 31.3 MB
// against 36.9 MB); resident at the road's deletion the heap 46.4 MB against 98.1 MB, the store's
// huge-page regions 137.2 MB against 86.0 MB; peak RSS 240.5-240.9 MB against 241.0-241.6 MB, 1 000
// links 36.8-37.2 MB against 38.0-38.4 MB, 100 links and the 30 s DemoRun and DemoDrive the same
// within the runs' 0.4 MB of noise (a huge page is resident whole, so where the store's last region
// ends moves the figure by up to 2 MB: moving the mounts' slot arrays too made the 10 000-link peak
// 0.9 MB larger, and they stay the allocator's; the lane paths alone, last round, 241.9 MB);
// instructions 94.7 M, 465.0 M and 4188.6 M at 100, 1 000 and 10 000 links against 94.8 M, 466.0 M
// and 4198.0 M (callgrind, the same run); the simulated first-level and last-level misses at 1 000
// links 4.50 M and 0.42 M as before. CPU time (user + sys) of the 10 000-link run, means of
// interleaved pairs on the shared machine (load 13): 0.83 against 0.87 s in five pairs, 0.87 (sys
// 0.145) against 0.86 s (sys 0.157) in six: within the noise, a side figure. Every demo result
// equal bit for bit.
// Since a lane's record and a border record's lane cubics are blocks of the road's store (a
// malloc and a free each before; a read section's two default lanes go again at once and the next
// lanes take their blocks), the lane-section update's width cursors lie on the stack, node lists
// of no registry objects and no buffers go with the store untouched while the whole road goes,
// and the node owners after a read are found by their nodes' parents (a snapshot of every id and
// a look at every entry's children before): 94.5 M, 461.6 M and 4153.3 M at 100, 1000 and 10 000
// links against 94.8 M, 466.0 M and 4198.0 M of 4c43bb3b (callgrind, the same run; 0.408 M and
// 0.410 M a link against 0.412 M and 0.415 M); at 10 000 links the builder update 642.6 M against
// 658.9 M, the objects' add 444.5 M against 453.2 M, the deletion 174.5 M against 188.9 M, the
// allocator's free 138.7 M against 156.0 M and calloc 44.7 M against 65.3 M. Page faults 35 710
// against 37 873, peak memory 238.2-238.7 MB against 240.9-241.3 MB (1000 links 37.5-37.8 MB
// against 38.3-38.5 MB; 100 links, DemoRun and DemoDrive alike within their spread); CPU time
// 0.80-0.86 s against 0.85-0.95 s (four interleaved pairs on a machine at load 17, a 30 s DemoRun
// 0.17-0.19 s beside each); time shares (perf, three runs each) of the node lists' clearing 0.44 %
// against 1.20 %, of the allocator 5.0 % against 5.6 %. Every demo result equal bit for bit.
// Since the readers' key questions stand in the order of the file (a parent asked for is tried
// next to the one found last, behind a filter of 16 bits a parent, the index read only for the
// rest; 3 MB of slots before), a list's end is not looked up past the highest element number
// its parent's lists have, a name or list no key of the file has is answered by the union of all
// (Tag, Options, HRV, Width, profiles, offsets, point lists and materials, asked for nearly every
// object), a link's profiles look up ID and Tag only where the link holds keys of them, each link
// is probed just before it is read, only parts that may be recorded names are hashed and the
// lane, lane section and segment keys are built in a buffer: the batch run of DemoRun on the
// generated road, 93.8 M, 455.7 M and 4088.9 M at 100, 1000 and 10 000 links against 94.8 M,
// 466.1 M and 4198.2 M of 4c43bb3b (callgrind, the same run); at 10 000 links the read
// (RoadReadInfo) 3602.5 M against 3710.7 M, roadReadLink 1221.2 M against 1300.0 M,
// roadReadKeyObjects 587.6 M against 622.1 M, the parameter store's getters 76.8 M against
// 109.9 M (the look-ups its near cursor does not answer 1 748 against 2 948 of the whole run at
// 100 links), the allocator 244.4 M against 270.1 M, the pass over the key names 124.5 M against
// 112.5 M (the element counts). Time shares (perf, two runs each): the key questions 0.6-0.9 %
// against 2.6-3.5 %, the store's findNum 2.2-3.4 % against 3.6-4.5 %, memcmp, strlen and memchr
// 2.5-2.9 % against 3.0-3.3 %. CPU time of the 10 000-link run 0.78-0.87 s (median 0.81)
// against 0.83-1.00 s (0.865), ten interleaved pairs on the shared machine (load 13-16); peak
// RSS 240.9-241.4 MB against 241.0-241.4 MB, page faults 37 549 against 37 871, the heap's peak
// at 1000 links the same to 59 bytes (massif). Every object's text record, tag, parent and
// messages, the boxes and the written file of the generated, demo, test and fuzz-corpus roads
// equal, every demo result equal bit for bit.
// Since the parameter store's index is built once the file is read (each key's bucket asked for
// eight keys ahead), its buckets are cache lines of twelve keys (a hash byte and a number each, a
// search stops where no key passed) on whole huge pages from 2 MB on, and a key is a record of 24
// bytes holding its value by its distance from the name (32 before), measured in one run against
// 4c43bb3b with the same recipe (the 10 000-link batch run of DemoRun): the store's own share of
// the CPU time (perf, three sets of four runs interleaved, load 6-12) 6.01-6.31 % against
// 7.19-7.72 %, its index with the near search 3.94-4.02 % against 5.15-6.07 %; peak memory
// 238.7-238.9 MB against 241.5-241.8 MB (1000 links 37.6-37.8 against 38.6-38.8 MB, 100 links
// and the demo's road 0.0-0.2 MB less), page faults 36 144 against 37 837; CPU time 0.82-0.95 s
// (mean 0.88) against 0.86-0.99 s (0.91), six interleaved pairs on the loaded machine;
// instructions 95.1 M, 466.9 M and 4200.6 M at 100, 1000 and 10 000 links against 94.8 M,
// 466.1 M and 4198.2 M (the read 243.5 M against 244.2 M; a search matches a byte over twelve
// places, and the insertion after the read hashes each name where the key's line was read);
// reads that miss a simulated 8 MB last-level cache in the store's random lookups (search, near
// search, insertion) 545 k against 665 k, with 358 k more in the insertion's sequential pass over
// the keys and names (the simulation counts them without the prefetches); the walk over every
// key's name 133 k against 177 k. Every demo result equal bit for bit.
// Since the marker, mount, sign, scene-object, marking and path readers keep their keys and
// value copies in the readers' key buffer (256 characters inline) and a path's words in a fixed
// array, and a lane, user or connection path keeps its attribute lists in slots of the road's
// store sized to the road's list count (2 on most roads) instead of 27 pointers in its record:
// the batch run of DemoRun on the generated road, 92.9 M, 445.2 M and 3979.6 M at 100, 1000 and
// 10 000 links against 93.3 M, 450.2 M and 4031.4 M of fdfa5b39 (callgrind, the same run);
// malloc calls of the whole 1000-link run 62 662 against 78 740 (16 a link fewer). Peak RSS at
// 10 000 links 233.6-233.9 MB against 237.7-237.8 MB, at 1000 links 36.4-36.5 MB against
// 38.4 MB, at 100 links within the spread; page faults 22 436-22 440 against 22 434-22 440;
// CPU time 0.72-0.76 s against 0.74-0.87 s (three interleaved pairs on the shared machine).
// The written road, every lane, user and connection path's attribute lists and the read's
// messages of the generated and demo roads equal, every demo result equal bit for bit.
// All of this round together (the registry's entries, lane paths, lanes and records in the
// road's store, the whole road's deletion of plain node lists, the readers' key parents and list
// ends, the parameter index's one-line buckets and denser keys, the readers' stack buffers and
// the paths' sized attribute slots), measured in one run against 4c43bb3b with the same recipe:
// 93.1 M, 446.2 M and 3984.0 M at 100, 1000 and 10 000 links (0.392 M and 0.393 M a link)
// against 94.8 M, 466.1 M and 4198.0 M (0.412 M, 0.415 M); CPU time (user + sys) of the
// 10 000-link run 0.76 / 0.70 / 0.70 and 0.70 / 0.70 / 0.83 s against 0.99 / 0.91 / 0.87 and
// 0.93 / 0.87 / 0.90 s (two sets of three interleaved pairs on one core of the idle machine),
// 3.7 to 4.6 times a 30 s DemoRun beside it (0.18-0.19 s; four pairs of six within 4; 4.6 to
// 5.2 for 4c43bb3b); peak memory 231.1-231.3 MB against 241.0-241.4 MB, page faults 20 700
// against 37 870; DemoRun's and DemoDrive's peak memory 0.1 MB lower; every demo result equal
// bit for bit.
// Since the finish's box walks (the link boxes along both margin edges, the reference lines'
// boxes) find once for each piece they keep which of its cubics are constants (one whose higher
// coefficients are zeros gives the same bits at every finite u once it does at 1 and -1: widths
// and heights that do not change, a straight piece's normal, and the edges' offsets and heights
// that follow), the link walk keeping them from box to box, instead of evaluating them at every
// step: 91.1 M, 425.5 M and 3777.5 M at 100, 1000 and 10 000 links (0.372 M a link from 100 to
// 1000 and from 1000 to 10 000) against 93.1 M, 446.1 M and 3982.7 M of b4262669 (0.392 M,
// 0.393 M; callgrind, the same build recipe); at 10 000 links roadLinkMarginBox 439.6 M against
// 625.3 M, roadRefLineBox 221.6 M against 244.9 M (self), the tree (buildNode, boxSides)
// unchanged; their shares of the perf samples without the kernel's page zeroing (2-17 % of them
// from run to run) 6.8-7.4 % and 3.3-3.7 % against 9.9-10.3 % and 3.9-4.1 %. CPU time of the
// 10 000-link run: user 0.60 / 0.61 / 0.61 / 0.62 s against 0.68 / 0.65 / 0.64 / 0.65 s, user +
// sys 0.78 / 0.79 / 0.73 / 0.82 s against 0.89 / 0.72 / 0.80 / 0.76 s (four interleaved pairs on
// the loaded shared machine), 3.8 to 4.2 times a 30 s DemoRun beside it (0.17-0.20 s; 4.0 to
// 4.2 for b4262669). Peak memory 231.0-231.5 MB against 230.8-231.2 MB: its anonymous part
// 220.06 MB against 220.05 MB (two stack pages: the walk's constants), the rest the program's
// mapped code; page faults 20 720 as before. Boxes, lookup boxes and tree, plane heights and
// points along the links of the generated and demo roads equal, every demo result equal bit for
// bit.
// Since a plain token is copied into the read buffer as it is read (the tokenizer found its
// end and the buffer then copied it), a segment's plain parameter of at most 15 significant
// digits goes into its record as it stands instead of being formatted and read again, markers
// and mounts are added from their own record instead of a copy, a cleared record looks at its
// slots once, a link's id comes from its probe (asked for again behind the link's keys, it and
// the reference line's id after it were searched for) and the records' layouts and slot masks
// are constants (a table built on the first question, each question paying its check): the
// batch run of DemoRun on the generated road, 92.2 M, 436.6 M and 3887.8 M at 100, 1000 and
// 10 000 links against 93.1 M, 446.1 M and 3982.8 M of b4262669 (callgrind, the same run;
// 0.383 M and 0.383 M a link against 0.392 M and 0.393 M); at 10 000 links the tokenizer with
// its copies 121.9 M against 150.7 M, the segments' formatting 2.7 M against 18.4 M (the test
// of the digits 8.4 M more), the record copies 0 against 7.4 M, the records' clearing 16.2 M
// against 23.4 M, the layout questions 8.2 M against 15.7 M, the parameter store's near search
// and buckets 37.7 M against 42.5 M. CPU time of the 10 000-link run: user 0.60-0.62 s (median
// 0.605) against 0.60-0.64 s (0.615), user + sys 0.67-0.87 s against 0.70-0.81 s (the kernel's
// 0.07-0.25 s spread from run to run: no difference in time shows), six interleaved pairs on
// one core of the shared machine (load 8), a 30 s DemoRun of either 0.18-0.21 s beside each;
// peak RSS the same within its spread (230.6-231.3 MB either; the means of three sets of six
// pairs 0.01-0.13 MB apart), page faults 20 806-21 834 against 20 809-27 870 (1000 links
// 35.8-36.1 MB against 35.8 MB; the heap's peak there 30 152 448 against 30 161 803 bytes,
// massif). Every object's parameters, node lists, tag, names, the read's messages and the
// written file of the generated, demo, test and fuzz-corpus roads (and of variants with
// segment, sign and marker numbers of 17 digits, exponents, NamedValues, non-finite values and
// unreadable link ids) equal bit for bit; every demo result equal bit for bit.
// Since the owners of 1D nodes are found after the read through a bit per node id the registry
// sets when it adds a node (instead of reading all 350 000 entries), a phase's pending bits are
// cleared as each update returns (the second visit of every entry only where a bit was set or a
// pair removed during the phase), an aligned point's update takes its lane and section from its
// entry's parents, and the whole road's deletion leaves the store's blocks of lanes, offsets, node
// lists and scene objects to the store and their entries to the registry (which frees only what
// the allocator gave an entry), measured in one run against b4262669 with the same recipe (the
// batch run of DemoRun on the generated road): 92.6 M, 441.2 M and 3938.4 M at 100, 1000 and
// 10 000 links against 93.1 M, 446.1 M and 3982.7 M (0.387 M and 0.389 M a link against 0.392 M
// and 0.393 M); at 10 000 links RoadDelete 125.4 M against 151.5 M, the read 3517.3 M against
// 3535.4 M (the owners' registration 2.2 M against 16.6 M of its own, the builder update 14.8 M
// against 17.9 M of its own, the aligned points' updates 90.0 M against 94.9 M); simulated level-1
// data misses of the whole run 26.6 M against 27.2 M (the builder update's own 0.38 M against
// 0.63 M, the owners' 0.10 M against 0.44 M, roadObjDel's 0.13 M against 0.51 M; the registry's
// end, which now frees the entries left to it, 0.27 M against 0.07 M, the aligned points'
// updates 0.25 M against 0.19 M), last-level misses the same (3.55 M). Peak RSS at 10 000 links
// 230.8-231.5 MB against 230.6-231.4 MB (six pairs), page faults 20 710 against 20 692 in the
// quietest pair (the node ids' bits, 64 KB; 1000 links 12 faults more); CPU time within the
// spread of the loaded machine. The registry's entries, parents, children,
// dependencies, flags, pending bits and successor lists, the aligned points and the written
// road of the generated and demo roads equal, every demo result equal bit for bit.
// Where the 231 MB of the 10 000-link batch run stand at its peak (the end of the finish;
// /proc/self/smaps, the store's counts by block size, massif and DHAT, b4262669): the road's
// store 138.0 MB of regions (68 huge pages and 2 MB of smaller first chunks) holding 137.6 MB
// of blocks, 0.3 MB of them given back and waiting, a few kB of chunk tails: the registry's
// entries 30.2 MB (96 B), the reference lines' pieces 19.8 MB (160 B), segments and border
// records 11.8 MB (248 B), the finish's box arrays 11.1 MB, profile nodes 9.9 MB (104 B), the
// links 9.3 MB (976 B), signs and mounts 8.4 MB, ARPs 6.0 MB, lane paths 5.3 MB, successor lists
// 4.1 MB, the rest in small lists; the parameter store of the road file 33.4 MB (its text 14.9 MB,
// one copy, read into one buffer; its line list 5.6 MB, 16 B a line; its keys 8.4 MB, 24 B; its
// index 4.0 MB of huge pages and its filter 0.5 MB); the lookup boxes 14.6 MB, the tree 2.9 MB and
// its box list 1.4 MB; the registry's id table 4.2 MB (ids to 381 000, doubled while sparse
// entries wait); the heap 34.5 MB resident, 33.0 MB of it in use (the keys, about 26 small road
// blocks a link of about 1.5 kB, malloc's 4.8 MB of headers); the program and its libraries
// 11 MB; the line sensor's and the data store's 20 MB mapped but not resident. Touched and freed
// again only about 6 MB (the reader's first-line table 1.4 MB, the key parents 2.1 MB, a box
// list of the finish 2.6 MB, each a mapping of its own given back to the kernel): the pages first
// touched are about the peak's, and they hold the road's own data.
// Since the parameter store's index of a huge page or more is of the size asked for (a region
// aligned and advised whole, plain pages after its last whole huge page; 2.7 MB instead of 4 MB
// at 350 000 keys) and the store's cleared blocks are cleared only where they were given back
// before (a chunk's words never handed out are the kernel's zeros): peak RSS of the 10 000-link
// run 229.2-229.6 MB against 230.7-231.4 MB of b4262669 (six interleaved pairs), 1000 links
// 35.8-35.9 against 36.1-36.2 MB, 100 links 15.9-16.0 against 16.0-16.2 MB, the 30 s DemoRun
// 16.8-17.4 against 17.3-17.5 MB and DemoDrive 17.6-17.9 against 17.9-18.0 MB (four pairs; arrays
// cleared for their capacity keep their unused pages untouched in the smaller chunks); page faults
// 21 027-21 032 against 20 695-20 707 (the index's rest on plain pages, 176, and 20-35 of the
// program's own pages alike in every run); instructions 445.4 M and 3976.9 M at 1000 and
// 10 000 links against 446.1 M and 3982.8 M (callgrind, the same run; memset 17.4 M against
// 25.2 M at 10 000, the index's insertion and search 0.7 M more at two thirds of its places
// used); CPU time user 0.59-0.63 s against 0.60-0.68 s, sys within its noise (0.07-0.31 s both,
// the machine loaded). Every demo result equal bit for bit.
// Since a path's attribute lists with their entries and its object list, a marker's list of the
// paths it lies on, a link's marker regions with their entries (and the markers taken while they
// are made), a mount's slots, a reference line's object lists record and those lists' slots are
// blocks of the road's store given back by their size (a mount's slots ordered by an insertion
// sort, stable as before, without the library sort's buffer), and a marker's and a sign's 8-byte
// fields stand before their 4-byte ones (200 bytes against 216, 248 against 264): the batch run of
// DemoRun on the generated road, 92.3 M, 437.9 M and 3901.2 M at 100, 1000 and 10 000 links
// against 93.1 M, 446.1 M and 3982.7 M of b4262669 (callgrind, the same run; the key index and
// cleared-block change before it 0.7 M and 5.9 M of that); malloc calls 415 247 against 555 253
// at 10 000 links, calloc 40 451 against 140 451, realloc 40 396 against 150 396, free 1 870 631
// against 2 530 636 (14, 10, 11 and 66 a link fewer; at 1000 links 48 636, 4 447, 4 366 and
// 194 938 against 62 646, 14 447, 15 366 and 260 947); the allocator's own instructions 98.7 M
// against 194.4 M, the store's 98.4 M against 77.0 M; RoadReadInfo 3477.9 M against 3535.4 M,
// the finish 1229.1 M against 1250.1 M, the road's deletion 126.9 M against 151.5 M. The
// allocator's share of the CPU time (perf, two runs each) 1.97-1.98 % against 3.30-3.76 %, the
// store's 1.31-1.37 % against 1.04-1.09 %. Peak RSS of the 10 000-link run 225.5-225.6 MB against
// 230.7-231.1 MB, page faults 17 473-17 477 against 20 730 (three interleaved pairs); at 1000
// links 36.8-36.9 MB against 35.7-35.8 MB: the store's regions now end 0.8 MB into a seventh huge
// page where b4262669 had 180 kB left in its sixth, and a huge page is resident whole (the
// anonymous peak 25.7 against 25.0 MB, page faults 3 167-3 176 against 3 512-3 515); at 100 links
// 15.7-16.2 against 15.6-15.8 MB (faults 1 459-1 462 against 1 475), the 30 s DemoRun and
// DemoDrive's anonymous peak the same to 12 kB (their RSS moves with the program's file pages).
// CPU time within the noise. The written road of the generated and demo roads, the link boxes,
// every link's marker regions and every lane path's attribute and object lists equal, every demo
// result equal bit for bit.
// Since the pass over the file's key names starts each name at the last dot it has in common with
// the name before (found a word at a time; the name before's dots kept), not only where the
// name before's parent is its prefix: the batch run of DemoRun on the generated road 400.5 M and
// 3532.9 M at 1000 and 10 000 links against 403.1 M and 3559.5 M of 8d90073f (callgrind, the same
// run), the pass itself (its lambda) 7.2 M and 73.8 M against 8.8 M and 89.1 M; at 10 000 links
// the parents' name hash (the pass's and the look-ups') 15.3 M against 20.0 M, memcmp (all its
// callers) 15.4 M against 19.0 M, findOrAdd 7.4 M against 10.1 M. The table it builds (its entries, their order, bits and counts) equal on the generated
// and demo roads and over a minute of the road file's fuzz target; peak RSS within the noise
// (225.5-225.8 MB against 225.2-225.6 MB, five interleaved pairs), page faults 17 493-17 498
// against 17 516-17 520 (one run of 8d90073f 18 553); the written
// road of the generated and demo roads equal but for its creation time, every demo result equal
// bit for bit.
// Since the mount reader takes its record's and item count's texts from the read buffer, the
// store's block take (free list or chunk) and the read buffer's tests are inline, a node list's
// completion keeps its few start values on the stack and the segment reader no longer checks the
// parameters it kept as read for finite values again: the batch run of DemoRun on the generated
// road 87.6 / 392.6 / 3454.5 M at 100 / 1000 / 10 000 links against 88.5 / 400.7 / 3535.2 M of
// 3156410d (callgrind, the same run), 0.339 / 0.340 M a link from 100 to 1000 / 1000 to 10 000
// (0.347 / 0.348 M); malloc calls 255 185 against 415 185 at 10 000 links. On one core of the idle
// machine, two sets of three interleaved pairs with a 30 s DemoRun beside each: 0.58-0.64 s
// against 0.59-0.65 s of CPU, 3.05-3.56 times the DemoRun beside it against 3.11-3.44; peak RSS
// 225.6-225.8 MB against 225.3-225.6 MB (the code is 19 kB larger). The road, its objects'
// parameters, the road written back, every message and a grid of evaluations equal on the
// generated, example and test roads.
// On the road of make_links_road.py --id-step 1000 (10 000 links, object ids 1000 apart a link),
// the batch run of DemoRun: since the registry's compaction and trimming find the highest id in
// the pages' last filled slot (or among the far ids) instead of reading every entry, the reference
// lines' ids come from the links' and junctions' tables instead of a look at every entry, the
// builder update fetches the next pending pair's entry while the current update runs, and while a
// file is read the paths' attribute lists are made at its finish alone (not also before the
// markers, signs and mounts read after the paths, which had them made again there): 3579.4 M
// instructions against 3606.8 M of a86a2a96 (callgrind, the same run; the compaction 1.0 M against
// 9.4 M, the reference lines' ids 1.4 M against 8.9 M, the path lists 26.9 M against 44.3 M); in
// perf the compaction's 1.2 % and the ids' 1.0 % of the user cycles are gone and the builder
// update's own share is 1.9-2.2 % against 2.5-2.8 % (its registry reads past the caches). User
// time lower in each of 16 interleaved pairs on one core (by 0.00-0.06 s; medians 0.427 against
// 0.458 s and 0.490 against 0.520 s on two cores); where the system time stayed below 0.08 s,
// 3.71-4.33 times a 30 s DemoRun beside it (medians 3.99 and 4.11 on the two cores) against
// 3.92-4.51 (4.03 and 4.19); the system time (0.04 s as a rule, 0.15-0.42 s in a fifth of the
// runs of either, the kernel clearing the store's huge pages) decides the rest.
// Every demo result, the written roads (the spaced one, the demo project's) and peak memory
// (230.4 MB) as before.
// Since the whole road's deletion reads only the registry's entries listed as owners of a tag,
// kept texts or a record their type frees (none of the spaced road's 330 000 entries has a tag or
// texts: its 20 000 markers alone), the registry's long lists are blocks of the road's store,
// and a path's markers are not detached nor a lane's path id mended while the road goes: on the
// spaced road RoadDelete 79.6 M instructions against 105.6 M of be9a4fa5 (callgrind, the same
// run; the registry's sweep 0.0 M against 20.3 M, the paths 17.1 M against 22.0 M), 31-34 ms
// against 46-54 ms of CPU (a read and delete of the file alone, three of each). User time of the
// batch run 0.447 s against 0.464 s (medians of 20 interleaved pairs on one core, minima 0.402
// against 0.429 s); where the system time stayed below 0.1 s, 3.83-4.17 times a 30 s DemoRun
// beside it (median 3.97, 15 of 15 pairs) against 3.82-4.39 for a86a2a96 (median 3.98, 9 of 15),
// and 3.90-4.15 (median 4.00, 15 of 15) against 4.14-4.33 for be9a4fa5 (median 4.20, 7 of 15).
// What the deletion still reads is each link's tree of records for the allocator's blocks they
// hold (lane tables, scene objects' and markers' values, segment tables): 13.4 M of the 79.6 M
// are the C library's free. Peak memory 230.2-230.6 MB against 230.1-230.2 MB (the long lists'
// blocks given back wait in the store's lists of their size); every demo result and the written
// roads (the spaced one, the demo project's) as before.
// Run: build/release/bench/bench_road_readscale; instructions: valgrind --tool=callgrind
// --toggle-collect='RoadReadFile*' ... --benchmark_filter='DemoLinks/1000$' --benchmark_min_time=0.000001
#include "bench/roadJunctionGrid.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadComplete.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

/* A file name in a fresh directory of its own, removed with the object. */
struct TempFile {
    std::string dir, path;
    TempFile()
    {
        char tmpl[] = "/tmp/ks-bench-roadscale-XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            dir = tmpl;
        path = dir + "/Links";
    }
    ~TempFile()
    {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

/* n links of 100 m, 150 m apart in x and 20 m in y. */
tRoad* manyLinks(int n)
{
    tRoad* road = RoadNew();
    RoadSetDrivingSide(road, -1);
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        tRoadLinkParam p = {};
        p.Node0[0] = 150.0 * (i % perRow);
        p.Node0[1] = 20.0 * (i / perRow);
        p.Node1[0] = p.Node0[0] + 100;
        p.Node1[1] = p.Node0[1];
        p.Junc0 = p.Junc1 = p.Arm0 = p.Arm1 = -1;
        p.Friction = 1;
        p.SpeedType = 7;
        const int id = RoadAddLink(road, &p);
        tRoadSegmentParam s = {};
        s.Kind = ST_Straight;
        s.P[0] = 100;
        RoadAddSegment(road, static_cast<tRoadLink*>(roadObjEntry(road, id)->Record)->RefLine.ObjId, &s, -1, -1,
                       -1);
        const tRoadLaneSectionParam lsp = {0};
        RoadAddLaneSection(road, id, &lsp);   /* one default lane a side */
    }
    RoadAddLanePaths(road);
    RoadBuilderFinish(road);
    return road;
}

/* n copies of the demo road's link (Straight 200 m, a left turn of radius 100 m over 90
 * degrees, Straight 300 m: 657 m), 400 m apart in x and 500 m in y, one lane a side with its
 * lane path and the automatic road markings: the 10 000 of them are 6 570 km. */
tRoad* manyDemoLinks(int n)
{
    tRoad* road = RoadNew();
    RoadSetDrivingSide(road, -1);
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        tRoadLinkParam p = {};
        p.Node0[0] = 400.0 * (i % perRow);
        p.Node0[1] = 500.0 * (i / perRow);
        p.Node1[0] = p.Node0[0] + 300;
        p.Node1[1] = p.Node0[1] + 400;
        p.Heading1 = 90;
        p.Junc0 = p.Junc1 = p.Arm0 = p.Arm1 = -1;
        p.Friction = 1;
        p.SpeedType = 7;
        const int id = RoadAddLink(road, &p);
        const int rl = static_cast<tRoadLink*>(roadObjEntry(road, id)->Record)->RefLine.ObjId;
        const double segs[3][3] = {{ST_Straight, 200, 0}, {ST_TurnLeft, 100, 90}, {ST_Straight, 300, 0}};
        for (const auto& g : segs) {
            tRoadSegmentParam s = {};
            s.Kind = static_cast<int>(g[0]);
            s.P[0] = g[1];
            s.P[1] = g[2];
            RoadAddSegment(road, rl, &s, -1, -1, -1);
        }
        const tRoadLaneSectionParam lsp = {0};
        RoadAddLaneSection(road, id, &lsp);
    }
    RoadAddLanePaths(road);
    roadCompleteRoadMarkings(road);
    /* The route "Route" along the first link's right lane, as on the demo road: reading it
     * finishes the road once more. */
    RoadBuilderUpdate(road, MAX_PHASES);
    int* paths = nullptr;
    const int np = RoadGetPathObjIds(road, RoadGetLinkObjId(road, 0), 1, &paths);
    for (int i = 0; i < np; ++i) {
        if (RoadGetPathDir(road, paths[i]) != 1)
            continue;
        const int route = RoadAddRoute(road);
        const int drv = RoadRouteAddDrvPath(road, route, -1);
        RoadRouteSetName(road, route, "Route");
        RoadAddPathToDrvPath(road, drv, paths[i]);
        RoadRouteUpdate(road, route);
        break;
    }
    std::free(paths);
    RoadBuilderFinish(road);
    return road;
}

template <tRoad* (*Make)(int)>
void BM_RoadFileRead(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const TempFile f;
    {
        tRoad* built = Make(n);
        const bool ok = RoadGetLinkCount(built) == n && RoadWriteFile(built, f.path.c_str(), nullptr) == 0;
        RoadDelete(built);
        if (!ok) {
            state.SkipWithError("the road of many links was not built or written");
            return;
        }
    }
    int failed = 0, links = 0;
    for (auto _ : state) {
        tRoad* road = RoadNew();
        failed += RoadReadFile(road, f.path.c_str()) != 0;
        state.PauseTiming();
        links = RoadGetLinkCount(road);
        RoadDelete(road);
        state.ResumeTiming();
    }
    if (failed || links != n)
        state.SkipWithError("the file was not read whole");
    state.counters["per_link_us"] = benchmark::Counter(static_cast<double>(state.iterations()) * n * 1e-6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_RoadFileReadLinks(benchmark::State& state) { BM_RoadFileRead<manyLinks>(state); }
void BM_RoadFileReadDemoLinks(benchmark::State& state) { BM_RoadFileRead<manyDemoLinks>(state); }
BENCHMARK(BM_RoadFileReadLinks)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoadFileReadDemoLinks)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
