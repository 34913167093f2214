/*
 * Sensor view geometry. The grid's arrays are resized at each Setup and kept to the next one;
 * an update only rotates rays and normals and runs the tests.
 *
 * Face projection: every cell of a face's candidate box gets the points that bound the part of
 * the face inside the cell's cone (vertex rays that hit the face, face corners in the cell,
 * crossings of face edges with the cell's planes); the nearest point of that convex part is
 * the face's own nearest point when it lies in the cell, else on one of the segments between
 * those points. A cell only takes a nearer point, so faces may be projected in any order.
 */
#include "sensors/SensorView.h"

#include "core/BodyFrameRecord.h"
#include "base/Log.h"
#include "numerics/Vec3.h"
#include "traffic/Contour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the grid of rays, planes and cells in sensor axes, turns it into global axes and spreads
// faces over the cells. Setup comes first; in each update SetPose and then SensorView_UpdateGlobal
// must run before the tests, which read the global copies. FaceCheck fills the face record that
// FaceToCells goes on to use. The cells are shared by all faces: dist2, nearest and objId carry
// over from face to face, while crossing points and ray hits belong to the face in hand.
constexpr double Tol = 1e-10;

using vec3::dot;
using vec3::sub;
using vec3::cross;
using vec3::mulMM;
using vec3::mulMV;
using vec3::mulMtV;

template <class T>
bool resize(T*& p, int n)
{
    // At least one element is requested, so a null result can only mean failure. The old block
    // then stays in p, still owned by the view.
    void* q = std::realloc(p, static_cast<size_t>(std::max(n, 1)) * sizeof(T));
    if (!q)
        return false;
    p = static_cast<T*>(q);
    std::memset(static_cast<void*>(p), 0, static_cast<size_t>(std::max(n, 1)) * sizeof(T));
    return true;
}

double dotG(const tSensorViewPlane& p, const double r[3]) { return dot(p.normalGlobal, r); }

const tSensorViewPlane& hPlane(const tSensorView* v, int row, int col) { return v->hPlanes[row * v->nHor + col]; }

/* The sensor x of a global relative vector: G column 0. */
double aheadOf(const tSensorView* v, const double r[3])
{
    return v->rot[0] * r[0] + v->rot[3] * r[1] + v->rot[6] * r[2];
}

/* The column that holds r, -1 none. */
int columnOf(const tSensorView* v, const double r[3])
{
    // Normals point left, so a negative product with plane j and a positive one with plane j + 1
    // put r between them. Both comparisons are strict: a direction exactly on a plane belongs to
    // no column.
    for (int j = 0; j < v->nHor; j++)
        if (dotG(v->vPlanes[j], r) < 0 && dotG(v->vPlanes[j + 1], r) > 0)
            return j;
    return -1;
}

/* The row of column col that holds r, searched in rows lo..hi, -1 none. */
int rowOf(const tSensorView* v, int col, const double r[3], int lo, int hi)
{
    // Callers may pass -1 or nVer for a corner outside the grid; the limits keep the plane index
    // within the array.
    lo = std::max(lo, 0);
    hi = std::min(hi, v->nVer - 1);
    for (int i = lo; i <= hi; i++)
        if (dotG(hPlane(v, i, col), r) < 0 && dotG(hPlane(v, i + 1, col), r) > 0)
            return i;
    return -1;
}

/* X on the face rectangle within the tolerance. */
bool onFace(const tContourFace* f, const double X[3])
{
    double d[3];
    sub(X, f->p, d);
    // Only the coordinates along u and v are tested, not the distance from the face's plane, so X
    // must already have been constructed in that plane.
    const double a = dot(f->u, d);
    return std::fabs(dot(f->v, d)) <= f->HalfExt + Tol && a >= -Tol && a <= f->Len + Tol;
}

void addPoint(tSensorViewCell& c, const double X[3])
{
    // Further crossings are dropped without notice; the limit also keeps the pts array in
    // SensorView_FaceToCells large enough.
    if (c.nPoints >= SENSORVIEW_CELL_MAXPOINTS)
        return;
    std::memcpy(c.points[c.nPoints++], X, sizeof(double) * 3);
}

