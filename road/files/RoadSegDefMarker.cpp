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
#include <vector>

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

/* Slots whose texts do not come from words: a literal, or a value of the item itself. */
enum class tFrom { Text, Start, End, EndRef, DrvSide };
struct tFixed {
    int slot;
    tFrom from;
    const char* text;
};
tFixed lit(int slot, const char* text) { return {slot, tFrom::Text, text}; }
tFixed at(int slot, tFrom from) { return {slot, from, nullptr}; }

/* A word of the line into a slot: required, with a default, or optional. */
struct tWord {
    int slot;
    const char* dflt;
    bool optional;
};
tWord need(int slot) { return {slot, nullptr, false}; }
tWord orElse(int slot, const char* dflt) { return {slot, dflt, false}; }
tWord maybe(int slot) { return {slot, nullptr, true}; }

constexpr const char* Concrete = "Textures/Concrete_1.jpg";

/* Starts an item: its start and length, then the slots that do not come from words. */
bool begin(tRoad* road, tRoadParTxtRec& r, const char* objWord, int nv, double offset, tSpan* sp,
           const std::vector<tFixed>& fixed)
{
    if (!r || !span(road, objWord, nv, offset, sp))
        return false;
    const std::string endRef = std::to_string(sp->endRef);
    for (const tFixed& f : fixed) {
        switch (f.from) {
        case tFrom::Text: r.set(f.slot, f.text); break;
        case tFrom::Start: r.set(f.slot, sp->s0.get()); break;
        case tFrom::End: r.set(f.slot, sp->s1.get()); break;
        case tFrom::EndRef: r.set(f.slot, endRef.c_str()); break;
        case tFrom::DrvSide: r.set(f.slot, drivingSideRef(road)); break;
        }
    }
    return true;
}

/* The words in reading order; false when a required one or one with a default fails. */
bool words(tRoadParTxtRec& r, const std::vector<tWord>& ws)
{
    for (const tWord& w : ws) {
        if (w.optional)
            opt(r, w.slot);
        else if (!(w.dflt != nullptr ? def(r, w.slot, w.dflt) : req(r, w.slot)))
            return false;
    }
    return true;
}

/* Up to three bridge style words by the road file's names; a word not given keeps 1. */
bool bridgeStyles(tRoadParTxtRec& r)
{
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
    return true;
}

/* The kinds whose words go straight into slots. */
struct tPlainKind {
    const char* word;
    int type;
    const char* objWord;
    bool toEnd;   /* hangs on the current segment when it runs to the segment's end */
    std::vector<tFixed> fixed;
    std::vector<tWord> words;
    bool (*more)(tRoadParTxtRec& r);   /* further words, or NULL */
};

const std::vector<tPlainKind>& plainKinds()
{
    using F = tFrom;
    static const std::vector<tPlainKind> kinds = {
        {"SignPlate", OT_SignPlate, "sign plate", false,
         {at(0, F::Start), lit(7, "0"), lit(8, "0")},
         {need(1), need(2), need(4), need(3), need(5), need(6), maybe(9), maybe(10)}, nullptr},
        {"Bridge", OT_Bridge, "bridge", true,
         {at(0, F::Start), at(1, F::End), lit(7, "0"), at(8, F::EndRef)},
         {need(4), need(2), need(3), need(5), need(6), orElse(12, Concrete)}, bridgeStyles},
        {"Tunnel", OT_Tunnel, "tunnel", true,
         {at(0, F::Start), at(1, F::End), lit(2, "0"), at(3, F::EndRef), lit(6, "0")},
         {need(9), need(7), need(8), need(4), need(5), orElse(10, Concrete)}, nullptr},
        {"VelSign", OT_MarkerDrvSpeed, "drv speed", true,
         {at(0, F::Start), at(1, F::End), lit(2, "-0.5"), lit(3, "0"), at(4, F::EndRef),
          at(5, F::DrvSide), lit(6, "1")},
         {need(7), orElse(8, "ms")}, nullptr},
        {"Stop", OT_MarkerDrvStop, "drv stop", false,
         {at(0, F::Start), lit(1, "-0.5"), lit(2, "0"), at(3, F::DrvSide), lit(4, "1"),
          lit(5, "0"), lit(6, "-1")},
         {need(7)}, nullptr},
        {"Pylon", OT_MarkerDrvPylon, "drv pylon", false,
         {at(0, F::Start), lit(2, "0"), lit(3, "0"), lit(4, "1")}, {need(1), need(5)}, nullptr},
        {"SideWind", OT_MarkerEnvWind, "wind", true,
         {at(0, F::Start), at(1, F::End), lit(2, "0"), at(3, F::EndRef), lit(4, "1")},
         {need(5), need(6), orElse(7, "ms")}, nullptr},
        {"TriggerPoint", OT_MarkerDrivManTrigger, "drivMan trigger", false,
         {at(0, F::Start), lit(1, "0"), lit(2, "1")}, {need(4), need(3)}, nullptr},
    };
    return kinds;
}

