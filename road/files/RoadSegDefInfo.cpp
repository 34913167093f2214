/*
 * The road of an older test run: the segment-based description in its "Road.Definition" key,
 * the options of a digitized road, the centre and side strips, the junction that closes a road
 * ending on its start, and the two routes along the link.
 *
 * The routes are built in the current route model directly (a driving path along the link's
 * lanes on the driving side), so no conversion from the older model is needed afterwards.
 */
#include "road/files/roadSegDef.h"

#include "params/Info.h"
#include "road/eval/roadLegacyRoute.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadRoute.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the description lines from the info object into the road, then decorates and finishes the
// single link at index 0 that the rest works on. The order is fixed: option defaults and overrides
// come before the description is parsed, strips before the builder finishes, and the closing
// junction after it, because that test needs computed end positions. Both routes come last and
// take the junction's result to decide how their loop is recorded. Nearly all state lives in the
// road object; the parsed key values are short-lived and must be released by whoever asked for
// them.
constexpr double Eps = 1e-9;

/* Words of a key value, split at blanks and equals signs, parsed with their NamedValues. */
std::vector<tRoadSegDefValue> keyValues(tInfo* info, const char* key, size_t want)
{
    // A result shorter than `want` means the key was absent or parsing stopped early, so callers
    // compare the size before using it. Words beyond `want` are ignored. The entries must be
    // handed to freeValues once their texts have been used.
    std::vector<tRoadSegDefValue> out;
    const char* value = nullptr;
    if (InfoGetString(&value, info, key) != 0 || value == nullptr)
        return out;
    /* Equals signs separate words like blanks, except the one of a NamedValue ("$name=v"). */
    std::string line = value;
    // `named` is set only when a word begins with '$', and it lasts until the next blank. "a=0.15
    // $w=3" therefore becomes "a 0.15 $w=3": the first sign separates two words, while the second
    // stays inside its word for the parser.
    bool named = false, inWord = false;
    for (char& c : line) {
        if (c == ' ' || c == '\t') {
            inWord = named = false;
        } else if (c == '=' && !named) {
            c = ' ';
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            named = c == '$';
        }
    }
    roadSegDefSetLine(line.c_str());
    while (out.size() < want) {
        tRoadSegDefValue v = {};
        if (roadSegDefNamedNum(&v, nullptr) != 0)
            break;
        out.push_back(v);
    }
    return out;
}

void freeValues(std::vector<tRoadSegDefValue>& v)
{
    // Each entry is cleared individually before the vector is emptied, since dropping the elements
    // alone would not run roadSegDefValueClear on them.
    for (tRoadSegDefValue& x : v)
        roadSegDefValueClear(&x);
    v.clear();
}

void readDigSmooth(tRoad* road, tInfo* info)
{
    // All or nothing: with only two readable values, all three texts become "0" rather than mixing
    // given and default ones. The previous text is freed before each replacement, so the function
    // can run again on the same road.
    std::vector<tRoadSegDefValue> v = keyValues(info, "Road.DigSmooth", 3);
    for (int i = 0; i < 3; ++i) {
        free(road->StartTexts[i]);
        road->StartTexts[i] = strdup(v.size() == 3 ? v[static_cast<size_t>(i)].Text : "0");
    }
    freeValues(v);
}

void readDigOptions(tRoad* road, tInfo* info)
{
    const char* value = nullptr;
    if (InfoGetString(&value, info, "Road.DigOptions") != 0 || value == nullptr)
        return;
    std::vector<std::string> words;
    std::string w;
    for (const char* p = value;; ++p) {
        // The terminator is handled like a separator, so the last word is stored before the loop
        // ends. Runs of separators yield no empty words because `w` is tested first.
        if (*p == '\0' || strchr(" =\t;\r\n", *p) != nullptr) {
            if (!w.empty())
                words.push_back(w);
            w.clear();
            if (*p == '\0')
                break;
        } else {
            w += *p;
        }
    }
    // Accepts the keyword as written or with a lower-case first letter: "MinDist" and "minDist"
    // match, "mindist" does not.
    auto is = [](const std::string& s, const char* a) {
        return s == a || (s.size() == strlen(a) && std::tolower(s[0]) == a[0] + ('a' - 'A') &&
                          s.compare(1, std::string::npos, a + 1) == 0);
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& k = words[i];
        const char* next = i + 1 < words.size() ? words[i + 1].c_str() : nullptr;
        // This option stands alone and is handled before the check for a following word, so it
        // also works as the last word of the line.
        if (is(k, "DigIsAbsolute")) {
            road->OldDefSwitches[1] |= 0x1;
            continue;
        }
        // The remaining options need a value, so a keyword at the very end is ignored and its
        // setting keeps the earlier value.
        if (next == nullptr)
            continue;
        if (is(k, "MinDist")) {
            road->MinDist = atof(next);
        } else if (is(k, "Verbose")) {
            RoadSetVerbose(road, atoi(next));
        } else if (is(k, "ZScale")) {
            road->DigSmooth[1] = atof(next);
        } else if (is(k, "UseElev")) {
            road->OldDefSwitches[2] = atoi(next);
        } else if (is(k, "UseSlope")) {
            road->OldDefSwitches[3] = atoi(next);
        } else {
            // An unknown word is passed over alone, without consuming its successor, which may
            // itself be a keyword. Only a recognised option reaches the increment below that skips
            // its value.
            continue;
        }
        ++i;
    }
}

