/*
 * Link operations: adding a link with its reference line and profiles, reading and changing its
 * parameters, deleting and freeing it with everything that hangs on it, reversing it, and the
 * queries callers use to find their way on a link (s/t with snapping, length, heading, widths,
 * the nearer end, junction entries, visualisation settings).
 *
 * The road's link table owns the link records (slot = link id); the registry holds the link
 * (type 40) and, under it, its reference line (type 50), whose record lives inside the link.
 * An add that fails leaves the road as it was: both ends are tested before any junction arm is
 * claimed, and everything made so far is removed again.
 *
 * Threads: add, set, delete and reverse run while a road is built or edited (test-run start
 * thread); the queries only read.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;

bool reading(const tRoad* road) { return (road->StateFlags & ROAD_SF_READING) != 0; }
bool quiet(const tRoad* road) { return (road->StateFlags & ROAD_SF_EDIT) != 0; }

// Does no checking of its own; callers first run an object check for OT_Link on the id.
tRoadLink* linkOf(const tRoad* road, int objId)
{
    return static_cast<tRoadLink*>(roadObjEntry(road, objId)->Record);
}

/* Heading in degrees of a direction, brought into [0, 360]; 0 for a zero direction. */
double headingDeg(double dx, double dy)
{
    if (std::fabs(dx) < Eps && std::fabs(dy) < Eps)
        return 0;
    const double h = std::atan2(dy, dx) * 180 / M_PI;
    if (h > 360)
        return std::fmod(h, 360);
    // Direction (0, -1) has an atan2 of -90 and comes out as 270. A tiny negative angle can round
    // to exactly 360, which is why the range is closed at the top.
    if (h < 0)
        return 360 - std::fmod(-h, 360);
    return h;
}

// Takes degrees: 90 gives (0, 1), up to rounding.
void unitDir(double headingDegrees, double out[2])
{
    const double h = headingDegrees * M_PI / 180;
    out[0] = std::cos(h);
    out[1] = std::sin(h);
    const double len = std::hypot(out[0], out[1]);
    if (len >= Eps) {
        out[0] /= len;
        out[1] /= len;
    }
}

/* The arm a new end names, when it names one that exists. */
struct tEndArm {
    bool    Exists;
    // LinkId is the link that already holds the arm, or -1 for a free arm. RoadAddLinkWithId
    // refuses an existing arm with another value here.
    int     JuncObjId, ArmObjId, LinkId;
};

// Looks the arm up without claiming it. An arm that does not exist is no error: the link is then
// added with that end unconnected.
tEndArm endArm(tRoad* road, int junc, int arm)
{
    tEndArm a = {false, -1, -1, -1};
    a.Exists = roadJunctionArmLookup(road, junc, arm, &a.JuncObjId, &a.ArmObjId, &a.LinkId) == 0;
    return a;
}

// ConState keeps apart the two sorts of open end: junction -1 gives 1, while -2 or an arm that was
// not found gives 0. Junc itself is -1 in both cases, so RoadGetLink needs ConState to report -1
// or -2.
void endInit(tRoadLinkEnd& end, const tEndArm& a, int junc, int arm, double z)
{
    end.Junc = a.Exists ? junc : -1;
    end.JuncObjId = a.Exists ? a.JuncObjId : -1;
    end.Arm = a.Exists ? arm : -1;
    end.ArmObjId = a.Exists ? a.ArmObjId : -1;
    end.ConState = a.Exists || junc == -1 ? 1 : 0;
    end.z = z;
}

/* A link and its three profiles are made and freed together, in one block that begins with the
 * link. */
struct tLinkBlock {
    // The link has to stay the first member: the block is given back to the store through the
    // link's address, with the size of the whole block.
    tRoadLink     Link;
    tRoadZProfile Profiles[3];
};

/* Frees what a link add made before it failed (the link is not yet in its slot). */
void addUndo(tRoad* road, tRoadLink* link)
{
    tRoadRefLine& rl = link->RefLine;
    // An ObjId of -1 means the entry was never made. The line goes before the link, because its
    // entry hangs under the link's.
    if (rl.ObjId >= 0 && roadObjEntry(road, rl.ObjId) != nullptr)
        roadRefLineFree(road, &rl);
    // Segments and pieces are released separately from roadRefLineFree, here as in roadLinkFree.
    // For a link that failed early they are still empty from the zeroed block.
    free(rl.Segs);
    roadNodeListClear(road, &rl.Pieces);
    if (link->ObjId >= 0)
        roadObjDel(road, link->ObjId);
    roadMaterialDelete(road, &link->Material);
    roadStorePut(roadStoreOf(road), link, sizeof(tLinkBlock));
}

/* s/t by the reference line's projection; st[0] is the start hint when positive. */
int linkST(tRoad*, const tRoadLink* link, double latLimit, const double xy[2], double st[2])
{
    // Copied first, because st[0] is also where the projection writes its result. A hint of 0 or
    // less means a search without one.
    const double hint = st[0];
    return roadRefLineCalcST(&link->RefLine, xy, &st[0], &st[1], latLimit, 15, 1e-6,
                             hint > 0 ? &hint : nullptr, nullptr, nullptr, nullptr);
}

} // namespace

/* ---------------- Add ---------------- */

