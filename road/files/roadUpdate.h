/*
 * roadUpdate.h: bringing a road read from an older road file up to the current format.
 *
 * The reader runs the steps after reading, by file version: roadUpdateFileVersion (5.x: every
 * position along a link moves from the older arc-length measure to the s of the cubic pieces),
 * roadUpdateJuncRefLines (before 7.1: junction lines get the ARPs they start and end at),
 * roadUpdateFileVersion8 (up to 8.0: range markers act from a point on, mounts get the current
 * layout). Every problem is a warning in the road's message list; no step stops early.
 *
 * Threads: the steps run inside RoadReadInfo (test-run start thread) on a road nobody else uses.
 */
#ifndef KS_ROAD_FILES_ROADUPDATE_H
#define KS_ROAD_FILES_ROADUPDATE_H

#include "road/core/roadNodeList.h"

#include <vector>

struct tRoadRefLine;
struct tRoadMount;

/* s map of a link: the older s of every point of its reference line's pieces (node i belongs to
 * piece point i). */
struct tRoadSMap {
    std::vector<double> OldS;
};

/* The older s of the piece points of a reference line, segment by segment; the map may end early
 * (a segment start not on a point, a chord shorter than 1e-9). */
void roadUpdateBuildSMap(const tRoadRefLine* rl, tRoadSMap* map);

/* Position x of reference kind 0..3 from the older measure into the current one: 0 with *out,
 * -1 when x lies outside the map or the kind is unknown. E: the start and end junction entries
 * as s from the line's start in the older measure, P: the same in the current one (as the links
 * keep them), poly: the reference line's pieces. A position before the line's start gives the
 * value that names the start. */
int roadUpdateConvertS(int kind, const tRoadSMap& map, const double E[2], double x,
                       const tRoadNodeList* poly, const double P[2], double* out);

void roadUpdateFileVersion(tRoad* road);
void roadUpdateJuncRefLines(tRoad* road);
void roadUpdateFileVersion8(tRoad* road);

/* Range markers of one marker kind become markers acting from their start, with end markers. */
void roadUpdateRangeMarkers(tRoad* road, int kind);
/* Spreads the members of a mount on one side (+1, -1; for pole mounts their lane reference) so
 * that overlapping signs and lights keep 0.05 m apart. */
void roadMountSpreadMembers(tRoadMount* mount, int side);

#endif
