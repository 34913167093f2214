/*
 * The segment-based road description: lines, word readers, header, segment lines, end of input.
 */
#include "road/files/roadSegDef.h"
#include "road/files/roadParTxtRec.h"

#include "road/files/roadDataFile.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"
#include "platform/Platform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads a road description from text lines and builds one link from it, with a lane section, four
// lanes, the segments and the items on them. roadReadSegDef finds the identification line, reads
// header lines up to the first line of another kind, and hands over to readRest for the link and
// the body. The body is read with a builder update after each segment, or, for plain text, in two
// passes around one common update. The current line, the position in it and State are globals, so
// only one reading can run at a time, and the word readers must be called in the order of the
// words.
constexpr double Eps = 1e-9;

/* The current line and the reading position in it, shared by every word reader. */
std::string CurLine;
size_t      CurPos = 0;
bool        CurRawTab = false;   /* the raw line began with a tab (text blocks) */
/* What messages name as the source: the file read, or the test run's key. */
std::string SrcName = "Road.Definition";
std::string WhereText;

// DefNum outlives a reading: roadReadSegDef does not reset it, so the numbers of a Default line
// also hold for later texts without one. An id of -1 means that there is no such object.
tRoadSegDefState State = [] {
    tRoadSegDefState s = {};
    const double defs[12] = {3.5, 3.5, 1.0, 1.0, 1, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        s.DefNum[i] = defs[i];
    for (int& id : s.LaneId)
        id = -1;
    s.LinkObjId = s.RefLineId = -1;
    return s;
}();

// The starting values of DefNum as texts, for words of a Default line that are given as a dash.
// They do not follow DefNum when an earlier reading has changed it.
const char* const DefWords[12] = {"3.5", "3.5", "1.0", "1.0", "1", "1",
                                  "0",   "0",   "0",   "0",   "0", "0"};

bool isSep(char c) { return c == ' ' || c == '\t' || c == ';'; }
// nextLine cuts line ends only from lines of a file. Lines of an array may still carry theirs, so
// kind words and numbers must end there too.
bool isNumSep(char c) { return isSep(c) || c == '\r' || c == '\n'; }

/* Removes the line end ("\n", then a "\r" before it). */
void chopEnd(std::string& s)
{
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    if (!s.empty() && s.back() == '\r')
        s.pop_back();
}

/* Next line of the source into CurLine (position 0); false at the end of input. Lines of any
 * length are read whole. */
bool nextLine(tRoadSegDefSrc* src)
{
    CurPos = 0;
    CurRawTab = false;
    // Array lines come first, and a file, if there is one, follows them. The cursor stays on the
    // closing NULL, so calling again at the end does not run past the array.
    if (src->Lines != nullptr && src->Lines[src->Cursor] != nullptr) {
        CurLine = src->Lines[src->Cursor++];
    } else if (src->File != nullptr) {
        char* buf = nullptr;
        const int rc = roadReadLineAlloc(src->File, &buf);
        if (rc != 0 || buf == nullptr) {
            free(buf);
            return false;
        }
        CurLine = buf;
        free(buf);
        chopEnd(CurLine);
    } else {
        return false;
    }
    ++State.LineNo;
    // Noted before the tab is cut off below, because the body readers recognise the end of a text
    // block by a line without it.
    CurRawTab = !CurLine.empty() && CurLine[0] == '\t';
    if (src->TextBlock && src->File != nullptr && CurRawTab) {
        CurLine.erase(0, 1);
        // Needs two characters, or a line of one single quote would count as both opening and
        // closing.
        if (CurLine.size() >= 2 && CurLine.front() == '"' && CurLine.back() == '"')
            CurLine = CurLine.substr(1, CurLine.size() - 2);
    }
    return true;
}

/* The next word ending before a separator, from CurPos; empty when none. */
std::string plainWord(bool (*sep)(char))
{
    while (CurPos < CurLine.size() && sep(CurLine[CurPos]))
        ++CurPos;
    const size_t b = CurPos;
    while (CurPos < CurLine.size() && !sep(CurLine[CurPos]))
        ++CurPos;
    return CurLine.substr(b, CurPos - b);
}

using roadsegdef::tStr;

void clearReading()
{
    // Only the texts go; the numbers in DefNum stay for the next reading.
    for (tRoadSegDefValue& v : State.Origin)
        roadSegDefValueClear(&v);
    for (char*& t : State.DefText) {
        free(t);
        t = nullptr;
    }
}

/* "FileIdent ZOR-ROAD <version>" or "FileIdent ZORRoad <version>". */
bool fileIdent(const std::string& line, char version[21])
{
    // The width of 20 leaves room for the terminator in the 21 bytes of version.
    return sscanf(line.c_str(), " FileIdent ZOR-ROAD %20s", version) == 1 ||
           sscanf(line.c_str(), " FileIdent ZORRoad %20s", version) == 1;
}

int firstWordIs(const char* word)
{
    size_t p = 0;
    while (p < CurLine.size() && isNumSep(CurLine[p]))
        ++p;
    const size_t n = strlen(word);
    // The word must match as a whole: "Origins" is not "Origin". The position moves only on a
    // match, so the header loop can try one word after the other on the same line.
    if (CurLine.compare(p, n, word) != 0)
        return 0;
    const size_t e = p + n;
    if (e < CurLine.size() && !isNumSep(CurLine[e]))
        return 0;
    CurPos = e;
    return 1;
}

int readOrigin()
{
    // A value missing at the line's end leaves its Text NULL, and addLinkAndLanes then puts "0.0"
    // in its place.
    for (tRoadSegDefValue& v : State.Origin)
        roadSegDefNamedNum(&v, "0");
    double unused = 0;
    roadSegDefNumDef(&unused, 0);
    return 0;
}

int readDefault(tRoad* road)
{
    // Read into local values first, so a line that fails leaves the defaults in State unchanged.
    tRoadSegDefValue v[12] = {};
    int rc = 0;
    // The line has to supply all twelve values: at its very end roadSegDefWordDef returns -1 even
    // with a default. A dash followed by a blank is enough to get the default.
    for (int i = 0; i < 12 && rc == 0; ++i)
        if (roadSegDefNamedNum(&v[i], DefWords[i]) != 0)
            rc = -10;
    if (rc != 0) {
        for (tRoadSegDefValue& x : v)
            roadSegDefValueClear(&x);
        roadMsgAdd(road, -10, ROAD_MSG_ERR, "Error occurred while reading global road attributes");
        return -10;
    }
    for (int i = 0; i < 12; ++i) {
        free(State.DefText[i]);
        // The text moves to State. Setting v's pointer to NULL keeps the clear below from freeing
        // it, so that only the name is released.
        State.DefText[i] = v[i].Text;
        v[i].Text = nullptr;
        State.DefNum[i] = v[i].Value;
        roadSegDefValueClear(&v[i]);
    }
    LaneDefaultWidthL.Width[0] = LaneDefaultWidthL.Width[1] = State.DefNum[0];
    LaneDefaultWidthR.Width[0] = LaneDefaultWidthR.Width[1] = State.DefNum[1];
    return 0;
}

/* Scans a copy of the source for a '$'; the source itself stays at its start. */
bool sourceHasDollar(tRoadSegDefSrc* src)
{
    bool found = false;
    if (src->Lines != nullptr)
        for (int i = src->Cursor; src->Lines[i] != nullptr && !found; ++i)
            found = strchr(src->Lines[i], '$') != nullptr;
    if (!found && src->File != nullptr) {
        // The file has to return to this place, because the scan runs before the first line is
        // read for real.
        const long at = ftell(src->File);
        char* buf = nullptr;
        while (!found && roadReadLineAlloc(src->File, &buf) == 0 && buf != nullptr) {
            found = strchr(buf, '$') != nullptr;
            free(buf);
            buf = nullptr;
        }
        free(buf);
        fseek(src->File, at < 0 ? 0 : at, SEEK_SET);
    }
    return found;
}

tRoadLink* linkRec(tRoad* road)
{
    // Looked up by id on each call instead of being kept as a pointer, so callers fetch it again
    // after builder updates.
    tRoadObj* e = roadObjEntry(road, State.LinkObjId);
    return e != nullptr && e->Type == OT_Link ? static_cast<tRoadLink*>(e->Record) : nullptr;
}

double linkLength(tRoad* road)
{
    const tRoadLink* L = linkRec(road);
    return L != nullptr ? L->RefLine.Length : 0;
}

int addLinkAndLanes(tRoad* road)
{
    // The link must exist before anything else: segments are added to RefLineId and widths to
    // LaneId, both filled here. Without a link the reading ends with -12; without a section or
    // lane it goes on, and the LaneId concerned stays -1.
    roadSetSegDefFlag(road, 1);
    tRoadParTxtRec link(OT_Link);
    if (link.get() == nullptr)
        return -12;
    for (int i = 0; i < 3; ++i)
        link.set(i, State.Origin[i].Text != nullptr ? State.Origin[i].Text : "0.0");
    for (int i = 3; i < 6; ++i)
        link.set(i, "0");
    // The fourth Origin value fills both slot 6 and slot 7.
    const char* heading = State.Origin[3].Text != nullptr ? State.Origin[3].Text : "0.0";
    link.set(6, heading);
    link.set(7, heading);
    link.set(8, State.DefText[4] != nullptr ? State.DefText[4] : "1");
    link.set(9, "-1");
    link.set(10, "-1");
    link.set(11, "-2");
    link.set(12, "-1");
    link.set(13, "7");
    State.LinkObjId = roadAddObjectParTxtAuto(road, -1, -1, OT_Link, link.get(), -1);
    if (State.LinkObjId < 0)
        return -12;
    State.RefLineId = roadGetLinkRefLineObjId(road, 0);

    tRoadParTxtRec sec(OT_LaneSection);
    if (sec.get() == nullptr)
        return 0;
    sec.set(0, "0");
    const int ls = roadAddObjectParTxtAuto(road, State.LinkObjId, -1, OT_LaneSection, sec.get(), -1);
    if (ls < 0)
        return 0;
    // Clears whatever lanes the new section has, so that LaneId covers all of them once the loop
    // is done.
    RoadDeleteLaneSectionLanes(road, ls);
    // k runs over rows 0, 1, 0, 1. The first pair takes the first two default widths with "0" in
    // slots 2 and 3, the second pair the next two widths with "2" and "5", the same values
    // closePlain sets again at the end.
    for (int k = 0; k < 4; ++k) {
        tRoadParTxtRec lane(OT_Lane);
        if (lane.get() == nullptr)
            return 0;
        /* Without a Default line in this reading the widths are the persisting numbers: an
         * empty slot would give a lane of no width (margins of 0 m). */
        char num[32];
        snprintf(num, sizeof num, "%.15g", State.DefNum[k]);
        const char* w = State.DefText[k] != nullptr ? State.DefText[k] : num;
        lane.set(0, w);
        lane.set(1, w);
        lane.set(2, k < 2 ? "0" : "2");
        lane.set(3, k < 2 ? "0" : "5");
        lane.set(7, "0");
        State.LaneId[k] = roadAddObjectParTxtAuto(road, ls, k % 2, OT_Lane, lane.get(), -1);
    }
    return 0;
}

/* The record of a segment line (without a digitized road) added to the reference line; the
 * segment's id, or -1. The reading position stays behind the record's words. */
int segmentRecord(tRoad* road, const std::string& word)
{
    tRoadParTxtRec seg(OT_Segment);
    if (seg.get() == nullptr)
        return -1;
    // Each text read is handed to the record, which owns it from then on. A word missing at the
    // line's end leaves its slot empty, while "Straight - " puts "100.0" into slot 1.
    char* t = nullptr;
    if (word == "Straight") {
        seg.set(0, "0");
        if (roadSegDefWordDef(&t, "100.0") == 0)
            seg.get()[1].Text = t;
    } else if (word == "TurnLeft" || word == "TurnRight") {
        seg.set(0, word == "TurnLeft" ? "1" : "2");
        for (int i = 1; i <= 2; ++i)
            if (t = nullptr; roadSegDefWordDef(&t, "0") == 0)
                seg.get()[i].Text = t;
    } else {
        double form = 0;
        roadSegDefNumDef(&form, 0);
        if (form != 3) {
            roadMsgAdd(road, -1, ROAD_MSG_ERR, "%s: '%s' needs the form 3, got %g",
                       roadSegDefWhere(), word.c_str(), form);
            return -1;
        }
        for (int i = 1; i <= 4; ++i)
            if (t = nullptr; roadSegDefWordDef(&t, "0") == 0)
                seg.get()[i].Text = t;
        bool negative = false;
        if (seg.get()[3].Text != nullptr) {
            // Parsed from a copy, so the record's text is replaced only when the angle is
            // negative.
            tStr copy(strdup(seg.get()[3].Text));
            char* name = nullptr;
            double angle = 0;
            if (copy != nullptr &&
                roadNamedValueParse(copy.get(), &name, &angle, RVK_Double, nullptr) == 0 &&
                angle < 0) {
                negative = true;
                if (name != nullptr)
                    roadMsgAdd(road, -2, ROAD_MSG_WARN,
                               "Converting clothoid - using NamedValue '%s' might fail - default "
                               "value %f set to -%f",
                               seg.get()[3].Text, angle, angle);
                // The sign moves from the angle into the direction: "KlothLeft" with -30 is stored
                // as type 4 with 30, and "KlothRight" with -30 as type 3 with 30. A name in the
                // text is kept with the positive value.
                const double pos = -angle;
                char* out = nullptr;
                roadNamedValueFormat(0, name, &pos, RVK_Double, &out);
                free(seg.get()[3].Text);
                seg.get()[3].Text = out;
            }
            free(name);
        }
        const bool left = (word == "KlothLeft") != negative;
        seg.set(0, left ? "3" : "4");
    }
    // A copy, because the next call of roadSegDefWhere overwrites the text behind the pointer.
    const std::string where = roadSegDefWhere();
    if (!roadReadFinite(road, where.c_str(), OT_Segment, seg.get()))
        return -1;
    const int id = roadAddObjectParTxtAuto(road, State.RefLineId, -1, OT_Segment, seg.get(), -1);
    if (id < 0)
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "%s: segment '%s' refused", where.c_str(), word.c_str());
    return id;
}