int RoadAddLink(tRoad* road, const tRoadLinkParam* param)
{
    if (road == nullptr) {
        roadMsgAdd(road, -110, ROAD_MSG_ERR, "Adding link - invalid road handle (%p)",
                   static_cast<void*>(road));
        return -1;
    }
    return RoadAddLinkWithId(road, param, -1, -1);
}

// Returns the link's object id, not its link id, or -1. The parameters refLineId and linkId are
// wanted object ids too; the link id is the table slot found here.
int RoadAddLinkWithId(tRoad* road, const tRoadLinkParam* p, int refLineId, int linkId)
{
    if (road == nullptr || p == nullptr || roadCheckBusy(road))
        return -1;
    auto memFail = [road] {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding link - memory allocation failed");
        return -1;
    };
    tRoadTable<tRoadLink>& table = road->Links;
    // The table is full when the count reaches the slots. It then doubles, from 2 to 4 to 8, with
    // the new slots zeroed so that they read as empty.
    if (table.n >= table.nSlots) {
        const int n = table.nSlots > 0 ? 2 * table.nSlots : 2;
        void* grown = roadReallocZero(table.Slots, table.nSlots, n, sizeof(tRoadLink*));
        if (grown == nullptr)
            return memFail();
        table.Slots = static_cast<tRoadLink**>(grown);
        table.nSlots = n;
    }
    /* The first empty slot, searched from the lowest one that may be empty. */
    int slot = std::clamp(table.FirstFree, 0, table.nSlots);
    // FirstFree is a lower bound and not necessarily empty itself: with FirstFree 3 and slots 3
    // and 4 taken, the link gets slot 5.
    while (slot < table.nSlots && table.Slots[slot] != nullptr)
        ++slot;
    if (slot >= table.nSlots)
        return memFail();

    /* Both ends are tested before either arm is claimed. */
    const tEndArm arms[2] = {endArm(road, p->Junc0, p->Arm0), endArm(road, p->Junc1, p->Arm1)};
    for (int e = 0; e < 2; ++e) {
        // An arm holds one link, so one that is taken refuses the whole add. At this point there
        // is no block or object to undo.
        if (arms[e].Exists && arms[e].LinkId != -1) {
            roadMsgAdd(road, -12, ROAD_MSG_ERR,
                       "Adding link - unable to connect link node%d to junction %d at arm %d", e,
                       e == 0 ? p->Junc0 : p->Junc1, e == 0 ? p->Arm0 : p->Arm1);
            return -1;
        }
    }

    // The zeroing matters to addUndo, which frees the segments, pieces and material whether or not
    // the add got as far as making them.
    auto* block = static_cast<tLinkBlock*>(roadStoreGetZero(roadStoreOf(road), sizeof(tLinkBlock)));
    if (block == nullptr)
        return memFail();
    tRoadLink* link = &block->Link;
    link->LinkId = slot;
    // Zero would pass for a valid object id in addUndo, so both ids are set to -1 before anything
    // can fail.
    link->ObjId = -1;
    tRoadRefLine& rl = link->RefLine;
    rl.ObjId = -1;
    rl.StartRef = rl.EndRef = -1;
    rl.JuncSlot = -1;
    rl.Flags = ROAD_RL_AUTO_CONNECT;
    rl.Link = link;
    link->Friction = p->Friction;
    link->SpeedType = p->SpeedType;
    roadMaterialSetStr(road, &link->Material, p->Material, 1.0, 1.0, 2);
    for (int i = 0; i < 3; ++i) {
        rl.StartPos[i] = p->Node0[i];
        rl.EndPos[i] = p->Node1[i];
    }
    endInit(link->End[0], arms[0], p->Junc0, p->Arm0, p->Node0[2]);
    endInit(link->End[1], arms[1], p->Junc1, p->Arm1, p->Node1[2]);
    unitDir(p->Heading0, rl.StartDir);
    unitDir(p->Heading1, rl.EndDir);
    // The ends point into the line's own arrays instead of holding copies, so a change to the
    // line's start or end shows at the link end at once. A record copied bytewise would still
    // point into the old one.
    link->End[0].Pos = rl.StartPos;
    link->End[0].Dir = rl.StartDir;
    link->End[1].Pos = rl.EndPos;
    link->End[1].Dir = rl.EndDir;

    // The link is registered first because the line is entered as its child. If this fails, the
    // line's id stays -1.
    link->ObjId = roadObjAdd(road, -1, OT_Link, link, linkId);
    if (link->ObjId >= 0)
        rl.ObjId = roadObjAdd(road, link->ObjId, OT_RefLine, &rl, refLineId);
    if (link->ObjId < 0 || rl.ObjId < 0) {
        roadMsgAdd(road, -7, ROAD_MSG_ERR, "Adding link - creating object failed");
        addUndo(road, link);
        return -1;
    }
    if (roadRefLineInitPieces(road, &rl) != 0 || roadRefLineInitSegments(road, &rl, 0) != 0) {
        addUndo(road, link);
        return memFail();
    }
    // The arms are claimed after the last step that can make the add fail, because addUndo does
    // not release them.
    for (int e = 0; e < 2; ++e) {
        if (arms[e].Exists)
            roadJunctionArmSetLink(road, e == 0 ? p->Junc0 : p->Junc1,
                                   e == 0 ? p->Arm0 : p->Arm1, slot, link->ObjId);
    }
    for (int k = 0; k < 3; ++k) {
        tRoadZProfile* profile = &block->Profiles[k];
        link->ZProfile[k] = profile;
        /* While a file is read the reader makes the profile objects. */
        if (reading(road)) {
            profile->Kind = k;
            profile->ObjId = -1;
            profile->HeightMode = 1;
            profile->Nodes = {0, 0, NK_Node1D, -1, nullptr};
            profile->Pieces = {0, 0, NK_Node1D, -1, nullptr};
        } else {
            // The three object types must follow one another in the order of the profile kinds,
            // since k is simply added to the first.
            roadZProfileInit(road, profile, link->ObjId, k, OT_ElevProfile + k, -1);
        }
    }

    // The link enters the table last, so a failed add has neither a slot to clear nor a count to
    // correct.
    table.Slots[slot] = link;
    ++table.n;
    table.FirstFree = slot + 1;
    roadLinkCheckArmOrtho(road, link);
    roadUpdRegister(road, link->ObjId);
    roadUpdRegister(road, rl.ObjId);
    // Marking the line is enough to name the change: roadLinkOpPredecessors puts the line's
    // PHASE_0 ahead of the link's PHASE_1.
    roadUpdMarkObj(road, rl.ObjId);
    return link->ObjId;
}

