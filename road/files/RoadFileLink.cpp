/*
 * Road-file links: a link with its ends, surface values and reference line, the segments of
 * that line (also under junction reference lines), and the writer of both.
 *
 * Every value goes through the object's text record, so NamedValues stay with the object and
 * come back when the road is written. Counts read from the file (segments, table rows) size
 * nothing before they are checked.
 */
#include "road/files/roadFiles.h"
#include "road/files/roadParTxtRec.h"
#include "road/files/roadParTxtLayout.h"
#include "road/roadLib.h"
#include "road/files/roadFileObjSec.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadRefLine.h"
#include "params/Info.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double Eps = 1e-9;

tRoadSubKey sub(std::string_view key, const char* name)
{
    return tRoadSubKey(key, name);
}

using tRec = tRoadParTxtRec;

/* Tokens of a value into slots; a "-" or a missing token leaves its slot as it is. Returns the
 * number of positions that had a token or a "-". */
int tokensInto(tRec& rec, const char* value, const int* slots, int n)
{
    if (value == nullptr)
        return 0;
    const char* cur = value;
    for (int i = 0; i < n; ++i) {
        char* tok = nullptr;
        const int r = roadTokenNextAfterEqFor(rec.get(), &tok, &cur);
        if (r < 0)
            return i;
        if (tok != nullptr)
            rec.take(slots[i], tok);
    }
    return n;
}

int intOf(const char* text, int def)
{
    int v = def;
    if (text != nullptr && roadValueParse(text, &v, RVK_Int) != 0)
        v = def;
    return v;
}

/* The junction record of a junction number, the arm record of an arm number; NULL when none. */
tRoadJunction* junctionAt(const tRoad* road, int j)
{
    if (j < 0 || j >= road->Junctions.nSlots || road->Junctions.Slots == nullptr)
        return nullptr;
    return road->Junctions.Slots[j];
}

tRoadJunctionArm* armAt(const tRoadJunction* junction, int a)
{
    if (junction == nullptr || a < 0 || a >= junction->nArmSlots || junction->Arms == nullptr)
        return nullptr;
    return junction->Arms[a];
}

/* A link end without Node key takes its point from the junction and its heading from the arm;
 * with neither the end stays empty and follows from the segments. */
void endFromJunction(tRoad* road, tRec& rec, int end)
{
    const int jSlot = end == 0 ? 9 : 11;
    const int j = intOf(rec.text(jSlot), -2);
    tRoadJunction* junction = junctionAt(road, j);
    tRoadJunctionArm* arm = armAt(junction, intOf(rec.text(jSlot + 1), -1));
    if (junction != nullptr && arm != nullptr) {
        tRec jrec(OT_Junction), arec(OT_JunctionArm);
        if (jrec && arec &&
            roadGetObjectParTxt(road, junction->ObjId, OT_Junction, jrec.get()) == 0 &&
            roadGetObjectParTxt(road, arm->ObjId, OT_JunctionArm, arec.get()) == 0) {
            for (int i = 0; i < 3; ++i)
                rec.set(end * 3 + i, jrec.text(i));
            rec.set(6 + end, arec.text(2));
        }
        return;
    }
    if (junction == nullptr)
        rec.set(jSlot, "-2");
}

template <size_t N>
uint32_t slotBits(const int (&slots)[N])
{
    uint32_t bits = 0;
    for (const int k : slots)
        bits |= 1u << k;
    return bits;
}

/* The speed type word (a NamedValue keeps its name) as the record's number. */
void speedTypeInto(tRec& rec, const char* value)
{
    int st = 7;
    char* name = nullptr;
    if (value != nullptr) {
        std::string copy = value;
        char* word = nullptr;
        if (roadNamedValueParse(copy.data(), &name, &word, RVK_String, nullptr) == 0)
            st = roadSpeedTypeFromStr(word);
        free(word);
    }
    char text[ROAD_VALUE_FMT_BUF];
    roadNamedValueFormatIn(0, name, &st, RVK_Int, text);
    free(name);
    rec.set(13, text);
}

/* The file number of a junction (its place among the junctions written) and of an arm (its
 * place among its junction's arms); -1 when the index names none. */
