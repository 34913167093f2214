/*
 * Moving the content of one link onto another: segments, lane sections with their lanes and
 * widths, lateral offsets, elevation, slope and camber profiles, scene objects, markers and
 * bumps. A merge appends the whole source behind the target's end; a split gives the target
 * everything of the source behind the split s. Objects travel as text records, so NamedValue
 * names stay with their values.
 *
 * The source's own edits of a split (lane end widths, width, offset and profile nodes behind
 * the split, joining nodes) are collected while the copies are made and applied only once every
 * copy that can fail has succeeded: a refused transfer leaves the source as it was.
 */
#include "road/geometry/roadLinkEdit.h"

#include "road/core/roadRefConv.h"
#include "road/eval/roadPath.h"
#include "road/files/roadFiles.h"
#include "road/files/roadParTxtRec.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadZProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double Eps = 1e-9;

tRoadLink* linkOf(tRoad* road, int id)
{
    tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_Link ? static_cast<tRoadLink*>(e->Record) : nullptr;
}

/* Where a placed object's s values and their reference kinds stand in its text record. */
struct tPlaceSlots {
    int Type;
    int sStart, sEnd;     /* -1: none */
    int refStart, refEnd;
};
constexpr tPlaceSlots PlaceSlots[] = {
    {OT_BumpBeam, 0, -1, 2, -1},          {OT_BumpCone, 0, -1, 2, -1},
    {OT_BumpFriction, 0, 1, 3, 4},        {OT_BumpMesh, 0, -1, 2, -1},
    {OT_BumpLatProfile, 0, 1, 3, 4},      {OT_BumpWave, 0, 1, 3, 4},
    {OT_MarkerDrvSpeed, 0, 1, 3, 4},      {OT_MarkerDrvStop, 0, -1, 2, -1},
    {OT_MarkerDrvPylon, 0, -1, 2, -1},    {OT_MarkerDrivManCmd, 0, -1, 1, -1},
    {OT_MarkerDrivManJump, 0, -1, 1, -1}, {OT_MarkerDrivManTrigger, 0, -1, 1, -1},
    {OT_MarkerEnvWind, 0, 1, 2, 3},       {OT_MarkerUser, 0, 1, 3, 4},
    {OT_Mount, 0, -1, 7, -1},             {OT_TrfBarrier, 0, 1, 7, 8},
    {OT_RoadMarking, 0, 1, 8, 9},         {OT_RoadPainting, 0, -1, 5, -1},
    {OT_GuidePost, 0, 1, 4, 5},           {OT_Bridge, 0, 1, 7, 8},
    {OT_Tunnel, 0, 1, 2, 3},              {OT_TreeStrip, 0, 1, 9, 10},
    {OT_SignPlate, 0, -1, 7, -1},         {OT_Geometry, 0, 1, 19, 20},
    {OT_RoadSurface, 0, 1, 3, 4},
};

const tPlaceSlots* placeOf(int type)
{
    for (const tPlaceSlots& p : PlaceSlots) {
        if (p.Type == type)
            return &p;
    }
    return nullptr;
}

/* A number held in a record slot, with the NamedValue name it carries (owned by the caller). */
struct tSlotValue {
    double Value = 0;
    std::unique_ptr<char, decltype(&free)> Name{nullptr, &free};
};

bool readDbl(const tRoadParTxt* rec, int k, tSlotValue* out)
{
    if (rec[k].Text == nullptr)
        return false;
    std::unique_ptr<char, decltype(&free)> copy(strdup(rec[k].Text), &free);
    char* name = nullptr;
    if (copy == nullptr || roadNamedValueParse(copy.get(), &name, &out->Value, RVK_Double,
                                               nullptr) != 0)
        return false;
    out->Name.reset(name);
    return true;
}

int readInt(const tRoadParTxt* rec, int k, int def)
{
    int v = def;
    if (rec[k].Text != nullptr && roadValueParse(rec[k].Text, &v, RVK_Int) != 0)
        v = def;
    return v;
}

void writeDbl(tRoad* road, tRoadParTxt* rec, int k, const char* name, double v)
{
    roadObjFmtDbl(road->StateFlags, name, &v, &rec[k].Text);
}

void writeInt(tRoad* road, tRoadParTxt* rec, int k, int v)
{
    roadObjFmtInt(road->StateFlags, nullptr, &v, &rec[k].Text);
}

bool hasExtent(int type)
{
    switch (type) {
    case OT_TrfBarrier: case OT_RoadMarking: case OT_RoadSurface: case OT_TreeStrip:
    case OT_GuidePost: case OT_Geometry: case OT_Bridge: case OT_Tunnel:
    case OT_BumpFriction: case OT_BumpLatProfile: case OT_BumpWave:
        return true;
    default:
        return false;
    }
}

struct tTransfer {
    tRoad* Road;
    tRoadLink* S;
    tRoadLink* T;
    double j;
    double First, Second;
    bool Split;
    double LenS;   /* the source's reference-line length */
    /* The source's own edits, made once the copies succeeded. */
    std::vector<std::function<void()>> SourceEdits;

    double j0(const tRoadLink* l) const { return l->End[0].sJuncEntry[0]; }
    double j1(const tRoadLink* l) const { return l->End[1].sJuncEntry[0]; }

    /* A start-measured s on the source's line as s on the target's line. */
    double toTarget(double v, int kind) const
    {
        if (kind == 1 || kind == 3)
            return v;   /* the target ends where the source ends */
        const double abs = kind == 2 ? v + j0(S) : v;
        double a = Split ? abs - j : abs + j;
        if (a < -Eps)
            a = 0;
        a = kind == 2 ? a - j0(T) : a;
        return a < 0 ? 0 : a;
    }
    /* An end-measured s of what stays on the source in a split, for the source cut at j. */
    double shortened(double v, int kind) const
    {
        if (kind == 1)
            return v + j - LenS;
        if (kind == 3)
            return v + j - (S->RefLine.Link != nullptr ? j1(S) : LenS);
        return v;
    }
};

/* ---------------- Placed objects: scene objects, markers, bumps ---------------- */

void shiftSlot(tTransfer& x, tRoadParTxt* rec, int sk, int rk, int oldRef, int newRef);
bool keepSlot(tTransfer& x, tRoadParTxt* rec, int sk, int rk, int ref);

