/*
 * roadFileSeg.h: file segments (reference-line geometry from external data files), their
 * conversion into point-list segments, and the merge of a file's sampled heights, slopes and
 * cambers into a link's profiles.
 *
 * A file segment is refitted by every update from its data record (loaded once per road,
 * road/files/roadDataFile.h). Threads: the builder update and the edit operations only (the
 * thread that builds the road).
 */
#ifndef KS_ROAD_GEOMETRY_ROADFILESEG_H
#define KS_ROAD_GEOMETRY_ROADFILESEG_H

#include "road/files/roadDataFile.h"
#include "road/geometry/roadRefLine.h"

struct tRoadZProfile;
struct tRoadLink;

/* Length of a file segment: the data's last s times the xy scale (loads the file on first
 * use); -1 when there is no data. */
double roadSegFileCalcLength(tRoad* road, tRoadSegment* seg);
/* Replaces the file segment by a point-list segment of the data's points; 0, -12 no link. */
int    roadSegConvertFileToPoints(tRoad* road, tRoadSegment* seg);

/* How roadZProfileMergeSamples places a channel of sampled data on a link. */
struct tRoadMergeParam {
    double Smoothing;
    double ValueScale;
    double sScale;
    double sOffset;
    double Range[2];     /* start and end of the used data; negative: none */
    int    Mode;         /* 0 relative, otherwise absolute */
    int    Reversed;
    int    EndSlope;     /* use the channel's start and end slopes */
};
/* Merges the channel of `kind` (0 heights, 1 slopes, 2 the third channel) of the data into a
 * profile's working list from link s `s0` on; 0. */
int roadZProfileMergeSamples(tRoad* road, double s0, double L, int kind, const tRoadDataFile* df,
                             const tRoadMergeParam* mp, tRoadNodeList* work, int elevHasNodes);
/* Step of the profile update: the samples of every file segment of the link whose use switch
 * of the profile's channel is on. */
void roadZProfileMergeFileSegs(tRoad* road, tRoadZProfile* profile, tRoadLink* link);

/* The mesh bump of a file segment: created, changed or deleted after the segment's fit from
 * its mesh switch and the data's surface grid; 0, or -1 when the failure message was kept as
 * an error (the segment fails then). */
int  roadSegFileMeshUpdate(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg);
/* Step of the elevation update (RoadBumpDataMesh.cpp): the centre heights of every valid
 * data-file mesh on the link's line whose elevation switch is on, merged in relative mode from
 * the mesh's first grid line on. */
void roadZProfileMergeMeshBumps(tRoad* road, tRoadZProfile* profile, tRoadLink* link);

#endif