int junctionFileNumber(const tRoad* road, int j)
{
    if (junctionAt(road, j) == nullptr)
        return -1;
    int n = 0;
    for (int i = 0; i < j; ++i)
        n += road->Junctions.Slots[i] != nullptr ? 1 : 0;
    return n;
}

int armFileNumber(const tRoad* road, int j, int a)
{
    const tRoadJunction* junction = junctionAt(road, j);
    if (armAt(junction, a) == nullptr)
        return -1;
    int n = 0;
    for (int i = 0; i < a; ++i)
        n += junction->Arms[i] != nullptr ? 1 : 0;
    return n;
}

bool newFile(const tRoad* road)
{
    const int major = road->FileVersionMajor, minor = road->FileVersionMinor;
    return major >= 7 || (major == 6 && minor == ROAD_FILE_DEV_MINOR);
}

/* The point table of a point-list segment into slots 29 and 30 (x, y, own s per point). */
int pointsInto(tRoad* road, tInfo* info, const std::string& key, tRec& rec)
{
    const int major = road->FileVersionMajor, minor = road->FileVersionMinor;
    const bool ownS = major > 8 || (major == 8 && minor == ROAD_FILE_DEV_MINOR);
    const int cols = ownS ? 4 : 2;
    int rows = 0;
    double* t = InfoGetTable(info, key.c_str(), -cols, &rows);
    if (t == nullptr)
        return -1;
    if (rows <= 0 || rows > roadpartxt::MaxElems / 3) {
        free(t);
        return -1;
    }
    auto** arr = static_cast<char**>(calloc(static_cast<size_t>(rows) * 3, sizeof(char*)));
    if (arr == nullptr) {
        free(t);
        return -2;
    }
    int rc = 0;
    for (int r = 0; r < rows && rc == 0; ++r) {
        const double* row = t + static_cast<size_t>(r) * cols;
        const double v[3] = {ownS ? row[2] : row[0], ownS ? row[3] : row[1], ownS ? row[1] : -1.0};
        for (int k = 0; k < 3 && rc == 0; ++k) {
            /* The shortest text that reads back as the same number: a long list costs far
             * less to format and to keep than one of 17 digits per value. */
            char buf[64];
            const auto res = std::to_chars(buf, buf + sizeof buf - 1, v[k]);
            *res.ptr = '\0';
            arr[r * 3 + k] = strdup(buf);
            if (arr[r * 3 + k] == nullptr)
                rc = -2;
        }
    }
    free(t);
    rec.take(29, nullptr);
    char count[16];
    snprintf(count, sizeof count, "%d", rows);
    rec.set(29, count);
    rec.get()[30].Arr = arr;
    return rc;
}

/* Translates the placement value of a version-5 file segment into its two switches. */
void fileSegV5(double P[8])
{
    const double p0 = P[0];
    const auto is = [p0](double v) { return std::fabs(p0 - v) < Eps; };
    P[0] = is(1) || is(3) ? 1 : 0;
    P[4] = is(2) || is(3) ? 1 : 0;
}

/* A value text that is a number, plain or as a NamedValue: its value and name (or NULL). The
 * text is cut to its value in place; the name before it stays as it was. */
bool numberText(char* text, double* value, char** name)
{
    *name = nullptr;
    char* nm = roadNamedValueName(text);
    const char* v = roadValueToken(text, 0);
    char* end = nullptr;
    if (v != nullptr)
        *value = roadStrToD(v, &end);
    if (v == nullptr || end == v || *end != '\0') {
        free(nm);
        return false;
    }
    *name = nm;
    return true;
}

/* The index of the first of the file's n segments (in chain order) that the update refused to
 * build: one of a built kind that got no length. -1 when all were built. */
int refusedSegment(tRoad* road, int rlId, int n)
{
    const tRoadObj* e = roadObjEntry(road, rlId);
    if (e == nullptr || e->Type != OT_RefLine)
        return -1;
    const auto* rl = static_cast<const tRoadRefLine*>(e->Record);
    int i = 0;
    for (const tRoadSegment* seg = rl->FirstSeg; seg != nullptr && i < n; seg = seg->Next, ++i) {
        const bool built = seg->Kind == ST_Straight || seg->Kind == ST_TurnLeft ||
                           seg->Kind == ST_TurnRight || seg->Kind == ST_ClothLeft ||
                           seg->Kind == ST_ClothRight;
        if (built && !(seg->Length > 0))
            return i;
    }
    return -1;
}