int copyMaterials(tRoad* road, int from, int to, int n)
{
    for (int w = 0; w < n; ++w) {
        tRoadMaterialParTxt m;
        if (roadGetMaterialParTxt(road, from, w, &m) == 0)
            roadSetMaterialParTxt(road, to, w, &m);
        roadMaterialParTxtClear(&m);
    }
    return 0;
}

/* The parent a copy goes under: the copy of the source object's reference object, else the
 * target's line. */
int copyParent(tTransfer& x, const tRoadObj* e, bool* lineRelative)
{
    const tRoadObj* parent = e->Parent;
    *lineRelative = parent == nullptr || parent->Type == OT_RefLine;
    if (*lineRelative)
        return x.T->RefLine.ObjId;
    const int mark = roadObjGetMark(x.Road, parent->Id);
    return mark >= 0 ? mark : x.T->RefLine.ObjId;
}

/* Copies one placed object to the target (s converted when it lies along the line). */
int copyPlaced(tTransfer& x, int id)
{
    tRoad* road = x.Road;
    tRoadObj* e = roadObjEntry(road, id);
    const tPlaceSlots* ps = e != nullptr ? placeOf(e->Type) : nullptr;
    if (ps == nullptr)
        return -1;
    tRoadParTxtRec rec(e->Type);
    if (!rec || roadGetObjectParTxt(road, id, e->Type, rec.get()) != 0)
        return -1;
    bool lineRel = false;
    const int parent = copyParent(x, e, &lineRel);
    if (lineRel) {
        for (int which = 0; which < 2; ++which) {
            const int sk = which == 0 ? ps->sStart : ps->sEnd;
            const int rk = which == 0 ? ps->refStart : ps->refEnd;
            tSlotValue v;
            if (sk < 0 || !readDbl(rec.get(), sk, &v))
                continue;
            writeDbl(road, rec.get(), sk, v.Name.get(), x.toTarget(v.Value, readInt(rec.get(), rk, 0)));
        }
    } else if (x.Split && e->Parent->Type == OT_LanePath) {
        /* The copy of a lane path of the cut section starts at the split. */
        const tRoadLanePath* lp = roadLanePathOf(road, e->Parent->Id);
        if (lp != nullptr && std::min(lp->sStart, lp->sEnd) < x.j - Eps) {
            for (int which = 0; which < 2; ++which) {
                const int sk = which == 0 ? ps->sStart : ps->sEnd;
                if (sk >= 0)
                    shiftSlot(x, rec.get(), sk, which == 0 ? ps->refStart : ps->refEnd,
                              e->Parent->Id, parent);
            }
        }
    }
    const int copy = roadAddObjectParTxtAuto(road, parent, -1, e->Type, rec.get(), -1);
    if (copy < 0)
        return -1;
    roadObjSetMark(road, id, copy);
    const int nMat = e->Type == OT_TrfBarrier ? 2
                     : (e->Type >= OT_BumpBeam && e->Type <= OT_BumpWave) ? 1 : 0;
    copyMaterials(road, id, copy, nMat);
    if (e->Type == OT_Mount) {   /* its signs and lights go along */
        std::vector<std::pair<int, int>> kids;
        for (int i = 0; i < roadObjChildren(e).nSlots; ++i) {
            const tRoadObj* c = roadObjChildren(e).Slots[i];
            if (c != nullptr && (c->Type == OT_TrfSign || c->Type == OT_TrfLight))
                kids.emplace_back(c->Id, c->Type);
        }
        for (auto [kid, type] : kids) {
            tRoadParTxtRec kr(type);
            if (kr && roadGetObjectParTxt(road, kid, type, kr.get()) == 0) {
                const int k = roadAddObjectParTxtAuto(road, copy, -1, type, kr.get(), -1);
                if (k >= 0)
                    roadObjSetMark(road, kid, k);
            }
        }
    }
    return copy;
}

/* A split leaves an object on the source: its end-measured values are shortened, and an
 * object with an extent that crosses the split ends at the source's new end. */
void keepOnSource(tTransfer& x, int id, bool cut)
{
    tRoad* road = x.Road;
    tRoadObj* e = roadObjEntry(road, id);
    const tPlaceSlots* ps = e != nullptr ? placeOf(e->Type) : nullptr;
    if (ps == nullptr)
        return;
    const bool onLanePath = e->Parent != nullptr && e->Parent->Type == OT_LanePath;
    if (e->Parent != nullptr && e->Parent->Type != OT_RefLine && !onLanePath)
        return;
    tRoadParTxtRec rec(e->Type);
    if (!rec || roadGetObjectParTxt(road, id, e->Type, rec.get()) != 0)
        return;
    if (onLanePath) {   /* values from the lane path's end at the split move with it */
        bool changed = false;
        for (int which = 0; which < 2; ++which) {
            const int sk = which == 0 ? ps->sStart : ps->sEnd;
            if (sk >= 0)
                changed |= keepSlot(x, rec.get(), sk, which == 0 ? ps->refStart : ps->refEnd,
                                    e->Parent->Id);
        }
        if (changed)
            roadSetObjectParTxt(road, id, e->Type, rec.get());
        return;
    }
    bool changed = false;
    for (int which = 0; which < 2; ++which) {
        const int sk = which == 0 ? ps->sStart : ps->sEnd;
        const int rk = which == 0 ? ps->refStart : ps->refEnd;
        tSlotValue v;
        if (sk < 0 || !readDbl(rec.get(), sk, &v))
            continue;
        if (which == 1 && cut) {
            writeDbl(road, rec.get(), sk, v.Name.get(), 0);
            writeInt(road, rec.get(), rk, 1);
            changed = true;
            continue;
        }
        const int kind = readInt(rec.get(), rk, 0);
        if (kind == 1 || kind == 3) {
            writeDbl(road, rec.get(), sk, v.Name.get(), x.shortened(v.Value, kind));
            changed = true;
        }
    }
    if (changed)
        roadSetObjectParTxt(road, id, e->Type, rec.get());
}