/* ---------------- Get and set ---------------- */

int RoadGetLink(tRoad* road, int linkObjId, tRoadLinkParam* out)
{
    if (roadCheckBusy(road))
        return -6;
    if (int rv = roadObjCheck(road, "getting link", linkObjId, OT_Link); rv != 0)
        return rv;
    if (out == nullptr)
        return -1;
    const tRoadLink* link = linkOf(road, linkObjId);
    const tRoadRefLine& rl = link->RefLine;
    for (int i = 0; i < 3; ++i) {
        out->Node0[i] = rl.StartPos[i];
        out->Node1[i] = rl.EndPos[i];
    }
    // The headings come from the built line, not from the directions stored at add or set. A line
    // without pieces gives 0 for both.
    out->Heading0 = RoadGetLinkHeading(road, linkObjId, 0);
    out->Heading1 = RoadGetLinkHeading(road, linkObjId, rl.Length);
    out->Friction = link->Friction;
    out->SpeedType = link->SpeedType;
    auto endOut = [](const tRoadLinkEnd& end, int32_t* junc, int32_t* arm) {
        // An open end is reported by its ConState, as -1 or -2. These are the values RoadSetLink
        // turns back into the same ConState, so what is read here can be set again.
        if (end.ArmObjId != -1) {
            *junc = end.Junc;
            *arm = end.Arm;
        } else {
            *junc = end.ConState ? -1 : -2;
            *arm = -1;
        }
    };
    endOut(link->End[0], &out->Junc0, &out->Arm0);
    endOut(link->End[1], &out->Junc1, &out->Arm1);
    out->Material = nullptr;
    // Text is handed out up to major file version 6; for later versions Material stays null.
    if (road->FileVersionMajor <= 6 && link->Material != nullptr &&
        link->Material->Text != nullptr)
        out->Material = roadOwnOrCopy(road, link->Material->Text);
    return 0;
}

int RoadSetLink(tRoad* road, int linkObjId, const tRoadLinkParam* p)
{
    if (roadCheckBusy(road))
        return -6;
    if (int rv = roadObjCheck(road, "setting link", linkObjId, OT_Link); rv != 0)
        return rv;
    if (p == nullptr)
        return -1;
    tRoadLink* link = linkOf(road, linkObjId);
    tRoadRefLine& rl = link->RefLine;
    const int junc[2] = {p->Junc0, p->Junc1}, arm[2] = {p->Arm0, p->Arm1};
    for (int e = 0; e < 2; ++e) {
        const tRoadLinkEnd& end = link->End[e];
        // A connected end must be given with the junction and arm it has. Both ends are checked
        // before anything is written, so a refusal leaves the link unchanged. An open end is not
        // connected by naming an arm here either.
        if (end.ArmObjId != -1 && (end.Junc != junc[e] || end.Arm != arm[e])) {
            roadMsgAdd(road, -12, ROAD_MSG_ERR,
                       "Setting link - it is not allowed to change the link end connections");
            return -12;
        }
    }
    const double* pos[2] = {p->Node0, p->Node1};
    const double heading[2] = {p->Heading0, p->Heading1};
    double* linePos[2] = {rl.StartPos, rl.EndPos};
    double* lineDir[2] = {rl.StartDir, rl.EndDir};
    for (int e = 0; e < 2; ++e) {
        tRoadLinkEnd& end = link->End[e];
        // A connected end keeps its place: the node position and heading passed for it are ignored
        // without a message.
        if (end.ArmObjId != -1)
            continue;
        for (int i = 0; i < 3; ++i)
            linePos[e][i] = pos[e][i];
        lineDir[e][0] = std::cos(heading[e] * M_PI / 180);
        lineDir[e][1] = std::sin(heading[e] * M_PI / 180);
        // For an open end junction -1 gives 1 and another value, such as -2, gives 0.
        end.ConState = junc[e] == -1 ? 1 : 0;
    }
    link->Friction = p->Friction;
    link->SpeedType = p->SpeedType;
    roadMaterialSetStr(road, &link->Material, p->Material, 1.0, 1.0, 1);
    // Just the start, the end and the mark are set here; the line's pieces, which the heading
    // query reads, are left to the update.
    roadUpdMarkObj(road, rl.ObjId);
    return 0;
}

