/*
 * Splitting a link at s: the old link keeps what lies before s and ends there; a new link
 * continues it to the old end with everything behind s and the old end's junction connection.
 */
#include "road/geometry/roadLinkEdit.h"

#include "road/eval/roadMarker.h"
#include "road/eval/roadPath.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLinkConnect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tolerance for comparing positions along the line and point coordinates: something that starts
// within 1e-9 before the cut counts as starting at the cut.
constexpr double Eps = 1e-9;
constexpr int ErrSplit = -12;

// Turns a direction vector into degrees in the range 0 to below 360: (0, -1) gives -90 from atan2
// and so 270.
double headingDeg(const double dir[2])
{
    double h = std::atan2(dir[1], dir[0]) * 180.0 / M_PI;
    if (h < 0)
        h += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360.0, which has to come out as 0.
    return h >= 360.0 ? h - 360.0 : h;
}

/* Object ids of a list of the line that start at or behind s. */
std::vector<int> startingFrom(tRoad* road, tRoadLink* link, int kind, double s)
{
    // The ids are copied out before the caller deletes anything, so the deletes may change the
    // list without upsetting this loop. The test looks at the start of the range alone: an object
    // that begins before s and reaches past it is not collected. A missing list gives an empty
    // result.
    std::vector<int> ids;
    if (const tRoadObjList* list = roadLinkGetObjList(road, link, kind); list != nullptr) {
        for (int i = 0; i < list->Count; ++i) {
            if (list->Items[i]->sRange[0] >= s - Eps)
                ids.push_back(list->Items[i]->ObjId);
        }
    }
    return ids;
}

// Removes from the old link what starts at or behind s. It has to run after the content transfer,
// which still needs these objects on the old link.
void deleteBehind(tRoad* road, tRoadLink* link, double s)
{
    for (int mount : startingFrom(road, link, OLK_Mount, s)) {
        const tRoadObj* e = roadObjEntry(road, mount);
        // Signs and lights hang on the mount as children, so they go before it, last slot first.
        // Their ids are gathered beforehand because deleting may change the slots being walked.
        std::vector<int> kids;
        for (int i = 0; e != nullptr && i < roadObjChildren(e).nSlots; ++i) {
            const tRoadObj* c = roadObjChildren(e).Slots[i];
            if (c != nullptr && (c->Type == OT_TrfSign || c->Type == OT_TrfLight))
                kids.push_back(c->Id);
        }
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            RoadDeleteSensorObject(road, *it);
        RoadDeleteSensorObject(road, mount);
    }
    for (int kind : {OLK_RoadMarking, OLK_TrfBarrier, OLK_TreeStrip, OLK_Geometry, OLK_GuidePost,
                     OLK_RoadPainting, OLK_SignPlate, OLK_Bridge, OLK_Tunnel, OLK_RoadSurface}) {
        for (int id : startingFrom(road, link, kind, s))
            RoadDeleteSensorObject(road, id);
    }
    for (int id : startingFrom(road, link, OLK_Marker, s))
        RoadDeleteMarker(road, id);
    for (int id : startingFrom(road, link, OLK_Bump, s))
        RoadDeleteBump(road, id);
}

// Walks back from the last section, freeing those that start behind s, until one starts at or
// before s and is shortened to end there. With sections at 0, 40 and 80 and s = 50, the one at 80
// goes and the one at 40 gets length 10. The first section is never freed, so the link keeps at
// least one.
void cutLaneSections(tRoad* road, tRoadLink* link, double s)
{
    for (tRoadLaneSection* ls = link->LastLaneSection; ls != nullptr;) {
        // Read before the section may be freed.
        tRoadLaneSection* prev = ls->Prev;
        if (s < ls->s0 && ls != link->FirstLaneSection) {
            roadLaneSectionFree(road, ls);
            roadPathsUpdate(road);
        } else {
            ls->Length = s - ls->s0;
            break;
        }
        ls = prev;
    }
    roadUpdMarkObj(road, link->ObjId);
}

/* The kept text record of a point-list segment: the point count and three texts a point. */
constexpr int SegPointCountSlot = 29, SegPointSlot = 30, SegPointPer = 3;

/* The kept point texts follow the points: n rows remain, the last one empty when the cut
 * point was appended. */