/* The objects of some lists of the source's line: copied, kept, or cut and copied. */
void transferPlaced(tTransfer& x, const std::vector<int>& kinds)
{
    for (int kind : kinds) {
        const tRoadObjList* list = roadLinkGetObjList(x.Road, x.S, kind);
        if (list == nullptr)
            continue;
        struct tItem { int Id; double s0, s1; };
        std::vector<tItem> items;   /* the list is re-sorted as objects change */
        for (int i = 0; i < list->Count; ++i)
            items.push_back({list->Items[i]->ObjId, list->Items[i]->sRange[0],
                             list->Items[i]->sRange[1]});
        for (const tItem& it : items) {
            const tRoadObj* e = roadObjEntry(x.Road, it.Id);
            if (e == nullptr)
                continue;
            if (!x.Split) {
                copyPlaced(x, it.Id);
                continue;
            }
            const bool extent = hasExtent(e->Type);
            /* Markers and point objects stay by their start, extents by their end. */
            const double key = extent ? it.s1 : it.s0;
            if (key < x.j - Eps) {
                keepOnSource(x, it.Id, false);
                continue;
            }
            copyPlaced(x, it.Id);
            if (extent && it.s0 < x.j - Eps)
                keepOnSource(x, it.Id, true);
        }
    }
}

/* ---------------- Lane sections and lanes ---------------- */

void freeNodes(tRoadLaneParam& p)
{
    free(p.Nodes);
    p.Nodes = nullptr;
    p.nNodes = 0;
}

/* A width node whose text record carries NamedValue names, to be given again to the node
 * that takes its place (n: its values there); null when it has no names. */
struct tNamedNode {
    int Index;   /* in the node record of the lane it goes to */
    std::shared_ptr<tRoadParTxtRec> Rec;
};

std::shared_ptr<tRoadParTxtRec> namedNode(tRoad* road, int id, const tRoadNodeParam& n)
{
    const tRoadObj* e = id >= 0 ? roadObjEntry(road, id) : nullptr;
    if (e == nullptr || e->ParTxt == nullptr)
        return nullptr;
    auto rec = std::make_shared<tRoadParTxtRec>(OT_Node1D);
    if (!*rec || roadGetObjectParTxt(road, id, OT_Node1D, rec->get()) != 0)
        return nullptr;
    tSlotValue v;
    readDbl(rec->get(), 2, &v);
    writeDbl(road, rec->get(), 2, v.Name.get(), n.s);
    writeInt(road, rec->get(), 7, n.sRefKind);
    writeInt(road, rec->get(), 1, -1);
    return rec;
}

/* Node i of a lane's width record is node i of its list right after the add or set. */
void renameNodes(tRoad* road, int laneId, const std::vector<tNamedNode>& named)
{
    const tRoadObj* e = roadObjEntry(road, laneId);
    const auto* lane = e != nullptr ? static_cast<const tRoadLane*>(e->Record) : nullptr;
    std::vector<int> ids;   /* the given nodes, without the update's automatic ones */
    for (int k = 0; lane != nullptr && k < lane->WidthNodes.Count; ++k) {
        const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&lane->WidthNodes, k));
        if (n != nullptr && n->RefObj != ROAD_NODE_AUTO_REF)
            ids.push_back(n->Head.Id);
    }
    for (const tNamedNode& n : named) {
        if (n.Index >= static_cast<int>(ids.size()))
            break;
        const int id = ids[static_cast<size_t>(n.Index)];
        writeInt(road, n.Rec->get(), 0, id);
        roadSetObjectParTxt(road, id, OT_Node1D, n.Rec->get());
    }
}

int transferSectionLatOffset(tTransfer& x, const tRoadLaneSection* ls, int copyId, bool cut,
                             double d);

/* Gives the given width nodes of a lane (in the order they were set) their reference objects:
 * refs[k] itself, or its copy with `viaMarks` (-1 when it has none). */
void setWidthNodeRefs(tRoad* road, int laneId, const std::vector<int>& refs, bool viaMarks)
{
    const tRoadObj* e = roadObjEntry(road, laneId);
    auto* lane = e != nullptr ? static_cast<tRoadLane*>(e->Record) : nullptr;
    size_t k = 0;
    bool changed = false;
    for (int i = 0; lane != nullptr && i < lane->WidthNodes.Count; ++i) {
        auto* n = static_cast<tRoadNode1D*>(roadNodeListGet(&lane->WidthNodes, i));
        if (n == nullptr || n->RefObj == ROAD_NODE_AUTO_REF)
            continue;
        if (k >= refs.size())
            break;
        const int ref = refs[k++];
        if (ref < 0)
            continue;
        n->RefObj = viaMarks ? roadObjGetMark(road, ref) : ref;
        changed = true;
    }
    if (changed)
        roadUpdMarkObj(road, laneId);
}