/* The properties of segment `id` behind its record's words, once the reference line holds it
 * (`end`: the line's length up to the segment's end). 0 or -1. */
int segmentProps(tRoad* road, int id, double end, int* curSeg, double* prevLength)
{
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr || e->Type != OT_Segment)
        return -1;
    const auto* sg = static_cast<const tRoadSegment*>(e->Record);
    // Taken from the built segment, so the reference line must have been updated since the segment
    // was added. The first segment has 0 and -1 in place of a predecessor's length and id.
    tRoadSegDefSeg facts = {};
    facts.ObjId = id;
    facts.s0 = sg->s0;
    facts.Length = sg->Length;
    facts.PrevLength = sg->Prev != nullptr ? sg->Prev->Length : 0;
    facts.PrevObjId = sg->Prev != nullptr ? sg->Prev->ObjId : -1;
    facts.End = end;
    const int rc = State.NVMode ? roadSegDefSegPropsNV(road, &facts)
                                : roadSegDefSegProps(road, &facts);
    if (rc < 0) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "%s: segment properties refused", roadSegDefWhere());
        *curSeg = -1;
        return -1;
    }
    *curSeg = id;
    *prevLength = facts.Length;
    return 0;
}

/* A segment line read step by step: the record, the update, the properties. 0 or -1. */
int segmentLine(tRoad* road, const std::string& word, int* curSeg, double* prevLength)
{
    const int id = segmentRecord(road, word);
    if (id < 0)
        return -1;
    // Has to run before segmentProps, which reads the start and length the builder worked out. As
    // this segment is the last one so far, the link's length is also its end.
    if (roadSegDefUpdate(road) != 0) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "%s: segment '%s' refused", roadSegDefWhere(),
                   word.c_str());
        return -1;
    }
    return segmentProps(road, id, linkLength(road), curSeg, prevLength);
}