/* ---------------- Delete and free ---------------- */

void roadLinkFree(tRoad* road, tRoadLink** slot)
{
    // Frees the record and empties the slot, but leaves the table's count and FirstFree alone;
    // RoadDeleteLink corrects those afterwards.
    if (road == nullptr || slot == nullptr || *slot == nullptr)
        return;
    tRoadLink* link = *slot;

    roadLinkDeletePaths(road, link);
    free(link->UserPaths);
    free(link->ConPaths);
    // The lists are emptied as well as freed, because the link is still passed to other calls
    // below, such as the disconnect, which may rebuild it.
    link->UserPaths = link->ConPaths = nullptr;
    link->nUserPaths = link->nConPaths = 0;
    roadLinkFreeBumpIntervals(link);
    roadLinkUpdateMarkerRegions(road, link, 0);

    if (roadGoesWhole(road)) {
        /* The sections go along their chain, which none of them mends. */
        for (tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr;) {
            // The next section is read before this one is freed, as its memory is gone afterwards.
            tRoadLaneSection* next = ls->Next;
            roadLaneSectionFree(road, ls);
            ls = next;
        }
        // With LastLaneSection null the loop below does not run, so no section is freed twice.
        link->FirstLaneSection = link->LastLaneSection = nullptr;
    }
    // The loop ends because freeing a section takes it off the link's chain and so moves
    // LastLaneSection back. A change to roadLaneSectionFree that drops this would make it run on
    // freed memory.
    while (link->LastLaneSection != nullptr)
        roadLaneSectionFree(road, link->LastLaneSection);
    free(link->LaneSections);
    link->LaneSections = nullptr;
    link->nLaneSections = link->nLaneSectionSlots = 0;

    const tRoadLinkEnd* ends = link->End;
    // A link that starts and ends at the same two-armed junction holds both of its arms, so the
    // junction is deleted with it. The test for 0 or more keeps two open ends, both -1 or both -2,
    // from passing as one junction.
    if (ends[0].Junc >= 0 && ends[0].Junc == ends[1].Junc &&
        roadJunctionArmCount(road, ends[0].Junc) == 2) {
        RoadDeleteJunction(road, ends[0].JuncObjId);
    } else {
        for (int e = 0; e < 2; ++e) {
            // The disconnect finds the junction through the arm's registry entry, so it is called
            // just for ends whose junction is still registered.
            if (link->End[e].Junc >= 0 && link->End[e].ArmObjId != -1 &&
                roadObjEntry(road, link->End[e].JuncObjId) != nullptr)
                RoadDisconnectLinkFromJunctionArm(road, link->End[e].ArmObjId);
        }
    }
    roadLinkDeleteLatOffset(road, link);
    /* They go with the link's block; while the whole road goes their nodes and entries go with
     * the store and the registry unvisited. */
    for (tRoadZProfile*& profile : link->ZProfile) {
        if (!roadGoesWhole(road))
            roadZProfileClear(road, profile);
        profile = nullptr;
    }
    // The settings exist only for links that were given their own. They come from the heap, unlike
    // the boxes below, so their strings and parameter text are freed one by one.
    if (link->Movie != nullptr) {
        free(link->Movie->BgGeoFName);
        free(link->Movie->BgGeoOptions);
        free(link->Movie->TerrainFName);
        if (link->Movie->ParTxt != nullptr) {
            roadMovieParTxtClear(link->Movie->ParTxt);
            free(link->Movie->ParTxt);
        }
        free(link->Movie);
        link->Movie = nullptr;
    }
    // The store is told the size of what it gets back, so this has to come before nBoxes is set to
    // 0.
    roadStorePut(roadStoreOf(road), link->Boxes, size_t(link->nBoxes) * sizeof(tRoadLinkBox));
    link->Boxes = nullptr;
    link->nBoxes = 0;
    roadMaterialDelete(road, &link->Material);
    roadRefLineFree(road, &link->RefLine);
    free(link->RefLine.Segs);
    roadNodeListClear(road, &link->RefLine.Pieces);
    /* The link's block is the store's: while the whole road goes, its entry may name it until
     * the store goes, and the registry frees what the entry holds. */
    if (!roadGoesWhole(road))
        roadObjDel(road, link->ObjId);
    // Routes are looked up by the link itself, so they must go while the record is still there,
    // before the block is given back.
    if (road->ModelFlags & ROAD_MF_OLD_ROUTES)
        roadLegacyDeleteRoutesUsing(road, link, nullptr, 8);
    else
        roadDeleteRoutesOfLink(road, link);
    *slot = nullptr;
    roadStorePut(roadStoreOf(road), link, sizeof(tLinkBlock));   /* the block, with its profiles */
}

void RoadDeleteLink(tRoad* road, int linkObjId)
{
    if (roadObjCheck(road, "deleting link", linkObjId, OT_Link) != 0)
        return;
    // The slot number is kept in a local because the record holding it is gone after the free.
    const int slot = linkOf(road, linkObjId)->LinkId;
    roadLinkFree(road, &road->Links.Slots[slot]);
    --road->Links.n;
    // With FirstFree 6, deleting link 2 lowers it to 2, so the next add gets link id 2 again. Link
    // ids are therefore reused.
    road->Links.FirstFree = std::min(road->Links.FirstFree, slot);
    road->StateFlags |= ROAD_SF_MODIFIED;
    roadClearFinished(road);
}

