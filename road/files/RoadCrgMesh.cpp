/*
 * Turning an OpenCRG read into road data: the reference line integrated from its heading,
 * centre heights from its slope, a thinned chain of reference points with arc-length values,
 * the centre elevation along them, and the surface grid of height deviations from it.
 *
 * The grid's u axis is the thinned chain's arc length (plus 1) and its v axis the summed gaps
 * between long sections (plus 1), each closed by a unit step at both ends: a mesh bump maps its
 * ramps onto those unit steps, so the first and last spacings are exactly the first line and
 * the last cell.
 */
#include "road/files/roadCrg.h"
#include "road/core/RoadPSpline.h"
#include "road/core/roadNodeList.h"
#include "road/geometry/roadBump.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {


// Passed to roadCRGFail as its format, so the text must not contain a percent sign.
constexpr const char* NoMemory = "Converting CRG data - failed to allocate memory";

/* Frees the read whatever way the conversion ends. */
struct CrgGuard {
    // Held by reference: the record has to be declared before the guard, so that it outlives it.
    tRoadCRG& c;
    ~CrgGuard() { roadCRGDelete(&c); }
};
// Same pattern for the elevation profile, which is needed only during the conversion; each return
// after its creation clears it.
struct ListGuard {
    tRoad* road;
    tRoadNodeList& l;
    ~ListGuard() { roadNodeListClear(road, &l); }
};

/* x and y of every row (step 4). */
void referenceLine(tRoadCRG& c, double du, std::vector<double>& x, std::vector<double>& y)
{
    const int n = c.nRows;
    x.assign(static_cast<size_t>(n), 0.0);
    y.assign(static_cast<size_t>(n), 0.0);
    // One end coordinate alone does not count: without both, the line runs freely and its end is
    // written back.
    const bool endXY = (c.DefFlags & CRG_DEF_END_X) != 0 && (c.DefFlags & CRG_DEF_END_Y) != 0;
    tRoadCRGChannel& H = c.Ref[CRG_CH_PHI];
    if (H.Defined != 0) {
        std::vector<double>& h = H.Data;
        // Header headings replace the first and last values of the channel before anything is
        // integrated.
        if ((c.DefFlags & CRG_DEF_END_PHI) != 0)
            h[n - 1] = c.phiEnd;
        // Each step between two rows uses the heading of its later row, so this first value does
        // not move the line.
        if ((c.DefFlags & CRG_DEF_START_PHI) != 0)
            h[0] = c.phiStart;
        x[0] = c.xStart;
        y[0] = c.yStart;
        if (endXY) {
            /* Integrated from both ends and blended, so that the line meets both points. */
            std::vector<double> xb(static_cast<size_t>(n)), yb(static_cast<size_t>(n));
            xb[n - 1] = c.xEnd;
            yb[n - 1] = c.yEnd;
            // Walks back from the given end with the same heading per step as the forward pass, so
            // both agree where the data is consistent.
            for (int i = n - 2; i >= 0; --i) {
                xb[i] = xb[i + 1] - du * std::cos(h[i + 1]);
                yb[i] = yb[i + 1] - du * std::sin(h[i + 1]);
            }
            for (int i = 0; i <= n - 3; ++i) {
                // With 5 rows the weights of the backward line at rows 1, 2 and 3 are 1/4, 1/2 and
                // 3/4. Each step starts from the already blended point, and the last row is then
                // set to the end itself.
                const double F = (i + 1.0) / (n - 1);
                x[i + 1] = (x[i] + du * std::cos(h[i + 1])) * (1 - F) + F * xb[i + 1];
                y[i + 1] = (y[i] + du * std::sin(h[i + 1])) * (1 - F) + F * yb[i + 1];
            }
            x[n - 1] = c.xEnd;
            y[n - 1] = c.yEnd;
        } else {
            for (int i = 1; i < n; ++i) {
                x[i] = x[i - 1] + du * std::cos(h[i]);
                y[i] = y[i - 1] + du * std::sin(h[i]);
            }
            c.xEnd = x[n - 1];
            c.yEnd = y[n - 1];
        }
    } else {
        // Without a heading channel the line is straight, in the start heading.
        const double cs = std::cos(c.phiStart), sn = std::sin(c.phiStart);
        for (int i = 0; i < n; ++i) {
            x[i] = c.xStart + i * du * cs;
            y[i] = c.yStart + i * du * sn;
        }
        if (!endXY) {
            c.xEnd = x[n - 1];
            c.yEnd = y[n - 1];
        }
    }
    // The x and y read from the file served the spacing checks; from here on the integrated line
    // takes their place.
    c.Ref[CRG_CH_X].Data = x;
    c.Ref[CRG_CH_Y].Data = y;
}

