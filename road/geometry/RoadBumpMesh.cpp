/*
 * Mesh bumps and lateral profiles: their conversions from and to parameter records, and the
 * grid of a mesh built from its spacings.
 *
 * A mesh either owns a grid built from its record or shares the surface grid of a data file
 * (then only the file name is its own). A lateral profile keeps its points, one cubic piece per
 * interval and the two transition cubics.
 */
#include "road/geometry/roadBump.h"
#include "road/core/RoadSpline.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr double Eps = 1e-9;
constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951308232;
/* Spacings up to this mark two coinciding grid lines (a step), pulled this far apart. */
constexpr double StepGap = 0.002;
constexpr double HalfGap = 0.001;
/* More grid lines than this is a broken record, not a grid. */
constexpr int MaxLines = 1 << 20;

char* dupOrNull(const char* s) { return s != nullptr ? strdup(s) : nullptr; }

// The copy is taken before the old string is freed, so s may point into the field's own text. A
// null s clears the field.
void replaceStr(char** field, const char* s)
{
    char* copy = dupOrNull(s);
    free(*field);
    *field = copy;
}

// Turns a texture length into its inverse and back again: 4 gives 0.25, and 0.25 gives 4. A length
// within Eps of zero gives 0 both ways, so "no length" survives a set followed by a get.
double invOrZero(double len) { return std::fabs(len) <= Eps ? 0.0 : 1.0 / len; }

// The copy belongs to the caller and is freed with free(). Null comes back for an empty input as
// well as for a failed allocation.
double* dupArray(const double* a, int n)
{
    if (a == nullptr || n <= 0)
        return nullptr;
    auto* c = static_cast<double*>(malloc(sizeof(double) * static_cast<size_t>(n)));
    if (c != nullptr)
        memcpy(c, a, sizeof(double) * static_cast<size_t>(n));
    return c;
}

/* Positions of the lines of one direction from its spacings; false for two steps in a row. */
bool buildAxis(int n, const double* d, double* p)
{
    // The main loop writes ahead: a step leaves -HalfGap in the entry of the next line, which that
    // line adds to its own position. The entries must therefore start at zero.
    for (int i = 0; i <= n; ++i)
        p[i] = 0;
    bool prevStep = false;
    for (int i = 0; i <= n; ++i) {
        // A negative spacing counts as a step too, so positions do not run backwards by it.
        const bool step = d[i] <= StepGap;
        if (step && prevStep)
            return false;
        prevStep = step;
        if (i == 0) {
            if (!step) {
                p[0] = d[0];
            } else {
                // A step at the very start has no earlier line to pull back, so the first line
                // itself moves to 0.002. With d = {0, 2, 1} the lines come out at 0.002 and 2.001,
                // and the extent at 3.001.
                p[0] = StepGap;
                if (n >= 1)
                    p[1] = -HalfGap;
            }
        } else if (i < n) {
            if (!step) {
                p[i] = p[i - 1] + d[i] + p[i];
            } else {
                // The two coinciding lines move half a gap each way, and the line after them takes
                // the shift back. With d = {1, 0, 2, 1} the positions are 0.999, 1.001, 3 and 4,
                // so the step does not lengthen the grid.
                p[i] = p[i - 1] + HalfGap;
                p[i - 1] -= HalfGap;
                p[i + 1] = -HalfGap;
            }
        } else if (!step) {
            p[i] = p[i - 1] + d[i] + p[i];
        } else {
            // A step at the end has no later line to take the shift back, so the extent lands half
            // a gap beyond where the last line stood before it was pulled back.
            const double former = p[i - 1];
            p[i - 1] -= HalfGap;
            p[i] = former + HalfGap;
        }
    }
    return true;
}

} // namespace

// Also takes a half-built grid, since free() ignores null arrays. The caller's pointer is cleared,
// so a second call does nothing. It must not be given a data file's grid that a mesh merely
// shares.
void roadMeshDataDelete(tRoadMeshGrid** grid)
{
    if (grid == nullptr || *grid == nullptr)
        return;
    tRoadMeshGrid* g = *grid;
    free(g->uPos);
    free(g->vPos);
    free(g->du);
    free(g->dv);
    free(g->z);
    free(g);
    *grid = nullptr;
}