/* Nearest point of segment A-B to pos; squared distance returned. The clamped parameter along
 * A-B in units of |B - A| is the same as the Part's clamp of the projected length, without a
 * square root. */
double segNearest(const double pos[3], const double A[3], const double B[3], double out[3])
{
    double ab[3], ap[3];
    sub(B, A, ab);
    sub(pos, A, ap);
    const double len2 = dot(ab, ab);
    // A segment of zero length yields A itself instead of a division by zero. For a 4 m segment
    // with pos abreast of its 3 m mark, the product is 12, len2 is 16 and s is 0.75.
    const double s = len2 > 0 ? std::clamp(dot(ap, ab) / len2, 0.0, 1.0) : 0.0;
    double d2 = 0;
    for (int k = 0; k < 3; k++) {
        out[k] = A[k] + s * ab[k];
        const double e = out[k] - pos[k];
        d2 += e * e;
    }
    return d2;
}

// One face corner placed in the grid. The cell indices always name a real cell and span the
// candidate box; the grid indices go to -1 or nHor (nVer for rows) outside the view, so that the
// border planes are crossed too. Between a corner left of the view (gridCol -1) and one in column
// 2, planes 0, 1 and 2 are tested.
struct tCornerPos {
    double global[3], rel[3];
    int cellRow, cellCol;      /* cell that holds the corner, limited to the grid */
    int gridRow, gridCol;      /* boundary row / plane column for the edge crossings */
};

} // namespace

void SensorView_RotZYX(double R[9], double rx, double ry, double rz)
{
    vec3::rotZYX(rx, ry, rz, R);
}

void SensorView_Setup(tSensorView* view, double a, double b, double c, const double mrot[3],
                      int* nHorIO, int* nVerIO, int warnFlag, const char* sensorName)
{
    SensorView_RotZYX(view->mountRot, mrot[0], mrot[1], mrot[2]);
    int nHor = std::max(*nHorIO, 1);
    const int nVer = std::max(*nVerIO, 1);
    // Column width. With a = 0.5, two columns and b = 0.3 the width 0.5 is too large, so nHor
    // becomes ceil(1 / 0.3) = 4 and s 0.25. A b of zero or less sets no limit.
    double s = 2 * a / nHor;
    if (s > b && b > 0) {
        nHor = static_cast<int>(std::ceil(2 * a / b));
        if (warnFlag)
            LogWarnF(EC_Init, "%s: maximum horizontal segment angle is set to %g, number of horizontal segments corrected to %d",
                     sensorName, b * 57.29577951, nHor);
        s = 2 * a / nHor;
    }
    *nHorIO = nHor;
    *nVerIO = nVer;

    /* The great circle between two corner rays at elevation c bulges above c mid-column; moving
     * the rows out by the bulge keeps the view's edge on average at c. */
    const double e = std::atan(std::tan(c) / std::cos(s / 2));
    // e is the mid-column elevation of an arc through two corner rays at c, and X lies as far
    // below c as e lies above it. For c = 0.3 and s = 1, e is about 0.339 and X about 0.261.
    const double X = 2 * c - e;

    view->nHor = nHor;
    view->nVer = nVer;
    view->nCells = nHor * nVer;
    view->nVertPerRow = nHor + 1;
    view->nVertRows = nVer + 1;
    view->nVert = (nHor + 1) * (nVer + 1);
    view->nVPlanes = nHor + 1;
    view->nHPlanes = nHor * (nVer + 1);
    if (!resize(view->cells, view->nCells) || !resize(view->vertices, view->nVert)
        || !resize(view->vPlanes, view->nVPlanes) || !resize(view->hPlanes, view->nHPlanes)) {
        /* The name is the first sensor kind that shared this view code. */
        LogErrF(EC_Init, "%s: Memory allocation failed.", "FSpaceSensor");
        return;
    }
    for (int i = 0; i <= nVer; i++) {
        // el counts downward: i = 0 gives -X, and the minus sign in d[2] turns that into the top
        // row's upward ray.
        const double el = i * 2 * X / nVer - X;
        for (int j = 0; j <= nHor; j++) {
            const double az = a - j * s;
            double* d = view->vertices[i * (nHor + 1) + j].dir;
            d[0] = std::cos(el) * std::cos(az);
            d[1] = std::cos(el) * std::sin(az);
            d[2] = -std::sin(el);
        }
    }
    for (int r = 0; r < nVer; r++)
        for (int col = 0; col < nHor; col++) {
            // The corners point into the vertices array, which a later Setup may move, so they are
            // set anew each time. They run round the cell in order, which the four-sided case in
            // SensorView_FaceToCells depends on. dist2 stays 0 here, so a cell accepts no point
            // until the caller has raised it.
            tSensorViewCell& cell = view->cells[r * nHor + col];
            tSensorViewVertex* v = view->vertices;
            cell.corner[0] = &v[(r + 1) * (nHor + 1) + col];
            cell.corner[1] = &v[(r + 1) * (nHor + 1) + col + 1];
            cell.corner[2] = &v[r * (nHor + 1) + col + 1];
            cell.corner[3] = &v[r * (nHor + 1) + col];
            cell.objId = -1;
        }
    for (int j = 0; j <= nHor; j++) {
        const double az = a - j * s;
        // The horizontal direction at right angles to az, pointing left: for az = 0 it is (0, 1,
        // 0). The column tests rest on this sign.
        double* n = view->vPlanes[j].normal;
        n[0] = -std::sin(az);
        n[1] = std::cos(az);
        n[2] = 0;
    }
    for (int i = 0; i <= nVer; i++)
        for (int j = 0; j < nHor; j++) {
            double* n = view->hPlanes[i * nHor + j].normal;
            // Right ray times left ray points upward, so a positive product means above the plane;
            // swapping the two would turn every row test round.
            cross(view->vertices[i * (nHor + 1) + j + 1].dir, view->vertices[i * (nHor + 1) + j].dir, n);
            // The cross product is only as long as the sine of the angle between the rays. Unit
            // length is needed because SensorView_SphereOutside compares the products with a
            // radius in metres.
            const double len = std::sqrt(dot(n, n));
            for (int k = 0; k < 3; k++)
                n[k] /= len;
        }
}