/* ---------------- Reverse ---------------- */

int RoadReverseLink(tRoad* road, int linkObjId)
{
    if (int rc = roadObjCheckReady(road, "reverse link", linkObjId, OT_Link); rc != 0)
        return rc;
    tRoadLink* link = linkOf(road, linkObjId);
    tRoadLinkEnd& a = link->End[0];
    tRoadLinkEnd& b = link->End[1];
    // What belongs to the connection changes ends. Pos and Dir are not swapped, as they point at
    // the line's start and end. The arms are not touched either: they name the link, not which of
    // its ends they hold.
    std::swap(a.Junc, b.Junc);
    std::swap(a.JuncObjId, b.JuncObjId);
    std::swap(a.Arm, b.Arm);
    std::swap(a.ArmObjId, b.ArmObjId);
    std::swap(a.ArmOrtho, b.ArmOrtho);
    std::swap(a.ConState, b.ConState);
    std::swap(a.LatOffset, b.LatOffset);
    // Left and right trade places when the direction turns, so the sign changes too: 1.5 at end 0
    // becomes -1.5 at end 1.
    a.LatOffset = -a.LatOffset;
    b.LatOffset = -b.LatOffset;
    a.sJuncEntry[0] = 0;

    tRoadRefLine& rl = link->RefLine;
    // The line is turned first, then what lies along it. Positions go from s to length minus s: on
    // a link of length 100, a node at 30 ends up at 70.
    roadRefLineReverse(road, &rl);
    roadLinkReverseLaneSections(road, link);
    roadLinkReverseUserPaths(road, link);
    roadRefLineReverseObjects(road, &rl);
    roadRefLineReverseMarkers(road, &rl);
    roadRefLineReverseBumps(road, &rl);

    roadLinkReverseLatOffset(road, link, rl.Length);
    for (tRoadZProfile* profile : link->ZProfile) {
        if (profile != nullptr)
            roadNodeListReverse(road, &profile->Nodes, rl.Length);
    }
    roadUpdMarkObj(road, rl.ObjId);
    // Unlike RoadSetLink, which stops at the mark, this runs the builder before it returns.
    RoadBuilderFinish(road);
    return 0;
}

/* ---------------- Queries ---------------- */

int RoadGetLinkST(tRoad* road, int linkObjId, double latLimit, const double xy[2], double st[2])
{
    // The array st is input as well as output: a positive st[0] is taken as the place to start
    // searching, so a caller without a hint must set it to 0.
    if (int rc = roadObjCheckReady(road, "getting link st", linkObjId, OT_Link); rc != 0)
        return rc;
    const tRoadLink* link = linkOf(road, linkObjId);
    if (link->RefLine.Pieces.Count == 0) {
        if (!quiet(road))
            roadMsgAdd(road, -1, ROAD_MSG_ERR, "Getting link st - no reference line defined");
        return -1;
    }
    return linkST(road, link, latLimit, xy, st) < 0 ? -1 : 0;
}

// Projects the point, then expresses s as an offset from a reference: the link start (outRefKind
// 0), its end (1), or the junction entry at end 0 (2) or end 1 (3). refKind picks which of these
// are considered. Both xy and st are input and output, since snapping can move the point.
int RoadGetLinkSTExt(tRoad* road, int linkObjId, double latLimit, int refKind, double snapDist,
                     double xy[2], double st[2], double* sOffset, int* outRefKind)
{
    if (int rc = roadObjCheckReady(road, "getting link st", linkObjId, OT_Link); rc != 0)
        return rc;
    const tRoadLink* link = linkOf(road, linkObjId);
    auto fail = [road](const char* format, auto... args) {
        if (!quiet(road))
            roadMsgAdd(road, -1, ROAD_MSG_ERR, format, args...);
        return -1;
    };
    if (link->RefLine.Pieces.Count == 0 || linkST(road, link, latLimit, xy, st) < 0)
        return fail("Getting link st - unable to get st for link %h at xy=(%f,%f)\n", linkObjId,
                    xy[0], xy[1]);
    const double b = st[0];
    const double L = link->RefLine.Length;
    // Here c and e are the junction entries at the two ends, both measured from the link's start;
    // b is the projected s and m the snap distance, with a negative one taken as 0.
    const double c = link->End[0].sJuncEntry[0];
    const double e = link->End[1].sJuncEntry[0];
    const double m = snapDist > 0 ? snapDist : 0;
    const char* const rangeError = "Getting link st - error occurred";

    /* Snaps s to a reference point and moves the point there, unless it was near both. */
    auto snap = [&](double s, bool movePoint) {
        st[0] = s;
        *sOffset = 0;
        // The lateral value st[1] is kept, so the point slides along the link without moving
        // closer to the line.
        if (movePoint)
            roadLinkCalcXY(link, st[0], st[1], xy, nullptr);
    };
    // A caller that cannot be told the reference would misread an offset, so it gets offsets from
    // the link start.
    if (outRefKind == nullptr)
        refKind = 0;
    switch (refKind) {
    case 1: {
        // With length 100 and snap distance 2, b = 98.5 snaps to 100 as kind 1, and b = 50 gives
        // offset 50 as kind 0. On a link of length 3, b = 1.5 is near both ends; the tie goes to
        // the end, and xy stays.
        const bool nearStart = std::fabs(b) <= m + Eps, nearEnd = std::fabs(b - L) <= m + Eps;
        if (nearStart && nearEnd) {
            const bool toEnd = std::fabs(b - L) <= std::fabs(b);
            *outRefKind = toEnd ? 1 : 0;
            snap(toEnd ? L : 0, false);
        } else if (nearStart || nearEnd) {
            *outRefKind = nearEnd ? 1 : 0;
            snap(nearEnd ? L : 0, true);
        } else {
            // An s beyond an end by more than the snap distance is refused, not clamped.
            if (b < -Eps || b > L + Eps)
                return fail(rangeError);
            *sOffset = b;
            *outRefKind = 0;
        }
        return 0;
    }
    case 2: {
        // The tests are one-sided, so a point inside a junction area snaps to the entry however
        // far off it is. With entries 10 and 90 and snap distance 2, b = 4 gives s 10 as kind 2, b
        // = 89 gives s 90 as kind 3, and b = 50 gives offset 40 as kind 2.
        const bool nearFirst = b <= c + m + Eps, nearSecond = b >= e - m - Eps;
        if (nearFirst && nearSecond) {
            const bool toSecond = std::fabs(b - e) <= std::fabs(b - c);
            *outRefKind = toSecond ? 3 : 2;
            snap(toSecond ? e : c, false);
        } else if (nearFirst || nearSecond) {
            *outRefKind = nearSecond ? 3 : 2;
            snap(nearSecond ? e : c, true);
        } else {
            if (b < c - Eps || b > e + Eps)
                return fail(rangeError);
            *sOffset = b - c;
            *outRefKind = 2;
        }
        return 0;
    }
    // Offsets count from the link start. Without a snap distance, s and xy come back as projected.
    case 0: {
        double s = b;
        if (m > Eps) {
            if (b <= c + m + Eps)
                s = std::fabs(b) < std::fabs(b - c) ? 0 : c;
            else
                s = std::fabs(b - L) <= std::fabs(b - e) ? L : e;
            st[0] = s;
            roadLinkCalcXY(link, st[0], st[1], xy, nullptr);
        }
        if (s < -Eps || s > L + Eps)
            return fail(rangeError);
        *sOffset = s;
        if (outRefKind != nullptr)
            *outRefKind = 0;
        return 0;
    }
    default:
        return fail("Getting link st - invalid limit value for longitudinal reference");
    }
}

