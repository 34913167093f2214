/*
 * Junctions in road files: "<P>Junction.<n>" with its arms "Arm.<k>" and its reference lines
 * "RL.<m>" (their segments below them). Files of version 5 name the arms in lists; later ones
 * give one key per arm. Values stay text until the object's text record is converted, so every
 * number may carry a NamedValue.
 */
#include "road/files/roadFiles.h"
#include "road/roadLib.h"
#include "road/files/roadFileObjSec.h"
#include "road/geometry/roadJunction.h"
#include "params/Info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tolerance for comparing lengths, angles and friction with their defaults, and for telling a zero
// direction vector.
constexpr double Eps = 1e-9;
constexpr double DegPerRad = 180.0 / M_PI;

// On failure *out keeps its old content. The callers below share one string between keys, so they
// must look at the result first.
bool getStr(tInfo* info, const std::string& k, std::string* out)
{
    const char* v = nullptr;
    if (InfoGetString(&v, info, k.c_str()) != 0 || v == nullptr)
        return false;
    *out = v;
    return true;
}

/* The wanted id of an object key: the first number of its ID key, -1 for none. */
int wantedId(tInfo* info, const std::string& objKey)
{
    std::string v;
    int id = -1;
    // "12 7" gives 12. Text without a leading number gives -1, the same as a missing key.
    if (getStr(info, objKey + ".ID", &v) && sscanf(v.c_str(), "%d", &id) != 1)
        id = -1;
    return id;
}

/* Splits a value into tokens (blanks and equal signs skipped before each); "-" gives an empty
 * token, so a count of tokens is a count of positions. */
std::vector<std::string> tokens(const std::string& value, size_t max)
{
    // "30 - 5" gives "30", "" and "5", so the 5 keeps its third position. Reading ends at max
    // tokens, and words beyond that are ignored.
    std::vector<std::string> out;
    const char* cur = value.c_str();
    while (out.size() < max) {
        char* tok = nullptr;
        const int r = roadTokenNextAfterEq(&tok, &cur);
        if (r < 0) {
            free(tok);
            break;
        }
        out.emplace_back(tok != nullptr ? tok : "");
        free(tok);
    }
    return out;
}

/* A text record that frees itself. */
class tParTxt {
public:
    // The record must be released with the type it was made for, so the type is kept. Creation can
    // fail: check ok() before set() or text(), which use the pointer unchecked.
    explicit tParTxt(int type) : type_(type) { roadParTxtNew(type, &rec_); }
    ~tParTxt() { roadParTxtDelete(&rec_, type_); }
    // A copy would hold the same pointer and release the record twice.
    tParTxt(const tParTxt&) = delete;
    tParTxt& operator=(const tParTxt&) = delete;
    bool ok() const { return rec_ != nullptr; }
    tRoadParTxt* get() { return rec_; }
    void set(int slot, const std::string& text)
    {
        // The slot owns its text, so the old one is freed before the duplicate is stored.
        roadTextFree(rec_[slot].Text);
        rec_[slot].Text = strdup(text.c_str());
    }
    const char* text(int slot) const { return rec_[slot].Text; }

private:
    int type_;
    tRoadParTxt* rec_ = nullptr;
};

/* A speed-type word, maybe as NamedValue, as the number the record converts. */
std::string speedTypeText(const std::string& value)
{
    // The parser works on a writable copy, so the caller's text stays intact.
    std::string copy = value;
    char* name = nullptr;
    char* word = nullptr;
    // Used when the value cannot be parsed, and the same number that the readers below take when
    // the RST key is missing.
    std::string out = "7";
    if (roadNamedValueParse(copy.data(), &name, &word, RVK_String, nullptr) == 0 && word != nullptr) {
        const std::string n = std::to_string(roadSpeedTypeFromStr(word));
        // The name is carried over in front of the number: name "vt" with type number 3 becomes
        // "$vt=3", without a name it is "3".
        out = name != nullptr ? '$' + std::string(name) + '=' + n : n;
    }
    free(name);
    free(word);
    return out;
}