// Expects nU + 1 and nV + 1 spacings, the last of each running from the last line to the extent,
// and nU * nV heights. Everything is copied, and the grid returned is the caller's to free with
// roadMeshDataDelete.
tRoadMeshGrid* roadMeshGridNew(int nU, int nV, const double* du, const double* dv,
                               const double* z)
{
    // The cell count is formed in 64 bits because two line counts that each pass their limit can
    // still multiply to 2^40, beyond an int.
    if (nU <= 0 || nV <= 0 || nU > MaxLines || nV > MaxLines || du == nullptr ||
        dv == nullptr || z == nullptr || static_cast<long long>(nU) * nV > (1LL << 28))
        return nullptr;
    // Zeroed memory matters here: if a later allocation fails, the cleanup frees the arrays that
    // were not reached as nulls.
    auto* g = static_cast<tRoadMeshGrid*>(calloc(1, sizeof(tRoadMeshGrid)));
    if (g == nullptr)
        return nullptr;
    const size_t nu1 = static_cast<size_t>(nU) + 1, nv1 = static_cast<size_t>(nV) + 1;
    const size_t cells = static_cast<size_t>(nU) * static_cast<size_t>(nV);
    g->nU = nU;
    g->nV = nV;
    g->uPos = static_cast<double*>(malloc(sizeof(double) * nu1));
    g->vPos = static_cast<double*>(malloc(sizeof(double) * nv1));
    g->du = dupArray(du, nU + 1);
    g->dv = dupArray(dv, nV + 1);
    g->z = static_cast<float*>(malloc(sizeof(float) * cells));
    // The allocations are tested first, so buildAxis writes only into arrays that exist. It
    // refuses two steps in a row, which then refuses the whole grid.
    if (g->uPos == nullptr || g->vPos == nullptr || g->du == nullptr || g->dv == nullptr ||
        g->z == nullptr || !buildAxis(nU, du, g->uPos) || !buildAxis(nV, dv, g->vPos)) {
        roadMeshDataDelete(&g);
        return nullptr;
    }
    for (size_t i = 0; i < cells; ++i)
        g->z[i] = static_cast<float>(z[i]);
    // The extents come from the built positions and not from a sum of the spacings, so a step at
    // either end is included.
    g->totalU = g->uPos[nU];
    g->totalV = g->vPos[nV];
    return g;
}

/* ---------------- Meshes ---------------- */