// Errors come back as negative lengths, -1 for a bad id and -6 for a busy road, so callers have to
// test the sign before using the value.
double RoadGetLinkLength(tRoad* road, int linkObjId)
{
    if (roadObjCheck(road, "getting link length", linkObjId, OT_Link) != 0)
        return -1;
    if (roadCheckBusy(road))
        return -6;
    return linkOf(road, linkObjId)->RefLine.Length;
}

double RoadGetLinkHeading(tRoad* road, int linkObjId, double s)
{
    if (roadObjCheck(road, "getting link heading", linkObjId, OT_Link) != 0)
        return -1;
    const tRoadRefLine& rl = linkOf(road, linkObjId)->RefLine;
    const tRoadNodeList& pieces = rl.Pieces;
    if (pieces.Count == 0)
        return 0;
    const tRoadRefLinePiece* p = nullptr;
    // At the two ends the heading is taken from the first or last node's linear coefficients,
    // without a search for the piece.
    if (std::fabs(s) < Eps)
        p = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&pieces, 0));
    else if (std::fabs(s - rl.Length) <= Eps)
        p = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&pieces, pieces.Count - 1));
    if (p != nullptr)
        return headingDeg(p->x[1], p->y[1]);
    const int i = roadNodeListFind(&pieces, s, -1, nullptr);
    if (i < 0)
        return 0;
    p = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&pieces, i));
    const double u = s - p->s;
    // Evaluates the normal at u, the distance into the piece, and turns it a quarter to the right
    // to get the direction. A normal of (-1, 0) gives (0, 1), which is heading 90.
    return headingDeg(p->ny[0] + u * (p->ny[1] + u * p->ny[2]),
                      -(p->nx[0] + u * (p->nx[1] + u * p->nx[2])));
}

// Both entries are measured from the link's start, so end 1 of a link disconnected there gives the
// line's length and not 0.
double RoadGetLinkJuncEntryS(tRoad* road, int linkObjId, int end)
{
    if (roadObjCheck(road, "getting link junction entry dist", linkObjId, OT_Link) != 0)
        return -1;
    if (roadCheckBusy(road))
        return -6;
    if (end != 0 && end != 1)
        return -1;
    return linkOf(road, linkObjId)->End[end].sJuncEntry[0];
}

// The result is signed: edges on side 1 lie at negative t. RoadGetLinkWidth gives the same edge as
// a positive width.
int RoadGetLinkBorderT(tRoad* road, int linkObjId, double s, int side, double* t)
{
    if (roadObjCheck(road, "getting border t of link", linkObjId, OT_Link) != 0 ||
        roadCheckBusy(road) || t == nullptr || (side != 0 && side != 1))
        return -1;
    const tRoadLink* link = linkOf(road, linkObjId);
    if (roadLinkGetEdgeT(link, s, side, t, nullptr) != 0)
        return roadMsgAdd(road, -12, ROAD_MSG_ERR,
                          "Getting border t of link %d (object %h) for s=%g failed", link->LinkId,
                          linkObjId, s);
    return 0;
}