int transferLaneSections(tTransfer& x)
{
    tRoad* road = x.Road;
    double d = 0;
    tRoadLaneSection* first = x.Split ? roadLinkGetLaneSectionAt(x.S, x.j, &d) : x.S->FirstLaneSection;
    if (first == nullptr)
        return x.S->FirstLaneSection == nullptr ? 0 : -1;
    if (d < 0)
        d = 0;
    double start = x.Split ? 0 : x.j;
    /* Copied lanes whose width nodes name reference objects: set once all copies are marked. */
    std::vector<std::pair<int, std::vector<int>>> copiedRefs;
    for (tRoadLaneSection* ls = first; ls != nullptr; ls = ls->Next) {
        const bool cutHere = x.Split && ls == first;
        tRoadParTxtRec rec(OT_LaneSection);
        if (!rec || roadGetObjectParTxt(road, ls->ObjId, OT_LaneSection, rec.get()) != 0)
            return -1;
        tSlotValue sv;
        readDbl(rec.get(), 0, &sv);
        writeDbl(road, rec.get(), 0, sv.Name.get(), start);
        const int copyId = roadAddObjectParTxtAuto(road, x.T->ObjId, -1, OT_LaneSection, rec.get(), -1);
        if (copyId < 0)
            return -1;
        roadObjSetMark(road, ls->ObjId, copyId);
        const double dl = cutHere ? d : 0;
        const double entry = x.j1(x.S);
        const bool holdsEndEntry =
            ls->s0 - Eps <= entry && entry <= ls->s0 + ls->Length + Eps;
        if (transferSectionLatOffset(x, ls, copyId, cutHere, dl) != 0)
            return -1;
        RoadDeleteLaneSectionLanes(road, copyId);
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < ls->nLanes[side]; ++i) {
                tRoadLane* lane = ls->Lanes[side][i];
                tRoadLaneParam p = {};
                int sideOut = side;
                if (RoadGetLane(road, lane->ObjId, &p, &sideOut) != 0)
                    return -1;
                double w = 0, slope = 0;
                roadLaneGetWidthAt(road, lane, dl, &w, &slope);
                /* The width nodes as objects, in the order the get gave them: their text
                 * records carry the NamedValue names. */
                std::vector<int> nodeIds, nodeRefs;
                for (int k = 0; k < lane->WidthNodes.Count; ++k) {
                    const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&lane->WidthNodes, k));
                    if (n != nullptr && n->RefObj != ROAD_NODE_AUTO_REF) {
                        nodeIds.push_back(n->Head.Id);
                        nodeRefs.push_back(n->RefObj);
                    }
                }
                if (static_cast<int>(nodeIds.size()) != p.nNodes) {
                    nodeIds.assign(static_cast<size_t>(p.nNodes), -1);
                    nodeRefs.assign(static_cast<size_t>(p.nNodes), -1);
                }
                int kindAtD = 0;
                if (const int at = roadNodeListFind(&lane->WidthNodes, dl, -1, nullptr); at >= 0) {
                    if (const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&lane->WidthNodes, at)))
                        kindAtD = n->Interp;
                }
                std::vector<tRoadNodeParam> kept, moved;
                std::vector<tNamedNode> keptNames, movedNames;
                std::vector<int> keptRefs, movedRefs;
                for (int k = 0; k < p.nNodes; ++k) {
                    tRoadNodeParam n = p.Nodes[k];
                    const double local = n.sRefKind == 1 ? ls->Length - n.s : n.s;
                    const bool goes = !cutHere || local >= dl - Eps;
                    if (goes) {
                        if (n.sRefKind != 1)
                            n.s = std::max(0.0, n.s - dl);
                    } else if (n.sRefKind == 1) {
                        n.s = local;   /* the end moves to the split */
                        n.sRefKind = 0;
                    }
                    std::vector<tRoadNodeParam>& to = goes ? moved : kept;
                    (goes ? movedRefs : keptRefs).push_back(nodeRefs[static_cast<size_t>(k)]);
                    if (auto rec = namedNode(road, nodeIds[static_cast<size_t>(k)], n))
                        (goes ? movedNames : keptNames).push_back({static_cast<int>(to.size()), rec});
                    to.push_back(n);
                }
                tRoadLaneParam cp = p;
                if (cutHere) {
                    cp.Width[0] = w;
                    cp.WidthKind = kindAtD == 4 ? 0 : kindAtD;
                    if (std::fabs(slope) >= Eps || kindAtD == 4) {
                        const double more = kindAtD == 4 ? 0 : -999;
                        tRoadNodeParam join = {0, w, slope, more, more, 0, kindAtD};
                        moved.insert(moved.begin(), join);
                        movedRefs.insert(movedRefs.begin(), -1);
                        for (tNamedNode& nn : movedNames)
                            ++nn.Index;
                        join.sRefKind = 1;
                        kept.push_back(join);
                        keptRefs.push_back(-1);
                    }
                }
                cp.Nodes = moved.empty() ? nullptr : moved.data();
                cp.nNodes = static_cast<int>(moved.size());
                const int laneCopy = RoadAddLaneWithId(road, copyId, side, &cp, -1, -1);
                if (laneCopy < 0) {
                    freeNodes(p);
                    return -1;
                }
                renameNodes(road, laneCopy, movedNames);
                copiedRefs.emplace_back(laneCopy, std::move(movedRefs));
                roadObjSetMark(road, lane->ObjId, laneCopy);
                if (holdsEndEntry) {
                    /* Junction reference lines at the source's end now start or end at the
                     * copy's points; the points at the start entry stay. */
                    const int oldId = lane->ObjId;
                    x.SourceEdits.emplace_back([road, oldId, laneCopy]() {
                        const tRoadObj* a = roadObjEntry(road, oldId);
                        const tRoadObj* b = roadObjEntry(road, laneCopy);
                        if (a != nullptr && b != nullptr)
                            roadLaneMoveARPDependants(road, 1, static_cast<tRoadLane*>(a->Record),
                                                      static_cast<tRoadLane*>(b->Record));
                    });
                }
                const tRoadObj* le = roadObjEntry(road, laneCopy);
                const auto* newLane = static_cast<const tRoadLane*>(le->Record);
                if (lane->LanePathId >= 0 && newLane->LanePathId >= 0)
                    roadObjSetMark(road, lane->LanePathId, newLane->LanePathId);
                copyMaterials(road, lane->ObjId, laneCopy, 1);
                if (cutHere) {
                    /* The source lane now ends at the split with the width there. */
                    const int laneId = lane->ObjId;
                    tRoadLaneParam sp = p;
                    sp.Width[1] = w;
                    sp.Nodes = nullptr;   /* p's own are freed below */
                    auto nodes = std::make_shared<std::vector<tRoadNodeParam>>(std::move(kept));
                    x.SourceEdits.emplace_back(
                        [road, laneId, sp, nodes, keptNames, keptRefs]() mutable {
                            sp.Nodes = nodes->empty() ? nullptr : nodes->data();
                            sp.nNodes = static_cast<int>(nodes->size());
                            if (RoadSetLane(road, laneId, &sp) == 0) {
                                renameNodes(road, laneId, keptNames);
                                setWidthNodeRefs(road, laneId, keptRefs, false);
                            }
                        });
                }
                free(p.Nodes);
            }
        }
        start += ls->Length - dl;
    }
    for (const auto& [laneId, refs] : copiedRefs)
        setWidthNodeRefs(road, laneId, refs, true);
    return 0;
}

/* ---------------- Node lists: lateral offsets and profiles ---------------- */