int roadBumpSetMesh(tRoad* road, const tRoadMeshParam* p, tRoadBump* b)
{
    // A first call gets a zeroed record, with neither file nor grid, so the release further down
    // finds nothing to free. A later call reuses the record and still sees its former source.
    if (b->data == nullptr)
        b->data = calloc(1, sizeof(tRoadBumpMesh));
    auto* m = static_cast<tRoadBumpMesh*>(b->data);
    if (m == nullptr)
        return -1;
    // Must run before the fields below change: it reads the former data file and switches to mark
    // the elevation, slope and camber profiles this mesh has been feeding.
    roadBumpMeshTouchProfiles(road, b);
    b->kind = BK_Mesh;
    b->sStart = b->sEnd = p->s;
    b->sRefStart = b->sRefEnd = p->sRef;
    b->t = p->t;
    b->tRef = p->tRef;
    // The two flags exclude each other; roadBumpSetLatProfile sets them the opposite way round.
    b->flags = (b->flags & ~BF_LatProfile) | BF_Shape;
    m->friction = p->friction;
    m->interp = p->interp;
    m->angle = p->angle * DegToRad;
    // A height scale of about zero means "not given" and becomes 1, while a negative one is kept
    // and turns the heights over. The u and v scales must be positive, or they become 1. They are
    // kept as inverses, so uScale 2 is stored as 0.5.
    m->zScale = std::fabs(p->zScale) <= Eps ? 1.0 : p->zScale;
    m->invScaleU = p->uScale > Eps ? 1.0 / p->uScale : 1.0;
    m->invScaleV = p->vScale > Eps ? 1.0 / p->vScale : 1.0;
    /* An own grid is freed; a data file's grid is only let go of, the file keeps it. Every
     * branch below sets the grid anew, a failing one leaves the mesh without. */
    if (m->dataFile == nullptr)
        roadMeshDataDelete(&m->grid);
    else
        m->grid = nullptr;

    int rc = 0;
    // A file name takes precedence: spacings and heights in the same record are then ignored.
    if (p->fname != nullptr && p->fname[0] != '\0') {
        // With mode 0 and every switch off, the file would supply neither a surface nor a profile,
        // so the record is refused before the file is loaded.
        if (p->mode == 0 && p->useElev == 0 && p->useSlope == 0 && p->useCamber == 0) {
            roadMsgAdd(road, -17, ROAD_MSG_ERR, "Mesh bump error - invalid parameters");
            return -17;
        }
        const int idx = roadDataFileLoad(road, p->fname, 0);
        if (idx < 0) {
            roadMsgAdd(road, -17, ROAD_MSG_ERR, "Mesh bump error - failed to read file '%s' (%d)",
                       p->fname, idx);
            roadMsgAdd(road, -17, ROAD_MSG_ERR, "Mesh bump error - invalid parameters");
            return -17;
        }
        // Null when the file has no grid or its grid fails the checks in gridUsable. A mesh wanted
        // just for its elevation, slope or camber is refused as well in that case.
        tRoadMeshGrid* grid = roadDataFileMeshGrid(road, idx);
        if (grid == nullptr) {
            roadMsgAdd(road, -17, ROAD_MSG_ERR, "Mesh bump error - invalid parameters");
            return -17;
        }
        replaceStr(&m->fname, p->fname);
        m->mode = p->mode;
        m->useElev = p->useElev;
        m->useSlope = p->useSlope;
        m->useCamber = p->useCamber;
        m->dataFileIdx = idx;
        m->dataFile = roadDataFileGet(road, idx);
        for (int i = 0; i < 4; ++i)
            m->ramp[i] = p->ramp[i] > Eps ? p->ramp[i] : 0.0;
        // Borrowed from the data file. The non-null dataFile marks it as such, and the next set
        // lets go of it instead of freeing it.
        m->grid = grid;
    } else if (p->du != nullptr && p->dv != nullptr && p->z != nullptr && p->nU != 0 &&
               p->nV != 0) {
        free(m->fname);
        m->fname = nullptr;
        m->dataFile = nullptr;
        m->dataFileIdx = -1;
        m->mode = 1;
        m->useElev = m->useSlope = m->useCamber = 0;
        m->grid = roadMeshGridNew(p->nU, p->nV, p->du, p->dv, p->z);
        if (m->grid == nullptr) {
            roadMsgAdd(road, -17, ROAD_MSG_ERR, "Mesh bump error - invalid parameters");
            rc = -17;
        } else {
            // An own mesh takes its ramps from its outer spacings, scaled to the road, and not
            // from the record's ramp values. With du[0] = 0.5 and uScale = 2 the first ramp is 1.
            const double su = 1.0 / m->invScaleU, sv = 1.0 / m->invScaleV;
            m->ramp[0] = p->du[0] * su;
            m->ramp[1] = p->du[p->nU] * su;
            m->ramp[2] = p->dv[0] * sv;
            m->ramp[3] = p->dv[p->nV] * sv;
        }
    } else {
        // Neither a file nor a complete grid was given: the mesh stays without a surface, and the
        // call still succeeds.
        free(m->fname);
        m->fname = nullptr;
        m->dataFile = nullptr;
        m->dataFileIdx = -1;
        m->mode = 0;
        m->useElev = m->useSlope = m->useCamber = 0;
    }
    if (rc != 0)
        return rc;
    m->angleMode = p->angleMode;
    roadMaterialSetStr(road, &b->material, p->material, invOrZero(p->texLenU),
                       invOrZero(p->texLenV), p->texLenU != 0.0 || p->texLenV != 0.0 ? 1 : 0);
    replaceStr(&b->options, p->options);
    return 0;
}