void SensorView_Free(tSensorView* view)
{
    std::free(view->vPlanes);
    std::free(view->hPlanes);
    std::free(view->vertices);
    std::free(view->cells);
    // Cleared pointers make a second Free harmless and let Setup start again from nothing. With
    // nHor at 0 the sphere and face tests report everything as outside.
    std::memset(static_cast<void*>(view), 0, sizeof *view);
}

void SensorView_SetPose(tSensorView* view, const tBodyFrame* frame, const double pos0[3], int extMotion, double rx,
                        double ry, double rz, double tx, double ty, double tz)
{
    static const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(view->frameRot, frame ? frame->Tr2Fr0 : I, sizeof view->frameRot);
    if (extMotion) {
        SensorView_RotZYX(view->extRot, rx, ry, rz);
        const double ext[3] = {tx, ty, tz};
        double off[3];
        // The shift is given in the axes of the frame, not of the sensor, so it is turned by F
        // alone; the mount rotation has no part in it.
        mulMV(view->frameRot, ext, off);
        for (int k = 0; k < 3; k++)
            view->pos[k] = pos0[k] + off[k];
    } else {
        // Without external motion E must be reset, or the rotation of an earlier update would stay
        // in the product below.
        std::memcpy(view->extRot, I, sizeof view->extRot);
        std::memcpy(view->pos, pos0, sizeof view->pos);
    }
    // Applied to a sensor vector, E acts first, then M, then F. mountExtRot must be ready before
    // the second product.
    mulMM(view->mountRot, view->extRot, view->mountExtRot);
    mulMM(view->frameRot, view->mountExtRot, view->rot);
}

void SensorView_UpdateGlobal(tSensorView* view)
{
    // The copies are always computed from the sensor-axis originals, so rounding does not build up
    // over the updates.
    for (int i = 0; i < view->nVert; i++)
        mulMV(view->rot, view->vertices[i].dir, view->vertices[i].dirGlobal);
    for (int i = 0; i < view->nVPlanes; i++)
        mulMV(view->rot, view->vPlanes[i].normal, view->vPlanes[i].normalGlobal);
    for (int i = 0; i < view->nHPlanes; i++)
        mulMV(view->rot, view->hPlanes[i].normal, view->hPlanes[i].normalGlobal);
}