/* Value, slope and interpolation of a node list's pieces at s (the node that holds s). */
void evalNodes(const tRoadNodeList& list, double s, double* v, double* slope, int* interp)
{
    *v = 0;
    *slope = 0;
    *interp = 0;
    const int i = roadNodeListFind(&list, s, -1, nullptr);
    if (i < 0)
        return;
    const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&list, i));
    if (n == nullptr)
        return;
    const double u = s - n->Head.s;
    *v = ((n->d * u + n->c) * u + n->b) * u + n->a;
    *slope = (3 * n->d * u + 2 * n->c) * u + n->b;
    *interp = n->Interp;
}

struct tNodeOps {
    std::function<int(const tRoadNodeParam&, int refObj)> AddToTarget;
    std::function<void(std::vector<std::pair<tRoadNodeParam, int>>)> SetSource;
};

/* The lateral offset of the owner (link or lane section), made empty when it has none; -1 on
 * failure. */
int targetLatOffset(tRoad* road, int ownerId)
{
    int dst = RoadGetLateralOffsetObjId(road, ownerId);
    if (dst < 0) {
        tRoadLateralOffsetParam empty = {};
        dst = RoadAddLateralOffsetWithId(road, ownerId, &empty, -1);
    }
    return dst;
}

/* Node operations between the source lateral offset and its copy: nodes go to the copy, the
 * nodes that stay replace the source's. */
tNodeOps latOffsetOps(tRoad* road, int dst, int srcId)
{
    tNodeOps ops;
    ops.AddToTarget = [road, dst](const tRoadNodeParam& p, int ref) {
        return RoadAddLateralOffsetNode(road, dst, &p, ref, -1);
    };
    ops.SetSource = [road, srcId](std::vector<std::pair<tRoadNodeParam, int>> keep) {
        std::vector<tRoadNodeParam> nodes;
        for (auto& [p, ref] : keep)
            nodes.push_back(p);
        tRoadLateralOffsetParam lp = {static_cast<int>(nodes.size()),
                                      nodes.empty() ? nullptr : nodes.data()};
        RoadSetLateralOffset(road, srcId, &lp);
    };
    return ops;
}
/* Moves the given nodes of a list (link s; lenS the source's length, lenT the target's). */
int transferNodes(tTransfer& x, const tRoadNodeList& src, const tRoadNodeList& pieces,
                  double lenS, const tNodeOps& ops)
{
    std::vector<std::pair<tRoadNodeParam, int>> keep;
    for (int i = 0; i < src.Count; ++i) {
        const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&src, i));
        if (n == nullptr || n->RefObj == ROAD_NODE_AUTO_REF)
            continue;
        tRoadNodeParam p = {n->sOffset, n->Value, n->Slope, n->c, n->d, n->sRefKind, n->Interp};
        const int ref = n->RefObj >= 0 ? roadObjGetMark(x.Road, n->RefObj) : -1;
        const double abs = n->Head.s;
        if (x.Split && abs < x.j - Eps) {
            if (p.sRefKind == 1 || p.sRefKind == 3)
                p.s = abs;   /* kept as a start-measured node where it lies */
            p.sRefKind = 0;
            keep.emplace_back(p, n->RefObj);
            continue;
        }
        if ((p.sRefKind == 0 || p.sRefKind == 2) && (n->RefObj < 0 || ref < 0))
            p.s = x.Split ? p.s - x.j : p.s + x.j;
        if (ops.AddToTarget(p, n->RefObj >= 0 ? ref : -1) < 0)
            return -1;
    }
    if (x.Split) {
        double v, slope;
        int interp;
        evalNodes(pieces, x.j, &v, &slope, &interp);
        tRoadNodeParam join = {0, v, slope, -999, -999, 0, interp == 4 ? 0 : interp};
        if (interp == 4) {
            join.c = 0;
            join.d = 0;
        }
        if (ops.AddToTarget(join, -1) < 0)
            return -1;
        join.sRefKind = 1;
        keep.emplace_back(join, -1);
        x.SourceEdits.emplace_back([set = ops.SetSource, keep]() { set(keep); });
    }
    (void)lenS;
    return 0;
}

int transferLatOffset(tTransfer& x)
{
    tRoad* road = x.Road;
    tRoadLateralOffset* lo = x.S->LatOffset;
    if (lo == nullptr)
        return 0;
    const int dst = targetLatOffset(road, x.T->ObjId);
    if (dst < 0)
        return -1;
    roadObjSetMark(road, lo->ObjId, dst);
    const int srcId = lo->ObjId;
    const tNodeOps ops = latOffsetOps(road, dst, srcId);
    const int rc = transferNodes(x, lo->Nodes, lo->Nodes, x.LenS, ops);
    roadUpdMarkObj(road, dst);
    return rc;
}

/* A lane section's own lateral offset onto its copy, in the section's local s: a split at
 * local d keeps the part before d on the source and starts the copy there; every other section
 * is copied as it is. */
int transferSectionLatOffset(tTransfer& x, const tRoadLaneSection* ls, int copyId, bool cut,
                             double d)
{
    tRoad* road = x.Road;
    const tRoadLateralOffset* lo = ls->LatOffset;
    if (lo == nullptr)
        return 0;
    const int dst = targetLatOffset(road, copyId);
    if (dst < 0)
        return -1;
    roadObjSetMark(road, lo->ObjId, dst);
    const int srcId = lo->ObjId;
    tTransfer xs = x;
    xs.SourceEdits.clear();
    xs.Split = cut;
    xs.j = d;
    const tNodeOps ops = latOffsetOps(road, dst, srcId);
    const int rc = transferNodes(xs, lo->Nodes, lo->Nodes, ls->Length, ops);
    for (auto& edit : xs.SourceEdits)
        x.SourceEdits.push_back(std::move(edit));
    roadUpdMarkObj(road, dst);
    return rc;
}