/* Centre heights from the slope (step 5); false when the read has none. */
bool centreHeights(tRoadCRG& c, double du)
{
    const tRoadCRGChannel& S = c.Ref[CRG_CH_SLOPE];
    // With no slope channel and a start slope of practically zero there is nothing to integrate,
    // and fillHeights then adds no centre height.
    if (std::fabs(c.slopeStart) < 1e-9 && S.Defined == 0)
        return false;
    const int n = c.nRows;
    // An unset modifier comes back as 0, which stands for a factor of 1 here.
    const double scale = roadCRGModifier(&c, CRG_MOD_SCALE_SLOPE);
    const double d = scale > 0 ? scale : 1.0;
    auto slope = [&](int i) { return S.Defined != 0 ? S.Data[i] : c.slopeStart; };
    std::vector<double>& z = c.zRef;
    z.assign(static_cast<size_t>(n), 0.0);
    z[0] = c.zStart * d;
    // A given end height is met the same way as a given end point: a second pass from the end is
    // blended in and the last row set outright.
    if ((c.DefFlags & CRG_DEF_END_Z) != 0) {
        std::vector<double> zb(static_cast<size_t>(n));
        zb[n - 1] = c.zEnd;
        for (int i = n - 2; i >= 0; --i)
            zb[i] = zb[i + 1] - d * slope(i + 1) * du;
        for (int i = 0; i <= n - 3; ++i) {
            const double F = static_cast<double>(i) / (n - 1);
            z[i + 1] = (z[i] + d * slope(i + 1) * du) * (1 - F) + F * zb[i + 1];
        }
        z[n - 1] = c.zEnd;
    } else {
        for (int i = 1; i < n; ++i)
            z[i] = z[i - 1] + d * slope(i) * du;
        c.zEnd = z[n - 1];
    }
    return true;
}

/* Missing heights from their neighbours in the row, then the centre heights added (step 7). */
void fillHeights(tRoadCRG& c, bool addCentre)
{
    const int n = c.nRows, nV = c.nLongSec;
    double lastUsed = 0;
    for (int i = 0; i < n; ++i) {
        // Going left to right means the left neighbour has been filled before it is copied. A row
        // of NaN, NaN, 3, NaN becomes 3, 3, 3, 3: the first takes the nearest number to its right,
        // the others copy.
        for (int j = 0; j < nV; ++j) {
            double& z = c.LongSecs[j].Data[i];
            if (!std::isnan(z))
                continue;
            if (j == 0) {
                for (int k = 1; k < nV; ++k) {
                    if (!std::isnan(c.LongSecs[k].Data[i])) {
                        lastUsed = c.LongSecs[k].Data[i];
                        break;
                    }
                }
                z = lastUsed;
            } else {
                z = c.LongSecs[j - 1].Data[i];
            }
        }
        // Only after the whole row is filled, or a copied height would get the centre height
        // twice.
        if (addCentre) {
            for (int j = 0; j < nV; ++j)
                c.LongSecs[j].Data[i] += c.zRef[i];
        }
    }
}

// Picks the section whose heights become the road's elevation. If none lies at v = 0, an outer one
// serves: v of 1, 2, 3 gives the first, and -3, -2, -1 the last.
int referenceLongSection(const tRoadCRG& c)
{
    for (int j = 0; j < c.nLongSec; ++j) {
        if (std::fabs(c.LongSecs[j].v) <= 1e-9)
            return j;
    }
    return c.LongSecs[c.nLongSec - 1].v > 0 ? 0 : c.nLongSec - 1;
}

template <typename T>
T* allocArray(size_t n)
{
    // At least one element is asked for, so null can only mean that memory ran out. The contents
    // are not initialised.
    return static_cast<T*>(malloc(sizeof(T) * (n > 0 ? n : 1)));
}

} // namespace