// True for 6.99 and for 7.0 upward. Such materials are read by object id, hence after the object
// has been added.
bool newFileMaterials(const tRoad* road)
{
    return road->FileVersionMajor > 6 || (road->FileVersionMajor == 6 && road->FileVersionMinor == 99);
}

// True for 6.0. Here the material is one text in the object's record and must be set before the
// object is added. Versions such as 6.1 fit neither test, and no material is read for them here.
bool oldFileMaterial(const tRoad* road)
{
    return road->FileVersionMajor == 6 && road->FileVersionMinor <= 0;
}

/* Reads the arm keys of a version 6+ junction; the arm ids of the two main arm numbers. */
void readArms(tRoad* road, tInfo* info, const std::string& jk, int juncObjId, const int mainNo[2],
              int mainId[2])
{
    // k is the number in the file and moves on even when an arm is skipped. MainArms refers to
    // these numbers, so they must not be replaced by a count of the arms created.
    for (int k = 0;; ++k) {
        const std::string ak = jk + ".Arm." + std::to_string(k);
        std::string v;
        if (!getStr(info, ak, &v))
            break;
        tParTxt rec(OT_JunctionArm);
        if (!rec.ok())
            continue;
        const std::vector<std::string> t = tokens(v, 3);
        /* File order: angle, distance kind, distance. */
        constexpr int Slots[3] = {2, 0, 1};
        // The first token, the angle, goes to slot 2. A "-" or a missing token leaves its slot as
        // the new record had it.
        for (size_t i = 0; i < t.size(); ++i) {
            if (!t[i].empty())
                rec.set(Slots[i], t[i]);
        }
        std::string mat;
        if (oldFileMaterial(road) && getStr(info, ak + ".Material", &mat))
            rec.set(5, mat);
        // The check comes before the arm is added, so a refused record leaves no trace in the
        // road.
        if (!roadReadFinite(road, ak.c_str(), OT_JunctionArm, rec.get()))
            continue;
        const int armId = roadAddObjectParTxt(road, juncObjId, 0, OT_JunctionArm, rec.get(), -1,
                                              -1, wantedId(info, ak));
        if (armId < 0)
            continue;
        if (newFileMaterials(road))
            roadReadMaterial(road, info, armId, ak.c_str(), 0);
        // Translates the file number of a main arm into its object id. If that arm was skipped,
        // the id stays -1 and the caller sets no main arms.
        for (int m = 0; m < 2; ++m) {
            if (mainNo[m] == k)
                mainId[m] = armId;
        }
        if (getStr(info, ak + ".BPMBoundary", &v)) {
            // Fewer than eight numbers change nothing, so the arm keeps the boundary it was
            // created with.
            double b[8];
            if (sscanf(v.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3],
                       &b[4], &b[5], &b[6], &b[7]) == 8) {
                /* Pairs (side 0, end 0), (side 1, end 0), (side 0, end 1), (side 1, end 1). */
                for (int p = 0; p < 4; ++p)
                    RoadSetJunctionArmVBoundary(road, armId, p % 2, p / 2, b[2 * p], b[2 * p + 1]);
            }
        }
    }
}