void cutKeptPoints(tRoadObj* entry, int keep, bool appended)
{
    tRoadParTxt* names = entry != nullptr ? entry->ParTxt : nullptr;
    if (names == nullptr || names[SegPointSlot].Arr == nullptr)
        return;
    const int old = roadParTxtSlotCount(names, SegPointCountSlot);
    const int n = std::min(keep, old) + (appended ? 1 : 0);
    char** rows = names[SegPointSlot].Arr;
    // Frees the texts of the dropped points. With 5 old points, 3 kept and the cut appended, n is
    // 4: slots 9 to 14 are emptied, and 9 to 11 now serve as the blank row of the new point.
    for (int i = std::min(keep, old) * SegPointPer; i < old * SegPointPer; ++i) {
        free(rows[i]);
        rows[i] = nullptr;
    }
    // More rows are needed just when all old points stay and one is appended. Nothing was freed
    // above in that case, so if realloc fails the old array and its count still match.
    if (n > old) {
        auto* grown = static_cast<char**>(realloc(rows, static_cast<size_t>(n * SegPointPer) * sizeof(char*)));
        if (grown == nullptr)
            return;
        for (int i = old * SegPointPer; i < n * SegPointPer; ++i)
            grown[i] = nullptr;
        names[SegPointSlot].Arr = grown;
    }
    char buf[16];
    snprintf(buf, sizeof buf, "%d", n);
    if (char* text = strdup(buf); text != nullptr) {
        free(names[SegPointCountSlot].Text);
        names[SegPointCountSlot].Text = text;
    }
}

/* A point list ends at the cut point: the points behind the interval that holds s go, and the
 * cut point (in the segment's own frame when its points are relative) becomes the last. */
void cutPointList(tRoad* road, tRoadSegment* seg, double s, const double cut[2],
                  const double dir[2])
{
    double p[2] = {cut[0], cut[1]};
    if (seg->P[2] == 0) {
        // StartRot holds the sine first, then the cosine. Turning the offset from the start by -h
        // gives local coordinates: with start (10, 5), heading 90 degrees and cut (10, 8), the
        // offset (0, 3) becomes (3, 0).
        const double h = std::atan2(seg->StartRot[0], seg->StartRot[1]);
        const double c = std::cos(-h), sn = std::sin(-h);
        const double dx = p[0] - seg->StartPos[0], dy = p[1] - seg->StartPos[1];
        p[0] = c * dx - sn * dy;
        p[1] = sn * dx + c * dy;
    }
    /* The start point is the segment's own: the points are keyed by their s from it, and
     * those up to the one whose interval holds the cut stay. */
    const double local = s - seg->s0;
    // Index of the last point at or before the cut, or -1 if there is none, so i + 1 is the number
    // kept. With points at 10, 20 and 30, s0 = 100 and s = 125, local is 25, i is 1 and the third
    // point goes.
    int i = -1;
    for (int k = 0; k < seg->Points.Count; ++k) {
        if (seg->Points.Items[k]->s <= local + Eps)
            i = k;
    }
    const int n = seg->Points.Count;
    if (i + 1 <= n - 1)
        roadNodeListDelRange(road, &seg->Points, i + 1, n - 1);
    bool appended = false;
    const auto* last = seg->Points.Count > 0
                           ? static_cast<const tRoadNode2D*>(roadNodeListGet(&seg->Points, seg->Points.Count - 1))
                           : nullptr;
    // A cut that falls on the last kept point adds nothing, which avoids two points in the same
    // place.
    if (last == nullptr || std::fabs(last->x - p[0]) > Eps || std::fabs(last->y - p[1]) > Eps) {
        tRoadNode2D pt = {};
        pt.Head.Id = -1;
        pt.x = p[0];
        pt.y = p[1];
        pt.Position = -1;
        appended = roadNodeListInsert(road, &seg->Points, seg->Length + 1, &pt, -1) >= 0;
    }
    cutKeptPoints(roadObjEntry(road, seg->ObjId), std::min(i + 1, n), appended);
    seg->P[0] = dir[0];
    seg->P[1] = dir[1];
    seg->Flags |= ROAD_SEG_REFIT;
}

// Works from the end of the line backwards: segments starting at or behind s are deleted, the
// first one starting before s is shortened, and the walk stops. A segment at s0 = 30 with length
// 50 cut at s = 60 loses 20 from its end.
void cutSegments(tRoad* road, tRoadLink* link, double s, const double cut[2], const double dir[2])
{
    tRoadRefLine& rl = link->RefLine;
    for (tRoadSegment* seg = rl.LastSeg; seg != nullptr;) {
        tRoadSegment* prev = seg->Prev;
        if (seg->s0 >= s - Eps) {
            roadSegDelete(road, seg->ObjId);
        } else {
            if (seg->Kind == ST_PointList)
                cutPointList(road, seg, s, cut, dir);
            else
                roadSegTrimEnd(seg, seg->s0 + seg->Length - s);
            roadUpdMarkObj(road, seg->ObjId);
            break;
        }
        seg = prev;
    }
}

} // namespace