int transferZProfile(tTransfer& x, int k)
{
    tRoad* road = x.Road;
    tRoadZProfile* zp = x.S->ZProfile[k];
    if (zp == nullptr || zp->ObjId < 0 || zp->Nodes.Count == 0)
        return 0;
    tRoadZProfile* tz = x.T->ZProfile[k];
    if (tz == nullptr)
        return -1;
    if (tz->ObjId < 0 && roadZProfileInit(road, tz, x.T->ObjId, k, OT_ElevProfile + k, -1) != 0)
        return -1;
    if (x.Split) {
        tz->HeightMode = zp->HeightMode;
        tz->Smoothing = zp->Smoothing;
    }
    roadObjSetMark(road, zp->ObjId, tz->ObjId);
    const int dst = tz->ObjId, srcId = zp->ObjId;
    tNodeOps ops;
    ops.AddToTarget = [road, dst](const tRoadNodeParam& p, int ref) {
        tRoadNodeParam q = p;
        if (q.sRefKind == 2 || q.sRefKind == 3)
            q.sRefKind -= 2;
        return RoadAddZProfileNode(road, dst, &q, ref, -1);
    };
    ops.SetSource = [road, srcId](std::vector<std::pair<tRoadNodeParam, int>> keep) {
        tRoadZProfileParam zpar = {};
        if (RoadGetZProfile(road, srcId, &zpar) < 0)
            return;
        free(zpar.Nodes);
        std::vector<tRoadNodeParam> nodes;
        for (auto& [p, ref] : keep)
            nodes.push_back(p);
        zpar.Nodes = nodes.empty() ? nullptr : nodes.data();
        zpar.nNodes = static_cast<int>(nodes.size());
        RoadSetZProfile(road, srcId, &zpar);
    };
    const int rc = transferNodes(x, zp->Nodes, zp->Pieces, x.LenS, ops);
    roadUpdMarkObj(road, dst);
    return rc;
}

/* Merge: the target's own end-measured objects keep their place although it grew. */
void shiftTargetEndObjects(tTransfer& x)
{
    const double grow = x.j - x.First + x.Second;
    if (grow <= Eps)
        return;
    RoadAdjustRefLineObjects(x.Road, x.T->RefLine.ObjId, grow, 1);
    RoadAdjustZProfile(x.Road, x.T->ObjId, grow, 1);
}

/* ---------------- Paths ---------------- */

bool isLanePathAgainst(tRoad* road, int id)
{
    const tRoadLanePath* lp = RoadGetObjectType(road, id) == OT_LanePath ? roadLanePathOf(road, id)
                                                                          : nullptr;
    return lp != nullptr && lp->Path.Dir < 0;
}

/* One s value of a copied record onto the target: only start-measured values change (the
 * target ends where the source ends); measured from oldRef (-1: the source's line), expressed
 * from newRef (-1: the target's line). A lane path running against the link measures from the
 * other end, so its kinds are mirrored for that decision. */
void shiftSlot(tTransfer& x, tRoadParTxt* rec, int sk, int rk, int oldRef, int newRef)
{
    tSlotValue v;
    if (!readDbl(rec, sk, &v))
        return;
    const int kind = readInt(rec, rk, 0);
    const int decide = isLanePathAgainst(x.Road, oldRef) ? roadReverseSRef(kind) : kind;
    if (decide != 0 && decide != 2)
        return;
    const double r = roadObjOffsetS(x.Road, x.j, v.Value, kind, 1, x.S->RefLine.ObjId,
                                    x.T->RefLine.ObjId, oldRef >= 0 ? oldRef : x.S->RefLine.ObjId,
                                    newRef >= 0 ? newRef : x.T->RefLine.ObjId, x.Split ? 1 : 0);
    writeDbl(x.Road, rec, sk, v.Name.get(), r < 0 ? 0 : r);
}

/* The s values of records that stay on the source in a split and are measured from an end
 * that the split moves: from the line's (or link's) end, or from the end at the split of a
 * lane path of the cut lane section. */
bool keepSlot(tTransfer& x, tRoadParTxt* rec, int sk, int rk, int ref)
{
    tSlotValue v;
    if (!readDbl(rec, sk, &v))
        return false;
    const int kind = readInt(rec, rk, 0);
    const int type = ref >= 0 ? RoadGetObjectType(x.Road, ref) : OT_RefLine;
    double delta = 0;
    if (type == OT_RefLine || type == OT_Link) {
        if (kind == 1 || kind == 3)
            delta = x.shortened(v.Value, kind) - v.Value;
    } else if (type == OT_LanePath) {
        const tRoadLanePath* lp = roadLanePathOf(x.Road, ref);
        const double hi = std::max(lp->sStart, lp->sEnd), lo = std::min(lp->sStart, lp->sEnd);
        const int atSplit = lp->Path.Dir < 0 ? 0 : 1;   /* the end of the path at higher s */
        if (lo < x.j && hi > x.j + Eps && (kind == atSplit || kind == atSplit + 2))
            delta = x.j - hi;
    }
    if (delta == 0)
        return false;
    writeDbl(x.Road, rec, sk, v.Name.get(), v.Value + delta);
    return true;
}

std::vector<int> pathIds(tRoadPath** slots, int nSlots)
{
    std::vector<int> ids;
    for (int i = 0; i < nSlots; ++i) {
        if (slots[i] != nullptr)
            ids.push_back(slots[i]->ObjId);
    }
    return ids;
}

/* The copy's parent: the copy of the path's parent, else the target link. */
int pathParent(tTransfer& x, int id)
{
    const tRoadObj* e = roadObjEntry(x.Road, id);
    const int mark = e != nullptr && e->Parent != nullptr ? roadObjGetMark(x.Road, e->Parent->Id) : -1;
    return mark >= 0 ? mark : x.T->ObjId;
}

enum { PN_S = 0, PN_REFKIND = 3, PN_REFOBJ = 4 };

/* User paths: copied (with their nodes), kept, or deleted when they cross the split. The ids
 * of the copied paths of a split, deleted from the source at the end. */