/* A junction of a version 5 file: arms from lists. */
int readJunction5(tRoad* road, tInfo* info, const std::string& jk)
{
    // The keys that can fail the junction are checked before it is added, so a return of -1 leaves
    // no partial junction behind. Once it exists, the result is 0 even if single arms fail.
    std::string v;
    tRoadJunctionParam p = {};
    if (!getStr(info, jk + ".Knot", &v) || sscanf(v.c_str(), "%lf %lf %lf", &p.x, &p.y, &p.z) != 3)
        return -1;
    p.SpeedType = getStr(info, jk + ".RST", &v) ? roadSpeedTypeFromStr(v.c_str()) : 7;
    double f = 1;
    if (InfoGetDoubleDef(&f, info, (jk + ".Friction").c_str(), 1.0) < 0)
        f = 1;
    p.Friction = f;

    // The angle list decides how many arms there are. Without angles, or with more than the
    // allowed maximum, the junction is refused.
    int nAlpha = 0;
    double* alpha = InfoGetTable(info, (jk + ".ArmAlpha").c_str(), 1, &nAlpha);
    if (alpha == nullptr || nAlpha <= 0 || nAlpha > ROAD_JUNC_MAX_ARMS) {
        free(alpha);
        return -1;
    }
    // The values move into a vector so that the table can be freed at once, ahead of the early
    // return further down.
    const std::vector<double> angles(alpha, alpha + nAlpha);
    free(alpha);
    int kind = AD_Segment;
    // ArmLength is tried first and ArmRadius just when it is missing. With neither, the kind stays
    // AD_Segment and the distance list stays empty.
    int nDist = 0;
    double* dist = InfoGetTable(info, (jk + ".ArmLength").c_str(), 1, &nDist);
    if (dist != nullptr) {
        kind = AD_Length;
    } else if ((dist = InfoGetTable(info, (jk + ".ArmRadius").c_str(), 1, &nDist)) != nullptr) {
        kind = AD_Radius;
    }
    const std::vector<double> dists(dist != nullptr ? dist : nullptr,
                                    dist != nullptr ? dist + nDist : nullptr);
    free(dist);

    int main[2] = {-1, -1};
    // Both numbers index the angle list, so with four angles they must lie between 0 and 3.
    if (!getStr(info, jk + ".MainArms", &v) || sscanf(v.c_str(), "%d %d", &main[0], &main[1]) != 2 ||
        main[0] < 0 || main[1] < 0 || main[0] >= nAlpha || main[1] >= nAlpha)
        return -1;

    const int juncId = RoadAddJunctionWithId(road, &p, wantedId(info, jk));
    if (juncId < 0)
        return -1;
    int mainId[2] = {-1, -1};
    // With four angles and three lengths, arms 0 to 2 get a length and arm 3 falls back to
    // AD_Segment.
    for (int k = 0; k < nAlpha; ++k) {
        tRoadJunctionArmParam a = {};
        a.Angle = angles[static_cast<size_t>(k)];
        /* An arm beyond the distance list has none: its link's end segment decides. */
        if (kind != AD_Segment && k < static_cast<int>(dists.size())) {
            a.DistKind = kind;
            a.Dist = dists[static_cast<size_t>(k)];
        } else {
            a.DistKind = AD_Segment;
        }
        const int armId = RoadAddJunctionArmWithId(road, juncId, -1, 0, &a, -1);
        for (int m = 0; m < 2; ++m) {
            if (main[m] == k)
                mainId[m] = armId;
        }
    }
    // An arm that could not be added has left a negative id here, and then the main arms are not
    // set.
    if (mainId[0] >= 0 && mainId[1] >= 0)
        RoadSetJunctionMainArms(road, juncId, mainId[0], mainId[1]);
    roadReadJuncRefLines(road, info, jk.c_str(), juncId);
    return 0;
}

/* A heading in degrees within [0, 360) from a direction; 0 for a zero vector. */
double headingDeg(const double dir[2])
{
    // Near zero, atan2 would turn rounding noise into an arbitrary heading, so a fixed 0 is used.
    if (std::fabs(dir[0]) < Eps && std::fabs(dir[1]) < Eps)
        return 0;
    double a = std::atan2(dir[1], dir[0]) * DegPerRad;
    // atan2 gives negative angles below the x axis: -90 becomes 360 - 90 = 270.
    if (a < 0)
        a = 360.0 - std::fmod(-a, 360.0);
    else if (a >= 360.0)
        a = std::fmod(a, 360.0);
    return a;
}

bool isDefaultBoundary(tRoad* road, int armId)
{
    // Default angles in the pair order of the BPMBoundary key: side 0 and side 1 at end 0, then
    // the same at end 1. The value that goes with them defaults to 0.
    constexpr double Angles[4] = {10, -10, -10, 10};
    for (int p = 0; p < 4; ++p) {
        double v = 0, a = 0;
        // A boundary that cannot be read counts as default, so the writer leaves its key out and
        // does not fetch the numbers again.
        if (RoadGetJunctionArmVBoundary(road, armId, p % 2, p / 2, &v, &a) != 0)
            return true;
        if (std::fabs(v) > Eps || std::fabs(a - Angles[p]) > Eps)
            return false;
    }
    return true;
}