/* The digitized road's segment and its width channels; 0 or -11. */
int digitizedRoad(tRoad* road, const char* fname, int* curSeg)
{
    // The name may be a NamedValue, so it is resolved to a plain path first. The renaming may then
    // replace that path and frees the old one, as freeOld is 1.
    tStr copy(strdup(fname));
    char* path = nullptr;
    if (copy == nullptr || roadNamedValueParse(copy.get(), nullptr, &path, RVK_String, nullptr) != 0 ||
        path == nullptr) {
        free(path);
        roadMsgAdd(road, -11, ROAD_MSG_ERR, "Failed to use external file '%s'", fname);
        return -11;
    }
    roadUpdateCrgFileName(road, &path, 1);
    const int idx = path != nullptr ? roadDataFileLoad(road, path, 0) : -1;
    free(path);
    if (idx < 0) {
        roadMsgAdd(road, -11, ROAD_MSG_ERR, "Failed to use external file '%s'", fname);
        return -11;
    }
    tRoadParTxtRec seg(OT_Segment);
    if (seg.get() == nullptr)
        return -11;
    seg.set(0, "7");
    // The record takes the text as written, not the resolved path, so a NamedValue in it is kept.
    seg.set(9, fname);
    seg.set(1, (road->OldDefSwitches[1] & 0x1) != 0 ? "1" : "0");
    for (int i = 0; i < 3; ++i)
        seg.set(2 + i, road->StartTexts[i] != nullptr ? road->StartTexts[i] : "0");
    for (int i : {5, 6, 7, 8, 18, 19, 20})
        seg.set(i, "1");
    const std::string useElev = std::to_string(road->OldDefSwitches[2]);
    const std::string useSlope = std::to_string(road->OldDefSwitches[3]);
    seg.set(22, useElev.c_str());
    seg.set(23, useSlope.c_str());
    seg.set(24, "0");
    const int id = roadAddObjectParTxtAuto(road, State.RefLineId, -1, OT_Segment, seg.get(), -1);
    if (id < 0 || roadSegDefUpdate(road) != 0) {
        roadMsgAdd(road, -11, ROAD_MSG_ERR, "Failed to use external file '%s'", fname);
        return -11;
    }
    tRoadDataFile* df = roadDataFileGet(road, 0);
    if (df != nullptr) {
        tRoadDataChannel* const chans[2] = {df->WidthL, df->WidthR};
        for (int side = 0; side < 2; ++side) {
            const tRoadDataChannel* ch = chans[side];
            if (ch == nullptr)
                continue;
            // Set as soon as one side has a channel. From then on the widths on the section lines
            // and the defaults are no longer applied, so they cannot overwrite those of the file.
            State.DigWidths = 1;
            for (int k = 0; k < ch->n; ++k) {
                const int pi = ch->Nodes[k].Idx;
                // A node whose index lies outside the file's positions is left out; the others are
                // still added.
                if (pi < 0 || pi >= df->n || df->s == nullptr)
                    continue;
                tRoadNode1DParam node = {};
                node.s = df->s[pi];
                node.Value = ch->Nodes[k].Value;
                roadAddNode1DAuto(road, State.LaneId[side], &node);
            }
        }
        // The widths now live in the lanes' nodes, so the channels are released. Going through the
        // address of each field also sets it to NULL in the data file record.
        for (tRoadDataChannel** ch : {&df->WidthL, &df->WidthR}) {
            if (*ch != nullptr) {
                free((*ch)->Nodes);
                free(*ch);
                *ch = nullptr;
            }
        }
    }
    *curSeg = id;
    return 0;
}

