/*
 * Marker items of the segment-based road description: the line "Marker <kind> ..." places driver
 * and manoeuvre markers, wind and user markers and scene objects on the road.
 *
 * Every kind reads its start and length first. A required word that is missing leaves the item
 * out without a message (only the traffic furniture kinds warn); a word with a default takes it
 * for "- " or an empty word, but not once the line has ended.
 */
#include "road/files/roadSegDef.h"
#include "road/files/roadParTxtRec.h"
#include "road/files/roadSegDefSlots.h"

#include "road/files/roadFiles.h"
#include "road/geometry/roadRefLine.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using roadsegdef::def;
using roadsegdef::num;
using roadsegdef::opt;
using roadsegdef::req;
using roadsegdef::textValue;
using roadsegdef::tStr;

/* Start and length of an item as texts, with the end reference and the to-the-end flag. */
struct tSpan {
    tStr s0, s1;
    int  endRef = 0;
    int  toEnd = 0;
};

bool span(tRoad* road, const char* objWord, int nv, double offset, tSpan* sp)
{
    char *s0 = nullptr, *s1 = nullptr;
    const int rc =
        roadSegDefStartLen(road, objWord, nv, offset, &s0, &s1, &sp->endRef, &sp->toEnd);
    sp->s0.reset(s0);
    sp->s1.reset(s1);
    return rc == 0 && s0 != nullptr && s1 != nullptr;
}

/* The side word of one character; 0 when missing, too long or "- ". */
char sideWord()
{
    char* w = nullptr;
    const int rc = roadSegDefWord(&w);
    const tStr hold(w);
    return rc == 0 && strlen(w) == 1 ? w[0] : 0;
}

/* The lateral reference on the driving side: the left road edge in left-hand traffic. */
const char* drivingSideRef(const tRoad* road)
{
    return RoadGetDrivingSide(road) == 1 ? "1" : "-1";
}

/* The value's text with its sign changed, its NamedValue kept; the text itself when kept. */
std::string signedText(const tRoadSegDefValue& v, bool negate)
{
    if (!negate)
        return v.Text != nullptr ? v.Text : num(v.Value);
    return roadsegdef::named(v.Name, v.Value == 0 ? 0.0 : -v.Value);
}

/* The rest of the line without its leading blanks; the reading position moves to the end. */
std::string restOfLine()
{
    std::string_view rest = roadSegDefRest();
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    std::string out(rest);
    roadSegDefSkipRest();
    return out;
}

int add(tRoad* road, int parentId, int type, const tRoadParTxtRec& r)
{
    return roadAddObjectParTxtAuto(road, parentId, -1, type, r.get(), -1);
}

int rangeParent(tRoad* road, tRoadParTxtRec& r, const tSpan& sp, int parentId, int curSeg, int nv)
{
    return roadSegDefRangeParent(road, r.get(), 0, sp.toEnd, parentId, curSeg, nv);
}

/* One object per side for "l", "r" and "b": the side flag and t (its sign changed on the right). */
void perSide(tRoad* road, tRoadParTxtRec& r, int type, int parentId, char side, int tSlot,
             int sideSlot, const tRoadSegDefValue& t)
{
    if (side == 'l' || side == 'b') {
        r.set(sideSlot, "1");
        r.set(tSlot, signedText(t, false).c_str());
        add(road, parentId, type, r);
    }
    if (side == 'r' || side == 'b') {
        r.set(sideSlot, "-1");
        r.set(tSlot, signedText(t, true).c_str());
        add(road, parentId, type, r);
    }
}

void guidePost(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_GuidePost);
    if (!r || !span(road, "guide post", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, sp.s1.get());
    r.set(4, "0");
    r.set(5, std::to_string(sp.endRef).c_str());
    tRoadSegDefValue t = {};
    char side = 0;
    if (req(r, 3) && roadSegDefNamedNum(&t, "0.0") == 0 && (side = sideWord()) != 0) {
        opt(r, 7);
        const int parent = rangeParent(road, r, sp, parentId, curSeg, nv);
        perSide(road, r, OT_GuidePost, parent, side, 2, 6, t);
    }
    roadSegDefValueClear(&t);
}

void treeStrip(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_TreeStrip);
    if (!r || !span(road, "tree strip", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, sp.s1.get());
    r.set(9, "0");
    r.set(10, std::to_string(sp.endRef).c_str());
    tRoadSegDefValue t = {};
    char side = 0;
    bool ok = req(r, 3) && roadSegDefNamedNum(&t, nullptr) == 0 && (side = sideWord()) != 0;
    for (int slot : {6, 5, 4, 8, 7})
        ok = ok && req(r, slot);
    if (ok) {
        opt(r, 12);
        const int parent = rangeParent(road, r, sp, parentId, curSeg, nv);
        perSide(road, r, OT_TreeStrip, parent, side, 2, 11, t);
    }
    roadSegDefValueClear(&t);
}