// Positions are written relative to the junction's point: a start at x 105 with the junction at x
// 100 gives 5. Directions are turned from vectors into degrees.
void writeRefLine(tRoad* road, tInfo* info, const tRoadJunction* j, const tRoadRefLine* rl,
                  const std::string& rk, tRoadWriteState* ws)
{
    roadWriteObjId(ws, info, rk.c_str(), rl->ObjId, -1);
    roadInfoSetFmt(info, rk.c_str(), nullptr, "%g %g %g %g %g %g %g %g", rl->StartPos[0] - j->x,
                   rl->StartPos[1] - j->y, headingDeg(rl->StartDir), rl->Shape[0],
                   rl->EndPos[0] - j->x, rl->EndPos[1] - j->y, headingDeg(rl->EndDir),
                   rl->Shape[1]);
    // Notes the two referenced ids as well, as they appear in the RefObject key.
    roadWriteNoteId(ws, rl->StartRef);
    roadWriteNoteId(ws, rl->EndRef);
    roadInfoSetFmt(info, rk.c_str(), "RefObject", "%i %i", rl->StartRef, rl->EndRef);
    int m = 0;
    // The line ends at LastSeg, even if that segment has a successor. Numbers start at 0 without
    // gaps, because the reader stops at the first segment it cannot get.
    for (const tRoadSegment* s = rl->FirstSeg; s != nullptr; s = s->Next) {
        roadWriteSegment(road, info, rk.c_str(), s, m++, ws);
        if (s == rl->LastSeg)
            break;
    }
}

void writeJunction(tRoad* road, tInfo* info, tRoadJunction* j, const std::string& jk,
                   tRoadWriteState* ws)
{
    roadWriteObjId(ws, info, jk.c_str(), j->ObjId, -1);
    tParTxt rec(OT_Junction);
    // The texts come from the object's record and not from the numbers in j, so that NamedValues
    // survive being written.
    if (rec.ok() && roadGetObjectParTxt(road, j->ObjId, OT_Junction, rec.get()) == 0) {
        roadInfoSetFmt(info, jk.c_str(), "Knot", "%s %s %s", rec.text(0), rec.text(1),
                       rec.text(2));
        if (rec.text(4) != nullptr && rec.text(4)[0] != '\0')
            roadInfoSetFmt(info, jk.c_str(), "RST", "%s", rec.text(4));
        const char* fr = rec.text(3);
        // Friction 1 is what reading assumes without the key, so it is left out, unless the text
        // starts with "$": then the name would be lost.
        if ((j->Friction > 0 && std::fabs(j->Friction - 1) > Eps) ||
            (fr != nullptr && fr[0] == '$'))
            roadInfoSetFmt(info, jk.c_str(), "Friction", "%s", fr);
    }
    roadWriteMaterial0(road, info, jk.c_str(), j->ObjId, j->Material);

    /* Arms in slot order: reading gives them the same slots again. */
    int k = 0;
    // Holds file numbers, not slots: with arms in slots 0, 2 and 3, a main arm in slot 3 is
    // written as 2.
    int mainNo[2] = {-1, -1};
    for (int i = 0; i < j->nArmSlots; ++i) {
        tRoadJunctionArm* a = j->Arms[i];
        if (a == nullptr)
            continue;
        tParTxt arec(OT_JunctionArm);
        const std::string ak = jk + ".Arm." + std::to_string(k);
        roadWriteObjId(ws, info, ak.c_str(), a->ObjId, -1);
        /* The number is taken also without a record: links count every used slot. */
        if (arec.ok() && roadGetObjectParTxt(road, a->ObjId, OT_JunctionArm, arec.get()) == 0)
            roadInfoSetFmt(info, ak.c_str(), nullptr, "%s %s %s", arec.text(2), arec.text(0),
                           arec.text(1));
        // Reading without this key leaves the boundary as created, so default values need not be
        // written.
        if (!isDefaultBoundary(road, a->ObjId)) {
            double b[8];
            for (int p = 0; p < 4; ++p)
                RoadGetJunctionArmVBoundary(road, a->ObjId, p % 2, p / 2, &b[2 * p], &b[2 * p + 1]);
            roadInfoSetFmt(info, ak.c_str(), "BPMBoundary", "%g %g %g %g %g %g %g %g", b[0], b[1],
                           b[2], b[3], b[4], b[5], b[6], b[7]);
        }
        roadWriteMaterial0(road, info, ak.c_str(), a->ObjId, a->Material);
        for (int m = 0; m < 2; ++m) {
            if (j->MainArm[m] == a)
                mainNo[m] = k;
        }
        ++k;
    }
    // Written even when a main arm is missing, as -1. roadReadJunction refuses a junction without
    // this key, while "-1 -1" is accepted and sets no main arms.
    roadInfoSetFmt(info, jk.c_str(), "MainArms", "%i %i", mainNo[0], mainNo[1]);

    int m = 0;
    // Empty slots are skipped without using up a number, since the reader ends at the first
    // missing RL key.
    for (int i = 0; i < j->nRefLineSlots; ++i) {
        const tRoadRefLine* rl = j->RefLines[i];
        if (rl != nullptr)
            writeRefLine(road, info, j, rl, jk + ".RL." + std::to_string(m++), ws);
    }
}

} // namespace