const int FileAddParamSlots[17] = {25, 21, 22, 23, 24, 13, 14, 15, 16, 17, 19, 20, 18,
                                   11, 12, 10, 26};

} // namespace

/* ---------------- Reading ---------------- */

int roadReadObjIdKey(tInfo* info, const char* objKey)
{
    const char* v = nullptr;
    if (objKey == nullptr || InfoGetString(&v, info, sub(objKey, "ID").c_str()) != 0 || v == nullptr)
        return -1;
    int id = -1;
    return roadScanInts(v, &id, 1) == 1 ? id : -1;
}

int roadReadSegment(tRoad* road, tInfo* info, const char* key, int refLineId)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return -14;
    const std::string S = key;
    const char* pre = roadGetMsgPrefix(road);
    const char* typeWord = nullptr;
    if (InfoGetString(&typeWord, info, sub(S, "Type").c_str()) != 0 || typeWord == nullptr)
        return 1;
    const int kind = roadSegTypeFromStr(typeWord);
    if (kind == ST_Unknown) {
        RoadLogErr(1, "%sunknown segment type '%s'", pre, typeWord);
        return -14;
    }
    tRec rec(OT_Segment, RoadPooled);
    if (!rec)
        return -1;

    if (kind == ST_File) {
        const char* fname = nullptr;
        if (InfoGetString(&fname, info, sub(S, "File").c_str()) != 0 || fname == nullptr) {
            RoadLogErr(1, "%smissing file for segment type referencing external file (%s)", pre,
                       S.c_str());
            return -14;
        }
        char* name = strdup(fname);
        roadUpdateCrgFileName(road, &name, 1);
        rec.take(9, name);
        const char* add = nullptr;
        if (InfoGetString(&add, info, sub(S, "FileAddParam").c_str()) == 0 && add != nullptr &&
            tokensInto(rec, add, FileAddParamSlots, 17) < 13)
            return -14;
    }

    const char* param = nullptr;
    if (InfoGetString(&param, info, sub(S, "Param").c_str()) != 0 || param == nullptr) {
        RoadLogErr(1, "%smissing segment parameter definition (%s)", pre, S.c_str());
        return -14;
    }
    double P[8] = {};
    char* names[8] = {};
    const auto freeNames = [&names] {
        for (char*& n : names) {
            free(n);
            n = nullptr;
        }
    };
    /* A plain number whose text gives its value back through the formatter below is taken as
     * it stands: nearly every one of a file. */
    bool kept[8] = {};
    const char* cur = param;
    for (int i = 0; i < 8; ++i) {
        char* tok = nullptr;
        const int r = roadTokenNextAfterEqFor(rec.get(), &tok, &cur);
        const bool ok = r == 0 && tok != nullptr && numberText(tok, &P[i], &names[i]);
        kept[i] = ok && names[i] == nullptr && roadDecimalKeepsValue(tok);
        if (kept[i])
            rec.take(1 + i, tok);
        else
            roadTextFree(tok);
        if (!ok) {
            freeNames();
            RoadLogErr(1, "%sinvalid segment parameter definition (%s)", pre, S.c_str());
            return -14;
        }
        if (!std::isfinite(P[i])) {
            freeNames();
            roadMsgAdd(road, -14, ROAD_MSG_ERR,
                       "%sSegment '%s.Param': value '%g' is not a finite number", pre, S.c_str(),
                       P[i]);
            return -14;
        }
    }

    int rc = 0;
    switch (kind) {
    case ST_Straight:
        if (P[0] <= 0) {
            RoadLogErr(1, "%slength (%.1f) for straight segment must be positive (%s)", pre, P[0],
                       S.c_str());
            rc = -14;
        }
        break;
    case ST_TurnLeft:
    case ST_TurnRight:
        if (P[0] <= 0 || P[1] <= 0) {
            RoadLogErr(1, "%sradius (%.1f) and angle (%.1f) for turn segment must be positive(%s)",
                       pre, P[0], P[1], S.c_str());
            rc = -14;
        }
        break;
    case ST_ClothLeft:
    case ST_ClothRight:
        if (P[0] <= 0 || P[1] <= 0 || P[2] <= 0) {
            RoadLogErr(1, "%sall parameters for clothoide segment must be positive(%s)", pre,
                       S.c_str());
            rc = -14;
        }
        break;
    case ST_PointList: {
        const std::string pk = sub(S, "PointList").str();
        if (InfoGetKeyKind(info, pk.c_str()) == INFO_KEY_NONE) {
            RoadLogErr(1, "%smissing PointList for pointlist segment (%s)", pre, S.c_str());
            rc = -1;
        } else if (pointsInto(road, info, pk, rec) != 0) {
            rc = -1;   /* an unusable table or no memory: the segment is not made */
        }
        break;
    }
    case ST_File:
        if (road->FileVersionMajor <= 5) {
            fileSegV5(P);
            kept[0] = kept[4] = false;   /* values of their own now */
        }
        break;
    default: break;
    }
    if (rc != 0) {
        freeNames();
        return rc;
    }

    /* The formatter knows each text's length. */
    char text[ROAD_VALUE_FMT_BUF];
    size_t len = roadNamedValueFormatIn(0, nullptr, &kind, RVK_Int, text);
    rec.take(0, roadPoolText(rec.get(), text, len));
    for (int i = 0; i < 8; ++i) {
        if (kept[i])
            continue;
        len = roadNamedValueFormatIn(0, names[i], &P[i], RVK_Double, text);
        rec.take(1 + i, roadPoolText(rec.get(), text, len));
    }
    freeNames();

    /* The kind and the numbers kept as they stand were read as finite above: checked again are
     * the formatted ones (one of 15 digits may read back beyond the range) and the rest. */
    uint32_t unchecked = 1u;
    for (int i = 0; i < 8; ++i)
        unchecked |= kept[i] ? 1u << (1 + i) : 0u;
    if (!roadReadFiniteIn(road, S.c_str(), OT_Segment, rec.get(), ~unchecked))
        return -14;
    const int segId = roadAddObjectParTxtGiven(road, refLineId, 0, OT_Segment, rec.get(), -1, -1,
                                          roadReadObjIdKey(info, S.c_str()));
    if (segId < 0)
        return -1;
    roadReadObjTag(road, info, segId, S.c_str());
    if (newFile(road) && kind == ST_File) {
        const bool onLink = RoadGetObjectParentType(road, refLineId) == OT_Link;
        RoadBuilderUpdate(road, onLink ? PHASE_0 : PHASE_5);
        roadReadMaterial(road, info, segId, sub(S, "File").c_str(), 0);
    }
    roadReadKeyObjects(road, info, S.c_str(), segId);
    return 0;
}

