/*
 * Road-file lanes: the lane sections of a link with their lanes, the lateral centre-line offsets
 * of links and lane sections, the elevation, slope and camber profiles, the node tables all of
 * them keep their nodes in, and the writer of these keys.
 *
 * Node tables come in the forms older files used; each is turned into the nine-slot node record
 * and added through the text-record path, so a NamedValue in a table cell stays with its node.
 * A row that cannot be added is warned about and skipped: the rest of the table still counts.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadParTxtRec.h"
#include "road/roadLib.h"
#include "road/files/roadFileObjSec.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadZProfile.h"
#include "params/Info.h"
#include "params/StrVec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The key comes back by value, so sub(...).c_str() is used only within the call it is passed to;
// code that needs the key longer keeps .str() or a named tRoadSubKey.
tRoadSubKey sub(std::string_view key, const char* name)
{
    return tRoadSubKey(key, name);
}

using tRec = tRoadParTxtRec;

/* Files after 7.0 keep node ids in their tables (profiles from 7.1 on as well). */
bool idTables(const tRoad* road)
{
    // 7.0 itself gives false, while 7.1 and 8.0 give true.
    return road->FileVersionMajor > 7 || (road->FileVersionMajor == 7 && road->FileVersionMinor > 0);
}

// Each form is a column count from columns() plus a slot list from positions(). Both switches fall
// back to Prof3, so a new form needs its own case in each of them.
enum class tForm { Nine, Seven, Five, Prof7, Prof3 };

int columns(tForm f)
{
    switch (f) {
    case tForm::Nine: return 9;
    case tForm::Seven:
    case tForm::Prof7: return 7;
    case tForm::Five: return 5;
    default: return 3;
    }
}

/* Node record positions filled by the columns of a form, in column order. */
const int* positions(tForm f)
{
    // Column c of a row goes to slot nine[c]: column 3 fills slot 7 and column 5 fills slot 3.
    // roadWriteNodes9 prints the slots in this same order, so the two must change together.
    static const int nine[9] = {0, 1, 2, 7, 8, 3, 4, 5, 6};
    // Without columns for slots 0 and 1, both keep the -1 that readNodes puts there first.
    static const int seven[7] = {2, 7, 8, 3, 4, 5, 6};
    // Slots 5 and 6 have no column here either and stay at -999.
    static const int five[5] = {2, 7, 8, 3, 4};
    // This is the column order writeProfile prints; slots 5 and 6 are not part of a profile row.
    static const int prof7[7] = {0, 1, 2, 7, 8, 3, 4};
    // With no column for slot 8, the node kind has to come from the profKind argument of
    // readNodes.
    static const int prof3[3] = {2, 3, 4};
    switch (f) {
    case tForm::Nine: return nine;
    case tForm::Seven: return seven;
    case tForm::Five: return five;
    case tForm::Prof7: return prof7;
    default: return prof3;
    }
}

// True for a number within 1e-9 of -999, however it is spelled. Null or unparsable text gives
// false, so it counts as a set value.
bool isUnset(const char* text)
{
    double v = 0;
    return text != nullptr && roadValueParse(text, &v, RVK_Double) == 0 &&
           std::fabs(v + 999.0) < 1e-9;
}

// Null or unparsable text gives def, so callers choose what a missing number means: -1 for ids, 0
// for codes.
int intOf(const char* text, int def)
{
    int v = def;
    if (text == nullptr || roadValueParse(text, &v, RVK_Int) != 0)
        return def;
    return v;
}

/* Version-5 codes of the seven- and five-column tables. */
void v5Codes(tRec& node, tForm f)
{
    // Slot 8 is read before anything is written, since both branches decide from the code the file
    // held.
    const int kind = intOf(node.text(8), 0);
    // A five-column row only has kind 3 turned into 0, and other kinds stay. It must return here:
    // its slots 5 and 6 are still -999, so the test below would always clear the kind.
    if (f == tForm::Five) {
        if (kind == 3)
            node.set(8, "0");
        return;
    }
    // Slot 7 is remapped only for 2, which becomes 0, and 3, which becomes 1; other values are
    // left as read.
    const int ref = intOf(node.text(7), 0);
    if (ref == 2 || ref == 3)
        node.set(7, ref == 2 ? "0" : "1");
    // Kinds 3 and 4 both become 4, but only if slots 3 to 6 are all set. A kind 3 row with -999 in
    // slot 5 ends as 0, as does a row with any other kind.
    int k = kind == 3 || kind == 4 ? 4 : 0;
    if (k == 4) {
        for (int i = 3; i <= 6; ++i) {
            if (isUnset(node.text(i)))
                k = 0;
        }
    }
    node.set(8, k == 4 ? "4" : "0");
}