int roadBumpGetMesh(tRoad* road, const tRoadBump* b, tRoadMeshParam* p)
{
    const auto* m = static_cast<const tRoadBumpMesh*>(b->data);
    *p = {};
    if (m == nullptr)
        return -1;
    // Bit 1 of the mode bars a file mesh from being read out. The caller gets an emptied record
    // and -1.
    if (m->dataFile != nullptr && (m->mode & 0x2) != 0) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Retrieving mesh data is not allowed\n");
        return -1;
    }
    p->s = b->sStart;
    p->t = b->t;
    p->sRef = b->sRefStart;
    p->tRef = b->tRef;
    p->angle = m->angle * RadToDeg;
    p->zScale = m->zScale;
    // The division is defined because the setter stores a nonzero inverse for every input scale.
    p->uScale = 1.0 / m->invScaleU;
    p->vScale = 1.0 / m->invScaleV;
    p->interp = m->interp;
    p->friction = m->friction;
    p->angleMode = m->angleMode;
    // A file mesh is described by its name, switches and ramps; its grid is not copied out.
    // Strings and arrays placed in the record are fresh copies.
    if (m->dataFile != nullptr) {
        p->fname = dupOrNull(m->fname);
        p->mode = m->mode & 0x1;
        p->useElev = m->useElev;
        p->useSlope = m->useSlope;
        p->useCamber = m->useCamber;
        for (int i = 0; i < 4; ++i)
            p->ramp[i] = m->ramp[i];
    } else if (m->grid != nullptr && m->grid->nU >= 1 && m->grid->nV >= 1) {
        const tRoadMeshGrid* g = m->grid;
        for (int i = 0; i < 4; ++i)
            p->ramp[i] = m->ramp[i];
        p->nU = g->nU;
        p->nV = g->nV;
        // The original spacings are handed out, not differences of the positions, where steps are
        // already pulled apart. Setting the record again thus rebuilds the same lines.
        p->du = dupArray(g->du, g->nU + 1);
        p->dv = dupArray(g->dv, g->nV + 1);
        const size_t cells = static_cast<size_t>(g->nU) * static_cast<size_t>(g->nV);
        p->z = static_cast<double*>(malloc(sizeof(double) * cells));
        for (size_t i = 0; p->z != nullptr && i < cells; ++i)
            p->z[i] = g->z[i];
    }
    if (road->FileVersionMajor <= 6 && b->material != nullptr) {
        p->material = dupOrNull(b->material->Text);
        p->texLenU = invOrZero(b->material->SizeU);
        p->texLenV = invOrZero(b->material->SizeV);
    }
    p->options = dupOrNull(b->options);
    return 0;
}

/* ---------------- Lateral profiles ---------------- */

int roadBumpSetLatProfile(tRoad* road, const tRoadLatProfileParam* p, tRoadBump* b)
{
    // Refused before the bump is touched, so a bad type leaves an existing profile as it was.
    const auto badType = [](int k) { return k == 3 || k == 4; };
    if (badType(p->interp) || badType(p->rampType[0]) || badType(p->rampType[1])) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Adding/setting lateral profile ignored - invalid transition type");
        return -17;
    }
    int kind = 0, right = 0;
    if (p->side == 1) {
        kind = BK_LatProfileRSL;
    } else if (p->side == -1) {
        kind = BK_LatProfileRSR;
        right = 1;
    } else {
        return -1;
    }
    if (p->n <= 0 || p->n > MaxLines || p->values == nullptr || p->dt == nullptr)
        return -1;
    const tRoadObj* line = roadObjEntry(road, b->parentId);
    const bool onLink = line != nullptr && line->Parent != nullptr && line->Parent->Type == OT_Link;
    if (onLink) {
        // Under a link the offset is dropped and the side picks the kind. Elsewhere the kind is
        // BK_LatProfile whatever the side, and an offset within 0.001 counts as 0.
        b->t = 0;
    } else {
        kind = BK_LatProfile;
        b->t = std::fabs(p->t) > 0.001 ? p->t : 0.0;
    }
    // One point more than the record has: the profile starts with an implied point at position 0
    // with value 0.
    const int n = p->n + 1;
    auto* values = static_cast<double*>(calloc(static_cast<size_t>(n), sizeof(double)));
    auto* tPos = static_cast<double*>(calloc(static_cast<size_t>(n), sizeof(double)));
    auto* pieces = static_cast<double(*)[4]>(calloc(static_cast<size_t>(n - 1), sizeof(double[4])));
    if (b->data == nullptr)
        b->data = calloc(1, sizeof(tRoadBumpLatProfile));
    auto* lp = static_cast<tRoadBumpLatProfile*>(b->data);
    // The new arrays are complete before the bump's fields change, so a failed allocation keeps
    // the former profile.
    if (values == nullptr || tPos == nullptr || pieces == nullptr || lp == nullptr) {
        free(values);
        free(tPos);
        free(pieces);
        return -1;
    }
    b->kind = kind;
    b->sStart = p->sStart;
    b->sEnd = p->sEnd;
    b->sRefStart = p->sRefStart;
    b->sRefEnd = p->sRefEnd;
    // The side is kept in tRef, where roadBumpGetLatProfile reads it back.
    b->tRef = p->side;
    b->flags = (b->flags & ~BF_Shape) | BF_LatProfile;
    lp->n = n;
    lp->rightSide = right;
    lp->interp = p->interp;
    lp->rampLen[0] = p->rampLen[0];
    lp->rampLen[1] = p->rampLen[1];
    lp->rampType[0] = p->rampType[0];
    lp->rampType[1] = p->rampType[1];
    lp->extra = p->extra;
    roadMaterialSetStr(road, &b->material, p->material, invOrZero(p->texLen), 0,
                       p->texLen != 0.0 ? 1 : 0);
    replaceStr(&b->options, p->options);

    // The record's arrays are read after this point, so they must not be the bump's own; the
    // getter hands out copies.
    free(lp->values);
    free(lp->tPos);
    free(lp->pieces);
    lp->values = values;
    lp->tPos = tPos;
    lp->pieces = pieces;
    // Widths add up to positions: dt = {0.5, 1} with values {0.02, 0.05} gives positions 0, 0.5,
    // 1.5 and values 0, 0.02, 0.05.
    for (int i = 0; i + 1 < n; ++i) {
        tPos[i + 1] = tPos[i] + p->dt[i];
        values[i + 1] = p->values[i];
    }
    // Each piece is a cubic in the distance from its left point, lowest power first. Type 2 holds
    // the left value; type 1 adds a slope, 0.03 for the last interval of the example above, and a
    // zero-width interval gets slope 0 instead of a division by zero.
    for (int i = 0; i + 1 < n; ++i) {
        if (p->interp == 2) {
            pieces[i][0] = values[i];
        } else if (p->interp == 1) {
            pieces[i][0] = values[i];
            pieces[i][1] = std::fabs(p->dt[i]) <= Eps ? 0.0 : (values[i + 1] - values[i]) / p->dt[i];
        }
    }
    // Type 0 runs a natural cubic spline through the points. If it cannot be made, the pieces keep
    // the zeros from calloc.
    if (p->interp == 0) {
        tRoadSpline* sp = roadSplineNew(n, tPos, values, ROAD_SPLINE_NATURAL, nullptr, 0, 0);
        if (sp != nullptr) {
            for (int i = 0; i + 1 < n; ++i)
                roadSplineGetCoef(sp, i, pieces[i]);
            roadSplineDelete(&sp);
        }
    }
    /* Transition cubics over their lengths: rising into the profile at its start, falling out
     * of it at its end. */
    const auto ramp = [](double L, int type, bool start, double out[4]) {
        out[0] = out[1] = out[2] = out[3] = 0;
        if (std::fabs(L) < Eps || type == 2)
            return;
        if (type == 1) {
            out[0] = start ? 0.0 : 1.0;
            out[1] = (start ? 1.0 : -1.0) / L;
            return;
        }
        // The remaining types use 3x² - 2x³ with x the fraction of the length, which is flat at
        // both ends. For L = 2 the start cubic is 0.75s² - 0.25s³, giving 0.5 at s = 1 and 1 at s
        // = 2; the end cubic is 1 minus that.
        const double s = start ? 1.0 : -1.0;
        out[0] = start ? 0.0 : 1.0;
        out[2] = s * 3.0 / (L * L);
        out[3] = -s * 2.0 / (L * L * L);
    };
    ramp(p->rampLen[0], p->rampType[0], true, lp->rampStart);
    ramp(p->rampLen[1], p->rampType[1], false, lp->rampEnd);
    return 0;
}