int roadReadLink(tRoad* road, tInfo* info, const char* key, const int* knownId)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return -1;
    const std::string_view L = key;
    const int major = road->FileVersionMajor;
    const bool oldFile = major == 5 || (major == 6 && road->FileVersionMinor != ROAD_FILE_DEV_MINOR);
    tRec rec(OT_Link, RoadPooled);
    if (!rec)
        return -1;

    const int juncSlots[4] = {9, 10, 11, 12};
    const char* defaults[4] = {"-2", "-1", "-2", "-1"};
    for (int i = 0; i < 4; ++i)
        rec.set(juncSlots[i], defaults[i]);
    const char* v = nullptr;
    if (InfoGetString(&v, info, sub(L, "Junctions").c_str()) == 0)
        tokensInto(rec, v, juncSlots, 4);
    /* Each key's slots are checked once they are filled, so that the message names the key of
     * the value; the slots of a key checked before keep finite numbers. */
    if (!roadReadFiniteIn(road, sub(L, "Junctions").c_str(), OT_Link, rec.get(),
                          slotBits(juncSlots)))
        return -1;
    const int nodeSlots[2][4] = {{0, 1, 2, 6}, {3, 4, 5, 7}};
    for (int end = 0; end < 2; ++end) {
        const tRoadSubKey nk = sub(L, end == 0 ? "Node0" : "Node1");
        if (InfoGetString(&v, info, nk.c_str()) == 0)
            tokensInto(rec, v, nodeSlots[end], 4);
        else
            endFromJunction(road, rec, end);   /* may set a junction slot to "-2": finite */
        if (!roadReadFiniteIn(road, nk.c_str(), OT_Link, rec.get(), slotBits(nodeSlots[end])))
            return -1;
    }

    v = nullptr;
    InfoGetString(&v, info, sub(L, "RST").c_str());
    speedTypeInto(rec, v);
    if (oldFile && InfoGetString(&v, info, sub(L, "Material").c_str()) == 0)
        rec.set(14, v);
    const tRoadKeyNames names(road, L);
    const char* friction = "1.0";
    if (names.mayHold("Friction"))
        InfoGetStringDef(&friction, info, sub(L, "Friction").c_str(), "1.0");
    rec.set(8, friction);

    const int restSlots[] = {8, 13, 14};
    if (!roadReadFiniteIn(road, key, OT_Link, rec.get(), slotBits(restSlots)))
        return -1;
    const int linkId = roadAddObjectParTxtGiven(
        road, -1, 0, OT_Link, rec.get(), -1, roadReadObjIdKey(info, sub(L, "RL").c_str()),
        knownId != nullptr ? *knownId : roadReadObjIdKey(info, key));
    if (linkId < 0)
        return -1;
    const char* lk = key;
    const auto drop = [&] {
        if (RoadGetObjectType(road, linkId) == OT_Link)
            RoadDeleteLink(road, linkId);
        return -1;
    };

    roadReadObjTag(road, info, linkId, key);
    if (!oldFile)
        roadReadMaterial(road, info, linkId, key, 0);
    if (names.mayHold("Movie") && InfoGetString(&v, info, sub(L, "Movie").c_str()) == 0 &&
        v != nullptr) {
        tRoadMovieParTxt movie = {};
        const char* cur = v;
        for (int i = 0; i < 7; ++i) {
            char* tok = nullptr;
            if (roadTokenNextAfterEq(&tok, &cur) < 0)
                break;
            movie.Texts[i] = tok;
        }
        roadSetMovieParTxt(road, linkId, &movie);
        roadMovieParTxtClear(&movie);
    }

    const int rlId = RoadGetLinkRefLineObjId(road, linkId);
    if (rlId < 0) {
        drop();
        roadMsgAdd(road, -12, ROAD_MSG_ERR,
                   "Reading link '%s' failed - unable to get link reference line", lk);
        return -1;
    }

    /* No automatic connect segment while the file's segments are added one by one. */
    roadRefLineSetFlags(road, rlId, 0, ROAD_RL_AUTO_CONNECT);
    int nSegs = 0;
    int r = 0;
    tRoadKeyBuf segKey;
    const tRoadKeyBuf segBase(L, ".Seg.");
    for (;; ++nSegs) {
        if (!names.mayHoldElement(nSegs)) {
            r = 1;   /* as for a segment without Type */
            break;
        }
        segKey.setNumbered(segBase, nSegs);
        r = roadReadSegment(road, info, segKey.c_str(), rlId);
        if (r != 0)
            break;
    }
    roadRefLineSetFlags(road, rlId, 1, ROAD_RL_AUTO_CONNECT);
    if (r < 0) {
        drop();
        roadMsgAdd(road, -12, ROAD_MSG_ERR, "Reading link '%s' failed - unable to add segment '%s'",
                   lk, segKey.c_str());
        return -1;
    }
    if (nSegs == 0) {
        drop();
        roadMsgAdd(road, -12, ROAD_MSG_ERR, "Reading link '%s' failed - no segments defined", lk);
        return -1;
    }

    roadUpdMarkObj(road, rlId);
    if (RoadBuilderUpdate(road, PHASE_0) < 0)
        return drop();
    if (const int bad = refusedSegment(road, rlId, nSegs); bad >= 0) {
        /* The library kept the line going with a connecting segment in its place: a road other
         * than the file's, so the link is not read. */
        drop();
        roadMsgAdd(road, -12, ROAD_MSG_ERR,
                   "Reading link '%s' failed - segment '%s.Seg.%d' refused",
                   lk, lk, bad);
        return -1;
    }

    char lsKey[ROAD_FMT_BUF] = "";
    if (roadReadLaneSections(road, info, lk, linkId, lsKey, sizeof lsKey) < 0) {
        drop();
        roadMsgAdd(road, -12, ROAD_MSG_ERR, "Reading link '%s' failed - unable to add lane '%s'",
                   lk, lsKey);
        return -1;
    }

    roadUpdMarkObj(road, linkId);
    RoadBuilderUpdate(road, PHASE_2);
    if (roadReadLateralOffset(road, info, key, linkId) < 0)
        roadMsgAdd(road, -12, ROAD_MSG_ERR,
                   "Reading link '%s' failed - unable to add lateral offset", key);
    for (int type : {OT_ElevProfile, OT_SlopeProfile, OT_CamberProfile})
        roadReadZProfile(road, info, key, linkId, type);
    roadReadKeyObjects(road, info, key, rlId);

    for (int m = 0; m < nSegs; ++m) {
        tRoadKeyBuf sk;
        sk.setNumbered(segBase, m);
        const char* hrv = nullptr;
        if (roadKeyMayHold(road, sk, "HRV") &&
            InfoGetKeyKind(info, sub(sk, "ID").c_str()) != INFO_KEY_NONE &&
            InfoGetString(&hrv, info, sub(sk, "HRV").c_str()) == 0 && hrv != nullptr)
            roadSetHRVText(road, roadReadObjIdKey(info, sk.c_str()), hrv);
    }
    return linkId;
}