/* Adds the rows of a node table to a parent. -1 when the table is missing or unusable. */
int readNodes(tRoad* road, tInfo* info, const char* key, int parentId, tForm f, int profKind,
              bool zProfile)
{
    const int cols = columns(f);
    int rows = 0;
    // The cells form one flat array, row after row. Null is the only case that returns -1; once
    // there is a table the result is 0, even if every row is refused.
    char** cells = InfoGetStringTable(info, key, -cols, &rows);
    if (cells == nullptr)
        return -1;
    const int* pos = positions(f);
    for (int r = 0; r < rows; ++r) {
        // Each row gets a fresh record, so no value carries over from the row before. If none can
        // be had, the loop stops and the nodes already added stay.
        tRec node(OT_Node1D, RoadPooled);
        if (!node)
            break;
        // Defaults for slots the form may not fill. They have to be set before the columns are
        // copied, because the copy overwrites those the table does supply.
        node.set(0, "-1");
        node.set(1, "-1");
        node.set(5, "-999");
        node.set(6, "-999");
        node.set(7, "0");
        char kindText[16];
        snprintf(kindText, sizeof kindText, "%d", profKind);
        // Only the three-column form keeps this kind; the other forms have a column for slot 8
        // that replaces it.
        node.set(8, kindText);
        // In a nine-column table, row 2 column 3 is cells[2 * 9 + 3], that is cells[21], and goes
        // to slot 7.
        for (int c = 0; c < cols; ++c)
            node.set(pos[c], cells[static_cast<size_t>(r) * cols + c]);
        // The codes are converted once the cells are in the record and before it is checked and
        // added, so the node is created with the converted values.
        if (road->FileVersionMajor <= 5 && (f == tForm::Seven || f == tForm::Five))
            v5Codes(node, f);
        if (!roadReadFinite(road, key, OT_Node1D, node.get()))
            continue;   /* refused with an error of its own, not just ignored */
        // Slots 1 and 0 are also passed as numbers. They are -1 for forms without id columns and
        // for cells that do not parse.
        const int id = roadAddObjectParTxtGiven(road, parentId, 0, OT_Node1D, node.get(),
                                           intOf(node.text(1), -1), -1, intOf(node.text(0), -1));
        if (id >= 0)
            continue;
        if (zProfile)
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding z profile node %d - ignored\n", r);
        else
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding node - row %d of table '%s' ignored\n", r,
                       key);
    }
    // The loop is left only by running out or by break, so the table is released here on all
    // paths.
    StrVec_Free(cells);
    return 0;
}

/* The lanes of a side written in the section's order. */
void writeSide(tRoad* road, tInfo* info, const std::string& LS, const tRoadLaneSection* ls,
               int side, tRoadWriteState* ws)
{
    // Side 0 is left and any other value is right. roadReadLanes builds its keys from the same two
    // words.
    const char* word = side == 0 ? ".LaneL." : ".LaneR.";
    for (int k = 0; k < ls->nLanes[side]; ++k) {
        const tRoadLane* lane = ls->Lanes[side][k];
        if (lane != nullptr)
            roadWriteLane(road, info, lane, (LS + word + std::to_string(k)).c_str(), ws);
    }
}

void writeLatOffset(tRoad* road, tInfo* info, const std::string& owner,
                    const tRoadLateralOffset* off, tRoadWriteState* ws)
{
    // An offset without nodes leaves no key at all, which roadReadLateralOffset takes as no offset
    // and not as an error.
    if (off == nullptr || off->Nodes.Count <= 0)
        return;
    tRec rec(OT_LatOffset);
    if (!rec || roadGetObjectParTxt(road, off->ObjId, OT_LatOffset, rec.get()) != 0)
        return;
    const std::string O = sub(owner, "LateralCenterLineOffset").str();
    // The id matters on the way back: roadReadLateralOffset skips an offset that has none.
    roadWriteObjId(ws, info, O.c_str(), off->ObjId, -1);
    // Slot 0 of the offset record holds the node count and slot 1 the node array.
    roadWriteNodes9(road, info, O.c_str(), roadParTxtSlotCount(rec.get(), 0), rec.get()[1].Arr,
                    ws);
}