/* A "Straight" line of a digitized road: one section. */
void digitizedSection(tRoad* road, int curSeg, double* secStart, double* prevLength)
{
    if (State.NVMode) {
        // Sixteen values in line order: the length, four widths, three zeros, two further defaults
        // and six friction values from index 10. All are read, though only the length and the
        // friction are used, because the words can be reached only one after the other.
        tRoadSegDefValue v[16] = {};
        const char* defs[16] = {"100.0"};
        // Without a Default line in this reading these texts are NULL, and roadSegDefNamedNum then
        // reads the word without a default.
        for (int i = 0; i < 4; ++i)
            defs[1 + i] = State.DefText[i];
        defs[5] = defs[6] = defs[7] = "0.0";
        defs[8] = State.DefText[4];
        defs[9] = State.DefText[5];
        for (int i = 0; i < 6; ++i)
            defs[10 + i] = State.DefText[6 + i];
        for (int i = 0; i < 16; ++i)
            roadSegDefNamedNum(&v[i], defs[i]);
        roadSegDefFrictionNV(road, curSeg, &v[10]);
        *secStart += v[0].Value;
        for (tRoadSegDefValue& x : v)
            roadSegDefValueClear(&x);
        return;
    }
    double len = 100, w[4] = {}, unused = 0, patch[6] = {};
    roadSegDefNumDef(&len, 100);
    for (int i = 0; i < 4; ++i)
        roadSegDefNumDef(&w[i], State.DefNum[i]);
    // These five numbers are read and dropped to bring the position to the six patch values.
    for (int i = 0; i < 3; ++i)
        roadSegDefNumDef(&unused, 0);
    roadSegDefNumDef(&unused, 1);
    roadSegDefNumDef(&unused, 1);
    const double zeros[6] = {};
    roadSegDefNum6(patch, zeros);
    // prevLength is still the length of the section before; it changes only after this call. With
    // sections of 100 and 50, the second call gets previous length 100, length 50 and end 150.
    if (!State.DigWidths)
        roadSegDefLaneWidths(road, w[0], w[1], *prevLength, len, *secStart + len);
    roadSegDefFriction(road, *secStart, len, patch);
    *prevLength = len;
    *secStart += len;
}

bool isItemWord(const std::string& w)
{
    for (const char* k : {"Beam", "Cone", "Wave", "Mesh", "CRG", "Curbs", "Roadside", "Marker"})
        if (w == k)
            return true;
    return false;
}

/* Closing steps of a plain-mode road (length L). */
void closePlain(tRoad* road, double L, bool digitized, double secStart, double prevLength)
{
    // Sections may stop short of the road's end: if they reach 200 of 250, the default widths
    // cover the last 50.
    if (digitized && secStart < L - Eps && !State.DigWidths)
        roadSegDefLaneWidths(road, State.DefNum[0], State.DefNum[1], prevLength, L - secStart, L);
    if (!State.DigWidths)
        roadSegDefLaneWidths(road, State.LastW[0], State.LastW[1], 0, 0, L);
    for (int k = 2; k < 4; ++k) {
        tRoadLaneParam lane = {};
        int side = 0;
        if (State.LaneId[k] < 0 || RoadGetLane(road, State.LaneId[k], &lane, &side) != 0)
            continue;
        for (int i = 0; i < lane.nNodes; ++i) {
            // Nodes behind the road's end are pulled back to L. The node array belongs to this
            // function after RoadGetLane and is freed once the lane is set.
            lane.Nodes[i].s = std::min(lane.Nodes[i].s, L);
            lane.Nodes[i].sRefKind = 0;
            lane.Nodes[i].Interp = 2;
        }
        lane.WidthKind = 2;
        lane.Type = 5;
        RoadSetLane(road, State.LaneId[k], &lane);
        free(lane.Nodes);
        roadSegDefUpdate(road);
    }
    tRoadLink* link = linkRec(road);
    bool ok = link != nullptr;
    for (int kind = 1; kind <= 2 && ok; ++kind) {
        const tRoadZProfile* zp = link->ZProfile[kind];
        if (zp == nullptr || zp->ObjId < 0)
            continue;
        tRoadZProfileParam p = {};
        // Only a positive result goes on, since the last node is accessed next.
        if (RoadGetZProfile(road, zp->ObjId, &p) <= 0) {
            free(p.Nodes);
            continue;
        }
        // The last node is moved to the link's end. If its value is 5 or more, it takes the value
        // of the node before: 0.02 followed by 7 becomes 0.02 and 0.02. A single node keeps its
        // value.
        tRoadNodeParam& last = p.Nodes[p.nNodes - 1];
        if (last.Value >= 5 && p.nNodes > 1)
            last.Value = p.Nodes[p.nNodes - 2].Value;
        last.s = link->RefLine.Length;
        ok = RoadSetZProfile(road, zp->ObjId, &p) >= 0 && roadSegDefUpdate(road) == 0;
        free(p.Nodes);
    }
    // Fetched again, because the updates above may have changed the link's record.
    link = linkRec(road);
    if (link != nullptr)
        for (const tRoadZProfile* zp : link->ZProfile)
            if (zp != nullptr && zp->ObjId >= 0)
                roadUpdMarkObj(road, zp->ObjId);
    // Covers the whole length with the last six Default numbers, after all items have been placed.
    roadSegDefFriction(road, 0, L, &State.DefNum[6]);
}