/* ---------------- Writing ---------------- */

int roadWriteSegment(tRoad* road, tInfo* info, const char* ownerKey, const tRoadSegment* seg,
                     int number, tRoadWriteState* ws)
{
    if (road == nullptr || info == nullptr || ownerKey == nullptr || seg == nullptr)
        return -1;
    tRec rec(OT_Segment);
    if (!rec || roadGetObjectParTxt(road, seg->ObjId, OT_Segment, rec.get()) != 0)
        return -1;
    const std::string S = std::string(ownerKey) + ".Seg." + std::to_string(number);
    const char* k = S.c_str();
    roadWriteObjId(ws, info, k, seg->ObjId, -1);
    roadInfoSetFmt(info, k, "Type", "%s", roadSegTypeToStr(seg->Kind));

    if (seg->Kind == ST_File && seg->File != nullptr && rec.text(9) != nullptr &&
        rec.text(9)[0] != '\0') {
        roadInfoSetFmt(info, k, "File", "%S", rec.text(9));
        const char* t[17];
        for (int i = 0; i < 17; ++i)
            t[i] = rec.text(FileAddParamSlots[i]);
        roadInfoSetFmt(info, k, "FileAddParam",
                       "%s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s", t[0], t[1], t[2],
                       t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13],
                       t[14], t[15], t[16]);
        char* hrv = nullptr;
        if (seg->File->MeshBumpId >= 0 && roadGetHRVText(road, seg->ObjId, &hrv) == 0 &&
            hrv != nullptr && intOf(hrv, 0) != 0)
            InfoSetString(info, sub(S, "HRV").c_str(), hrv);
        free(hrv);
        roadWriteMaterialN(road, info, sub(S, "File").c_str(), seg->ObjId, seg->File->Material,
                           0, 0);
    }
    roadInfoSetFmt(info, k, "Param", "%s %s %s %s %s %s %s %s", rec.text(1), rec.text(2),
                   rec.text(3), rec.text(4), rec.text(5), rec.text(6), rec.text(7), rec.text(8));

    const int n = roadParTxtSlotCount(rec.get(), 29);
    char** pts = rec.get()[30].Arr;
    if (n > 0 && pts != nullptr) {
        std::vector<std::string> rows;
        rows.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            char* line = roadFmtNew("-1 %s %s %s", pts[i * 3 + 2], pts[i * 3], pts[i * 3 + 1]);
            rows.emplace_back(line != nullptr ? line : "");
            free(line);
        }
        std::vector<const char*> lines;
        lines.reserve(rows.size() + 1);
        for (const std::string& row : rows)
            lines.push_back(row.c_str());
        lines.push_back(nullptr);
        InfoSetText(info, sub(S, "PointList").c_str(), lines.data());
    }
    return 0;
}