void transferUserPaths(tTransfer& x, std::vector<int>* copied)
{
    tRoad* road = x.Road;
    for (int id : pathIds(x.S->UserPaths, x.S->nUserPathSlots)) {
        tRoadUserPath* up = roadUserPathOf(road, id);
        if (up == nullptr || up->Nodes.Count == 0)
            continue;
        std::vector<int> nodes;
        for (int i = 0; i < up->Nodes.Count; ++i)
            nodes.push_back(up->Nodes.Items[i]->Id);
        const double first = up->Nodes.Items[0]->s;
        const double last = up->Nodes.Items[up->Nodes.Count - 1]->s;
        if (x.Split && last < x.j - Eps) {
            for (int n : nodes) {
                tRoadParTxtRec rec(OT_UserPathNode);
                if (!rec || roadGetObjectParTxt(road, n, OT_UserPathNode, rec.get()) != 0)
                    continue;
                if (keepSlot(x, rec.get(), PN_S, PN_REFKIND, readInt(rec.get(), PN_REFOBJ, -1)))
                    roadSetObjectParTxt(road, n, OT_UserPathNode, rec.get());
            }
            continue;
        }
        if (x.Split && first < x.j - Eps) {
            RoadDeleteObject(road, id);   /* it cannot be cut in two */
            continue;
        }
        tRoadParTxtRec rec(OT_UserPath);
        if (!rec || roadGetObjectParTxt(road, id, OT_UserPath, rec.get()) != 0)
            continue;
        const int copy = roadAddObjectParTxtAuto(road, pathParent(x, id), -1, OT_UserPath,
                                                 rec.get(), -1);
        if (copy < 0)
            continue;
        roadObjSetMark(road, id, copy);
        for (int n : nodes) {
            tRoadParTxtRec nr(OT_UserPathNode);
            if (!nr || roadGetObjectParTxt(road, n, OT_UserPathNode, nr.get()) != 0)
                continue;
            const int ref = readInt(nr.get(), PN_REFOBJ, -1);
            const int newRef = ref >= 0 ? roadObjGetMark(road, ref) : -1;
            shiftSlot(x, nr.get(), PN_S, PN_REFKIND, ref, newRef);
            writeInt(road, nr.get(), PN_REFOBJ, newRef >= 0 ? newRef : x.T->RefLine.ObjId);
            if (const int nc = roadAddObjectParTxtAuto(road, copy, -1, OT_UserPathNode, nr.get(), -1);
                nc >= 0)
                roadObjSetMark(road, n, nc);
        }
        roadUpdMarkObj(road, copy);
        RoadBuilderUpdate(road, PHASE_5);
        if (x.Split)
            copied->push_back(id);
    }
}

enum { CP_START_OFF = 0, CP_END_OFF = 1, CP_START_REF = 5, CP_END_REF = 6, CP_START_PATH = 7,
       CP_END_PATH = 8 };

/* Connection paths on the source link (lane changes): kept, deleted when they cross the split,
 * or copied between the copies of their lane paths. */
void transferConPaths(tTransfer& x, std::vector<int>* copied)
{
    tRoad* road = x.Road;
    for (int id : pathIds(x.S->ConPaths, x.S->nConPathSlots)) {
        const tRoadConPath* cp = roadConPathOf(road, id);
        if (cp == nullptr)
            continue;
        const double lo = std::min(cp->sStart, cp->sEnd), hi = std::max(cp->sStart, cp->sEnd);
        tRoadParTxtRec rec(OT_ConPath);
        if (!rec || roadGetObjectParTxt(road, id, OT_ConPath, rec.get()) != 0)
            continue;
        const int from = readInt(rec.get(), CP_START_PATH, -1);
        const int to = readInt(rec.get(), CP_END_PATH, -1);
        if (x.Split && hi < x.j - Eps) {
            const bool a = keepSlot(x, rec.get(), CP_START_OFF, CP_START_REF, from);
            const bool b = keepSlot(x, rec.get(), CP_END_OFF, CP_END_REF, to);
            if (a || b)
                roadSetObjectParTxt(road, id, OT_ConPath, rec.get());
            continue;
        }
        if (x.Split && lo < x.j - Eps) {
            RoadDeleteObject(road, id);
            continue;
        }
        const int newFrom = from >= 0 ? roadObjGetMark(road, from) : -1;
        const int newTo = to >= 0 ? roadObjGetMark(road, to) : -1;
        if (newFrom < 0 || newTo < 0)
            continue;   /* a path it joins has no copy */
        shiftSlot(x, rec.get(), CP_START_OFF, CP_START_REF, from, newFrom);
        shiftSlot(x, rec.get(), CP_END_OFF, CP_END_REF, to, newTo);
        writeInt(road, rec.get(), CP_START_PATH, newFrom);
        writeInt(road, rec.get(), CP_END_PATH, newTo);
        const int copy = roadAddObjectParTxtAuto(road, pathParent(x, id), -1, OT_ConPath,
                                                 rec.get(), -1);
        if (copy < 0)
            continue;
        roadObjSetMark(road, id, copy);
        if (x.Split)
            copied->push_back(id);
    }
}

/* Merge: a marker measured on one of the target's lane paths, with its s values as they were
 * before the line's end-measured objects were shifted (that shift is for the line's end, not
 * for a lane path's). */
struct tLanePathMarker {
    int    Id;
    int    Path;
    double s[2];
};

std::vector<tLanePathMarker> lanePathMarkers(tTransfer& x)
{
    std::vector<tLanePathMarker> out;
    const tRoadObjList* list = roadLinkGetObjList(x.Road, x.T, OLK_Marker);
    for (int i = 0; list != nullptr && i < list->Count; ++i) {
        const int id = list->Items[i]->ObjId;
        tRoadObj* e = roadObjEntry(x.Road, id);
        tRoadObjSPlace p;
        if (e == nullptr || roadObjOpSPlace(x.Road, e, &p) != 0 || p.DependsOn == nullptr ||
            RoadGetObjectType(x.Road, *p.DependsOn) != OT_LanePath)
            continue;
        tLanePathMarker m{id, *p.DependsOn, {0, 0}};
        for (int k = 0; k < 2; ++k)
            m.s[k] = p.s[k] != nullptr ? *p.s[k] : 0;
        out.push_back(m);
    }
    return out;
}

/* Merge: the lane paths of the target's last section now run c further, over the connect
 * segment, at the joint. Connection paths and markers attached there, measured from that end
 * of the path, keep their place by + c; the paths are rebuilt. */