double RoadGetLinkWidth(tRoad* road, int linkObjId, double s, int side)
{
    if (roadObjCheck(road, "getting link width", linkObjId, OT_Link) != 0 ||
        (side != 0 && side != 1))
        return -1;
    const tRoadLink* link = linkOf(road, linkObjId);
    double t = 0;
    if (roadLinkGetEdgeT(link, s, side, &t, nullptr) != 0) {
        roadMsgAdd(road, -12, ROAD_MSG_ERR, "Getting width of link %d (object %h) for s=%g failed",
                   link->LinkId, linkObjId, s);
        return -1;
    }
    // Side 1 has its edge at negative t, so -3.5 becomes a width of 3.5. The width runs from the
    // reference line to the one edge, not across the road.
    return side == 1 ? -t : t;
}

double RoadGetLinkMarginWidth(tRoad* road, int linkObjId, double s, int side)
{
    if (roadObjCheck(road, "getting link margin width", linkObjId, OT_Link) != 0)
        return -1;
    const tRoadLink* link = linkOf(road, linkObjId);
    double width = 0;
    // An s past the end, say 100.4 on a link of length 100, is read at the end. A negative s is
    // passed on as it is.
    const double sUsed = s > link->RefLine.Length ? link->RefLine.Length : s;
    return roadLinkGetRoadsideWidth(link, sUsed, side, &width) == 0 ? width : -1;
}

int RoadGetLinkNode(tRoad* road, int linkObjId, const double xy[2], int* end, double* dist)
{
    if (int rc = roadObjCheckReady(road, "getting link node", linkObjId, OT_Link); rc != 0)
        return rc;
    const tRoadLink* link = linkOf(road, linkObjId);
    double st[2] = {0, 0};
    if (link->RefLine.Pieces.Count == 0 || xy == nullptr ||
        roadRefLineCalcST(&link->RefLine, xy, &st[0], &st[1], 0, 15, 1e-6, nullptr,
                          nullptr, nullptr, nullptr) < 0)
        return roadMsgAdd(road, -12, ROAD_MSG_ERR,
                          "Getting link node - failed to calculate s for xy=(%f %f)",
                          xy != nullptr ? xy[0] : 0.0, xy != nullptr ? xy[1] : 0.0);
    const double L = link->RefLine.Length;
    // The distance runs along the line and leaves out how far the point is to the side. On a link
    // of length 100, s = 30 gives end 0 at 30; exactly 50 goes to end 1 at 50. Both output
    // pointers must be valid.
    if (st[0] < L / 2) {
        *end = 0;
        *dist = st[0];
    } else {
        *end = 1;
        *dist = L - st[0];
    }
    return 0;
}

int RoadGetLinkMovie(tRoad* road, int linkObjId, tRoadMovieParam* out)
{
    if (roadObjCheck(road, "getting link movie settings", linkObjId, OT_Link) != 0)
        return -7;
    if (out == nullptr)
        return -1;
    *out = {};
    const tRoadLink* link = linkOf(road, linkObjId);
    if (link->Movie != nullptr) {
        roadMovieCopy(link->Movie, out);
        return 0;
    }
    // A link without settings of its own gets the road's. The -2 tells the caller so; out is
    // filled in all the same.
    RoadGetMovie(road, out);
    return -2;
}

int RoadSetLinkMovie(tRoad* road, int linkObjId, const tRoadMovieParam* in)
{
    if (roadObjCheck(road, "setting link movie settings", linkObjId, OT_Link) != 0)
        return -7;
    if (in == nullptr)
        return -1;
    tRoadLink* link = linkOf(road, linkObjId);
    if (link->Movie == nullptr) {
        // Made on the first set and zeroed, so strings not yet given are null when roadLinkFree
        // frees them. From then on RoadGetLinkMovie answers with the link's own settings.
        link->Movie = static_cast<tRoadMovie*>(roadCalloc(1, sizeof(tRoadMovie)));
        if (link->Movie == nullptr)
            return -4;
    }
    return roadMovieSet(in, link->Movie);
}

int RoadGetARP(tRoad* road, int arpObjId, double xy[2], double* heading)
{
    if (int rc = roadObjCheckReady(road, "getting aligned reference point", arpObjId, OT_ARP);
        rc != 0)
        return rc;
    double pos[2] = {0, 0}, dir[2] = {0, 0};
    unsigned flags = 0;
    if (roadARPGetPose(road, arpObjId, pos, dir, &flags) != 0)
        return -7;
    if (xy != nullptr) {
        xy[0] = pos[0];
        xy[1] = pos[1];
    }
    // Flag 0x80 turns the heading round: direction (0, 1) gives 270 instead of 90. Either output
    // may be null if the caller does not want it.
    if (heading != nullptr)
        *heading = (flags & 0x80) != 0 ? headingDeg(-dir[0], -dir[1]) : headingDeg(dir[0], dir[1]);
    return 0;
}

// Takes a link id, the table slot, where most queries here take an object id. Junctions are given
// as stored, so an open end added as -2 shows -1 here while RoadGetLink reports -2.
int RoadGetLinkNodes(tRoad* road, int linkId, tRoadLinkNodes* out)
{
    if (road == nullptr || roadLinkIdInvalid(road, linkId) || out == nullptr)
        return -12;
    if (roadCheckBusy(road))
        return -6;
    const tRoadLink* link = road->Links.Slots[linkId];
    out->LinkId = link->LinkId;
    out->ObjId = link->ObjId;
    out->Junc0 = link->End[0].Junc;
    out->Junc1 = link->End[1].Junc;
    out->Arm0 = link->End[0].Arm;
    out->Arm1 = link->End[1].Arm;
    out->SpeedType = link->SpeedType;
    out->Length = link->RefLine.Length;
    return 0;
}