void writeProfile(tRoad* road, tInfo* info, const std::string& L, const tRoadZProfile* zp,
                  const char* name, tRoadWriteState* ws)
{
    if (zp == nullptr || zp->ObjId < 0 || zp->Nodes.Count <= 0)
        return;
    // Adding Kind to OT_ElevProfile relies on the profile object types being consecutive, in the
    // order of the kinds. roadReadZProfile indexes its names by the same difference.
    tRec rec(OT_ElevProfile + zp->Kind);
    if (!rec || roadGetObjectParTxt(road, zp->ObjId, OT_ElevProfile + zp->Kind, rec.get()) != 0)
        return;
    /* The record must hold every node the profile was given (the update adds end nodes of its
     * own, which are not written). */
    int given = 0;
    for (int i = 0; i < zp->Nodes.Count; ++i) {
        const auto* nd = reinterpret_cast<const tRoadNode1D*>(zp->Nodes.Items[i]);
        // Nodes marked ROAD_NODE_AUTO_REF and null entries are left out. Of five nodes with two
        // marked, given is 3.
        given += nd != nullptr && nd->RefObj != ROAD_NODE_AUTO_REF ? 1 : 0;
    }
    const int n = roadParTxtSlotCount(rec.get(), 2);
    char** nodes = rec.get()[3].Arr;
    // Unless the record holds exactly the given number of nodes, the profile is not written at
    // all, so no partial table reaches the file.
    if (n <= 0 || n != given || nodes == nullptr)
        return;
    const std::string Z = sub(L, name).str();
    roadWriteObjId(ws, info, Z.c_str(), zp->ObjId, -1);
    // The leading 0 is what roadReadZProfile reads as the node kind. It has no effect on the
    // seven-column rows written here, which carry their own kind; the second value returns to slot
    // 1.
    roadInfoSetFmt(info, Z.c_str(), "Params", "%i %s", 0, rec.text(1));
    std::vector<std::string> rows;
    rows.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        char* const* s = nodes + static_cast<size_t>(i) * ROAD_NODE_PARTXT_N;
        roadWriteNoteId(ws, intOf(s[0], -1));
        // The order must match the prof7 list. Slots 5 and 6 are dropped and come back as -999.
        char* line = roadFmtNew("%s %s %s %s %s %s %s", s[0], s[1], s[2], s[7], s[8], s[3], s[4]);
        rows.emplace_back(line != nullptr ? line : "");
        free(line);
    }
    // The pointers borrow from rows, so they are collected once rows is complete, and rows must
    // outlive the InfoSetText call. The closing null marks the end of the list.
    std::vector<const char*> lines;
    for (const std::string& row : rows)
        lines.push_back(row.c_str());
    lines.push_back(nullptr);
    InfoSetText(info, Z.c_str(), lines.data());
}

} // namespace

/* ---------------- Reading ---------------- */

int roadReadNodes9(tRoad* road, tInfo* info, const char* tableKey, int parentId)
{
    // The kind argument has no effect, since a nine-column row fills slot 8 itself.
    return readNodes(road, info, tableKey, parentId, tForm::Nine, 0, false);
}

int roadReadNodes7(tRoad* road, tInfo* info, const char* tableKey, int parentId)
{
    return readNodes(road, info, tableKey, parentId, tForm::Seven, 0, false);
}

// Returns 0 when there is no offset to read, and -1 for a null argument, an offset that cannot be
// added or a table that cannot be read. roadReadLaneSections gives up on a -1.
int roadReadLateralOffset(tRoad* road, tInfo* info, const char* key, int parentId)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return -1;
    /* The keys are built only where the file may hold them: mostly it holds neither. */
    std::string O;
    tForm form = idTables(road) ? tForm::Nine : tForm::Seven;
    if (roadKeyMayHold(road, key, "LateralCenterLineOffset")) {
        O = sub(key, "LateralCenterLineOffset").str();
        // A key that is there but holds no text counts as absent; clearing O sends the search on
        // to LateralOffset.
        if (InfoGetKeyKind(info, O.c_str()) != INFO_KEY_TEXT)
            O.clear();
    }
    if (O.empty()) {
        if (!roadKeyMayHold(road, key, "LateralOffset"))
            return 0;
        O = sub(key, "LateralOffset").str();
        if (InfoGetKeyKind(info, O.c_str()) != INFO_KEY_TEXT)
            return 0;
        // LateralOffset has five columns whatever the file version, so this replaces the form
        // chosen above.
        form = tForm::Five;
    }
    const int id = roadReadObjIdKey(info, O.c_str());
    if (id == -1)
        return 0;   /* an offset without its id is not read */
    // The offset is created first, without nodes, because each node row needs its id as parent.
    const int offId = RoadAddLateralOffsetWithId(road, parentId, nullptr, id);
    if (offId < 0)
        return -1;
    return readNodes(road, info, O.c_str(), offId, form, 0, false);
}