/* One strip marking on the link: a, b, c the line width, dash and gap; t its offset text. */
void addStrip(tRoad* road, int linkObjId, const tRoadSegDefValue v[3], const char* t,
              const char* tRef)
{
    // The slots hold texts, so the strip keeps the wording of its values instead of rounded
    // numbers. Gap and dash go in swapped relative to the key: slot 5 takes the third value and
    // slot 6 the second. Slot 11 is "1" when dash or gap is zero, and "2" otherwise: dash 6 with
    // gap 0 gives "1", dash 6 with gap 12 gives "2".
    tRoadParTxt* rec = nullptr;
    if (roadParTxtNew(OT_RoadMarking, &rec) != 0 || rec == nullptr)
        return;
    auto set = [&](int slot, const char* text) { rec[slot].Text = strdup(text); };
    set(0, "0");
    set(1, "0");
    set(2, t);
    set(3, v[0].Text);
    set(4, "0");
    set(5, v[2].Text);
    set(6, v[1].Text);
    set(7, "1");
    set(8, "0");
    set(9, "1");
    set(10, tRef);
    set(11, std::fabs(v[1].Value) < Eps || std::fabs(v[2].Value) < Eps ? "1" : "2");
    set(12, "0");
    set(13, "1");
    set(14, "4");
    set(15, "0");
    set(17, "1");
    set(18, "0");
    set(19, "0");
    roadAddObjectParTxtAuto(road, linkObjId, -1, OT_RoadMarking, rec, -1);
    roadParTxtDelete(&rec, OT_RoadMarking);
}

void addStrips(tRoad* road, tInfo* info, int linkObjId)
{
    // The centre strip needs exactly the three line values and sits at offset "0"; with fewer, no
    // strip is added.
    std::vector<tRoadSegDefValue> m = keyValues(info, "Road.2Movie.MStrip", 3);
    if (m.size() == 3)
        addStrip(road, linkObjId, m.data(), "0", "0");
    freeValues(m);
    // The fourth value is the side offset. One definition makes two strips: the first uses the
    // offset text as given, the second a negated one, so 3.5 also yields -3.5. The negated text is
    // formatted with the value's own name, and if formatting gives nothing only the first strip is
    // added.
    std::vector<tRoadSegDefValue> s = keyValues(info, "Road.2Movie.SStrip", 4);
    if (s.size() == 4) {
        addStrip(road, linkObjId, s.data(), s[3].Text, "-1");
        char* neg = nullptr;
        const double d = -s[3].Value;
        roadNamedValueFormat(0, s[3].Name, &d, RVK_Double, &neg);
        if (neg != nullptr)
            addStrip(road, linkObjId, s.data(), neg, "1");
        free(neg);
    }
    freeValues(s);
}

double headingDeg(const double d[2])
{
    // The result lies in [0, 360): direction (0, -1) gives -90 and so 270. The second correction
    // is needed because a tiny negative angle plus 360 can round to exactly 360.
    double a = std::atan2(d[1], d[0]) * 180 / M_PI;
    if (a < 0)
        a += 360;
    if (a >= 360)
        a -= 360;
    return a;
}