void shiftTargetJoint(tTransfer& x, const tRoadLaneSection* last,
                      const std::vector<tLanePathMarker>& markers)
{
    tRoad* road = x.Road;
    const double c = x.j - x.First;
    std::vector<std::pair<int, int>> joint;   /* lane path, its kind measured from the joint */
    for (int side = 0; last != nullptr && side < 2; ++side) {
        for (int i = 0; i < last->nLanes[side]; ++i) {
            const int lp = last->Lanes[side][i]->LanePathId;
            if (lp < 0)
                continue;
            joint.emplace_back(lp, isLanePathAgainst(road, lp) ? 0 : 1);
            roadUpdMarkObj(road, lp);
        }
    }
    /* Shifts one s slot when its path is a joint one and the value is measured from the joint. */
    const auto shift = [&](tRoadParTxt* rec, int sk, int rk, int path) {
        for (const auto& [lp, kind] : joint) {
            const int k = readInt(rec, rk, 0);
            tSlotValue v;
            if (lp != path || (k != kind && k != kind + 2) || !readDbl(rec, sk, &v))
                continue;
            writeDbl(road, rec, sk, v.Name.get(), v.Value + c);
            return true;
        }
        return false;
    };
    for (const tLanePathMarker& m : markers) {
        tRoadObj* e = roadObjEntry(road, m.Id);
        tRoadObjSPlace p;
        if (e == nullptr || roadObjOpSPlace(road, e, &p) != 0)
            continue;
        for (int k = 0; k < 2; ++k) {
            if (p.s[k] == nullptr)
                continue;
            *p.s[k] = m.s[k];
            for (const auto& [lp, kind] : joint) {
                if (lp == m.Path && p.sRef[k] != nullptr &&
                    (*p.sRef[k] == kind || *p.sRef[k] == kind + 2))
                    *p.s[k] += c;
            }
        }
        roadUpdMarkObj(road, m.Id);
    }
    if (c <= Eps)
        return;
    for (int id : pathIds(x.T->ConPaths, x.T->nConPathSlots)) {
        tRoadParTxtRec rec(OT_ConPath);
        if (!rec || roadGetObjectParTxt(road, id, OT_ConPath, rec.get()) != 0)
            continue;
        const bool a = shift(rec.get(), CP_START_OFF, CP_START_REF,
                             readInt(rec.get(), CP_START_PATH, -1));
        const bool b = shift(rec.get(), CP_END_OFF, CP_END_REF, readInt(rec.get(), CP_END_PATH, -1));
        if (a || b) {
            roadSetObjectParTxt(road, id, OT_ConPath, rec.get());
            roadUpdMarkObj(road, id);
        }
    }
}

/* Merge: the target's own user-path nodes measured from its end keep their place although the
 * target now ends c + Ls later. */
void shiftTargetUserPaths(tTransfer& x)
{
    tRoad* road = x.Road;
    const double c = x.j - x.First;
    const double entry = x.S->RefLine.Link != nullptr ? x.j1(x.S) : x.Second;
    for (int id : pathIds(x.T->UserPaths, x.T->nUserPathSlots)) {
        tRoadUserPath* up = roadUserPathOf(road, id);
        bool changed = false;
        for (int i = 0; up != nullptr && i < up->Nodes.Count; ++i) {
            const int n = up->Nodes.Items[i]->Id;
            tRoadParTxtRec rec(OT_UserPathNode);
            if (!rec || roadGetObjectParTxt(road, n, OT_UserPathNode, rec.get()) != 0)
                continue;
            const int ref = readInt(rec.get(), PN_REFOBJ, -1);
            const int type = ref >= 0 ? RoadGetObjectType(road, ref) : OT_RefLine;
            const int kind = readInt(rec.get(), PN_REFKIND, 0);
            tSlotValue v;
            if ((type != OT_RefLine && type != OT_Link) || (kind != 1 && kind != 3) ||
                !readDbl(rec.get(), PN_S, &v))
                continue;
            writeDbl(road, rec.get(), PN_S, v.Name.get(), v.Value + c + (kind == 1 ? x.Second : entry));
            roadSetObjectParTxt(road, n, OT_UserPathNode, rec.get());
            changed = true;
        }
        if (changed)
            roadUpdMarkObj(road, id);
    }
}

} // namespace

int roadLinkContentTransfer(tRoad* road, int srcLinkId, int dstLinkId, double firstLen,
                            double secondLen, const double start[2], double joinS, int kind)
{
    tRoadLink* S = linkOf(road, srcLinkId);
    tRoadLink* T = linkOf(road, dstLinkId);
    if (S == nullptr || T == nullptr || (kind != ROAD_TRANSFER_SPLIT && kind != ROAD_TRANSFER_MERGE))
        return -1;
    const unsigned savedFlags = road->StateFlags;
    road->StateFlags &= ~static_cast<unsigned>(ROAD_SF_EDIT);
    tTransfer x{road, S, T, joinS, firstLen, secondLen, kind == ROAD_TRANSFER_SPLIT,
                S->RefLine.Length, {}};
    /* What hangs on the target's end keeps its place once the source's content is behind it. */
    if (!x.Split) {
        const std::vector<tLanePathMarker> markers = lanePathMarkers(x);
        shiftTargetEndObjects(x);
        shiftTargetJoint(x, T->LastLaneSection, markers);
    }
    int rc = roadRefLineCopyTail(road, S->RefLine.ObjId, T->RefLine.ObjId, start,
                                 x.Split ? joinS : 0) == 0 ? 0 : -1;
    if (rc == 0)
        rc = transferLaneSections(x);
    if (rc == 0)
        rc = transferLatOffset(x);
    for (int k = 0; rc == 0 && k < 3; ++k)
        rc = transferZProfile(x, k);
    if (rc == 0) {
        for (auto& edit : x.SourceEdits)
            edit();
        if (!x.Split)
            shiftTargetUserPaths(x);
        RoadBuilderUpdate(road, PHASE_5);   /* the copies' lane paths are placed */
        std::vector<int> copiedPaths;
        transferUserPaths(x, &copiedPaths);
        transferConPaths(x, &copiedPaths);
        transferPlaced(x, {OLK_Mount, OLK_TrfBarrier, OLK_RoadMarking, OLK_RoadSurface,
                           OLK_TreeStrip, OLK_GuidePost, OLK_Geometry, OLK_Bridge, OLK_Tunnel,
                           OLK_SignPlate, OLK_RoadPainting, OLK_Marker, OLK_Bump});
        for (int id : copiedPaths)   /* their copies live on the target */
            RoadDeleteObject(road, id);
        roadUpdMarkObj(road, S->ObjId);
        roadUpdMarkObj(road, T->ObjId);
    }
    roadObjResetMarks(road);
    road->StateFlags = savedFlags;
    return rc;
}