int roadReadZProfile(tRoad* road, tInfo* info, const char* linkKey, int linkId, int type)
{
    if (road == nullptr || info == nullptr || linkKey == nullptr ||
        type < OT_ElevProfile || type > OT_CamberProfile)
        return -1;
    // The order has to follow the object types from OT_ElevProfile to OT_CamberProfile, since type
    // - OT_ElevProfile is the index. The range check above keeps that index within 0 to 2.
    const char* names[3] = {"ElevationProfile", "SlopeProfile", "CamberProfile"};
    const char* name = names[type - OT_ElevProfile];
    const tRoadSubKey Z(linkKey, name);
    const bool seven = idTables(road);
    tRec rec(type, RoadPooled);
    if (!rec)
        return -1;
    // These defaults describe a profile without nodes: slot 2 is the node count. The nodes are
    // added to the finished object afterwards.
    rec.set(0, "1");
    rec.set(1, "0");
    rec.set(2, "0");

    /* Most links have no profile keys at all: neither its table nor its ID or Tag. */
    const bool any = roadKeyMayHold(road, linkKey, name);
    int rows = 0;
    // Read here only to learn whether a table exists, which decides if Params is looked at.
    // readNodes fetches the table again for the rows.
    char** cells = any ? InfoGetStringTable(info, Z.c_str(), seven ? -7 : -3, &rows) : nullptr;
    int kind = 0;
    const bool haveTable = cells != nullptr;
    if (haveTable) {
        const char* params = nullptr;
        if (InfoGetString(&params, info, sub(Z.c_str(), "Params").c_str()) == 0 &&
            params != nullptr) {
            const char* cur = params;
            char* tok = nullptr;
            // The first Params token is the node kind and must be a whole number that fits an int.
            // Base 0 also takes hex, so "0x2" gives 2, while "3x" is refused and leaves 0.
            if (roadTokenNextAfterEqFor(rec.get(), &tok, &cur) >= 0 && tok != nullptr) {
                char* end = nullptr;
                const long k = strtol(tok, &end, 0);
                if (end != tok && *end == '\0' && k >= INT32_MIN && k <= INT32_MAX)
                    kind = static_cast<int>(k);
            }
            roadTextFree(tok);
            // The first token is freed here and the pointer cleared before it is reused. The
            // second token is handed to the record through take and not freed in this function.
            tok = nullptr;
            if (roadTokenNextAfterEqFor(rec.get(), &tok, &cur) >= 0 && tok != nullptr)
                rec.take(1, tok);
        }
    }
    StrVec_Free(cells);

    if (!roadReadFinite(road, Z.c_str(), type, rec.get()))
        return -1;
    // The profile object is added even when the link has no profile keys, in which case no id is
    // looked up and -1 is passed.
    const int zpId = roadAddObjectParTxtGiven(road, linkId, 0, type, rec.get(), -1, -1,
                                              any ? roadReadObjIdKey(info, Z.c_str()) : -1);
    if (zpId < 0)
        return -1;
    if (any)
        roadReadObjTag(road, info, zpId, Z.c_str());
    // A profile without a table is valid and simply has no nodes.
    if (!haveTable)
        return 0;
    // kind counts only for the three-column form; seven-column rows bring their own.
    return readNodes(road, info, Z.c_str(), zpId, seven ? tForm::Prof7 : tForm::Prof3, kind, true);
}

