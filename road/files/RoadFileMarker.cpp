/*
 * Marker sections of a road file: "<parent key>.Marker.<k>" with Type (the kind's name in the
 * road's marker type table), ID, Param (the kind's values in file order; files before 8.99 use
 * an older order), Options and Tag. Older files also hold bridges and tunnels as markers.
 */
#include "road/files/roadFileObjSec.h"
#include "road/files/roadParTxtRec.h"
#include "road/files/roadRename.h"
#include "road/eval/roadMarker.h"
#include "road/geometry/roadQuery.h"
#include "params/Info.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Converts marker sections between file text and the road's text records, driven by tables that
// map token positions to record slots. On reading, the Type word gives a kind, the kind a record
// type, and type plus file version the order in which the Param tokens fill the record. Values the
// order lacks are then set, Options is added, and the finite check runs before the object is made.
// Writing goes the other way with the current orders. The word table is indexed by kind, so its
// order must match the MK_ values below MK_FirstUser.
const char* const MarkerWords[] = {"DrvSpeed",       "DrvStop",    "DrvPylon",   "EnvWind",
                                   "DrivManTrigger", "DrivManCmd", "DrivManJump"};

// A kind without a case of its own, such as a user kind, gets OT_MarkerUser; the word that tells
// user markers apart is kept in the record itself.
int typeOfKind(int kind)
{
    switch (kind) {
    case MK_DrvSpeed: return OT_MarkerDrvSpeed;
    case MK_DrvStop: return OT_MarkerDrvStop;
    case MK_DrvPylon: return OT_MarkerDrvPylon;
    case MK_EnvWind: return OT_MarkerEnvWind;
    case MK_DrivManTrigger: return OT_MarkerDrivManTrigger;
    case MK_DrivManCmd: return OT_MarkerDrivManCmd;
    case MK_DrivManJump: return OT_MarkerDrivManJump;
    default: return OT_MarkerUser;
    }
}

/* Param orders: record slots in file order; -1 a token that is read and dropped. */
struct tOrder {
    const int* Slots;
    int n;
    // Counts positions of the order, dropped ones included. With n = 4 and nRequired = 3, a value
    // of three tokens is accepted and the fourth slot keeps what it had.
    int nRequired;
};
constexpr int SpeedCur[] = {0, 3, 6, 7, 8};
// The second token goes to slot 3, the third to slot 1, and the seventh is consumed without being
// stored, so that the eighth lands in slot 6.
constexpr int SpeedOld[] = {0, 3, 1, 4, 2, 5, -1, 6, 7, 8};
constexpr int StopCur[] = {0, 2, 4, 6, 5, 7};
constexpr int StopOld[] = {0, 2, 1, 3, -1, 4, 7};
constexpr int PylonCur[] = {0, 2, 1, 3, 4, 5};
constexpr int PylonOld[] = {0, 2, 1, 3, -1, 4, 5};
constexpr int WindCur[] = {0, 2, 4, 5, 6, 7};
constexpr int WindOld[] = {0, 2, 1, 3, -1, 4, 5, 6, 7};
constexpr int TriggerOrder[] = {0, 1, 2, 4, 3};
constexpr int CmdOrder[] = {0, 1, 2, 3};
constexpr int UserCur[] = {0, 3, 6, 7};
// Slot 7 has no token here; readMarker sets it to "1" for these files.
constexpr int UserOld[] = {0, 3, 1, 4, 2, 5, 6};
/* What the writer writes: the current order, a user marker's values last as one item. */
constexpr int UserWrite[] = {0, 3, 6, 7, 9};

template <size_t N>
constexpr tOrder all(const int (&o)[N])
{
    return {o, static_cast<int>(N), static_cast<int>(N)};
}

tOrder orderOf(int type, bool current)
{
    switch (type) {
    case OT_MarkerDrvSpeed: return current ? all(SpeedCur) : all(SpeedOld);
    case OT_MarkerDrvStop: return current ? all(StopCur) : all(StopOld);
    case OT_MarkerDrvPylon: return current ? all(PylonCur) : all(PylonOld);
    case OT_MarkerEnvWind: return current ? all(WindCur) : all(WindOld);
    case OT_MarkerDrivManTrigger: return all(TriggerOrder);
    case OT_MarkerDrivManCmd:
    // Only the fourth token may be absent; readMarker then puts an empty text in slot 3.
    case OT_MarkerDrivManJump: return {CmdOrder, 4, 3};
    default: return current ? all(UserCur) : all(UserOld);
    }
}

// The current orders contain no -1, so each entry can be used directly as a record slot when
// writing.
tOrder writeOrderOf(int type)
{
    return type == OT_MarkerUser ? all(UserWrite) : orderOf(type, true);
}