void plainKind(tRoad* road, const tPlainKind& k, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(k.type);
    if (!begin(road, r, k.objWord, nv, offset, &sp, k.fixed) || !words(r, k.words) ||
        (k.more != nullptr && !k.more(r)))
        return;
    add(road, k.toEnd ? rangeParent(road, r, sp, parentId, curSeg, nv) : parentId, k.type, r);
}

/* Guide posts and tree strips: one object per side word letter, t mirrored on the right. */
struct tSidedKind {
    int type;
    const char* objWord;
    std::vector<tFixed> fixed;
    const char* tDefault;   /* NULL: t is required */
    std::vector<tWord> after;
    int sideSlot;
};

void sidedKind(tRoad* road, const tSidedKind& k, int parentId, int curSeg, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(k.type);
    if (!begin(road, r, k.objWord, nv, offset, &sp, k.fixed))
        return;
    tRoadSegDefValue t = {};
    char side = 0;
    if (req(r, 3) && roadSegDefNamedNum(&t, k.tDefault) == 0 && (side = sideWord()) != 0 &&
        words(r, k.after)) {
        const int parent = rangeParent(road, r, sp, parentId, curSeg, nv);
        perSide(road, r, k.type, parent, side, 2, k.sideSlot, t);
    }
    roadSegDefValueClear(&t);
}

void guidePost(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    static const tSidedKind k = {OT_GuidePost, "guide post",
                                 {at(0, tFrom::Start), at(1, tFrom::End), lit(4, "0"),
                                  at(5, tFrom::EndRef)},
                                 "0.0", {maybe(7)}, 6};
    sidedKind(road, k, parentId, curSeg, offset, nv);
}

void treeStrip(tRoad* road, int parentId, int curSeg, double offset, int nv)
{
    static const tSidedKind k = {
        OT_TreeStrip, "tree strip",
        {at(0, tFrom::Start), at(1, tFrom::End), lit(9, "0"), at(10, tFrom::EndRef)}, nullptr,
        {need(6), need(5), need(4), need(8), need(7), maybe(12)}, 11};
    sidedKind(road, k, parentId, curSeg, offset, nv);
}

void roadPainting(tRoad* road, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(OT_RoadPainting);
    if (!begin(road, r, "road painting", nv, offset, &sp,
               {at(0, tFrom::Start), lit(5, "0"), lit(6, "0")}))
        return;
    double p = 0;
    if (!req(r, 1) || roadSegDefNum(&p) != 0 || !req(r, 3) || !req(r, 4))
        return;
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
    if (!begin(road, r, "geometry", nv, offset, &sp,
               {at(0, tFrom::Start), at(1, tFrom::End), lit(19, "0"), at(20, tFrom::EndRef)}))
        return;
    double p = 0;
    char side = 0;
    if (!req(r, 3) || roadSegDefNum(&p) != 0 || (side = sideWord()) == 0 ||
        !words(r, {need(11), need(10), need(9), need(22), need(5), need(8)}))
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

/* A manoeuvre command or jump: the rest of the line is the command. */
void command(tRoad* road, int type, int parentId, double offset, int nv)
{
    tSpan sp;
    tRoadParTxtRec r(type);
    if (!begin(road, r, type == OT_MarkerDrivManCmd ? "drivMan cmd" : "drivMan jump", nv, offset,
               &sp, {at(0, tFrom::Start), lit(1, "0"), lit(2, "1")}))
        return;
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
    /* Active (slot 7): an inactive user marker would read as the end of a range. */
    if (!begin(road, r, "user defined marker", nv, offset, &sp,
               {at(0, tFrom::Start), at(1, tFrom::End), lit(2, "-0.5"), lit(3, "0"),
                at(4, tFrom::EndRef), at(5, tFrom::DrvSide), lit(6, "1"), lit(7, "1")}))
        return;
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
    else if (k == "RoadPainting")
        roadPainting(road, parentId, offset, nv);
    else if (k == "GeoObj")
        geoObj(road, parentId, offset, nv);
    else if (k == "Cmd")
        command(road, OT_MarkerDrivManCmd, parentId, offset, nv);
    else if (k == "DMjmp")
        command(road, OT_MarkerDrivManJump, parentId, offset, nv);
    else {
        for (const tPlainKind& p : plainKinds()) {
            if (k == p.word) {
                plainKind(road, p, parentId, curSeg, offset, nv);
                return;
            }
        }
        userMarker(road, kind, parentId, curSeg, offset, nv);
    }
}
