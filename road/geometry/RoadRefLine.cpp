/*
 * Reference-line records: the start piece of a new piece table, the ends of a line resolved
 * from the objects they are tied to, the per-kind object lists and the flag word.
 *
 * The ends: a link's line takes its end records (fixed when connected or declared fixed); a
 * junction's line takes the arm, aligned reference point or path its start and end reference
 * name. The update asks for both ends before it builds the pieces.
 */
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadStore.h"
#include "road/roadLib.h"

#include <cmath>

namespace {

constexpr double Eps = 1e-9;
constexpr double NoLimit = 1e9;

// Callers pass the larger value first, such as 2.0 and then -2.0, so limits[0] holds the positive
// bound and limits[1] the negative one, whatever the parameter names suggest. A null array is
// skipped.
void setLimits(double limits[2], double lo, double hi)
{
    if (limits != nullptr) {
        limits[0] = lo;
        limits[1] = hi;
    }
}

// The direction is settled before the position, because the lateral offset is applied across dir.
// What the end record does not supply (no arm, no junction, a failed query) keeps the value
// already in the line, and the result is still 0.
int resolveLinkEnd(tRoad* road, tRoadRefLine* rl, int end, double limits[2])
{
    const tRoadLinkEnd& e = rl->Link->End[end];
    double* pos = end == 0 ? rl->StartPos : rl->EndPos;
    double* dir = end == 0 ? rl->StartDir : rl->EndDir;
    const bool armConnected = e.ArmObjId >= 0;
    rl->EndFixed[end] = ((e.ConState & 1) != 0 || armConnected) ? 1 : 0;
    double alpha = 0;
    if (armConnected && roadJunctionArmGetAngle(road, e.ArmObjId, &alpha) == 0) {
        // The line leaves along the arm's angle and arrives against it: alpha = 90 gives (0, 1) at
        // the start and (0, -1) at the end.
        const double a = (end == 0 ? alpha : alpha + 180.0) * M_PI / 180.0;
        dir[0] = std::cos(a);
        dir[1] = std::sin(a);
    }
    double jpos[3];
    if (e.JuncObjId >= 0 && roadJunctionGetPos(road, e.JuncObjId, jpos) == 0) {
        const double c = e.LatOffset;
        pos[0] = jpos[0];
        pos[1] = jpos[1];
        pos[2] = jpos[2];
        // (dir[1], -dir[0]) points to the right of the line, so with dir (1, 0) and an offset of 2
        // the y coordinate drops by 2.
        if (std::fabs(c) >= Eps) {
            pos[0] += c * dir[1];
            pos[1] -= c * dir[0];
        }
    }
    setLimits(limits, NoLimit, -NoLimit);
    return 0;
}

// Acts only on a road flagged as read from file; otherwise the reference stays set and no message
// is added. Once it is -1, roadRefLineResolveEnd returns early, so the warning is not repeated for
// that end.
void dropReference(tRoad* road, tRoadRefLine* rl, int end, const char* format, int ref)
{
    if ((road->StateFlags & ROAD_SF_READ_FROM_FILE) == 0)
        return;
    roadMsgAdd(road, -2, ROAD_MSG_WARN, format, rl->ObjId, ref);
    (end == 0 ? rl->StartRef : rl->EndRef) = -1;
}

/* Start of a junction line at the end of a path, its end at the start of a path. */
int resolvePathEnd(tRoad* road, tRoadRefLine* rl, int end, int pathId)
{
    const int pathEnd = end == 0 ? 1 : 0;
    double xy[2];
    int sign = 1;
    if (roadPathGetEndPoint(road, pathId, pathEnd, xy, &sign) != 0)
        return -1;
    double s = 0;
    int lineId = -1;
    if (roadPathSToRefLineS(road, pathId, 0.0, pathEnd, &s, &lineId) != 0)
        return -1;
    int type = -1;
    const auto* line = static_cast<const tRoadRefLine*>(roadObjGetData(road, lineId, &type));
    if (line == nullptr || type != OT_RefLine)
        return -1;
    const int i = roadNodeListFind(&line->Pieces, s, -1, nullptr);
    const auto* pc = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&line->Pieces, i));
    if (pc == nullptr)
        return -1;
    const double u = s - pc->s;
    double* pos = end == 0 ? rl->StartPos : rl->EndPos;
    double* dir = end == 0 ? rl->StartDir : rl->EndDir;
    pos[0] = xy[0];
    pos[1] = xy[1];
    // The piece stores the left normal (nx, ny); turned right by 90 degrees it gives the direction
    // (ny, -nx), which sign may reverse. The result is not scaled to unit length, and pos[2] keeps
    // its old value.
    dir[0] = sign * (pc->ny[0] + (pc->ny[1] + pc->ny[2] * u) * u);
    dir[1] = sign * -(pc->nx[0] + (pc->nx[1] + pc->nx[2] * u) * u);
    return 0;
}

} // namespace