// Reads one junction with its arms and reference lines. -1 means that no junction was added; after
// it has been added the result is 0, whatever happens to its arms and lines.
int roadReadJunction(tRoad* road, tInfo* info, const char* key)
{
    if (road == nullptr || info == nullptr || key == nullptr)
        return -1;
    const std::string jk = key;
    // The version decides the layout: up to 5 the arms come from lists, after that from one key
    // per arm.
    if (road->FileVersionMajor <= 5)
        return readJunction5(road, info, jk);

    tParTxt rec(OT_Junction);
    if (!rec.ok())
        return -1;
    std::string v;
    if (!getStr(info, jk + ".Knot", &v))
        return -1;
    const std::vector<std::string> knot = tokens(v, 3);
    // Coordinates go to slots 0 to 2 in file order. A "-" keeps what the new record holds.
    for (size_t i = 0; i < knot.size(); ++i) {
        if (!knot[i].empty())
            rec.set(static_cast<int>(i), knot[i]);
    }
    rec.set(4, getStr(info, jk + ".RST", &v) ? speedTypeText(v) : "7");
    // An empty Friction value is treated like a missing one and becomes 1.0.
    rec.set(3, getStr(info, jk + ".Friction", &v) && !v.empty() ? v : "1.0");
    int mainNo[2] = {-1, -1};
    // Checked before the junction is created. The range of the two numbers is not tested here: one
    // that matches no arm leaves its id at -1 below.
    if (!getStr(info, jk + ".MainArms", &v) ||
        sscanf(v.c_str(), "%d %d", &mainNo[0], &mainNo[1]) != 2)
        return -1;
    // The old material is part of the record, so it has to be in place before the check and the
    // add call.
    if (oldFileMaterial(road) && getStr(info, jk + ".Material", &v))
        rec.set(5, v);
    if (!roadReadFinite(road, jk.c_str(), OT_Junction, rec.get()))
        return -1;
    const int juncId =
        roadAddObjectParTxt(road, -1, 0, OT_Junction, rec.get(), -1, -1, wantedId(info, jk));
    if (juncId < 0)
        return -1;
    if (newFileMaterials(road))
        roadReadMaterial(road, info, juncId, jk.c_str(), 0);

    int mainId[2] = {-1, -1};
    // The arms must exist before the main arms can be named by object id, and the kind is updated
    // after both.
    readArms(road, info, jk, juncId, mainNo, mainId);
    if (mainId[0] >= 0 && mainId[1] >= 0)
        RoadSetJunctionMainArms(road, juncId, mainId[0], mainId[1]);
    roadJunctionUpdateKind(road, juncId);
    roadReadJuncRefLines(road, info, jk.c_str(), juncId);
    return 0;
}