int SensorView_SphereOutside(const tSensorView* v, const double r[3], double rho)
{
    if (v->nHor <= 0)
        return 1;
    // All planes pass through the sensor, so each product is the signed distance of the centre in
    // metres. With radius 1, a centre 1.5 m left of the leftmost plane is outside, while one at
    // 0.5 m still reaches in.
    if (dotG(v->vPlanes[0], r) > rho || dotG(v->vPlanes[v->nHor], r) < -rho)
        return 1;
    // The top and bottom borders have one plane per column, and the sphere must clear all of them
    // on one side. One column it may reach is enough to keep it, so 0 means not ruled out rather
    // than visible.
    bool allAbove = true, allBelow = true;
    for (int j = 0; j < v->nHor; j++) {
        if (dotG(hPlane(v, 0, j), r) < rho)
            allAbove = false;
        if (dotG(hPlane(v, v->nVer, j), r) > -rho)
            allBelow = false;
    }
    return allAbove || allBelow ? 1 : 0;
}

int SensorView_FaceCheck(const tSensorView* v, tSensorViewFace* fr, double R)
{
    const tContourFace* f = fr->face;
    double d[3];
    sub(v->pos, f->p, d);
    // The nearest point is found one axis at a time: the foot along u is limited to 0..Len, then
    // the offset along v to HalfExt. For Len 4 and a foot at 5, m becomes 4 and clamped is set.
    double m = dot(d, f->u);
    if (m < 0 || m > f->Len) {
        m = std::clamp(m, 0.0, f->Len);
        fr->clamped = 1;
    }
    double Q[3];
    for (int k = 0; k < 3; k++)
        Q[k] = f->p[k] + m * f->u[k];
    sub(v->pos, Q, d);
    double w = dot(d, f->v);
    if (w < -f->HalfExt || w > f->HalfExt) {
        w = std::clamp(w, -f->HalfExt, f->HalfExt);
        fr->clamped = 1;
    }
    for (int k = 0; k < 3; k++)
        fr->nearest[k] = Q[k] + w * f->v[k];
    sub(fr->nearest, v->pos, d);
    // The corners are not filled yet on this return, so the record must not go on to
    // SensorView_FaceToCells.
    if (dot(d, d) > R * R)
        return 1;

    // Neighbours in this order are joined by edges along u, v, u and v in turn;
    // SensorView_FaceToCells picks the edge direction from the index, so the order must stay.
    const double* src[4] = {f->CornerEndP, f->CornerStartP, f->CornerStartM, f->CornerEndM};
    double xMax = -INFINITY, xMin = INFINITY;
    for (int k = 0; k < 4; k++) {
        auto& c = fr->corner[k];
        std::memcpy(c.global, src[k], sizeof c.global);
        sub(c.global, v->pos, c.rel);
        // The transpose of a rotation is its inverse, which takes the global difference back into
        // sensor axes.
        mulMtV(v->rot, c.rel, c.sensor);
        xMax = std::max(xMax, c.sensor[0]);
        xMin = std::min(xMin, c.sensor[0]);
    }
    // Rejects a face wholly behind the sensor, or one whose every corner lies further ahead than
    // R, since the distance is never less than the forward part.
    if (xMax < 0 || xMin > R)
        return 1;
    if (v->nHor <= 0)
        return 1;
    // The face is dropped only when all four corners lie beyond the same side border. Corners
    // beyond opposite borders keep it, because its middle may cross the view.
    bool someRightOfLeft = false, someLeftOfRight = false;
    for (auto& c : fr->corner) {
        if (dotG(v->vPlanes[0], c.rel) < 0)
            someRightOfLeft = true;
        if (dotG(v->vPlanes[v->nHor], c.rel) > 0)
            someLeftOfRight = true;
    }
    if (!someRightOfLeft || !someLeftOfRight)
        return 1;
    // One corner below one column's top plane, and one above one column's bottom plane, are
    // enough. The test may let an unseen face through, which then finds no points in the cells.
    bool belowTop = false, aboveBottom = false;
    for (auto& c : fr->corner)
        for (int j = 0; j < v->nHor; j++) {
            if (dotG(hPlane(v, 0, j), c.rel) < 0)
                belowTop = true;
            if (dotG(hPlane(v, v->nVer, j), c.rel) > 0)
                aboveBottom = true;
        }
    return belowTop && aboveBottom ? 0 : 1;
}