// Counts links, not slots: after link 0 of three is deleted the count is 2, yet id 2 is still in
// use. It is no upper bound for link ids.
int RoadGetLinkCount(const tRoad* road)
{
    return road != nullptr ? road->Links.n : -1;
}

/* ---------------- Registry checks and the operation-table row ---------------- */

int roadObjCheckLink(const tRoad* road, const tRoadObj* entry, int* linkId)
{
    const auto* link = static_cast<const tRoadLink*>(entry->Record);
    *linkId = link->LinkId;
    // The slot must point back at this very record; a valid id alone is not enough. The id has
    // been written to linkId by now, on failure too.
    if (roadLinkIdInvalid(road, link->LinkId) || road->Links.Slots[link->LinkId] != link)
        return -12;
    return 0;
}

int roadObjCheckSegment(const tRoad*, const tRoadObj* entry)
{
    // A segment has to hang under a reference line: a wrong or missing parent gives -14, a parent
    // without a record -15.
    if (entry->Parent == nullptr || entry->Parent->Type != OT_RefLine)
        return -14;
    return entry->Parent->Record != nullptr ? 0 : -15;
}

int* roadLinkSpeedType(tRoadLink* link)
{
    return link != nullptr ? &link->SpeedType : nullptr;
}

const tRoadObjList* roadLinkGetObjList(tRoad*, tRoadLink* link, int kind)
{
    if (link == nullptr || link->RefLine.ObjLists == nullptr || kind < 0 || kind >= OLK_N)
        return nullptr;
    return &link->RefLine.ObjLists->Lists[kind];
}

// Despite its name linkId is an object id, looked up in the registry. A junction that holds both
// ends is visited twice.
void roadLinkVisitEndJunctions(tRoad* road, int linkId, tRoadUpdVisit visit, void* ctx)
{
    const tRoadObj* e = roadObjEntry(road, linkId);
    if (e == nullptr || e->Type != OT_Link || e->Record == nullptr)
        return;
    const auto* link = static_cast<const tRoadLink*>(e->Record);
    for (const tRoadLinkEnd& end : link->End) {
        if (end.JuncObjId != -1 && roadObjEntry(road, end.JuncObjId) != nullptr)
            visit(ctx, end.JuncObjId, PHASE_4);
    }
}

// Extra carries the wanted object id of the reference line, and WantedId that of the link.
int roadLinkOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddLinkWithId(road, static_cast<const tRoadLinkParam*>(a->Param), a->Extra,
                             a->WantedId);
}

int roadLinkOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetLink(road, id, static_cast<tRoadLinkParam*>(param));
}

int roadLinkOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetLink(road, id, static_cast<const tRoadLinkParam*>(param));
}

// The result is 0 even for an id that is not a link, because RoadDeleteLink reports nothing back.
int roadLinkOpDelete(tRoad* road, int id)
{
    RoadDeleteLink(road, id);
    return 0;
}

int roadLinkOpUpdate(tRoad* road, tRoadObj* entry, int)
{
    return roadLinkUpdate(road, static_cast<tRoadLink*>(entry->Record));
}

// Once the link's PHASE_1 is done, its lane sections and profiles are due for PHASE_2. The range
// test relies on the profile types being numbered without a gap; child slots can be empty.
void roadLinkOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                          void* ctx)
{
    if (phase != PHASE_1)
        return;
    for (int i = 0; i < roadObjChildren(x).nSlots; ++i) {
        const tRoadObj* c = roadObjChildren(x).Slots[i];
        if (c != nullptr && (c->Type == OT_LaneSection ||
                             (c->Type >= OT_ElevProfile && c->Type <= OT_CamberProfile)))
            visit(ctx, c->Id, PHASE_2);
    }
    (void)road;
}

// The counterpart to the successors: before the link's PHASE_1 come its line's PHASE_0 and its
// lateral offset, the latter under PHASE_VIRTUAL.
void roadLinkOpPredecessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx)
{
    if (phase != PHASE_1)
        return;
    for (int i = 0; i < roadObjChildren(x).nSlots; ++i) {
        const tRoadObj* c = roadObjChildren(x).Slots[i];
        if (c == nullptr)
            continue;
        if (c->Type == OT_RefLine)
            visit(ctx, c->Id, PHASE_0);
        else if (c->Type == OT_LatOffset)
            visit(ctx, c->Id, PHASE_VIRTUAL);
    }
}

// Describes the link as a stretch from 0 to its length, running forward, with both junction
// entries measured from the link's start.
int roadLinkOpGeom(const tRoad*, const tRoadObj* x, tRoadRefGeom* g)
{
    const auto* link = static_cast<const tRoadLink*>(x->Record);
    if (link == nullptr)
        return -1;
    g->Start = 0;
    g->End = link->RefLine.Length;
    g->Dir = 1;
    g->Length = link->RefLine.Length;
    g->J0 = link->End[0].sJuncEntry[0];
    g->J1 = link->End[1].sJuncEntry[0];
    g->RefLineId = link->RefLine.ObjId;
    g->LinkId = link->ObjId;
    return 0;
}