/* Makes the two profile ends agree when they nearly do; false for a mismatch. */
bool matchEnds(tRoad* road, const tRoadZProfile* zp)
{
    // A profile that does not exist, or that returns no nodes, counts as matching, since it cannot
    // disagree with itself.
    if (zp == nullptr || zp->ObjId < 0)
        return true;
    tRoadZProfileParam p = {};
    bool ok = true;
    if (RoadGetZProfile(road, zp->ObjId, &p) > 0) {
        tRoadNodeParam& a = p.Nodes[0];
        tRoadNodeParam& b = p.Nodes[p.nNodes - 1];
        // Ends less than 0.01 apart are both set to their mean and written back: 0.020 and 0.026
        // become 0.023. A larger difference leaves the profile untouched and is only reported to
        // the caller.
        if (std::fabs(a.Value - b.Value) < 0.01) {
            a.Value = b.Value = 0.5 * (a.Value + b.Value);
            RoadSetZProfile(road, zp->ObjId, &p);
        } else {
            ok = false;
        }
    }
    // The node array belongs to this function after the read, so it is freed on either outcome.
    free(p.Nodes);
    return ok;
}

/* The junction of a road whose end lies on its start; true when it was added. */
bool closingJunction(tRoad* road, int linkObjId)
{
    tRoadObj* e = roadObjEntry(road, linkObjId);
    auto* L = e != nullptr ? static_cast<tRoadLink*>(e->Record) : nullptr;
    if (L == nullptr || L->RefLine.Pieces.Count <= 0)
        return false;
    const tRoadRefLine& rl = L->RefLine;
    // The plan positions must coincide within Eps; a merely small gap is not closed here.
    if (std::fabs(rl.StartPos[0] - rl.EndPos[0]) > Eps ||
        std::fabs(rl.StartPos[1] - rl.EndPos[1]) > Eps)
        return false;
    tRoadZProfileParam elev = {};
    const tRoadZProfile* ze = L->ZProfile[ROAD_ZP_ELEV];
    // An elevation profile with at least two nodes is required, so a link without one gets no
    // junction even if its ends meet in plan. The end heights are copied out before the nodes are
    // freed.
    const int n = ze != nullptr && ze->ObjId >= 0 ? RoadGetZProfile(road, ze->ObjId, &elev) : 0;
    const double z0 = n > 1 ? elev.Nodes[0].Value : 0, z1 = n > 1 ? elev.Nodes[n - 1].Value : 0;
    free(elev.Nodes);
    if (n <= 1 || std::fabs(z0 - z1) > Eps)
        return false;

    bool mismatch = !matchEnds(road, L->ZProfile[ROAD_ZP_SLOPE]);
    // matchEnds stands on the left of the `||` so that it runs even after a slope mismatch; the
    // other way round, the camber ends would then not be evened out.
    mismatch = !matchEnds(road, L->ZProfile[ROAD_ZP_CAMBER]) || mismatch;
    roadMsgAdd(road, -2, ROAD_MSG_WARN,
               "Added Junction to link (Start %f %f %f (%f) End  %f %f %f (%f))", rl.StartPos[0],
               rl.StartPos[1], rl.StartPos[2], z0, rl.EndPos[0], rl.EndPos[1], rl.EndPos[2], z1);

    double start = headingDeg(rl.StartDir), end = headingDeg(rl.EndDir);
    const double cosA = rl.StartDir[0] * rl.EndDir[0] + rl.StartDir[1] * rl.EndDir[1];
    // For unit directions, 0.98 is the cosine of about 11.5 degrees. Nearly aligned ends share one
    // heading, taken from the vector sum because averaging angles fails across north: 358 and 2
    // give 0 this way, not 180.
    if (cosA > 0.98) {
        const double sum[2] = {rl.StartDir[0] + rl.EndDir[0], rl.StartDir[1] + rl.EndDir[1]};
        start = end = headingDeg(sum);
    }
    tRoadJunctionParam jp = {};
    jp.x = rl.StartPos[0];
    jp.y = rl.StartPos[1];
    jp.z = z0;
    jp.Friction = 1;
    jp.SpeedType = 7;
    const int junc = RoadAddJunction(road, &jp);
    if (junc < 0)
        return false;
    // The arms get distance 0 only when both headings agree and slope and camber match; any
    // difference gives both arms distance 1.
    const double flag = std::fabs(start - end) > Eps || mismatch ? 1.0 : 0.0;
    // The link leaves the junction along its start heading but arrives along its end heading, so
    // the second arm is turned by half a circle. The choice of sign keeps it in [0, 360): 90
    // becomes 270, 200 becomes 20.
    const double angles[2] = {start, end < 180 ? end + 180 : end - 180};
    int arms[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        tRoadJunctionArmParam ap = {};
        ap.DistKind = 0;
        ap.Dist = flag;
        ap.Angle = angles[k];
        arms[k] = RoadAddJunctionArm(road, junc, &ap);
        if (arms[k] < 0)
            return false;
    }
    // Arm 0 takes the link's start and arm 1 its end, matching the order of `angles`. Finishing
    // the builder afterwards brings the road up to date before the caller adds routes.
    RoadConnectLinkToJunctionArm(road, arms[0], linkObjId, 0, 0);
    RoadConnectLinkToJunctionArm(road, arms[1], linkObjId, 1, 0);
    RoadBuilderFinish(road);
    return true;
}