// Reads one side, numbering from 0 until the first missing lane. Returns -1 if a lane fails; the
// lanes added before it stay in the section, and the caller has to deal with them.
int roadReadLanes(tRoad* road, tInfo* info, const char* laneSectionKey, int laneSectionId,
                  int side)
{
    if (road == nullptr || info == nullptr || laneSectionKey == nullptr)
        return -1;
    const tRoadKeyBuf base(laneSectionKey, side == 0 ? ".LaneL." : ".LaneR.");
    // The text starts with slot 2, then slots 0 and 1. For a value "a b c ...", a goes to slot 2,
    // b to slot 0 and c to slot 1. roadWriteLane prints in the same order.
    static const int slots[7] = {2, 0, 1, 3, 4, 5, 6};
    int rc = 0;
    tRoadKeyBuf LN;
    const tRoadKeyNames held(road, laneSectionKey);
    for (int k = 0; held.mayHoldElement(k); ++k) {
        LN.setNumbered(base, k);
        const char* value = nullptr;
        // mayHoldElement only says that the lane may exist, so the value is still checked. A gap
        // ends the side without an error: with lanes 0, 1 and 3, only 0 and 1 are read.
        if (InfoGetString(&value, info, LN.c_str()) != 0 || value == nullptr)
            break;
        tRec rec(OT_Lane, RoadPooled);
        if (!rec) {
            rc = -1;
            break;
        }
        const char* cur = value;
        for (int i = 0; i < 7; ++i) {
            char* tok = nullptr;
            // A short value is accepted; the slots of the missing tokens stay as the new record
            // had them.
            if (roadTokenNextAfterEqFor(rec.get(), &tok, &cur) < 0)
                break;
            rec.take(slots[i], tok);
        }
        if (rec.text(2) != nullptr) {
            /* The width kind keeps its name; a stored 4 reads as 0. */
            std::string copy = rec.text(2);
            char* name = nullptr;
            int wk = 0;
            if (roadNamedValueParse(copy.data(), &name, &wk, RVK_Int, nullptr) == 0) {
                if (wk == 4)
                    wk = 0;
                char text[ROAD_VALUE_FMT_BUF];
                roadNamedValueFormatIn(0, name, &wk, RVK_Int, text);
                rec.set(2, text);
            }
            free(name);
        }
        if (!roadReadFinite(road, LN.c_str(), OT_Lane, rec.get())) {
            // Failures leave by break and not by return, so that the section is still marked for
            // update below.
            rc = -1;
            break;
        }
        const bool roadside = intOf(rec.text(3), 0) == ROAD_LANE_TYPE_ROADSIDE;
        const int wantedId = roadReadObjIdKey(info, LN.c_str());
        const int laneId = roadAddObjectParTxtGiven(road, laneSectionId, side, OT_Lane, rec.get(),
                                                    -1, -1, wantedId);
        if (laneId < 0) {
            rc = -1;
            break;
        }
        // Only the first lane without an id is noted; the empty test keeps later ones from
        // replacing it.
        if (wantedId < 0 && roadReadNotes().LaneNoIdKey.empty()) {
            roadReadNotes().LaneNoIdKey = LN;
            roadReadNotes().LaneNoIdId = laneId;
        }
        roadReadObjTag(road, info, laneId, LN.c_str());
        roadReadMaterial(road, info, laneId, LN.c_str(), 0);
        const char* arp = nullptr;
        // A present ARP key decides alone: its ids are used only if all ROAD_LANE_N_ARPS of them
        // scan. roadLaneAddARPs runs only when the key is absent and the lane is not a roadside
        // one.
        if (InfoGetString(&arp, info, sub(LN, "ARP").c_str()) == 0 && arp != nullptr) {
            int ids[ROAD_LANE_N_ARPS];
            if (roadScanInts(arp, ids, ROAD_LANE_N_ARPS) == ROAD_LANE_N_ARPS) {
                for (int i = 0; i < ROAD_LANE_N_ARPS; ++i)
                    roadLaneAddARP(road, laneId, i, ids[i]);
            }
        } else if (!roadside) {
            roadLaneAddARPs(road, laneId);
        }
        // The result of reading the width table is not checked, so an unusable table does not fail
        // the lane.
        if (roadKeyMayHold(road, LN, "Width")) {
            const tRoadSubKey W(LN, "Width");
            if (idTables(road))
                roadReadNodes9(road, info, W.c_str(), laneId);
            else
                roadReadNodes7(road, info, W.c_str(), laneId);
        }
        roadReadKeyObjects(road, info, LN.c_str(), laneId);
    }
    /* The section builds its borders from the lanes it now holds. */
    roadUpdMarkObj(road, laneSectionId);
    return rc;
}

