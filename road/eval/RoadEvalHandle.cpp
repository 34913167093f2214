/*
 * The evaluation handle: its life cycle, the checks every evaluation starts with, the adaptive
 * link tolerance and the search order from the cache (roadEvalLocateSearch). RoadGeoEval, the call
 * every tire makes every cycle, lives beside the link surface (RoadEvalLink.cpp), so that its
 * common case runs without a call.
 */
#include "road/eval/roadEval.h"
#include "road/eval/roadRoute.h"

#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;

int extendFlags(int flags)
{
    // The driving output needs further bits switched on, so the handle's OutFlags can hold more
    // than the caller asked for.
    return (flags & ROAD_EO_DRIVING) != 0 ? flags | 0x207 : flags;
}

/* Everything a reset clears: the cache, counters, route and path state. */
void clearState(tRoadEvalHandle* h)
{
    tRoad* road = h->Road;
    // The name is memory owned by the handle. It has to be carried over the memset, or it could no
    // longer be freed.
    char* name = h->Name;
    const int bumpMask = h->BumpMask, outFlags = h->OutFlags;
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    h->Road = road;
    h->Name = name;
    h->BumpMask = bumpMask;
    h->OutFlags = outFlags;
    // Derived from OutFlags, which must therefore be up to date before clearState is called.
    h->GradFlag = (outFlags & 0x3F) != 0;
    h->ChooseByHeight = 1;
    h->Travel = 1;
    // A band this wide sets no practical limit to t.
    h->LatBand[0] = h->LatBand[1] = 1e9;
    // Zero may be a real id or index, so "none" has to be written as -1 after the memset.
    h->LastJuncId = h->LastLinkId = h->LaneId = -1;
    h->ArmIdx = -1;
    for (tRoadEvalArmSlot& a : h->ArmSlots)
        a.PieceIdx = -1;
    h->PieceIdx = -1;
    h->ProfileIdx[0] = h->ProfileIdx[1] = h->ProfileIdx[2] = -1;
    h->RouteElem = h->RouteElemIdx = h->LegacyElem = h->LegacyElemIdx = -1;
    h->RouteObjId = -1;
    h->RouteS = h->LegacyRouteS = -1.0;
    h->PathPieceIdx[0] = h->PathPieceIdx[1] = -1;
    h->TraceProjPiece = h->TraceElem = -1;
    // Taking the road's present serial keeps the first point from being treated as one after a new
    // finish.
    h->LocSerial = road != nullptr ? road->FinishSerial : 0;
}

/* The link end nearer to the handle's s, when a junction lies there: its junction and arm. */
tRoadJunction* nearEndJunction(const tRoadEvalHandle* h, int* arm)
{
    const tRoadLink* link = h->Link;
    // On a link of length 200, s = 80 gives end 0; s = 100, exactly the middle, gives end 1.
    const int end = h->s < 0.5 * link->RefLine.Length ? 0 : 1;
    *arm = link->End[end].Arm;
    return link->End[end].Junc >= 0 ? roadJunctionGet(h->Road, link->End[end].Junc) : nullptr;
}

} // namespace

void roadEvalLogErr(const char* prefix, const char* format, ...)
{
    // A null prefix makes the call silent, which is how RoadGeoEvalLocal checks its handle without
    // logging. An empty prefix still logs, only without the space.
    if (prefix == nullptr || RoadLogErr == nullptr)
        return;
    char msg[512];
    va_list ap;
    va_start(ap, format);
    // Longer messages are cut to fit the buffer.
    std::vsnprintf(msg, sizeof msg, format, ap);
    va_end(ap);
    RoadLogErr(2, "%s%s%s", prefix, prefix[0] != '\0' ? " " : "", msg);
}