int SensorView_FaceToCells(tSensorView* v, tSensorViewFace* fr)
{
    const tContourFace* f = fr->face;
    const int nHor = v->nHor, nVer = v->nVer;
    if (nHor <= 0 || nVer <= 0)
        return 0;
    double nRel[3], nSens[3];
    sub(fr->nearest, v->pos, nRel);
    // The nearest point supplies the side for corners that are not ahead of the sensor, whose own
    // left and up signs do not tell where the face leaves the view.
    mulMtV(v->rot, nRel, nSens);

    /* 1. corner cells */
    tCornerPos cp[4];
    for (int k = 0; k < 4; k++) {
        tCornerPos& c = cp[k];
        std::memcpy(c.global, fr->corner[k].global, sizeof c.global);
        std::memcpy(c.rel, fr->corner[k].rel, sizeof c.rel);
        const double* s = fr->corner[k].sensor;
        const int col = columnOf(v, c.rel);
        if (col >= 0) {
            c.cellCol = c.gridCol = col;
        } else {
            const bool ahead = s[0] > 0;
            const bool left = ahead ? s[1] > 0 : nSens[1] > 0;
            if (ahead) {
                /* Slide the corner along u onto the bound, so the box covers what is in view. */
                const tSensorViewPlane& pl = v->vPlanes[left ? 0 : nHor];
                const double den = dot(pl.normalGlobal, f->u);
                if (den != 0) {
                    double d[3];
                    sub(v->pos, c.global, d);
                    // Solves n . (corner + t u - pos) = 0, so the moved corner lies on the border
                    // plane and still in the plane of the face. A face parallel to the border has
                    // den 0 and keeps its corner.
                    const double t = dot(pl.normalGlobal, d) / den;
                    for (int q = 0; q < 3; q++)
                        c.global[q] += t * f->u[q];
                    sub(c.global, v->pos, c.rel);
                }
            }
            c.cellCol = left ? 0 : nHor - 1;
            c.gridCol = left ? -1 : nHor;
        }
        const int row = rowOf(v, c.cellCol, c.rel, 0, nVer - 1);
        if (row >= 0) {
            c.cellRow = c.gridRow = row;
        } else {
            double cs[3];
            // Computed anew because the corner may have been moved above; the sensor coordinates
            // in the face record belong to the unmoved one.
            mulMtV(v->rot, c.rel, cs);
            const bool ahead = cs[0] > 0;
            const bool top = ahead ? cs[2] > 0 : nSens[2] > 0;
            c.cellRow = top ? 0 : nVer - 1;
            c.gridRow = top ? -1 : nVer;
        }
    }

    /* 2. candidate box */
    int minRow = cp[0].cellRow, maxRow = minRow, minCol = cp[0].cellCol, maxCol = minCol;
    // The box limits the work that follows. Within it only nPoints is reset: points of the
    // previous face must go, while the best distance found so far has to stay.
    for (const auto& c : cp) {
        minRow = std::min(minRow, c.cellRow);
        maxRow = std::max(maxRow, c.cellRow);
        minCol = std::min(minCol, c.cellCol);
        maxCol = std::max(maxCol, c.cellCol);
    }

    /* 3. a wide face's upper edge may bulge above the rows of its corners */
    if (v->nVPlanes > 10) {
        const int m = v->nVPlanes / 2;
        // Follows the edge between corners 3 and 2 to the middle plane and lifts the box to the
        // row found there, or to row 0 if none holds the point. With 20 columns m is 10, so
        // corners in columns 2 and 15 qualify, being 13 apart.
        if (cp[2].cellCol - cp[3].cellCol > m && minRow != 0 && m < nHor) {
            const tSensorViewPlane& pl = v->vPlanes[m];
            const double den = dot(pl.normalGlobal, f->u);
            if (den != 0) {
                double d[3], X[3], r[3];
                sub(v->pos, cp[3].global, d);
                const double t = dot(pl.normalGlobal, d) / den;
                for (int q = 0; q < 3; q++)
                    X[q] = cp[3].global[q] + t * f->u[q];
                sub(X, v->pos, r);
                const int row = rowOf(v, m, r, 0, nVer - 1);
                minRow = row < 0 ? 0 : std::min(minRow, row);
            }
        }
    }

    /* 4. clear the box */
    for (int r = minRow; r <= maxRow; r++)
        for (int c = minCol; c <= maxCol; c++)
            v->cells[r * nHor + c].nPoints = 0;

    /* 5. vertex rays */
    for (int r = minRow; r <= maxRow + 1; r++)
        for (int c = minCol; c <= maxCol + 1; c++) {
            tSensorViewVertex& vx = v->vertices[r * (nHor + 1) + c];
            // Cleared before the early exits, since the ray still holds the result for the
            // previous face. Neighbouring cells share these rays, so each is tested once per face.
            vx.t = 0;
            vx.hit = 0;
            vx.done = 1;
            const double d = dot(vx.dirGlobal, f->n);
            if (d == 0)
                continue;
            // planeDist must belong to the current pos. With planeDist 10 and d 0.5 the ray meets
            // the plane after 20 m; a negative t means behind the sensor.
            const double t = fr->planeDist / d;
            if (t < 0)
                continue;
            double X[3];
            for (int q = 0; q < 3; q++)
                X[q] = v->pos[q] + t * vx.dirGlobal[q];
            if (onFace(f, X)) {
                vx.t = t;
                vx.hit = 1;
            }
        }

    /* 6. face edges across the cell planes */
    for (int k = 0; k < 4; k++) {
        const tCornerPos& a = cp[k];
        const tCornerPos& b = cp[(k + 1) % 4];
        // The sign of e does not matter: t may be negative, and onFace decides whether the
        // crossing lies on the face.
        const double* e = (k % 2 == 0) ? f->u : f->v;
        const int rowLo = std::min(a.gridRow, b.gridRow), rowHi = std::max(a.gridRow, b.gridRow);
        for (int i = std::min(a.gridCol, b.gridCol) + 1; i <= std::max(a.gridCol, b.gridCol); i++) {
            if (i < 0 || i > nHor)
                continue;
            const tSensorViewPlane& pl = v->vPlanes[i];
            const double den = dot(pl.normalGlobal, e);
            if (den == 0)
                continue;
            const double t = -dot(pl.normalGlobal, a.rel) / den;
            double X[3], r[3];
            for (int q = 0; q < 3; q++)
                X[q] = a.global[q] + t * e[q];
            sub(X, v->pos, r);
            // The planes extend behind the sensor as well, so crossings there are dropped.
            if (!onFace(f, X) || aheadOf(v, r) < 1e-16)
                continue;
            // Plane i is the left side of column i; the last plane has no column to its right, so
            // its rows are looked up in column nHor - 1.
            const int hc = i < nHor ? i : nHor - 1;
            if (dotG(hPlane(v, 0, hc), r) > 0 || dotG(hPlane(v, nVer, hc), r) < 0)
                continue;
            const int row = rowOf(v, hc, r, rowLo, rowHi);
            if (row < 0)
                continue;
            // A crossing on a shared plane bounds the face's part in both columns and goes to each
            // that exists.
            if (i < nHor)
                addPoint(v->cells[row * nHor + i], X);
            if (i > 0)
                addPoint(v->cells[row * nHor + i - 1], X);
        }
        // Row planes differ from column to column, so each is tried per column, and a crossing
        // counts only if it lies within that same column.
        const int colLo = std::min(a.cellCol, b.cellCol), colHi = std::max(a.cellCol, b.cellCol);
        for (int i = rowLo + 1; i <= rowHi; i++) {
            if (i < 0 || i > nVer)
                continue;
            for (int c = colLo; c <= colHi; c++) {
                const tSensorViewPlane& pl = hPlane(v, i, c);
                const double den = dot(pl.normalGlobal, e);
                if (den == 0)
                    continue;
                const double t = -dot(pl.normalGlobal, a.rel) / den;
                double X[3], r[3];
                for (int q = 0; q < 3; q++)
                    X[q] = a.global[q] + t * e[q];
                sub(X, v->pos, r);
                if (!onFace(f, X))
                    continue;
                if (!(dotG(v->vPlanes[c], r) < 0 && dotG(v->vPlanes[c + 1], r) > 0))
                    continue;
                if (i < nVer)
                    addPoint(v->cells[i * nHor + c], X);
                if (i > 0)
                    addPoint(v->cells[(i - 1) * nHor + c], X);
            }
        }
    }

    /* 7. the face's own nearest point */
    int nCol = -1, nRow = -1;
    // A clamped nearest point lies on the border of the face and is left to the general search.
    // Otherwise only the cell that holds the point can use it directly; -1 matches no cell.
    if (!fr->clamped && aheadOf(v, nRel) > 0) {
        nCol = columnOf(v, nRel);
        if (nCol >= 0)
            nRow = rowOf(v, nCol, nRel, 0, nVer - 1);
        if (nRow < 0)
            nCol = -1;
    }

    /* 8, 9. per cell candidate */
    int result = 0;
    for (int r = minRow; r <= maxRow; r++)
        for (int c = minCol; c <= maxCol; c++) {
            tSensorViewCell& cell = v->cells[r * nHor + c];
            double best[3], d2;
            if (r == nRow && c == nCol) {
                std::memcpy(best, fr->nearest, sizeof best);
                d2 = dot(nRel, nRel);
            } else {
                // Room for the worst case: four ray hits, four face corners and all stored
                // crossings.
                double pts[4 + 4 + SENSORVIEW_CELL_MAXPOINTS][3];
                int n = 0, nHits = 0;
                for (const tSensorViewVertex* vx : cell.corner)
                    if (vx->hit) {
                        for (int q = 0; q < 3; q++)
                            pts[n][q] = v->pos[q] + vx->t * vx->dirGlobal[q];
                        n++;
                        nHits++;
                    }
                for (const auto& cc : cp)
                    if (cc.gridRow == r && cc.gridCol == c)
                        std::memcpy(pts[n++], cc.global, sizeof pts[0]);
                for (int p = 0; p < cell.nPoints; p++)
                    std::memcpy(pts[n++], cell.points[p], sizeof pts[0]);
                if (n == 0)
                    continue;
                d2 = INFINITY;
                double q[3];
                // Four ray hits and nothing else mean that the face fills the cell. The hits are
                // in order round the cell, so its four sides suffice.
                if (n == 4 && nHits == 4) {
                    for (int s = 0; s < 4; s++) {
                        const double e2 = segNearest(v->pos, pts[s], pts[(s + 1) % 4], q);
                        if (e2 < d2) {
                            d2 = e2;
                            std::memcpy(best, q, sizeof best);
                        }
                    }
                } else if (n >= 2) {
                    // These points have no order, so all pairs are tried, 10 for five points.
                    // Pairs running through the inside do no harm: they lie on the same convex
                    // part of the face and cannot give a point nearer than it has.
                    for (int s = 0; s < n; s++)
                        for (int t = s + 1; t < n; t++) {
                            const double e2 = segNearest(v->pos, pts[s], pts[t], q);
                            if (e2 < d2) {
                                d2 = e2;
                                std::memcpy(best, q, sizeof best);
                            }
                        }
                } else {
                    std::memcpy(best, pts[0], sizeof best);
                    double dd[3];
                    sub(best, v->pos, dd);
                    d2 = dot(dd, dd);
                }
            }
            // Strictly nearer: at equal distance the face that came first keeps the cell.
            if (d2 < cell.dist2) {
                cell.dist2 = d2;
                std::memcpy(cell.nearest, best, sizeof best);
                cell.objId = fr->id;
                result = 1;
            }
        }
    return result;
}