namespace {

void writeLink(tRoad* road, tInfo* info, const std::string& L, tRoadLink* link,
               tRoadWriteState* ws)
{
    tRec rec(OT_Link);
    if (!rec || roadGetObjectParTxt(road, link->ObjId, OT_Link, rec.get()) != 0)
        return;
    const char* k = L.c_str();
    roadWriteObjId(ws, info, k, link->ObjId, -1);

    int jn[2], an[2];
    bool atJunction[2];
    for (int e = 0; e < 2; ++e) {
        const tRoadLinkEnd& end = link->End[e];
        jn[e] = end.JuncObjId >= 0 ? junctionFileNumber(road, end.Junc) : -1;
        an[e] = jn[e] >= 0 ? armFileNumber(road, end.Junc, end.Arm) : -1;
        atJunction[e] = jn[e] >= 0;
        if (!atJunction[e]) {
            an[e] = -1;
            jn[e] = e == 0 || (end.ConState & 1) != 0 ? -1 : -2;
        }
    }
    roadInfoSetFmt(info, k, "Junctions", "%i %i %i %i", jn[0], an[0], jn[1], an[1]);
    if (!atJunction[0] || std::fabs(link->End[0].LatOffset) >= Eps)
        roadInfoSetFmt(info, k, "Node0", "%s %s %s %s", rec.text(0), rec.text(1), rec.text(2),
                       rec.text(6));
    if ((!atJunction[1] && (link->End[1].ConState & 1) != 0) ||
        std::fabs(link->End[1].LatOffset) >= Eps)
        roadInfoSetFmt(info, k, "Node1", "%s %s %s %s", rec.text(3), rec.text(4), rec.text(5),
                       rec.text(7));

    if (rec.text(13) != nullptr)
        roadInfoSetFmt(info, k, "RST", "%s", rec.text(13));
    const char* tag = RoadGetObjectTag(road, link->ObjId);
    if (tag != nullptr && tag[0] != '\0')
        InfoSetString(info, sub(L, "Tag").c_str(), tag);
    if (link->Material != nullptr)
        roadWriteMaterial0(road, info, k, link->ObjId, link->Material);
    if (link->Movie != nullptr) {
        tRoadMovieParTxt movie = {};
        if (roadGetMovieParTxt(road, link->ObjId, &movie) == 0)
            roadInfoSetFmt(info, k, "Movie", "%s %s %s %s %s %s %s", movie.Texts[0],
                           movie.Texts[1], movie.Texts[2], movie.Texts[3], movie.Texts[4],
                           movie.Texts[5], movie.Texts[6]);
        roadMovieParTxtClear(&movie);
    }
    const char* fr = rec.text(8);
    if ((link->Friction > 0 && std::fabs(link->Friction - 1.0) > Eps) ||
        (fr != nullptr && fr[0] == '$'))
        roadInfoSetFmt(info, k, "Friction", "%s", fr);

    roadWriteObjId(ws, info, sub(L, "RL").c_str(), link->RefLine.ObjId, -1);
    int m = 0;
    for (const tRoadSegment* s = link->RefLine.FirstSeg; s != nullptr; s = s->Next)
        roadWriteSegment(road, info, k, s, m++, ws);
    roadWriteLinkLanes(road, info, k, link, ws);
}

} // namespace

int roadWriteLinks(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws)
{
    if (road == nullptr || info == nullptr)
        return -1;
    const std::string base = prefix != nullptr && prefix[0] != '\0'
                                 ? std::string(prefix) + ".Link."
                                 : std::string("Link.");
    int n = 0;
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = road->Links.Slots[i];
        if (link != nullptr)
            writeLink(road, info, base + std::to_string(n++), link, ws);
    }
    return 0;
}