/* A route of the older model over the link, named, reversed on request and built for the
 * driving side; its id, or the negative code of the link addition when `strict`. */
int addRoute(tRoad* road, int linkObjId, bool reverse, const char* name, bool strict)
{
    // Failure to create the route is returned whether or not `strict` is set; the flag only
    // concerns adding the link. The link has to be in the route before the later steps work on it,
    // and the update comes after the build.
    const int route = RoadAddRoute(road);
    if (route < 0)
        return route;
    const int rc = RoadRouteAddLink(road, route, linkObjId, 0);
    if (strict && rc < 0)
        return rc;
    RoadRouteSetName(road, route, name);
    if (reverse)
        roadLegacyRouteResolveLinks(road, route);
    roadLegacyRouteBuild(road, route, RoadGetDrivingSide(road));
    RoadRouteUpdate(road, route);
    return route;
}

void summary(tRoad* road)
{
    // Nothing is printed unless the road is verbose and a log function is set. Texts that may be
    // null are replaced before they reach a "%s".
    if (!road->Verbose || RoadLogInfo == nullptr)
        return;
    const char* p = roadGetMsgPrefix(road);
    p = p != nullptr ? p : "";
    const tRoadSegDefState* st = roadSegDefState();
    auto txt = [&](int i) { return road->StartTexts[i] != nullptr ? road->StartTexts[i] : "0"; };
    RoadLogInfo("%sSmooth %s %s %s\n", p, txt(0), txt(1), txt(2));
    RoadLogInfo("%sMinDist %.2f\n", p, road->MinDist);
    double loopS = 0, loopLength = 0;
    if (RoadRouteGetLoopByIdx(road, 0, &loopS, &loopLength) == 1)
        RoadLogInfo("%sRoute 0 is closed: start %.2f length %.2f\n", p, loopS, loopLength);
    else
        RoadLogInfo("%sRoute 0 not closed\n", p);
    RoadLogInfo("%sWidth(l/r) road %.2f/%.2f margin %.2f/%.2f\n", p, st->DefNum[0],
                st->DefNum[1], st->DefNum[2], st->DefNum[3]);
    if (RoadDataDirs != nullptr && RoadDataDirs[0] != nullptr) {
        RoadLogInfo("%sData Pools:\n", p);
        // The directory list ends with a null pointer, and an empty list is reported like a
        // missing one.
        for (char** d = RoadDataDirs; *d != nullptr; ++d)
            RoadLogInfo("   %s\n", *d);
    } else {
        RoadLogInfo("%sNo Data Pools defined\n", p);
    }
}

} // namespace

int roadSegDefCheckLoop(tRoad* road, int closed, int routeId)
{
    // Returns 1 when loop data was stored in the route and 0 otherwise, in which case the route's
    // loop fields stay as they were.
    tRoadLegacyRoute* route = roadLegacyRouteGet(road, routeId);
    const int linkObjId = RoadGetLinkObjId(road, 0);
    tRoadObj* e = roadObjEntry(road, linkObjId);
    auto* L = e != nullptr && e->Type == OT_Link ? static_cast<tRoadLink*>(e->Record) : nullptr;
    if (route == nullptr || L == nullptr || L->RefLine.Pieces.Count <= 0)
        return 0;
    // With a closing junction the whole route is the loop, so no search is needed.
    if (closed) {
        route->LoopS = 0;
        route->LoopLength = route->Length;
        route->LoopElem = 0;
        return 1;
    }
    const int idx = RoadGetRouteIdx(road, routeId);
    tRoadEvalHandle* h = RoadNewEvalHandle(road, idx, 3, nullptr);
    if (h == nullptr)
        return 0;
    int found = 0;
    tRoadRouteEvalIn in = {};
    tRoadRouteEvalOut out = {};
    // Mode 0 evaluates the route at distance `s`, here its very end. The point found is moved 0.01
    // further along the travel direction, and mode 1 then looks up that position on the same
    // route, which shows whether driving on leads back onto it.
    in.s = route->Length;
    if (RoadRouteSelectByIdx(h, idx, 0) == 0 && RoadRouteEval(h, nullptr, 0, &in, &out) == 0) {
        const double x = out.x + 0.01 * out.Long[0], y = out.y + 0.01 * out.Long[1],
                     z = out.z + 0.01 * out.Long[2];
        // The handle is reset between the two evaluations, which is why the route is selected a
        // second time.
        RoadResetEvalHandle(h, road);
        tRoadRouteEvalIn at = {};
        at.x = x;
        at.y = y;
        at.z = z;
        tRoadRouteEvalOut there = {};
        const double* d = L->RefLine.EndDir;
        // The constant is the cosine of 15 degrees, so the road found there must run nearly the
        // same way as the link's end. The height limit of 1 rejects a road passing above or below.
        if (RoadRouteSelectByIdx(h, idx, 0) == 0 && RoadRouteEval(h, nullptr, 1, &at, &there) == 0 &&
            there.Long[0] * d[0] + there.Long[1] * d[1] >= 0.9659258262890683 &&
            std::fabs(z - there.z) <= 1 &&
            std::fabs(there.s - RoadRouteGetLengthByIdx(road, 0)) > Eps) {
            // The loop runs from the re-entry point to the route end: a route of length 500
            // re-entered at 120 gets start 120 and length 380.
            route->LoopS = there.s;
            route->LoopLength = route->Length - there.s;
            route->LoopElem = 0;
            found = 1;
        }
    }
    RoadDeleteEvalHandle(h);
    return found;
}