// Builds a handle in memory supplied by the caller, which must be large enough and aligned for
// tRoadEvalHandle. The owner's name is copied first, so if that fails the memory has not been
// touched. RoadEndEvalHandle releases the copy.
tRoadEvalHandle* RoadInitEvalHandle(void* mem, tRoad* road, int bumpMask, int outFlags, const char* owner)
{
    if (mem == nullptr)
        return nullptr;
    char* name = owner != nullptr ? roadStrDup(owner, nullptr) : nullptr;
    if (owner != nullptr && name == nullptr) {
        if (road != nullptr)
            roadMsgAdd(road, ROAD_ERR_MEM, ROAD_MSG_ERR,
                       "Getting road eval handle - failed to allocate memory");
        return nullptr;
    }
    auto* h = static_cast<tRoadEvalHandle*>(mem);
    std::memset(static_cast<void*>(h), 0, sizeof *h);
    // clearState keeps just these four fields, so they have to be in place before it runs.
    h->Road = road;
    h->Name = name;
    h->BumpMask = bumpMask;
    h->OutFlags = extendFlags(outFlags);
    clearState(h);
    return h;
}

// Frees what the handle owns but not the handle's own memory, and does not need the road. With the
// name set to null, a second call frees nothing more.
void RoadEndEvalHandle(tRoadEvalHandle* h)
{
    if (h == nullptr)
        return;
    std::free(h->Name);
    h->Name = nullptr;
}

tRoadEvalHandle* RoadNewEvalHandle(tRoad* road, int bumpMask, int outFlags, const char* owner)
{
    /* on a cache line of its own, as its layout assumes (the size is a multiple of it) */
    static_assert(sizeof(tRoadEvalHandle) % alignof(tRoadEvalHandle) == 0);
    void* mem = std::aligned_alloc(alignof(tRoadEvalHandle), sizeof(tRoadEvalHandle));
    if (mem == nullptr) {
        if (road != nullptr)
            roadMsgAdd(road, ROAD_ERR_MEM, ROAD_MSG_ERR,
                       "Getting road eval handle - failed to allocate memory");
        return nullptr;
    }
    tRoadEvalHandle* h = RoadInitEvalHandle(mem, road, bumpMask, outFlags, owner);
    // The handle could not be set up, so its memory is given back here; the caller gets only null.
    if (h == nullptr)
        std::free(mem);
    return h;
}

// For handles from RoadNewEvalHandle only, because it also frees the memory itself. A handle set
// up in the caller's own memory ends with RoadEndEvalHandle.
void RoadDeleteEvalHandle(tRoadEvalHandle* h)
{
    if (h == nullptr)
        return;
    RoadEndEvalHandle(h);
    std::free(h);
}

void RoadResetEvalHandle(tRoadEvalHandle* h, tRoad* road)
{
    if (h == nullptr)
        return;
    // A null road means that the handle stays on the one it has. The route is dropped in either
    // case.
    if (road != nullptr)
        h->Road = road;
    clearState(h);
}

void RoadReinitEvalHandle(tRoadEvalHandle* h, tRoad* road, int bumpMask, int outFlags)
{
    if (h == nullptr)
        return;
    // The flags go in before the reset, which derives GradFlag from them.
    h->BumpMask = bumpMask;
    h->OutFlags = extendFlags(outFlags);
    RoadResetEvalHandle(h, road);
}

// Clears the whole state, counters and remembered link included, just as RoadResetEvalHandle does
// with a null road.
void roadEvalResetPath(tRoadEvalHandle* h)
{
    if (h != nullptr)
        clearState(h);
}