/* Slot of the options text in the kind's record; -1 none (user markers). */
int optionsSlot(int type)
{
    switch (type) {
    case OT_MarkerDrvSpeed: return 9;
    case OT_MarkerDrvStop: return 8;
    case OT_MarkerDrvPylon: return 6;
    case OT_MarkerEnvWind: return 8;
    case OT_MarkerDrivManTrigger: return 5;
    case OT_MarkerDrivManCmd:
    case OT_MarkerDrivManJump: return 4;
    default: return -1;
    }
}

/* Fills the record by the order; tokens at -1 are dropped. -1 for a missing or "-" token among
 * the required ones. */
int fill(tRoadObjSecTokens& t, tRoadParTxt* rec, const tOrder& o)
{
    // The token reader is left behind the last token of the order; for user markers readMarker
    // takes the remaining text from that position.
    for (int i = 0; i < o.n; ++i) {
        char* tok = nullptr;
        const int r = t.next(&tok, rec);
        if (r != 0) {
            roadTextFree(tok);
            if (i < o.nRequired)
                return -1;
            return 0;
        }
        if (o.Slots[i] < 0) {
            roadTextFree(tok);
            continue;
        }
        // The record owns its texts, so the one already in the slot is released before the token
        // replaces it.
        roadTextFree(rec[o.Slots[i]].Text);
        rec[o.Slots[i]].Text = tok;
    }
    return 0;
}

void readMarker(tRoad* road, tInfo* info, const tRoadKeyBuf& m, const char* word, int wantedId,
                int refObj)
{
    const tRoadSubKey pk(m, "Param");
    tRoadKeyBuf param;
    // A section without Param is skipped without a message, whereas an unusable Param gives a
    // warning.
    if (!roadObjSecGetStr(info, pk.c_str(), nullptr, &param))
        return;
    const int kind = roadMarkerKindFromStr(word);
    const int type = typeOfKind(kind);
    // Versions 8.99 and 9.0 count as current, 8.2 as older.
    const bool current = road->FileVersionMajor > 8 ||
                         (road->FileVersionMajor == 8 && road->FileVersionMinor == 99);
    tRoadParTxtRec rec(type, RoadPooled);
    if (!rec)
        return;
    tRoadParTxt* r = rec.get();
    tRoadObjSecTokens t(param.c_str());
    // A value of nothing but blanks and equal signs holds no token and is rejected before the
    // record is filled.
    if (param.view().find_first_not_of(" \t=") == std::string_view::npos ||
        fill(t, r, orderOf(type, current)) != 0) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Reading '%s' - invalid parameters: ignored",
                   pk.c_str());
        return;
    }

    /* Fixed fields of the kinds. */
    bool twoWinds = false;
    switch (type) {
    case OT_MarkerDrvSpeed:
        // The current order gives slots 0 and 3 only, so they are repeated in 1 and 4: a Param
        // starting "10 5" leaves 10 in slots 0 and 1, and 5 in slots 3 and 4.
        if (current) {
            rec.set(1, r[0].Text);
            rec.set(4, r[3].Text);
        }
        break;
    case OT_MarkerDrvStop:
        // The older order has no tokens for slots 5 and 6, so both get fixed values.
        if (!current) {
            rec.set(6, "-1");
            rec.set(5, "0");
        }
        break;
    case OT_MarkerEnvWind:
        twoWinds = !current;
        break;
    case OT_MarkerDrivManCmd:
    case OT_MarkerDrivManJump:
        if (r[3].Text == nullptr)
            rec.set(3, "");
        // Must come after the null check above, so that the update is handed a text; it gets the
        // slot's address and can replace that text.
        if (type == OT_MarkerDrivManCmd)
            roadUpdateDVACmd(road, &r[3].Text);
        break;
    case OT_MarkerUser: {
        /* The values are the whole rest of the value, blanks included. */
        if (!current)
            rec.set(7, "1");
        std::string rest = t.rest();
        // A pair of quotes in the file stands for an empty value.
        if (rest == "\"\"")
            rest.clear();
        rec.set(9, rest.c_str());
        rec.set(8, word);
        break;
    }
    default: break;
    }
    const int optSlot = optionsSlot(type);
    std::string opts;
    if (optSlot >= 0 && roadKeyMayHold(road, m, "Options") &&
        roadObjSecGetStr(info, m.c_str(), "Options", &opts))
        rec.set(optSlot, opts.c_str());

    // Runs after the fixed fields and options are in, so the check covers the record as it will be
    // added.
    if (!roadReadFinite(road, m.c_str(), type, r))
        return;
    if (!twoWinds) {
        /* The record goes with this add: its texts are taken, not copied. */
        const int id = roadAddObjectParTxtGiven(road, refObj, 0, type, r, -1, -1, wantedId);
        roadObjSecReadCommon(road, info, m.c_str(), id, 0);
        return;
    }
    /* An older wind section holds both driving directions: one marker each. */
    int dir = 0;
    // The direction stays 0 if the text does not parse. Any value but 1 makes the first marker
    // "-1" and the second "1".
    roadValueParse(r[4].Text, &dir, RVK_Int);
    rec.set(4, dir == 1 ? "1" : "-1");
    // The same record is needed for the second marker, so this add must not take its texts. Only
    // the first marker asks for the file's ID; the second passes -1.
    const int first = roadAddObjectParTxt(road, refObj, 0, type, r, -1, -1, wantedId);
    roadObjSecReadCommon(road, info, m.c_str(), first, 0);
    rec.set(4, dir == 1 ? "-1" : "1");
    const int second = roadAddObjectParTxt(road, refObj, 0, type, r, -1, -1, -1);
    roadObjSecReadCommon(road, info, m.c_str(), second, 0);
}

} // namespace