int roadReadSegDefInfo(tRoad* road, tInfo* info)
{
    if (road == nullptr || info == nullptr)
        return -1;
    /* The description's routes are link lists of the older model, converted at the end. */
    road->ModelFlags |= ROAD_MF_OLD_ROUTES;
    // These defaults must precede readDigOptions, which sets a bit in entry 1 and may overwrite
    // entries 2 and 3. Entry 0 is read again further down to choose the direction of "Route".
    road->OldDefSwitches[0] = 0;
    road->OldDefSwitches[1] = 0;
    road->OldDefSwitches[2] = road->OldDefSwitches[3] = 1;
    /* A test run without "Road.Lane" leaves the driving side unset, and the description has no
       word for it; its lane paths and both routes need one, or every lane runs against its link
       and "Route" starts at the far end. Right-hand traffic, the default of a new road. */
    if (RoadGetDrivingSide(road) != 1 && RoadGetDrivingSide(road) != -1)
        RoadSetDrivingSide(road, -1);

    const char** lines = nullptr;
    // A missing key and an empty text are both errors. Only the array of lines is freed here, not
    // the strings it points to.
    if (InfoGetText(&lines, info, "Road.Definition") != 0 || lines == nullptr ||
        lines[0] == nullptr) {
        free(lines);
        return -1;
    }
    readDigSmooth(road, info);
    readDigOptions(road, info);

    int rc = RoadReadSegDefLines(road, lines, nullptr);
    free(lines);
    // Clears the modified flag on the way out, so that building the road from its description does
    // not leave it marked as changed.
    auto done = [road](int result) {
        road->StateFlags &= ~ROAD_SF_MODIFIED;
        return result;
    };
    if (rc != 0)
        return done(rc);
    // Without this flag the reading ends successfully here, with no strips, junction or routes
    // added.
    if (!roadGetSegDefFlag(road))
        return done(0);
    const int linkObjId = RoadGetLinkObjId(road, 0);
    if (linkObjId < 0)
        return -9;

    addStrips(road, info, linkObjId);
    roadMarkAllForUpdate(road);
    if (rc = RoadBuilderFinish(road); rc < 0)
        return done(rc);

    const bool closed = closingJunction(road, linkObjId);

    // The two routes run in opposite directions, and the switch decides which of them is called
    // "Route".
    const bool reverse = road->OldDefSwitches[0] != 0;
    const int route = addRoute(road, linkObjId, reverse, "Route", true);
    if (route < 0)
        return route;
    // The loop check looks at link 0 alone, so it is made only when that is the sole link and the
    // road is finished.
    if (RoadGetLinkCount(road) == 1 && road->Finished && RoadGetNRoutes(road) > 0)
        roadSegDefCheckLoop(road, closed, route);
    // The second route is optional: if it cannot be created, its loop check is skipped and reading
    // continues.
    const int back = addRoute(road, linkObjId, !reverse, "ReverseRoute", false);
    if (back >= 0 && RoadGetLinkCount(road) == 1 && road->Finished && RoadGetNRoutes(road) > 0)
        roadSegDefCheckLoop(road, closed, back);
    summary(road);
    return done(roadUpdateRouteModel(road, 7));
}
