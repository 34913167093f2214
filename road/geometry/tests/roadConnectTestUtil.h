/* Helpers of the reference-line and link-connection tests: junction and arm records, a road
 * with one junction, and message lookups. */
#ifndef KS_ROAD_GEOMETRY_TESTS_ROADCONNECTTESTUTIL_H
#define KS_ROAD_GEOMETRY_TESTS_ROADCONNECTTESTUTIL_H

#include "road/geometry/roadJunction.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <string>

namespace roadtest {

// Zeroes the whole record first, so fields not set here are 0 or null.
inline tRoadJunctionParam juncParam(double x, double y, double z)
{
    tRoadJunctionParam p = {};
    p.x = x;
    p.y = y;
    p.z = z;
    p.Friction = 1.0;
    p.SpeedType = 7;
    return p;
}

// LinkId has to be set to -1 for an arm without a link, as the zeroed record would name object 0.
inline tRoadJunctionArmParam armParam(double angle, double dist = 10, int kind = AD_Length)
{
    tRoadJunctionArmParam p = {};
    p.DistKind = kind;
    p.Dist = dist;
    p.Angle = angle;
    p.LinkId = -1;
    return p;
}

// A road that frees itself, with shortcuts for building on it. Member order matters: r is
// initialised from road, so road must be declared first.
struct ConnectRoad {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();

    int junction(double x, double y, double z = 0)
    {
        const tRoadJunctionParam p = juncParam(x, y, z);
        return RoadAddJunction(r, &p);
    }
    int arm(int junc, double angle, double dist = 10)
    {
        const tRoadJunctionArmParam p = armParam(angle, dist);
        return RoadAddJunctionArm(r, junc, &p);
    }
    /* A straight open link from (x0, y0) to (x1, y1) with one Straight segment. */
    int straightLink(double x0, double y0, double x1, double y1, double z = 0)
    {
        const double len = std::hypot(x1 - x0, y1 - y0);
        // The heading is in degrees: a link from (0, 0) to (0, 50) gets 90.
        tRoadLinkParam p = linkParam(x0, y0, std::atan2(y1 - y0, x1 - x0) * 180 / M_PI, x1, y1);
        p.Node0[2] = p.Node1[2] = z;
        const int link = RoadAddLink(r, &p);
        tRoadSegmentParam s = segParam(ST_Straight, len);
        // No update is run here, so a test that needs the built reference line has to run it
        // itself.
        RoadAddSegment(r, refLineId(r, link), &s, -1, -1, -1);
        return link;
    }
    // The cast is unchecked: id must be that of a registered junction.
    tRoadJunction* junc(int id) const
    {
        return static_cast<tRoadJunction*>(roadObjEntry(r, id)->Record);
    }
    tRoadJunctionArm* armRec(int id) const
    {
        return static_cast<tRoadJunctionArm*>(roadObjEntry(r, id)->Record);
    }
    // Matches a whole message, not a part of one.
    bool hasMsg(const std::string& text) const
    {
        for (int i = 0; i < r->nMsgs; ++i) {
            if (text == r->Msgs[i].Text)
                return true;
        }
        return false;
    }
    // Gives an empty string when the road has no messages.
    std::string lastMsg() const { return r->nMsgs > 0 ? r->Msgs[r->nMsgs - 1].Text : ""; }
};

} // namespace roadtest

#endif