// Reads sections from number 0 until one has no Start, which is the normal end and returns 0. On
// failure it returns -1 and, if failKey has room, copies the key of the failing section there, cut
// to failKeyCap.
int roadReadLaneSections(tRoad* road, tInfo* info, const char* linkKey, int linkId,
                         char* failKey, int failKeyCap)
{
    if (road == nullptr || info == nullptr || linkKey == nullptr)
        return -1;
    const tRoadKeyBuf base(linkKey, ".LaneSection.");
    int prevId = -1;
    tRoadKeyBuf LS;
    const tRoadKeyNames held(road, linkKey);
    for (int m = 0;; ++m) {
        if (!held.mayHoldElement(m))
            return 0;
        LS.setNumbered(base, m);
        const char* start = nullptr;
        if (InfoGetString(&start, info, sub(LS, "Start").c_str()) != 0 || start == nullptr)
            return 0;
        // LS is captured by reference, so the copied key is that of the section being read.
        const auto fail = [&] {
            if (failKey != nullptr && failKeyCap > 0)
                snprintf(failKey, static_cast<size_t>(failKeyCap), "%s", LS.c_str());
            return -1;
        };
        tRec rec(OT_LaneSection, RoadPooled);
        if (!rec)
            return fail();
        const char* cur = start;
        char* tok = nullptr;
        roadTokenNextAfterEqFor(rec.get(), &tok, &cur);
        rec.take(0, tok);
        const std::string startText = rec.text(0) != nullptr ? rec.text(0) : "";
        if (!roadReadFinite(road, sub(LS, "Start").c_str(), OT_LaneSection, rec.get()))
            return fail();
        const int lsId = roadAddObjectParTxtGiven(road, linkId, 0, OT_LaneSection, rec.get(), -1,
                                                  -1,
                                             roadReadObjIdKey(info, LS.c_str()));
        if (lsId < 0)
            return fail();
        // Getting the previous id back means the add made no new section. This test must come
        // before the lanes are deleted below, or the repeated key would wipe the lanes just read
        // for the earlier one.
        if (lsId == prevId) {
            RoadLogWarn(1, "%s%sLaneSection at %s already defined ('%s' will be ignored)",
                        roadGetMsgPrefix(road), " ", startText.c_str(), LS.c_str());
            continue;
        }
        prevId = lsId;
        roadReadObjTag(road, info, lsId, LS.c_str());
        // Lanes the section already holds at this point are removed, so that it ends up with those
        // from the file.
        RoadDeleteLaneSectionLanes(road, lsId);
        // The first failing step skips the rest: left lanes, right lanes, then the lateral offset.
        if (roadReadLanes(road, info, LS.c_str(), lsId, 0) < 0 ||
            roadReadLanes(road, info, LS.c_str(), lsId, 1) < 0 ||
            roadReadLateralOffset(road, info, LS.c_str(), lsId) < 0)
            return fail();
        roadReadKeyObjects(road, info, LS.c_str(), lsId);
    }
}

/* ---------------- Writing ---------------- */

int roadWriteNodes9(tRoad* road, tInfo* info, const char* tableKey, int count, char** nodes,
                    tRoadWriteState* ws)
{
    (void)road;
    // With nothing to write, the key is not touched and 0 is returned; otherwise the result is the
    // row count.
    if (info == nullptr || tableKey == nullptr || nodes == nullptr || count <= 0)
        return 0;
    std::vector<std::string> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // nodes is a flat array with ROAD_NODE_PARTXT_N texts per node, so node i starts at i *
        // ROAD_NODE_PARTXT_N.
        char* const* s = nodes + static_cast<size_t>(i) * ROAD_NODE_PARTXT_N;
        roadWriteNoteId(ws, intOf(s[0], -1));
        // Slots 7 and 8 go ahead of 3 to 6, as in the nine list that roadReadNodes9 reads by.
        char* line = roadFmtNew("%s %s %s %s %s %s %s %s %s", s[0], s[1], s[2], s[7], s[8], s[3],
                                s[4], s[5], s[6]);
        rows.emplace_back(line != nullptr ? line : "");
        free(line);
    }
    // These pointers refer into rows, which has to stay unchanged until InfoSetText is done.
    std::vector<const char*> lines;
    for (const std::string& row : rows)
        lines.push_back(row.c_str());
    lines.push_back(nullptr);
    InfoSetText(info, tableKey, lines.data());
    return count;
}