int roadEvalCheckHandle(tRoadEvalHandle* h, const char* prefix, int routeRequired)
{
    if (h == nullptr) {
        roadEvalLogErr(prefix, "invalid road eval handle");
        return ROAD_ERR_EVAL_HANDLE;
    }
    if (h->Road == nullptr) {
        roadEvalLogErr(prefix, "invalid road handle");
        return ROAD_ERR_HANDLE;
    }
    if (routeRequired) {
        // The model flag decides which of the two route fields counts; a route set in the other
        // one does not satisfy the check.
        const bool legacy = (h->Road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
        if (legacy ? h->LegacyRoute == nullptr : roadEvalRoute(h) == nullptr) {
            roadEvalLogErr(prefix, "invalid route handle");
            return ROAD_ERR_NO_ROUTE;
        }
    }
    // Tested last and returned without a log message, unlike the failures above.
    return h->Road->Finished ? 0 : ROAD_ERR_NOT_FINISHED;
}

// The counts run from the last reset of the handle. The outputs are written only if none of the
// pointers is null.
int RoadEvalGetStats(const tRoadEvalHandle* h, int* nEvals, int* nGlobalSearches)
{
    if (h == nullptr || nEvals == nullptr || nGlobalSearches == nullptr)
        return -1;
    *nEvals = h->nEvals;
    *nGlobalSearches = h->nGlobalSearches;
    return 0;
}

int roadEvalLocateSearch(tRoadEvalHandle* h, const double p[3])
{
    // Refused before the cache is touched, so one bad point does not cost the handle its place.
    if (roadEvalNaN3(p))
        return -1;
    if (const uint32_t serial = h->Road->FinishSerial; h->LocSerial != serial) {
        /* finished again since the last point: search afresh, as a new handle does */
        roadEvalDropLink(h);
        h->Junction = nullptr;
        h->Patch = nullptr;
        h->ArmIdx = -1;
        for (tRoadEvalArmSlot& a : h->ArmSlots)
            a.PieceIdx = -1;
        h->LocSerial = serial;
    }
    if (tRoadJunction* j = h->Junction; j != nullptr) {
        // The junction of the last point comes first, starting from the patch that held it.
        if (roadJunctionProjectPoint(h, j, h->Patch, p, 0, 0) == 0)
            return 0;
        /* Left the junction: onto the link of the remembered arm, then of every other arm. */
        const int remembered = h->ArmIdx;
        tRoad* road = h->Road;
        auto armLink = [&](int arm) -> tRoadLink* {
            // Arm numbers can be -1 or point to an empty slot, so each step towards the link is
            // checked, and null means there is nothing to try.
            if (arm < 0 || arm >= j->nArmSlots || j->Arms == nullptr || j->Arms[arm] == nullptr)
                return nullptr;
            const int id = j->Arms[arm]->LinkId;
            return roadLinkIdInvalid(road, id) ? nullptr : road->Links.Slots[id];
        };
        if (tRoadLink* l = armLink(remembered); l != nullptr) {
            h->Junction = j;
            h->Link = l;
            h->PieceIdx = -1;
            if (roadEvalLinkPoint(h, p) == 0)
                return 0;
        }
        for (int arm = 0; arm < j->nArmSlots; arm++) {
            // The remembered arm has just been tried and is skipped.
            tRoadLink* l = arm != remembered ? armLink(arm) : nullptr;
            if (l == nullptr)
                continue;
            // Set again for each arm, because an earlier try that got as far as the height has
            // already cleared it.
            h->Junction = j;
            h->Link = l;
            // The indices belong to the link tried before and mean nothing on this one.
            h->PieceIdx = -1;
            h->ProfileIdx[0] = h->ProfileIdx[1] = h->ProfileIdx[2] = -1;
            if (roadEvalOnLink(h, p) != 0)
                continue;
            // A point beyond either end of the link's own range is still on junction ground, so
            // this arm cannot take it.
            if (h->s < roadEvalLinkS(l, 0) - Eps) {
                h->Travel = 0;
                continue;
            }
            if (h->s > roadEvalLinkS(l, 1) + Eps) {
                h->Travel = 1;
                continue;
            }
            roadEvalSetTangent(h);
            h->x = p[0];
            h->y = p[1];
            h->z = p[2];
            // Leaving the junction at the link's start means travelling with s, leaving it at the
            // other end against s.
            h->Travel = l->End[0].Junc == j->JuncId ? 1 : 0;
            h->Junction = nullptr;
            h->Patch = nullptr;
            h->ArmIdx = -1;
            if (roadEvalLinkHeight(h, l) == 0)
                return 0;
        }
        // No arm took the point. The handle is emptied, so that the global search does not start
        // with a stale place.
        roadEvalDropLink(h);
        h->Junction = nullptr;
        h->Patch = nullptr;
    } else if (h->Link != nullptr) {
        if (roadEvalLinkPoint(h, p) == 0)
            return 0;
        return roadEvalLocateOffLink(h, p);
    }
    // A restricted handle is never moved to a surface elsewhere on the road; the point simply
    // counts as not found.
    if ((h->State & ROAD_EH_RESTRICTED) != 0)
        return -1;
    return roadEvalGlobalSearch(h, nullptr, p);
}

// Goes on from a link that no longer holds the point: first the junction at the nearer end, then
// the whole road. Returns 0 with the handle on the new surface, otherwise nonzero.
int roadEvalLocateOffLink(tRoadEvalHandle* h, const double p[3])
{
    if (h->Link != nullptr) {
        int arm = -1;
        if (tRoadJunction* j = nearEndJunction(h, &arm); j != nullptr) {
            h->ArmIdx = arm;
            /* A side arm (or a junction without a valid central patch) starts on the
             * arm's own patch, a main arm on the central one. */
            const tRoadJunctionArm* a =
                arm >= 0 && arm < j->nArmSlots && j->Arms != nullptr ? j->Arms[arm] : nullptr;
            const bool main = a != nullptr && (a == j->MainArm[0] || a == j->MainArm[1]);
            tRoadPatch* start = nullptr;
            if (!main || j->CentralPatch.State < 1) {
                if (a != nullptr && a->Patch != nullptr && a->Patch->State >= 1)
                    start = a->Patch;
            } else {
                start = &j->CentralPatch;
            }
            // With no valid patch to start from, the junction is passed over and left to the
            // global search.
            if (start != nullptr) {
                if (roadJunctionProjectPoint(h, j, start, p, 0, 1) == 0)
                    return 0;
                // The projection failed, so the link is let go before the search over the whole
                // road.
                roadEvalDropLink(h);
            }
        }
    }
    if ((h->State & ROAD_EH_RESTRICTED) != 0)
        return -1;
    return roadEvalGlobalSearch(h, nullptr, p);
}

int RoadGeoEvalGlobal(tRoad* road, const double p[3], tRoadGeoEvalGlobalOut* out)
{
    if (road == nullptr)
        return ROAD_ERR_HANDLE;
    if (!road->Finished)
        return ROAD_ERR_NOT_FINISHED;
    // From here on the output is defined even on failure: zeros with an Id of -1. The two errors
    // above leave it untouched.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->Id = -1;
    if (roadEvalNaN3(p))
        return ROAD_ERR_OFF_ROAD;
    // The handle lives for this one call, so each call is a full search and nothing is remembered.
    // It has no name, and therefore nothing needs to be freed at the end.
    tRoadEvalHandle h{};
    h.Road = road;
    h.BumpMask = ROAD_BM_ALL;
    h.OutFlags = ROAD_EO_NORMAL;
    clearState(&h);
    // Without a route hint, the surface is chosen by height from the z of p.
    if (roadEvalGlobalSearch(&h, nullptr, p) != 0)
        return ROAD_ERR_OFF_ROAD;
    out->x = h.x;
    out->y = h.y;
    out->z = h.z;
    roadEvalNormal(&h, out->Normal);
    out->Class = roadEvalGetClass(&h);
    out->OnJunction = h.Junction != nullptr;
    // Junction and link ids are separate numberings, so Id can be read only together with
    // OnJunction.
    if (h.Junction != nullptr)
        out->Id = h.Junction->JuncId;
    else if (h.Link != nullptr)
        out->Id = h.Link->LinkId;
    return 0;
}
