/* Helpers of the road geometry tests: a road handle that frees itself, its messages, a link
 * added through the interface, and a straight piece table for evaluation without the update. */
#ifndef KS_ROAD_GEOMETRY_TESTS_ROADGEOMTESTUTIL_H
#define KS_ROAD_GEOMETRY_TESTS_ROADGEOMTESTUTIL_H

#include "road/core/roadNodeList.h"
#include "road/core/tests/roadTestUtil.h"
#include "road/geometry/roadLink.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace roadtest {

constexpr double U = ROAD_NODE_UNSET;   /* a node value not given */

/* Whether a message of the road is exactly the text. */
inline bool hasMsg(const tRoad* road, const std::string& text)
{
    for (int i = 0; i < road->nMsgs; ++i)
        if (text == road->Msgs[i].Text)
            return true;
    return false;
}

inline std::vector<std::string> msgsSince(const tRoad* road, int from)
{
    std::vector<std::string> out;
    for (int i = from; i < road->nMsgs; ++i)
        out.push_back(road->Msgs[i].Text);
    return out;
}

/* Whether a message of the road holds the text. */
inline bool hasMsgPart(const tRoad* road, const std::string& text)
{
    for (const std::string& m : msgsSince(road, 0))
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

inline tRoadLinkParam linkParam(double x0, double y0, double heading, double x1, double y1)
{
    tRoadLinkParam p = {};
    p.Node0[0] = x0;
    p.Node0[1] = y0;
    p.Node1[0] = x1;
    p.Node1[1] = y1;
    p.Heading0 = p.Heading1 = heading;
    p.Friction = 1.0;
    p.Junc0 = p.Junc1 = -1;
    p.Arm0 = p.Arm1 = -1;
    p.SpeedType = 7;
    return p;
}

/* A segment record of a kind with its first three parameters. */
inline tRoadSegmentParam segParam(int kind, double p0 = 0, double p1 = 0, double p2 = 0)
{
    tRoadSegmentParam p = {};
    p.Kind = kind;
    p.P[0] = p0;
    p.P[1] = p1;
    p.P[2] = p2;
    return p;
}

inline tRoadLink* linkRec(const tRoad* road, int linkObjId)
{
    return static_cast<tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
}

inline int refLineId(const tRoad* road, int linkObjId)
{
    return linkRec(road, linkObjId)->RefLine.ObjId;
}

/* Replaces the piece table by one straight piece of length len from the start point along the
 * start direction, as the update builds it (with the link's junction entries at its ends), on
 * a road 10 m wide to either side. */
inline void straightPieces(tRoad* road, tRoadRefLine* rl, double len)
{
    roadNodeListClear(road, &rl->Pieces);
    rl->Pieces.Kind = NK_RefLinePoint;
    rl->Pieces.OwnerId = -1;
    const double dx = rl->StartDir[0], dy = rl->StartDir[1];
    tRoadRefLinePiece p = {};
    p.id = -1;
    p.tBound[0] = -10;
    p.tBound[1] = 10;
    p.x[0] = rl->StartPos[0];
    p.y[0] = rl->StartPos[1];
    p.x[1] = dx;
    p.y[1] = dy;
    p.nx[0] = -dy;
    p.ny[0] = dx;
    roadNodeListInsert(road, &rl->Pieces, 0, &p, -1);
    p.x[0] += len * dx;
    p.y[0] += len * dy;
    roadNodeListInsert(road, &rl->Pieces, len, &p, -1);
    rl->Length = len;
    if (rl->Link != nullptr) {   /* open ends: the junction entries are the ends */
        for (int i = 0; i < 3; ++i) {
            rl->Link->End[0].sJuncEntry[i] = 0;
            rl->Link->End[1].sJuncEntry[i] = len;
        }
    }
}

} // namespace roadtest

#endif