void signPlate(tRoad* road, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_SignPlate);
    if (!r || !span(road, "sign plate", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(7, "0");
    bool ok = true;
    for (int slot : {1, 2, 4, 3, 5, 6})
        ok = ok && req(r, slot);
    if (!ok)
        return;
    r.set(8, "0");
    opt(r, 9);
    opt(r, 10);
    add(road, parentId, OT_SignPlate, r);
}

void roadPainting(tRoad* road, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_RoadPainting);
    if (!r || !span(road, "road painting", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(5, "0");
    double p = 0;
    if (!req(r, 1) || roadSegDefNum(&p) != 0 || !req(r, 3) || !req(r, 4))
        return;
    r.set(6, "0");
    r.set(2, num(-p).c_str());
    /* A number and a one-letter word of older texts, without meaning here. */
    double unused = 0;
    roadSegDefNumDef(&unused, 0);
    char* w = nullptr;
    roadSegDefWord(&w);
    free(w);
    opt(r, 7);
    opt(r, 8);
    add(road, parentId, OT_RoadPainting, r);
}

void geoObj(tRoad* road, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_Geometry);
    if (!r || !span(road, "geometry", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, sp.s1.get());
    r.set(19, "0");
    r.set(20, std::to_string(sp.endRef).c_str());
    double p = 0;
    char side = 0;
    bool ok = req(r, 3) && roadSegDefNum(&p) == 0 && (side = sideWord()) != 0;
    for (int slot : {11, 10, 9, 22, 5, 8})
        ok = ok && req(r, slot);
    if (!ok)
        return;
    r.set(6, r.text(5));
    r.set(7, r.text(5));
    opt(r, 23);
    opt(r, 24);
    /* (t, side flag) of each object the side word asks for. */
    struct {
        double t;
        const char* flag;
    } objs[2];
    int n = 0;
    switch (side) {
    case 'l': objs[n++] = {p, "1"}; break;
    case 'r': objs[n++] = {-p, "-1"}; break;
    case 'b': objs[n++] = {p, "1"}; objs[n++] = {-p, "-1"}; break;
    case 'c': objs[n++] = {p, "0"}; break;
    case 'C': objs[n++] = {p, "0"}; objs[n++] = {-p, "0"}; break;
    default: break;
    }
    for (int i = 0; i < n; ++i) {
        r.set(2, num(objs[i].t).c_str());
        r.set(21, objs[i].flag);
        add(road, parentId, OT_Geometry, r);
    }
}

void bridge(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_Bridge);
    if (!r || !span(road, "bridge", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, sp.s1.get());
    r.set(7, "0");
    r.set(8, std::to_string(sp.endRef).c_str());
    bool ok = true;
    for (int slot : {4, 2, 3, 5, 6})
        ok = ok && req(r, slot);
    if (!ok || !def(r, 12, "Textures/Concrete_1.jpg"))
        return;
    /* Up to three style words by the road file's names; a word not given keeps 1. */
    bool more = true;
    for (int slot : {9, 10, 11}) {
        int v = 1;
        char* w = nullptr;
        const int rc = more ? roadSegDefWord(&w) : -1;
        more = rc >= 0;
        if (rc == 0)
            v = slot == 9 ? roadNoneStdFromStr(w) : roadStdTypeFromStr(w);
        free(w);
        r.set(slot, std::to_string(v).c_str());
    }
    add(road, rangeParent(road, r, sp, parentId, curSeg, nv), OT_Bridge, r);
}

void tunnel(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_Tunnel);
    if (!r || !span(road, "tunnel", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, sp.s1.get());
    r.set(2, "0");
    r.set(3, std::to_string(sp.endRef).c_str());
    bool ok = true;
    for (int slot : {9, 7, 8, 4, 5})
        ok = ok && req(r, slot);
    if (!ok)
        return;
    r.set(6, "0");
    if (def(r, 10, "Textures/Concrete_1.jpg"))
        add(road, rangeParent(road, r, sp, parentId, curSeg, nv), OT_Tunnel, r);
}

void velSign(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_MarkerDrvSpeed);
    if (!r || !span(road, "drv speed", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, sp.s1.get());
    r.set(2, "-0.5");
    r.set(3, "0");
    r.set(4, std::to_string(sp.endRef).c_str());
    r.set(5, drivingSideRef(road));
    r.set(6, "1");
    if (req(r, 7) && def(r, 8, "ms"))
        add(road, rangeParent(road, r, sp, parentId, curSeg, nv), OT_MarkerDrvSpeed, r);
}

void stop(tRoad* road, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_MarkerDrvStop);
    if (!r || !span(road, "drv stop", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, "-0.5");
    r.set(2, "0");
    r.set(3, drivingSideRef(road));
    r.set(4, "1");
    r.set(5, "0");
    r.set(6, "-1");
    if (req(r, 7))
        add(road, parentId, OT_MarkerDrvStop, r);
}

void pylon(tRoad* road, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_MarkerDrvPylon);
    if (!r || !span(road, "drv pylon", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(2, "0");
    r.set(3, "0");
    r.set(4, "1");
    if (req(r, 1) && req(r, 5))
        add(road, parentId, OT_MarkerDrvPylon, r);
}

void sideWind(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_MarkerEnvWind);
    if (!r || !span(road, "wind", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, sp.s1.get());
    r.set(2, "0");
    r.set(3, std::to_string(sp.endRef).c_str());
    r.set(4, "1");
    if (req(r, 5) && req(r, 6) && def(r, 7, "ms"))
        add(road, rangeParent(road, r, sp, parentId, curSeg, nv), OT_MarkerEnvWind, r);
}

void trigger(tRoad* road, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_MarkerDrivManTrigger);
    if (!r || !span(road, "drivMan trigger", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, "0");
    r.set(2, "1");
    if (req(r, 4) && req(r, 3))
        add(road, parentId, OT_MarkerDrivManTrigger, r);
}

/* A manoeuvre command or jump: the rest of the line is the command. */
void command(tRoad* road, int type, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(type);
    if (!r || !span(road, type == OT_MarkerDrivManCmd ? "drivMan cmd" : "drivMan jump", nv, offset,
                    &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, "0");
    r.set(2, "1");
    const std::string cmd = restOfLine();
    if (cmd.empty() && type == OT_MarkerDrivManCmd)
        return;   /* a command without text does nothing; a jump without one still jumps */
    r.set(3, cmd.c_str());
    add(road, parentId, type, r);
}

/* Any other kind word names a user-defined marker type; the rest of the line holds its values. */
void userMarker(tRoad* road, const char* kind, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_MarkerUser);
    if (!r || !span(road, "user defined marker", nv, offset, &sp))
        return;
    r.set(0, sp.s0.get());
    r.set(1, sp.s1.get());
    r.set(2, "-0.5");
    r.set(3, "0");
    r.set(4, std::to_string(sp.endRef).c_str());
    r.set(5, drivingSideRef(road));
    r.set(6, "1");
    /* In effect: an inactive user marker would read as the end of a range. */
    r.set(7, "1");
    r.set(8, kind);
    r.set(9, restOfLine().c_str());
    add(road, rangeParent(road, r, sp, parentId, curSeg, nv), OT_MarkerUser, r);
}

} // namespace

int roadSegDefRangeParent(tRoad* road, tRoadParTxt* rec, int startSlot, int toEnd, int parentId,
                          int curSeg, int nv)
{
    if (!toEnd || curSeg < 0 || curSeg == parentId)
        return parentId;
    const tRoadObj* e = roadObjEntry(road, curSeg);
    if (e == nullptr || e->Type != OT_Segment)
        return parentId;
    const double s0 = static_cast<const tRoadSegment*>(e->Record)->s0;
    const char* t = rec != nullptr ? rec[startSlot].Text : nullptr;
    if (!nv && s0 != 0 && t != nullptr) {
        const std::string rel = num(textValue(t) - s0);
        free(rec[startSlot].Text);
        rec[startSlot].Text = strdup(rel.c_str());
    }
    return curSeg;
}

void roadSegDefMarker(tRoad* road, const char* kind, int parentId, int curSeg, double offset,
                      int nv)
{
    if (road == nullptr || kind == nullptr || kind[0] == '\0')
        return;   /* a "Marker" line without kind word */
    const std::string_view k = kind;
    if (k == "TrfSign")
        roadSegDefTrfSign(road, parentId, curSeg, offset, nv);
    else if (k == "TrfLight")
        roadSegDefTrfLight(road, parentId, curSeg, offset, nv);
    else if (k == "TrfBarrier")
        roadSegDefTrfBarrier(road, parentId, curSeg, offset, nv);
    else if (k == "RoadMarking")
        roadSegDefRoadMarking(road, parentId, curSeg, offset, nv);
    else if (k == "GuidePost")
        guidePost(road, parentId, curSeg, offset, nv);
    else if (k == "TreeStrip")
        treeStrip(road, parentId, curSeg, offset, nv);
    else if (k == "SignPlate")
        signPlate(road, parentId, offset, nv);
    else if (k == "RoadPainting")
        roadPainting(road, parentId, offset, nv);
    else if (k == "GeoObj")
        geoObj(road, parentId, offset, nv);
    else if (k == "Bridge")
        bridge(road, parentId, curSeg, offset, nv);
    else if (k == "Tunnel")
        tunnel(road, parentId, curSeg, offset, nv);
    else if (k == "VelSign")
        velSign(road, parentId, curSeg, offset, nv);
    else if (k == "Stop")
        stop(road, parentId, offset, nv);
    else if (k == "Pylon")
        pylon(road, parentId, offset, nv);
    else if (k == "SideWind")
        sideWind(road, parentId, curSeg, offset, nv);
    else if (k == "TriggerPoint")
        trigger(road, parentId, offset, nv);
    else if (k == "Cmd")
        command(road, OT_MarkerDrivManCmd, parentId, offset, nv);
    else if (k == "DMjmp")
        command(road, OT_MarkerDrivManJump, parentId, offset, nv);
    else
        userMarker(road, kind, parentId, curSeg, offset, nv);
}