// Returns 0 or the error roadCRGFail gives. Results are hung on df as soon as they are allocated,
// so after a failure the owner of df still finds and releases what was built.
int roadCRGToMesh(tRoad* road, FILE* fp, tRoadDataFile* df)
{
    if (df == nullptr)
        return roadCRGFail(road, "Converting CRG data - parametrization failed");
    tRoadCRG c{};
    // Placed before the read, because a read that fails halfway leaves data in the record too.
    CrgGuard crgGuard{c};
    c.FileName = df->Path != nullptr ? df->Path : "";
    if (const int rv = roadCRGRead(road, fp, &c); rv != 0)
        return rv;
    const int n = c.nRows, nV = c.nLongSec;
    /* One row has no length: nothing to parametrize. */
    if (n < 2)
        return roadCRGFail(road, "Converting CRG data - parametrization failed");

    double du = c.uInc;
    // Scaled before the line and the heights are integrated, since both step by du.
    if (const double s = roadCRGModifier(&c, CRG_MOD_SCALE_LENGTH); s > 0)
        du *= s;
    if (const double s = roadCRGModifier(&c, CRG_MOD_SCALE_WIDTH); s > 0) {
        for (auto& l : c.LongSecs)
            l.v *= s;
    }
    /* The length the rows claim, before anything is laid along it: a line far beyond the
     * road's limit would only be sampled for minutes and then refused by the road. */
    {
        const tRoadCRGChannel& U = c.Ref[CRG_CH_U];
        const double claimed = U.Defined != 0 ? U.Data[n - 1] - U.Data[0] : (n - 1) * du;
        // Written as a negated comparison so that a NaN length is refused as well.
        if (!(std::fabs(claimed) <= CRG_LENGTH_MAX))
            return roadCRGFail(road, "Converting CRG data - '%s': reference line length %g km "
                               "is beyond the limit of %g km", c.FileName.c_str(),
                               claimed / 1000, CRG_LENGTH_MAX / 1000);
    }
    std::vector<double> x, y;
    referenceLine(c, du, x, y);
    const bool centre = centreHeights(c, du);

    // Zeroed memory keeps the array pointers null until each is allocated, so an early return
    // leaves no stray pointer in df.
    auto* mesh = static_cast<tRoadMeshGrid*>(calloc(1, sizeof(tRoadMeshGrid)));
    if (mesh == nullptr)
        return roadCRGFail(road, NoMemory);
    df->Mesh = mesh;
    mesh->nU = n;
    mesh->nV = nV;
    // The position and spacing arrays have one entry more than there are lines, for the closing
    // unit step.
    mesh->uPos = allocArray<double>(static_cast<size_t>(n) + 1);
    mesh->du = allocArray<double>(static_cast<size_t>(n) + 1);
    mesh->vPos = allocArray<double>(static_cast<size_t>(nV) + 1);
    mesh->dv = allocArray<double>(static_cast<size_t>(nV) + 1);
    mesh->z = allocArray<float>(static_cast<size_t>(n) * static_cast<size_t>(nV));
    if (mesh->uPos == nullptr || mesh->du == nullptr || mesh->vPos == nullptr ||
        mesh->dv == nullptr || mesh->z == nullptr)
        return roadCRGFail(road, NoMemory);

    // Must come before the elevation profile, which takes its values from a filled section.
    fillHeights(c, centre);
    const int ref = referenceLongSection(c);
    const tRoadCRGChannel& U = c.Ref[CRG_CH_U];
    const bool haveU = U.Defined != 0;
    const double L = haveU ? U.Data[n - 1] - U.Data[0] : (n - 1) * du;
    if (!(L > 1e-9))
        return roadCRGFail(road, "Converting CRG data - parametrization failed");

    /* Thinning: about every 0.5 m, 1 m or 2 m by the length. */
    const double t = L < 20 ? 0.2499 : L < 100 ? 0.9999 : 3.9999;
    std::vector<int> rows;
    /* Never more points than rows, whatever length the header claims. */
    const double capacity = L < 20 ? 2 * L + 10 : L < 100 ? L + 10 : 0.5 * L + 10;
    rows.reserve(static_cast<size_t>(std::fmin(capacity, static_cast<double>(n))));
    rows.push_back(0);
    for (int i = 1; i < n - 1; ++i) {
        const int k = rows.back();
        // The distance is taken from the last kept row, not the previous one, and compared as a
        // square. On a straight 50 m line with rows 0.3 m apart the limit is 0.9999: 0.9 m gives
        // 0.81 and is skipped, 1.2 m gives 1.44, so every fourth row is kept.
        const double dx = x[i] - x[k], dy = y[i] - y[k];
        if (dx * dx + dy * dy >= t)
            rows.push_back(i);
    }
    // The last row is kept whatever its distance, so that the chain covers the full line; the last
    // gap may be short.
    rows.push_back(n - 1);
    const int np = static_cast<int>(rows.size());
    df->Points = static_cast<double(*)[2]>(malloc(sizeof(double[2]) * static_cast<size_t>(np)));
    if (df->Points == nullptr)
        return roadCRGFail(road, NoMemory);
    for (int p = 0; p < np; ++p) {
        // Points are relative to the start, so the first one is (0, 0).
        df->Points[p][0] = x[rows[p]] - c.xStart;
        df->Points[p][1] = y[rows[p]] - c.yStart;
    }
    df->n = np;
    const double zero[2] = {0, 0};
    df->s = roadSplineArcParams(np, df->Points, 0, 5, zero, zero);
    if (df->s == nullptr)
        return roadCRGFail(road, "Converting CRG data - parametrization failed");

    /* Centre elevation along the points. */
    tRoadNodeList prof{0, 0, NK_Node1D, -1, nullptr};
    ListGuard listGuard{road, prof};
    const std::vector<double>& zc = c.LongSecs[ref].Data;
    for (int p = 0; p < np; ++p) {
        tRoadNode1D nd{};
        nd.Head.Id = -1;
        nd.sOffset = df->s[p];
        nd.Value = zc[rows[p]];
        // Inner nodes get no slope here; the two end nodes receive theirs below.
        nd.Slope = ROAD_NODE_UNSET;
        nd.Interp = NI_Cubic;
        nd.RefObj = -1;
        const int rc = roadNodeListInsert(road, &prof, df->s[p], &nd, -1);
        // A node already present at this place is no failure. The profile can therefore have fewer
        // nodes than there are points, which is why its count is tested after the loop.
        if (rc < 0 && rc != ROAD_NODE_AUTO_EXISTS)
            return roadCRGFail(road, "Converting CRG data - failed to create elevation profile (%d)", rc);
        if (const int rc2 = roadDataChannelAdd(road, &df->Height, p, nd.Value); rc2 != 0)
            return roadCRGFail(road, "Converting CRG data - failed to add data (%d)", rc2);
    }
    tRoadDataChannel* H = df->Height;
    if (prof.Count < 2 || H == nullptr || H->n < 2)
        return roadCRGFail(road, "Converting CRG data - parametrization failed");
    const tRoadDataNode* hn = H->Nodes;
    // First estimate from the two outermost heights: 10.0 and 10.1 at s = 0 and s = 2 give 0.05.
    // Idx leads from a height to its point and so to its arc length.
    const double slope0 = (hn[1].Value - hn[0].Value) / (df->s[hn[1].Idx] - df->s[hn[0].Idx]);
    const double slope1 = (hn[H->n - 1].Value - hn[H->n - 2].Value) /
                          (df->s[hn[H->n - 1].Idx] - df->s[hn[H->n - 2].Idx]);
    H->Slope[0] = slope0;
    H->Slope[1] = slope1;
    auto* first = static_cast<tRoadNode1D*>(roadNodeListGet(&prof, 0));
    auto* last = static_cast<tRoadNode1D*>(roadNodeListGet(&prof, prof.Count - 1));
    first->Slope = slope0;
    last->Slope = slope1;
    // The nodes were inserted without polynomial coefficients, and the grid heights below read a
    // to d, so this call has to come first.
    roadNodeListComplete(road, &prof, NI_Cubic, 0.0, first->Head.s, first->Value, slope0, 0,
                         last->Head.s, last->Value, slope1, 0);

    /* Grid axes. */
    const double A = df->s[np - 1];
    // Positions are stretched by A / L, the spline's length over the length the rows claim, so
    // that grid and road end together. With L = 100 and A = 100.2, rows 0.1 apart become 0.1002
    // apart.
    mesh->uPos[0] = 1;
    for (int i = 1; i < n; ++i)
        mesh->uPos[i] = mesh->uPos[i - 1] + (haveU ? U.Data[i] - U.Data[i - 1] : du) * A / L;
    mesh->uPos[n - 1] = 1 + A;   /* exactly, against the rounding of the sum */
    mesh->uPos[n] = mesh->uPos[n - 1] + 1;
    mesh->du[0] = mesh->du[n] = 1;
    // Entry i is the gap before line i, so the unit steps are entries 0 and n.
    for (int i = 1; i < n; ++i)
        mesh->du[i] = mesh->uPos[i] - mesh->uPos[i - 1];
    // Sections at v of -2, 0 and 2 give positions 1, 3, 5, 6 and gaps 1, 2, 2, 1. The offset
    // stored below, -2, leads back to the road's own v.
    mesh->vPos[0] = 1;
    for (int j = 1; j < nV; ++j)
        mesh->vPos[j] = mesh->vPos[j - 1] + std::fabs(c.LongSecs[j].v - c.LongSecs[j - 1].v);
    mesh->vPos[nV] = mesh->vPos[nV - 1] + 1;
    mesh->dv[0] = mesh->dv[nV] = 1;
    for (int j = 1; j < nV; ++j)
        mesh->dv[j] = mesh->vPos[j] - mesh->vPos[j - 1];
    mesh->vOffset = c.LongSecs[0].v;
    mesh->totalU = mesh->uPos[n];
    mesh->totalV = mesh->vPos[nV];

    /* Heights above the centre elevation. */
    const double zs = roadCRGModifier(&c, CRG_MOD_SCALE_Z_GRID);
    const double zScale = zs > 0 ? zs : 1.0;
    const bool single = (c.FmtFlags & CRG_FMT_DOUBLE) == 0;
    const double s0 = prof.Items[0]->s, s1 = prof.Items[prof.Count - 1]->s;
    int hint = 0;
    for (int i = 0; i < n; ++i) {
        const double s = mesh->uPos[i] - 1;
        int k;
        // For single-precision files the two end rows take the first and last interval directly
        // instead of searching for it; the last interval starts at the node before the last.
        if (single && std::fabs(s - s0) <= 1e-6)
            k = 0;
        else if (single && std::fabs(s - s1) <= 1e-6)
            k = prof.Count - 2;
        else
            k = roadNodeListFind(&prof, s, hint, nullptr);
        if (k < 0)
            return roadCRGFail(road, "Converting CRG data - failed to calculate mesh z values");
        // Rows follow in rising s, so the next search starts from the interval just found.
        hint = k;
        const auto* nd = static_cast<const tRoadNode1D*>(roadNodeListGet(&prof, k));
        const double u = s - nd->Head.s;
        // The centre elevation as a cubic in the distance from the node: a = 1, b = 0.1, c = d = 0
        // and u = 2 give 1.2.
        const double e = ((nd->d * u + nd->c) * u + nd->b) * u + nd->a;
        // One row after the other, nV values each. A height of 10.3 over a centre elevation of
        // 10.1 is stored as 0.2 when no z scale is set.
        float* row = mesh->z + static_cast<size_t>(i) * static_cast<size_t>(nV);
        for (int j = 0; j < nV; ++j)
            row[j] = static_cast<float>((c.LongSecs[j].Data[i] - e) * zScale);
    }
    // The end slopes now come from the completed profile and replace the estimates; those remain
    // as start values for the calls.
    double d0 = slope0, d1 = slope1;
    roadNodeListEvalPoly(&prof, s0, nullptr, &d0);
    roadNodeListEvalPoly(&prof, s1, nullptr, &d1);
    H->Slope[0] = d0;
    H->Slope[1] = d1;
    return 0;
}

int roadDataFileReadCRG(tRoad* road, FILE* fp, tRoadDataFile* df)
{
    return roadCRGToMesh(road, fp, df);
}