bool isSegmentWord(const std::string& w)
{
    return w == "Straight" || w == "TurnLeft" || w == "TurnRight" || w == "KlothLeft" ||
           w == "KlothRight";
}

/* Escaped backslashes and quotes of a text-block line. */
void unescapeBlockLine()
{
    std::string out;
    for (size_t i = 0; i < CurLine.size(); ++i) {
        // Only a backslash before another backslash or a quote is dropped. Before any other
        // character it stays, so the word readers still see it.
        if (CurLine[i] == '\\' && i + 1 < CurLine.size() &&
            (CurLine[i + 1] == '\\' || CurLine[i + 1] == '"'))
            ++i;
        out += CurLine[i];
    }
    CurLine = out;
}

/* Where the body stands: the current segment and the sections of a digitized road. */
struct tBody {
    // Stays -1 until the first segment is accepted. A digitized road starts with its one segment
    // already set, so its body may begin with any line.
    int    CurSeg = -1;
    double SecStart = 0;
    double PrevLength = 0;
};

/* One body line behind its first word. laidSeg: the line's segment already laid on the
 * reference line (end: the line's length at the segment's end), or -1 to add it now.
 * 0, 1 for a line skipped, or -1. */
int bodyLine(tRoad* road, const std::string& word, bool digitized, tBody& b, int laidSeg,
             double end)
{
    // Set by the kind of line and acted on after the branches, so that the check for a segment and
    // the update stand in one place.
    bool checkSeg = false, update = false;
    if (word.empty() || word[0] == '#') {
        checkSeg = true;
    } else if (isSegmentWord(word)) {
        if (digitized) {
            // The other segment words are accepted in a digitized road but change nothing, as its
            // shape comes from the file.
            if (word == "Straight")
                digitizedSection(road, b.CurSeg, &b.SecStart, &b.PrevLength);
        } else if (laidSeg >= 0) {
            if (segmentProps(road, laidSeg, end, &b.CurSeg, &b.PrevLength) != 0)
                return -1;
        } else if (segmentLine(road, word, &b.CurSeg, &b.PrevLength) != 0) {
            return -1;
        }
    } else if (word == "Cylinder") {
        return 1;
    } else if (word == "Patch" || word == "Info") {
        // These lines add nothing, but they still need a segment before them.
        checkSeg = update = true;
    } else if (isItemWord(word) || (word[0] == '+' && isItemWord(word.substr(1)))) {
        checkSeg = update = true;
        const bool rel = word[0] == '+';
        const std::string kind = rel ? word.substr(1) : word;
        if (b.CurSeg >= 0) {
            // Stays 0 in NamedValue mode, where the segment itself is the item's parent. Otherwise
            // the parent is the reference line, and a leading plus asks for the start of the
            // current segment or section as offset.
            double offset = 0;
            if (rel && !State.NVMode) {
                if (digitized) {
                    // SecStart already points behind the current section. After sections of 100
                    // and 50 it is 150, and taking off 50 gives that section's start, 100.
                    offset = b.SecStart - b.PrevLength;
                } else if (const tRoadObj* e = roadObjEntry(road, b.CurSeg);
                           e != nullptr && e->Type == OT_Segment) {
                    offset = static_cast<const tRoadSegment*>(e->Record)->s0;
                }
            }
            const int parent = State.NVMode ? b.CurSeg : State.RefLineId;
            /* An item the readers leave out (wrong or missing words) adds nothing. */
            const int objsBefore = road->nObjs, pendingBefore = roadSegDefPendingCount();
            std::string what = word;
            if (kind == "Marker") {
                /* The kind word follows; a line without one is skipped by the marker. */
                char* k = nullptr;
                const int rc = roadSegDefWord(&k);
                // Takes ownership of the word, so k stays valid for both calls below and is freed
                // afterwards.
                const tStr markerKind(k);
                if (rc == 0)
                    what += std::string(" ") + k;
                roadSegDefMarker(road, rc == 0 ? k : nullptr, parent, b.CurSeg, offset,
                                 State.NVMode);
            } else {
                roadSegDefItem(road, kind.c_str(), parent, offset, State.NVMode);
            }
            // An item may become an object at once or wait in the pending list, so it counts as
            // refused only if neither number has grown. The message does not end the reading.
            if (road->nObjs <= objsBefore && roadSegDefPendingCount() <= pendingBefore)
                roadMsgAdd(road, -2, ROAD_MSG_ERR, "%s: item '%s' refused", roadSegDefWhere(),
                           what.c_str());
        }
    } else {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "%s: line of unknown kind '%s' skipped",
                   roadSegDefWhere(), word.c_str());
        return 1;
    }
    // Empty lines and comments count too: one before the first segment ends the reading with -1.
    // In the second pass of the plain reading CurSeg is set line by line, so the rule works there
    // as well.
    if (checkSeg && b.CurSeg < 0) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "%s: %s before the first segment", roadSegDefWhere(),
                   word.empty() || word[0] == '#' ? "comment" : ("'" + word + "'").c_str());
        return -1;
    }
    if (update && roadSegDefUpdate(road) != 0)
        return -1;
    return 0;
}

/* The body read step by step (NamedValue mode, digitized road): the builder update after every
 * segment gives the facts of the next line. 0 or -1. */
int readBodyStepwise(tRoad* road, tRoadSegDefSrc* src, bool digitized, tBody& b, bool have)
{
    for (; have; have = nextLine(src)) {
        if (src->TextBlock) {
            // The first line without a leading tab ends the text block; it is not read as a body
            // line.
            if (!CurRawTab)
                break;
            unescapeBlockLine();
        }
        CurPos = 0;
        const std::string word = plainWord(isNumSep);
        // Only negative results stop the loop; a skipped line gives 1 and the reading goes on.
        if (bodyLine(road, word, digitized, b, -1, 0) < 0)
            return -1;
    }
    return 0;
}