// Shared by both junction readers. A faulty line is reported and skipped, and the list goes on; it
// ends at the first missing key or when no record can be made.
int roadReadJuncRefLines(tRoad* road, tInfo* info, const char* junctionKey, int junctionId)
{
    if (road == nullptr || info == nullptr || junctionKey == nullptr)
        return 0;
    for (int m = 0;; ++m) {
        const std::string rk = std::string(junctionKey) + ".RL." + std::to_string(m);
        std::string v;
        if (!getStr(info, rk, &v))
            break;
        const auto ignored = [&] {
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Key '%s' ignored", rk.c_str());
        };
        // Eight tokens are required; the ninth and tenth are references written in the same value.
        std::vector<std::string> t = tokens(v, 10);
        if (t.size() < 8) {
            ignored();
            continue;
        }
        // A RefObject key replaces references from the main value. With one token alone it makes
        // the whole line ignored.
        if (getStr(info, rk + ".RefObject", &v)) {
            const std::vector<std::string> refs = tokens(v, 2);
            if (refs.size() < 2) {
                ignored();
                continue;
            }
            // Makes room for the two references when the value had just eight tokens.
            t.resize(10);
            t[8] = refs[0];
            t[9] = refs[1];
        }
        tParTxt rec(OT_RefLine);
        if (!rec.ok())
            break;
        /* File order: start x y heading shape, end x y heading shape, references. */
        constexpr int Slots[10] = {0, 1, 6, 8, 3, 4, 7, 9, 10, 11};
        // Defaults go in first and tokens overwrite them, so "-" for a reference keeps -1. Slots 2
        // and 5 do not occur in the table above and stay 0.
        rec.set(2, "0");
        rec.set(5, "0");
        rec.set(10, "-1");
        rec.set(11, "-1");
        for (size_t i = 0; i < t.size(); ++i) {
            if (!t[i].empty())
                rec.set(Slots[i], t[i]);
        }
        if (!roadReadFinite(road, rk.c_str(), OT_RefLine, rec.get())) {
            ignored();
            continue;
        }
        const int rlId = roadAddObjectParTxt(road, junctionId, 0, OT_RefLine, rec.get(), -1, -1,
                                             wantedId(info, rk));
        if (rlId < 0) {
            ignored();
            continue;
        }
        roadReadObjTag(road, info, rlId, rk.c_str());

        /* No automatic connect segment while the file's segments are added. */
        roadRefLineSetFlags(road, rlId, 0, ROAD_RL_AUTO_CONNECT);
        // A positive result ends the segments normally, a negative one is a failure; 0 goes on to
        // the next number.
        int r = 0;
        for (int k = 0; r == 0; ++k)
            r = roadReadSegment(road, info, (rk + ".Seg." + std::to_string(k)).c_str(), rlId);
        // Switched back on before the result is looked at, so a failed segment does not leave the
        // line without automatic connection.
        roadRefLineSetFlags(road, rlId, 1, ROAD_RL_AUTO_CONNECT);
        // After a failed segment the line stays in the road, but its key objects are not read.
        if (r < 0)
            continue;
        roadReadKeyObjects(road, info, rk.c_str(), rlId);
    }
    return 0;
}

// Writes the junctions numbered from 0 in slot order; empty slots take no number. With slots 1 and
// 4 used, the keys are Junction.0 and Junction.1, behind the prefix if there is one.
int roadWriteJunctions(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws)
{
    if (road == nullptr || info == nullptr)
        return 0;
    const int nSlots = std::max(road->Junctions.nSlots, 0);
    const std::string base = prefix != nullptr && *prefix != '\0' ? std::string(prefix) + "." : "";
    int n = 0;
    for (int i = 0; i < nSlots; ++i) {
        tRoadJunction* j = road->Junctions.Slots[i];
        if (j != nullptr)
            writeJunction(road, info, j, base + "Junction." + std::to_string(n++), ws);
    }
    return 0;
}