int roadBumpGetLatProfile(tRoad* road, const tRoadBump* b, tRoadLatProfileParam* p)
{
    const auto* lp = static_cast<const tRoadBumpLatProfile*>(b->data);
    *p = {};
    if (lp == nullptr)
        return -1;
    p->sStart = b->sStart;
    p->sEnd = b->sEnd;
    p->t = b->t;
    p->sRefStart = b->sRefStart;
    p->sRefEnd = b->sRefEnd;
    p->side = b->tRef;
    p->rightSide = lp->rightSide;
    p->interp = lp->interp;
    p->rampLen[0] = lp->rampLen[0];
    p->rampLen[1] = lp->rampLen[1];
    p->rampType[0] = lp->rampType[0];
    p->rampType[1] = lp->rampType[1];
    p->extra = lp->extra;
    // Undoes the setter's extra point: the implied first one is left out, the values are copied
    // from the second on, and the widths are recovered as differences of positions.
    p->n = lp->n - 1;
    if (p->n > 0) {
        p->values = dupArray(lp->values + 1, p->n);
        p->dt = static_cast<double*>(malloc(sizeof(double) * static_cast<size_t>(p->n)));
        for (int i = 0; p->dt != nullptr && i < p->n; ++i)
            p->dt[i] = lp->tPos[i + 1] - lp->tPos[i];
    }
    // Material text and texture length are filled in just for roads of file version 6 or lower;
    // otherwise they stay empty.
    if (road->FileVersionMajor <= 6 && b->material != nullptr) {
        p->material = dupOrNull(b->material->Text);
        p->texLen = invOrZero(b->material->SizeU);
    }
    p->options = dupOrNull(b->options);
    return 0;
}