/* A body line kept for the second pass of the plain reading. */
struct tKeptLine {
    std::string Text;
    int         LineNo;
    int         SegId;     /* the line's segment, or -1 */
    size_t      RestPos;   /* behind the segment's own words */
};

/* The plain body in two passes: all segments are laid first and the reference line is built
 * once; then every line is applied in order, with the facts of its segment from that one
 * update and the builder's updates left to the end. A segment's start, length and line end
 * do not depend on the segments behind it, so the road is the one the step-by-step reading
 * builds, in time linear in the text. 0 or -1. */
int readBodyPlain(tRoad* road, tRoadSegDefSrc* src, tBody& b, bool have)
{
    // Every line is kept, not only the segments, so the second pass can apply items and comments
    // in their old order and name the right line in messages.
    std::vector<tKeptLine> lines;
    bool anySeg = false;
    for (; have; have = nextLine(src)) {
        if (src->TextBlock) {
            if (!CurRawTab)
                break;
            unescapeBlockLine();
        }
        CurPos = 0;
        const std::string word = plainWord(isNumSep);
        tKeptLine kept{CurLine, State.LineNo, -1, 0};
        if (isSegmentWord(word)) {
            kept.SegId = segmentRecord(road, word);
            if (kept.SegId < 0)
                return -1;
            // The second pass continues here with the property words, since the segment's own
            // words are already in its record.
            kept.RestPos = CurPos;
            anySeg = true;
        }
        lines.push_back(std::move(kept));
    }
    // Without a segment there is nothing to update; readBody then finds a length of 0 and removes
    // the link.
    if (anySeg && roadSegDefUpdate(road) != 0) {
        /* The builder removed the segment it refused: name its line. */
        for (const tKeptLine& l : lines) {
            const tRoadObj* e = l.SegId >= 0 ? roadObjEntry(road, l.SegId) : nullptr;
            if (l.SegId >= 0 && (e == nullptr || e->Type != OT_Segment)) {
                State.LineNo = l.LineNo;
                CurLine = l.Text;
                CurPos = 0;
                roadMsgAdd(road, -1, ROAD_MSG_ERR, "%s: segment '%s' refused",
                           roadSegDefWhere(), plainWord(isNumSep).c_str());
                break;
            }
        }
        return -1;
    }

    // Makes roadSegDefUpdate return 0 at once, so the lines below cause no builder run. It must be
    // back at 0 before readBody makes the closing update, which would otherwise do nothing.
    State.DeferUpdate = 1;
    int rc = 0;
    for (const tKeptLine& l : lines) {
        // Number, text and position are put back together, because the word readers and
        // roadSegDefWhere work on them as if the line had just been read.
        State.LineNo = l.LineNo;
        CurLine = l.Text;
        CurPos = 0;
        const std::string word = plainWord(isNumSep);
        double end = 0;
        if (l.SegId >= 0) {
            CurPos = l.RestPos;
            const tRoadObj* e = roadObjEntry(road, l.SegId);
            if (e != nullptr && e->Type == OT_Segment) {
                /* The line's length when this segment was its last. */
                const auto* sg = static_cast<const tRoadSegment*>(e->Record);
                // With segments of 100, 50 and 30, the second ends at 150, the start of the third,
                // and the last takes the link's length of 180. Step-by-step reading gives the same
                // ends.
                end = sg->Next != nullptr ? sg->Next->s0 : linkLength(road);
            }
        }
        if (rc = bodyLine(road, word, false, b, l.SegId, end); rc < 0)
            break;
    }
    State.DeferUpdate = 0;
    return rc < 0 ? -1 : 0;
}

/* The body: lines until the end of input (or of the text block). 0 or negative. */
int readBody(tRoad* road, tRoadSegDefSrc* src, bool digitized, int curSeg, bool have)
{
    tBody body;
    body.CurSeg = curSeg;
    /* have: CurLine holds the first body line. */
    const int rc = digitized || State.NVMode ? readBodyStepwise(road, src, digitized, body, have)
                                             : readBodyPlain(road, src, body, have);
    if (rc != 0)
        return rc;
    const double secStart = body.SecStart, prevLength = body.PrevLength;

    /* A line without segments cannot update; it is the empty road either way. */
    const int upd = roadSegDefUpdate(road);
    const double L = linkLength(road);
    if (L < Eps) {
        RoadDeleteLink(road, State.LinkObjId);
        return 0;
    }
    if (upd != 0)
        return -1;
    // The waiting items go in once the line has its full length, and before the closing steps. If
    // that fails, the link is removed with everything on it.
    if (roadSegDefPendingInsert(road) != 0) {
        RoadDeleteLink(road, State.LinkObjId);
        return -1;
    }
    if (State.NVMode) {
        roadSegDefFrictionNV(road, State.RefLineId, nullptr);
        tRoadLink* link = linkRec(road);
        tRoadObj* rl = roadObjEntry(road, State.RefLineId);
        if (link != nullptr && rl != nullptr)
            for (tRoadZProfile* zp : link->ZProfile)
                if (zp != nullptr && zp->ObjId >= 0)
                    roadNodeListRescale(road, rl, &zp->Nodes, L);
    } else {
        closePlain(road, L, digitized, secStart, prevLength);
    }
    // Comes last, because roadUpdateCrgFileName chooses its tables by the version, which has to
    // stay at the old one while names are being read.
    roadUpdateFileVersion(road);
    return 0;
}

