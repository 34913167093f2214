/*
 * Meshes from external data files: the surface grid a data file offers its mesh bumps, and the
 * merge of a data-file mesh's centre heights into its link's elevation profile.
 *
 * The grid belongs to the data file (freed with it) and is shared by every mesh that names the
 * file; a mesh only keeps the file's index. Threads: the builder update and the edit operations
 * (the thread that builds the road); the evaluation only reads a grid handed out here.
 */
#include "road/geometry/roadBump.h"
#include "road/core/roadUpd.h"
#include "road/files/roadDataFile.h"
#include "road/geometry/roadFileSeg.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"

#include <cmath>

namespace {

constexpr double Eps = 1e-9;
/* Grids beyond these counts are not what any reader makes: a broken record. */
constexpr int MaxLines = 1 << 24;
constexpr long long MaxCells = 1LL << 28;

/* One direction of a data file's grid: n lines at pos[0..n-1], the extent at pos[n], and the
 * spacings d[0..n] the evaluation takes its start and end stretches from.
 *
 * The evaluation maps a mesh's start ramp onto [0, first line] through d[0] and its end ramp
 * onto [last line, extent] through d[n] (the "stretch table" entries); the builder update sizes
 * the mesh as (extent - d[0] - d[n]) scaled plus both ramps. Read one way the end stretch runs
 * over d[n], read the other way over extent - last line; they agree only when the spacings
 * really are the differences of the positions at both ends. Then a ramp length set by the user
 * is exactly the road length over which the surface blends from its first (last) line into the
 * road, and the mesh's extent on the road is the grid's plus its ramps, which is what a user
 * setting ramps in metres expects. A grid whose ends disagree would move the surface against
 * its own extent, so it is refused rather than read either way. */
bool axisUsable(int n, const double* pos, const double* d)
{
    if (n < 1 || n > MaxLines || pos == nullptr || d == nullptr)
        return false;
    for (int i = 0; i <= n; ++i) {
        if (!std::isfinite(pos[i]) || !std::isfinite(d[i]) || (i > 0 && pos[i] < pos[i - 1]))
            return false;
    }
    const double tol = 1e-6 * std::fmax(1.0, std::fabs(pos[n]));
    return pos[0] >= 0 && std::fabs(d[0] - pos[0]) <= tol &&
           std::fabs(d[n] - (pos[n] - pos[n - 1])) <= tol;
}

bool gridUsable(const tRoadMeshGrid* g)
{
    if (g == nullptr || !axisUsable(g->nU, g->uPos, g->du) || !axisUsable(g->nV, g->vPos, g->dv) ||
        g->z == nullptr || static_cast<long long>(g->nU) * g->nV > MaxCells ||
        !std::isfinite(g->vOffset))
        return false;
    const double tolU = 1e-6 * std::fmax(1.0, std::fabs(g->totalU));
    const double tolV = 1e-6 * std::fmax(1.0, std::fabs(g->totalV));
    if (std::fabs(g->totalU - g->uPos[g->nU]) > tolU || std::fabs(g->totalV - g->vPos[g->nV]) > tolV)
        return false;
    /* A height that is not a number would reach every wheel that rolls over the mesh. */
    const size_t cells = static_cast<size_t>(g->nU) * static_cast<size_t>(g->nV);
    for (size_t i = 0; i < cells; ++i) {
        if (!std::isfinite(g->z[i]))
            return false;
    }
    return true;
}

} // namespace

void roadMeshDataDelete(tRoad*, tRoadMeshData** mesh)
{
    roadMeshDataDelete(mesh);
}

tRoadMeshGrid* roadDataFileMeshGrid(tRoad* road, int dataFileIdx)
{
    const tRoadDataFile* df = roadDataFileGet(road, dataFileIdx);
    return df != nullptr && gridUsable(df->Mesh) ? df->Mesh : nullptr;
}

void roadBumpMeshTouchProfiles(tRoad* road, const tRoadBump* b)
{
    if (road == nullptr || b == nullptr || b->type != OT_BumpMesh || b->data == nullptr)
        return;
    const auto* m = static_cast<const tRoadBumpMesh*>(b->data);
    const tRoadDataFile* df = m->dataFile;
    int type = -1;
    const auto* rl = static_cast<const tRoadRefLine*>(roadObjGetData(road, b->parentId, &type));
    if (df == nullptr || rl == nullptr || type != OT_RefLine || rl->Link == nullptr)
        return;
    const int use[3] = {m->useElev, m->useSlope, m->useCamber};
    const tRoadDataChannel* chans[3] = {df->Height, df->Slope, df->Third};
    for (int k = 0; k < 3; ++k) {
        const tRoadZProfile* zp = rl->Link->ZProfile[k];
        if (use[k] != 0 && chans[k] != nullptr && zp != nullptr && zp->ObjId >= 0)
            roadUpdMarkObj(road, zp->ObjId);
    }
}

void roadZProfileMergeMeshBumps(tRoad* road, tRoadZProfile* profile, tRoadLink* link)
{
    if (road == nullptr || profile == nullptr || link == nullptr ||
        profile->Kind != ROAD_ZP_ELEV || link->RefLine.ObjLists == nullptr)
        return;
    const tRoadObjList& list = link->RefLine.ObjLists->Lists[OLK_Bump];
    const double L = link->RefLine.Length;
    for (int i = 0; i < list.Count; ++i) {
        const tRoadBump* b = roadBumpOfPlace(list.Items[i]);
        if (b->type != OT_BumpMesh || b->data == nullptr || !roadObjIsValid(road, b->Place.ObjId))
            continue;
        const auto* m = static_cast<const tRoadBumpMesh*>(b->data);
        /* Only a mesh whose elevation switch is on feeds the profile: a file segment's own mesh
         * leaves it off, its segment merges the same heights already. */
        const tRoadDataFile* df = m->dataFile;
        if (df == nullptr || m->useElev == 0 || df->Height == nullptr || df->n < 2 ||
            df->s == nullptr)
            continue;
        const double dataLen = df->s[df->n - 1];
        if (!(dataLen > Eps))
            continue;
        tRoadMergeParam mp{};
        mp.Smoothing = 0;
        mp.ValueScale = m->zScale;
        mp.sScale = 1.0 / m->invScaleU;   /* metres per grid unit: the data's s is in grid units */
        mp.sOffset = m->offS;             /* from the mesh origin back to its first grid line */
        /* The data as it lies on the link: with a u scale the mesh and its heights stretch
         * together, so the range ends at the scaled data length, not at the file's own. */
        mp.Range[0] = 0;
        mp.Range[1] = dataLen * mp.sScale;
        mp.Mode = 0;
        mp.Reversed = 0;
        mp.EndSlope = 1;
        profile->ZeroPiece = 0;
        roadZProfileMergeSamples(road, b->refS, L, ROAD_ZP_ELEV, df, &mp, &profile->Pieces,
                                 profile->Nodes.Count > 0);
    }
}