// Splits in a fixed order: create the new link at the cut, hand over the content, and only then
// cut the old link, because the transfer reads what the cut removes. Last, the junction arm moves
// to the new link. Returns the new link's id, or -1 on failure.
int roadLinkSplit(tRoad* road, int linkObjId, double s)
{
    tRoadObj* e = roadObjEntry(road, linkObjId);
    auto* link = e != nullptr ? static_cast<tRoadLink*>(e->Record) : nullptr;
    if (link == nullptr)
        return -1;
    const double L = link->RefLine.Length;
    // An s within Eps of either end is refused, so neither link ends up without length.
    tRoadSegment* held = s > Eps && s < L - Eps ? roadRefLineFindSeg(&link->RefLine, s) : nullptr;
    if (held == nullptr) {
        roadMsgAdd(road, ErrSplit, ROAD_MSG_ERR, "Split link - s not in link range");
        return -1;
    }
    if (held->Kind == ST_File) {
        roadMsgAdd(road, ErrSplit, ROAD_MSG_ERR,
                   "Split link - splitting a segment of type 'ST_File' is not possible");
        return -1;
    }
    double xy[2], dir[2], z = 0;
    if (roadLinkCalcXY(link, s, 0, xy, dir) != 0 ||
        roadLinkCalcZ(link, s, 0, &z, nullptr, nullptr) != 0)
        return -1;

    tRoadLinkParam p = {};
    p.Node0[0] = xy[0];
    p.Node0[1] = xy[1];
    p.Node0[2] = z;
    p.Heading0 = headingDeg(dir);
    p.Junc0 = -1;
    p.Arm0 = -1;
    for (int i = 0; i < 3; ++i)
        p.Node1[i] = link->RefLine.EndPos[i];
    p.Heading1 = headingDeg(link->RefLine.EndDir);
    p.Junc1 = link->End[1].ConState != 0 ? -1 : -2;
    p.Arm1 = -1;
    p.Friction = link->Friction;
    p.SpeedType = link->SpeedType;
    const int newId = RoadAddLinkWithId(road, &p, -1, -1);
    if (newId < 0) {
        roadMsgAdd(road, ErrSplit, ROAD_MSG_ERR, "Split link - failed to add new link");
        return -1;
    }
    auto* nl = static_cast<tRoadLink*>(roadObjEntry(road, newId)->Record);
    if (link->Material != nullptr) {   /* the road's texture goes on */
        tRoadMaterialParTxt m;
        if (roadGetMaterialParTxt(road, linkObjId, 0, &m) == 0)
            roadSetMaterialParTxt(road, newId, 0, &m);
        roadMaterialParTxtClear(&m);
    }

    roadObjSetMark(road, linkObjId, newId);
    const double start[2] = {nl->RefLine.StartPos[0], nl->RefLine.StartPos[1]};
    // The old link has not been cut yet, so a failed transfer is undone by deleting the new link.
    if (roadLinkContentTransfer(road, linkObjId, newId, L, 0, start, s, ROAD_TRANSFER_SPLIT) != 0) {
        RoadDeleteLink(road, newId);
        return -1;
    }
    // Remembered before the disconnect below, since the arm is needed again for the new link.
    const int armId = link->End[1].ArmObjId;

    deleteBehind(road, link, s);
    cutLaneSections(road, link, s);
    cutSegments(road, link, s, start, dir);
    for (int i = 0; i < 2; ++i)
        link->RefLine.EndPos[i] = start[i];
    link->RefLine.EndDir[0] = dir[0];
    link->RefLine.EndDir[1] = dir[1];
    if (armId >= 0)
        RoadDisconnectLinkFromJunctionArm(road, armId);
    RoadBuilderUpdate(road, PHASE_3);

    // The new link's start is taken from the old link's end after the update, height included, so
    // that both meet in the same point and direction.
    for (int i = 0; i < 3; ++i)
        nl->RefLine.StartPos[i] = link->RefLine.EndPos[i];
    nl->RefLine.StartDir[0] = link->RefLine.EndDir[0];
    nl->RefLine.StartDir[1] = link->RefLine.EndDir[1];
    // A failed check here gives a warning and leaves the arm unconnected, but the split itself
    // goes on.
    if (armId >= 0) {
        if (roadObjCheck(road, nullptr, armId, OT_JunctionArm) != 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Connect link to junction arm failed - invalid junction arm object id '%d'",
                       armId);
        else if (roadObjCheck(road, nullptr, newId, OT_Link) != 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Connect link to junction arm failed - invalid link object id '%d'", newId);
        else
            roadLinkReconnectArm(road, armId, newId, 1, 1);
    }
    return RoadBuilderUpdate(road, MAX_PHASES) < 0 ? -1 : newId;
}

// Checks the id and the busy state before anything is changed. Returns 0 on success, -7 for an
// invalid link, -6 when busy and -12 for any failure of the split; the new link's id is not passed
// on.
int RoadSplitLink(tRoad* road, int linkObjId, double s)
{
    if (int rv = roadObjCheck(road, "Split link", linkObjId, OT_Link); rv != 0)
        return -7;
    if (roadCheckBusy(road))
        return -6;
    return roadLinkSplit(road, linkObjId, s) < 0 ? -12 : 0;
}