// Leaves one piece at s = 0, a straight ray from StartPos along StartDir, so both must be resolved
// beforehand. The old pieces are gone even if the insert fails.
int roadRefLineInitPieces(tRoad* road, tRoadRefLine* rl)
{
    if (rl == nullptr)
        return -1;
    roadNodeListClear(road, &rl->Pieces);
    rl->Pieces.Count = 0;
    rl->Pieces.Capacity = 32;
    rl->Pieces.Kind = NK_RefLinePoint;
    rl->Pieces.OwnerId = -1;
    tRoadRefLinePiece pc{};
    pc.id = -1;
    pc.x[0] = rl->StartPos[0];
    pc.y[0] = rl->StartPos[1];
    pc.x[1] = rl->StartDir[0];
    pc.y[1] = rl->StartDir[1];
    pc.nx[0] = -pc.y[1];
    pc.ny[0] = pc.x[1];
    return roadNodeListInsert(road, &rl->Pieces, 0.0, &pc, -1) < 0 ? -1 : 0;
}

// Also returns 0 when a junction line has no reference or an unusable one. Pose, EndFixed and
// limits are then untouched, so the caller must preset limits.
int roadRefLineResolveEnd(tRoad* road, tRoadRefLine* rl, int end, double limits[2])
{
    if (road == nullptr || rl == nullptr || (end != 0 && end != 1))
        return -1;
    if (rl->Link != nullptr)
        return resolveLinkEnd(road, rl, end, limits);

    const int ref = end == 0 ? rl->StartRef : rl->EndRef;
    if (ref == -1)
        return 0;
    const tRoadObj* obj = roadObjEntry(road, ref);
    if (obj == nullptr) {
        dropReference(road, rl, end, "Refline %h has invalid reference object %d", ref);
        return 0;
    }
    double* pos = end == 0 ? rl->StartPos : rl->EndPos;
    double* dir = end == 0 ? rl->StartDir : rl->EndDir;
    switch (obj->Type) {
    case OT_JunctionArm: {
        double p[3] = {pos[0], pos[1], pos[2]};
        double d[3] = {0, 0, 0};
        if (roadJunctionArmGetEnd(road, ref, p, d) != 0)
            return -1;
        pos[0] = p[0];
        pos[1] = p[1];
        pos[2] = p[2];
        // Only the start flips the arm's direction: d = (1, 0) becomes (-1, 0) there and stays (1,
        // 0) at the end.
        dir[0] = end == 0 ? -d[0] : d[0];
        dir[1] = end == 0 ? -d[1] : d[1];
        break;
    }
    case OT_ARP: {
        double xy[2], d[2];
        unsigned flags = 0;
        if (roadARPGetPose(road, ref, xy, d, &flags) != 0)
            return -1;
        // Each end tests its own bit, so one point can be reversed for a line's start and not for
        // its end. The height is left as it was.
        const bool negate = (flags & (end == 0 ? 0x80u : 0x100u)) != 0;
        pos[0] = xy[0];
        pos[1] = xy[1];
        dir[0] = negate ? -d[0] : d[0];
        dir[1] = negate ? -d[1] : d[1];
        break;
    }
    case OT_LanePath:
    case OT_UserPath:
        if (resolvePathEnd(road, rl, end, ref) != 0)
            return -1;
        break;
    default:
        dropReference(road, rl, end, "Refline %h has invalid referenz object %d", ref);
        return 0;
    }
    rl->EndFixed[end] = 1;
    setLimits(limits, 2.0, -2.0);
    return 0;
}

// A mount is answered with the lists of its parent line. The block is allocated on the first
// request, so a mere lookup can change the record, and null can also mean that the allocation
// failed.
tRoadObjList* roadRefLineGetObjList(tRoad* road, const tRoadObj* entry, int kind)
{
    if (entry == nullptr || kind < 0 || kind >= OLK_N)
        return nullptr;
    const tRoadObj* line = entry;
    if (entry->Type == OT_Mount)
        line = entry->Parent;
    if (line == nullptr || line->Type != OT_RefLine || line->Record == nullptr)
        return nullptr;
    auto* rl = static_cast<tRoadRefLine*>(line->Record);
    if (rl->ObjLists == nullptr) {
        rl->ObjLists = static_cast<tRoadRefObjLists*>(
            roadStoreGetZero(roadStoreOf(road), sizeof(tRoadRefObjLists)));   /* freed with the line */
        if (rl->ObjLists == nullptr)
            return nullptr;
    }
    return &rl->ObjLists->Lists[kind];
}

int roadRefLineSetFlags(tRoad* road, int refLineId, int set, unsigned bits)
{
    int type = -1;
    auto* rl = static_cast<tRoadRefLine*>(roadObjGetData(road, refLineId, &type));
    if (rl == nullptr || type != OT_RefLine)
        return -1;
    // bits is a mask and the other flags are kept: Flags 0x5 with bits 0x4 and set 0 becomes 0x1.
    if (set != 0)
        rl->Flags |= bits;
    else
        rl->Flags &= ~bits;
    return 0;
}