/* Reading after the header: a road file or digitized road, the link, the body. */
int readRest(tRoad* road, tRoadSegDefSrc* src, std::string& digName, bool haveLine)
{
    if (!digName.empty()) {
        tStr copy(strdup(digName.c_str()));
        char* name = nullptr;
        if (copy == nullptr ||
            roadNamedValueParse(copy.get(), nullptr, &name, RVK_String, nullptr) != 0 ||
            name == nullptr) {
            free(name);
            roadMsgAdd(road, -39, ROAD_MSG_ERR, "Using file '%s' failed (%d)", digName.c_str(), -39);
            return -39;
        }
        roadUpdateCrgFileName(road, &name, 1);
        // The name is first tried as a complete road file. If that works, the road is finished and
        // the lines left in the source are not read.
        const int rc = name != nullptr ? RoadReadFile(road, name) : -30;
        free(name);
        if (rc == 0)
            return 0;
        // These results end the reading. Any other failure falls through, and the same name is
        // then loaded as a digitized road.
        for (int code : {-37, -36, -35, -32, -30, -13, -12, -10}) {
            if (rc == code) {
                roadMsgAdd(road, rc, ROAD_MSG_ERR, "Using file '%s' failed (%d)", digName.c_str(), rc);
                return rc;
            }
        }
        /* Not a road file: the reading goes on with it as a digitized road. */
    }
    if (const int rc = addLinkAndLanes(road); rc != 0)
        return rc;
    int curSeg = -1;
    if (!digName.empty())
        if (const int rc = digitizedRoad(road, digName.c_str(), &curSeg); rc != 0)
            return rc;
    return readBody(road, src, !digName.empty(), curSeg, haveLine);
}

} // namespace

tRoadSegDefState* roadSegDefState(void) { return &State; }

// The pointer leads to one shared string and is good only until the next call. A caller that needs
// the text longer copies it.
const char* roadSegDefWhere(void)
{
    WhereText = SrcName + ", line " + std::to_string(State.LineNo);
    return WhereText.c_str();
}

void roadSegDefValueClear(tRoadSegDefValue* v)
{
    if (v == nullptr)
        return;
    free(v->Text);
    free(v->Name);
    *v = {};
}

const char* roadSegDefRest(void)
{
    // Points into the current line, so it ends with the next line read. The position is capped at
    // the line's length, and at the end the result is an empty text.
    return CurLine.c_str() + std::min(CurPos, CurLine.size());
}

// Afterwards roadSegDefWordDef returns -1, while roadSegDefNumDef still succeeds with its default.
void roadSegDefSkipRest(void) { CurPos = CurLine.size(); }

void roadSegDefSetLine(const char* text)
{
    CurLine = text != nullptr ? text : "";
    CurPos = 0;
}

// Returns 0 with a new text the caller frees, 1 for a dash that stands for a value left out, or -1
// at the line's end or without memory. *out is NULL in the last two cases.
int roadSegDefWord(char** out)
{
    *out = nullptr;
    while (CurPos < CurLine.size() && isSep(CurLine[CurPos]))
        ++CurPos;
    if (CurPos >= CurLine.size())
        return -1;
    // Only a dash with a blank behind it means a value left out. "-5" is an ordinary word, and so
    // is a dash that ends the line.
    if (CurLine[CurPos] == '-' && CurPos + 1 < CurLine.size() && CurLine[CurPos + 1] == ' ') {
        ++CurPos;
        return 1;
    }
    std::string w;
    if (CurLine[CurPos] == '"') {
        ++CurPos;
        while (CurPos < CurLine.size() && CurLine[CurPos] != '"') {
            const char c = CurLine[CurPos];
            if (c == '\\' && CurPos + 1 < CurLine.size()) {
                const auto n = static_cast<unsigned char>(CurLine[CurPos + 1]);
                // The backslash is dropped and the next character taken as it is, so a quote can
                // stand inside the word. Before a character outside 32 to 127 the backslash itself
                // stays.
                if (n >= 32 && n <= 127) {
                    w += static_cast<char>(n);
                    CurPos += 2;
                    continue;
                }
            }
            w += c;
            ++CurPos;
        }
        // A missing closing quote is accepted; the word then runs to the line's end.
        if (CurPos < CurLine.size())
            ++CurPos;   /* the closing quote */
    } else {
        w = plainWord(isSep);
    }
    *out = strdup(w.c_str());
    return *out != nullptr ? 0 : -1;
}

int roadSegDefWordDef(char** out, const char* def)
{
    *out = nullptr;
    // Tested before blanks are skipped: a position exactly at the end gives -1, but if blanks are
    // left the default is used. One trailing blank therefore yields one default, and the next call
    // fails.
    if (CurPos >= CurLine.size())
        return -1;
    const int rc = roadSegDefWord(out);
    // The default replaces a dash, an empty quoted word, and nothing but blanks up to the line's
    // end. Without a default, an empty word gives 0 with *out NULL, and a dash gives -1.
    const bool useDef = rc == 1 || (rc == -1 && def != nullptr) ||
                        (rc == 0 && (*out)[0] == '\0');
    if (!useDef)
        return rc;
    free(*out);
    *out = nullptr;
    if (def == nullptr)
        return rc == 0 ? 0 : -1;
    *out = strdup(def);
    return 0;
}

int roadSegDefNumDef(double* out, double def)
{
    const std::string w = plainWord(isNumSep);
    if (w.empty() || w == "-") {
        *out = def;
        return 0;
    }
    const char* text = w.c_str();
    // A NamedValue counts by the number behind its equals sign: "$w=2.5" gives 2.5. Without one
    // the result is 1 and *out keeps its old content.
    if (w[0] == '$') {
        const char* eq = strchr(text, '=');
        if (eq == nullptr)
            return 1;
        text = eq + 1;
    }
    char* end = nullptr;
    const double v = strtod(text, &end);
    if (end == text) {
        *out = def;
        return 0;
    }
    *out = std::fabs(v) < Eps ? 0 : v;
    return 0;
}

int roadSegDefNum(double* out)
{
    const size_t at = CurPos;
    const std::string w = plainWord(isNumSep);
    if (w.empty() || w == "-")
        return 1;
    // The word was read only to see whether there is one; the position goes back so that
    // roadSegDefNumDef can read it again.
    CurPos = at;
    return roadSegDefNumDef(out, 0);
}

int roadSegDefNum6(double out[6], const double* defs)
{
    for (int i = 0; i < 6; ++i) {
        // Without defaults all six numbers must be present. The first one missing ends the loop,
        // and the values before it have already been written.
        const int rc = defs != nullptr ? roadSegDefNumDef(&out[i], defs[i]) : roadSegDefNum(&out[i]);
        if (rc != 0)
            return 1;
    }
    return 0;
}