int roadWriteLane(tRoad* road, tInfo* info, const tRoadLane* lane, const char* laneKey,
                  tRoadWriteState* ws)
{
    if (road == nullptr || info == nullptr || lane == nullptr || laneKey == nullptr)
        return -1;
    tRec rec(OT_Lane);
    if (!rec || roadGetObjectParTxt(road, lane->ObjId, OT_Lane, rec.get()) != 0)
        return -1;
    roadWriteObjId(ws, info, laneKey, lane->ObjId, -1);
    // The seven values go on the lane key itself, slot 2 first, to match the slots list in
    // roadReadLanes.
    roadInfoSetFmt(info, laneKey, nullptr, "%s %s %s %s %s %s %s", rec.text(2), rec.text(0),
                   rec.text(1), rec.text(3), rec.text(4), rec.text(5), rec.text(6));
    const char* tag = RoadGetObjectTag(road, lane->ObjId);
    if (tag != nullptr && tag[0] != '\0')
        InfoSetString(info, sub(laneKey, "Tag").c_str(), tag);
    if (lane->Material != nullptr)
        roadWriteMaterial0(road, info, laneKey, lane->ObjId, lane->Material);
    if (lane->Type != ROAD_LANE_TYPE_ROADSIDE) {
        int ids[ROAD_LANE_N_ARPS];
        for (int i = 0; i < ROAD_LANE_N_ARPS; ++i) {
            // An empty position is written as -1, so the list keeps its full length, which
            // roadReadLanes requires.
            ids[i] = lane->ARP[i] != nullptr ? lane->ARP[i]->ObjId : -1;
            roadWriteNoteId(ws, ids[i]);
        }
        // The format spells out six numbers, so it has to change along with ROAD_LANE_N_ARPS.
        roadInfoSetFmt(info, laneKey, "ARP", "%i %i %i %i %i %i", ids[0], ids[1], ids[2], ids[3],
                       ids[4], ids[5]);
    }
    // Slot 7 holds the width node count and slot 8 the nodes; with a count of 0 no Width key is
    // written.
    roadWriteNodes9(road, info, sub(laneKey, "Width").c_str(), roadParTxtSlotCount(rec.get(), 7),
                    rec.get()[8].Arr, ws);
    return 0;
}

int roadWriteLinkLanes(tRoad* road, tInfo* info, const char* linkKey, tRoadLink* link,
                       tRoadWriteState* ws)
{
    if (road == nullptr || info == nullptr || linkKey == nullptr || link == nullptr)
        return -1;
    const std::string L = linkKey;
    writeLatOffset(road, info, L, link->LatOffset, ws);
    int m = 0;
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next) {
        // Sections are numbered from 0 in list order, the order in which roadReadLaneSections
        // counts.
        const std::string LS = L + ".LaneSection." + std::to_string(m++);
        tRec rec(OT_LaneSection);
        if (!rec || roadGetObjectParTxt(road, ls->ObjId, OT_LaneSection, rec.get()) != 0)
            continue;
        roadWriteObjId(ws, info, LS.c_str(), ls->ObjId, -1);
        // Start is required for reading back: roadReadLaneSections stops at the first section
        // without it.
        roadInfoSetFmt(info, LS.c_str(), "Start", "%s", rec.text(0));
        const char* tag = RoadGetObjectTag(road, ls->ObjId);
        if (tag != nullptr && tag[0] != '\0')
            InfoSetString(info, sub(LS, "Tag").c_str(), tag);
        writeSide(road, info, LS, ls, 0, ws);
        writeSide(road, info, LS, ls, 1, ws);
        writeLatOffset(road, info, LS, ls->LatOffset, ws);
    }
    // Each call skips a profile that is missing or has no nodes, so such a link gets no key for
    // it.
    writeProfile(road, info, L, link->ZProfile[ROAD_ZP_ELEV], "ElevationProfile", ws);
    writeProfile(road, info, L, link->ZProfile[ROAD_ZP_SLOPE], "SlopeProfile", ws);
    writeProfile(road, info, L, link->ZProfile[ROAD_ZP_CAMBER], "CamberProfile", ws);
    return 0;
}