// The current words are tried first, then three short names. Matching is case sensitive, and a
// null or unmatched word yields MK_FirstUser, which makes readMarker treat the section as a user
// marker.
int roadMarkerKindFromStr(const char* word)
{
    if (word == nullptr)
        return MK_FirstUser;
    for (int i = 0; i < MK_FirstUser; ++i) {
        if (strcmp(MarkerWords[i], word) == 0)
            return i;
    }
    if (strcmp(word, "Pylon") == 0)
        return MK_DrvPylon;
    if (strcmp(word, "Wind") == 0)
        return MK_EnvWind;
    if (strcmp(word, "Trigger") == 0)
        return MK_DrivManTrigger;
    return MK_FirstUser;
}

const char* roadMarkerKindToStr(int kind)
{
    return kind >= 0 && kind < MK_FirstUser ? MarkerWords[kind] : "Unknown";
}

int roadReadMarkers(tRoad* road, tInfo* info, const char* key, int parentId)
{
    // The null test must precede the construction of the key names, which needs the key.
    return key != nullptr ? roadReadMarkersIn(road, info, key, parentId, tRoadKeyNames(road, key))
                          : 0;
}

int roadReadMarkersIn(tRoad* road, tInfo* info, const char* key, int parentId,
                      const tRoadKeyNames& held)
{
    if (road == nullptr || info == nullptr || key == nullptr || !held.mayHoldList("Marker"))
        return 0;
    const tRoadKeyBuf base(key, ".Marker.");
    tRoadKeyBuf m;
    // The first number without a Type ends the list: with Marker.0 and Marker.2 only the first is
    // read. A marker that readMarker rejects does not stop the loop.
    for (int k = 0; held.mayHoldElement(k); ++k) {
        m.setNumbered(base, k);
        tRoadKeyBuf word;
        if (!roadObjSecGetStr(info, m.c_str(), "Type", &word))
            break;
        int wantedId = -1;
        int refObj = parentId;
        roadObjSecReadId(road, info, m.c_str(), parentId, &wantedId, &refObj);
        // Both words must be caught here, since roadMarkerKindFromStr does not know them and would
        // turn them into user markers.
        if (word.view() == "Bridge")
            roadReadBridge(road, info, tRoadSubKey(m, "Param").c_str(), wantedId, refObj);
        else if (word.view() == "Tunnel")
            roadReadTunnel(road, info, tRoadSubKey(m, "Param").c_str(), wantedId, refObj);
        else
            readMarker(road, info, m, word.c_str(), wantedId, refObj);
    }
    return 0;
}

void roadWriteRefLineMarkers(tRoad* road, tInfo* info, const char* rlKey, int refLineId,
                             tRoadObjList* list, tRoadWriteState* ws)
{
    if (list == nullptr)
        return;
    for (int i = 0; i < list->Count; ++i) {
        const int id = list->Items[i] != nullptr ? list->Items[i]->ObjId : -1;
        tRoadObj* e = roadObjEntry(road, id);
        if (e == nullptr || !roadMarkerIsType(e->Type))
            continue;
        const auto* mk = static_cast<const tRoadMarker*>(e->Record);
        const std::string m = std::string(rlKey) + ".Marker." + std::to_string(i);
        const int ref = roadObjSecRefObj(road, id, refLineId);
        roadWriteNoteId(ws, id);
        roadWriteNoteId(ws, ref);
        roadInfoSetFmt(info, m.c_str(), "ID", "%i %i", id, ref);
        const char* name = RoadGetUserMarkerTypeName(road, mk->kind);
        InfoSetString(info, (m + ".Type").c_str(), name != nullptr ? name : "Unknown");
        // Kinds from MK_FirstUser up share one record type; the Type name written above keeps them
        // distinct.
        const int type = mk->kind < MK_FirstUser ? typeOfKind(mk->kind) : OT_MarkerUser;
        tRoadParTxtRec rec(type);
        if (rec && roadGetObjectParTxt(road, id, type, rec.get()) == 0) {
            const tOrder o = writeOrderOf(type);
            roadObjSecWriteTokens(info, m.c_str(), "Param", rec.get(), o.Slots, o.n);
        }
        roadObjSecWriteCommon(road, info, m.c_str(), id, 0, ws);
    }
}