int roadSegDefNamedNum(tRoadSegDefValue* v, const char* def)
{
    // v must be zeroed or filled by an earlier call, because its old texts are freed here.
    roadSegDefValueClear(v);
    char* text = nullptr;
    const int rc = def != nullptr ? roadSegDefWordDef(&text, def) : roadSegDefWord(&text);
    if (rc != 0 || text == nullptr) {
        free(text);
        return rc != 0 ? rc : -1;
    }
    // The text as written is kept beside the number, so records can be filled with it and names
    // are not lost. The parser works on a copy.
    v->Text = text;
    v->Kind = RVK_Double;
    tStr copy(strdup(text));
    if (copy != nullptr)
        roadNamedValueParse(copy.get(), &v->Name, &v->Value, RVK_Double, nullptr);
    return 0;
}

int roadReadSegDef(tRoad* road, tRoadSegDefSrc* src, const char* digFName)
{
    if (road == nullptr || src == nullptr)
        return -1;
    // Clears what an earlier reading left in State, except the default numbers, which are meant to
    // persist.
    State.LineNo = 0;
    CurLine.clear();
    CurPos = 0;
    clearReading();
    State.LastW[0] = State.LastW[1] = 0;
    State.WidthKept[0] = State.WidthKept[1] = 0;
    State.DigWidths = 0;
    State.TrfLightCount = 0;
    for (int& id : State.LaneId)
        id = -1;
    State.LinkObjId = State.RefLineId = -1;
    State.NVMode = 0;
    State.DeferUpdate = 0;
    roadSegDefPendingClear();

    std::string digName;
    // The folder is cut off by its 10 characters, so "Data/Road/a.crg" becomes "a.crg". A name
    // given by the caller also takes precedence over a DigRoad line.
    if (digFName != nullptr)
        digName = strncmp(digFName, "Data/Road/", 10) == 0 ? digFName + 10 : digFName;

    // Needs both the flag set by roadSetKeepNamedValues and a dollar sign in the source. It is
    // decided before the first line is read, because the mode changes how every body line is
    // handled.
    if ((road->StateFlags & ROAD_SF_KEEP_NAMED) != 0 && sourceHasDollar(src)) {
        road->ModelFlags |= ROAD_MF_PERCENT;
        road->ModelFlags &= ~ROAD_MF_V9_MINUS1;
        roadMsgAdd(road, 0, ROAD_MSG_INFO, "Road file contains NamedValues");
        State.NVMode = 1;
    }

    char version[21] = "";
    bool found = false;
    // Lines before the identification are passed over, so the description can be embedded in
    // another text. An indented identification behind the first line marks such a block, whose
    // lines then lose their tab and quotes in nextLine.
    while (!found && nextLine(src)) {
        found = fileIdent(CurLine, version);
        if (found && State.LineNo > 1 && CurRawTab)
            src->TextBlock = 1;
    }
    int rc = 0;
    // Only version 4.5 is read. Otherwise nothing is built and the result is -35.
    if (!found || strcmp(version, "4.5") != 0) {
        rc = -35;
    } else {
        road->FileVersionMajor = 4;
        road->FileVersionMinor = 5;
        bool haveLine = false;
        while (rc == 0 && nextLine(src)) {
            if (CurPos = 0; strncmp(CurLine.c_str() + strspn(CurLine.c_str(), " \t"), "DigRoad", 7) == 0) {
                int n = 0;
                const char* s = CurLine.c_str() + strspn(CurLine.c_str(), " \t");
                // %n gives the place where the name starts, and the name is the whole rest of the
                // line, blanks included. If the caller has given a name, the line is still used up
                // but has no effect.
                if (sscanf(s, "DigRoad %n", &n) >= 0 && n > 0 && digFName == nullptr)
                    digName = s + n;
            } else if (int d = 0; sscanf(CurLine.c_str(), " DigReverse %d", &d) == 1) {
                road->OldDefSwitches[0] = d != 0 ? 1 : 0;
            } else if (firstWordIs("Origin")) {
                readOrigin();
            } else if (firstWordIs("Default")) {
                rc = readDefault(road);
            } else {
                // The first line that is no header line already belongs to the body. It stays in
                // CurLine, and the flag tells the body readers to start with it instead of
                // fetching the next one.
                haveLine = true;
                break;
            }
        }
        if (rc == 0)
            rc = readRest(road, src, digName, haveLine);
    }
    // Runs after success and failure alike. The texts were copied into the records, so the objects
    // built do not depend on them.
    clearReading();
    roadSegDefPendingClear();
    return rc;
}

int RoadReadSegDefFile(tRoad* road, const char* path, const char* digFName)
{
    if (road == nullptr || path == nullptr)
        return -32;
    int err = 0;
    FILE* f = Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, &err);
    if (f == nullptr) {
        roadMsgAdd(road, -32, ROAD_MSG_ERR, "Can't read file '%s': %s", path, Plat_OpenRegularWhy(err));
        return -32;
    }
    tRoadSegDefSrc src = {nullptr, 0, f, 0};
    // Messages name this path while the file is read; the general name returns afterwards for
    // readings from lines.
    SrcName = path;
    const int rc = roadReadSegDef(road, &src, digFName);
    SrcName = "Road.Definition";
    fclose(f);
    return rc;
}

int RoadReadSegDefLines(tRoad* road, const char* const* lines, const char* digFName)
{
    // The array must end with NULL and stay valid for the whole call, as the source only points to
    // it.
    if (lines == nullptr)
        return -1;
    tRoadSegDefSrc src = {lines, 0, nullptr, 0};
    return roadReadSegDef(road, &src, digFName);
}

int roadSegDefUpdate(tRoad* road)
{
    // While readBodyPlain applies its kept lines, updates are put off and count as successful.
    if (State.DeferUpdate)
        return 0;
    // Warnings and infos are silenced for this run only, so repeated updates do not repeat them.
    // Putting back the saved value also undoes other changes made to StateFlags during the update.
    const unsigned saved = road->StateFlags;
    road->StateFlags |= ROAD_SF_NO_WARNS | ROAD_SF_NO_INFOS;
    const int rc = RoadBuilderUpdate(road, ROAD_N_UPD_PHASES);
    road->StateFlags = saved;
    return rc < 0 ? -1 : 0;
}
