/*
 * Object envelopes: reading a user contour, building the box faces, and the per-cycle update of
 * the global faces. The face records are plain C arrays because the owners keep them in their
 * zero-initialised object records.
 */
#include "traffic/Contour.h"

#include "base/Log.h"
#include "numerics/Vec3.h"
#include "params/InfoAccess.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the faces around an object in its own frame, as a six-face box or as vertical faces over
// a table of contour points, and carries them into the global frame. Both builders fill a fresh
// array and hand it to the contour only once nothing can fail, so an error leaves the earlier
// faces in place. The side faces form a closed ring in which each one ends where the next begins.
// The cyclic update depends on that ring, because it takes a face's end corners from its
// neighbour's start point.
void setV(double d[3], double x, double y, double z)
{
    d[0] = x;
    d[1] = y;
    d[2] = z;
}

using vec3::mulMV;
using vec3::cross;

/* out = s*a */
void scaled(const double a[3], double s, double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = s * a[i];
}

// P corners lie on the +V side and M corners on the -V side. With V = (0, 0, -1), e = 0.75 and p
// at z = 0, CornerStartP is at z = -0.75 and CornerStartM at z = +0.75.
void corners(tContourFace& f, const double pNext[3], const double V[3], double e)
{
    for (int i = 0; i < 3; i++) {
        f.CornerStartP[i] = f.p[i] + V[i] * e;
        f.CornerStartM[i] = f.p[i] - V[i] * e;
        f.CornerEndP[i] = pNext[i] + V[i] * e;
        f.CornerEndM[i] = pNext[i] - V[i] * e;
    }
}

void copy3(double d[3], const double s[3])
{
    std::memcpy(d, s, 3 * sizeof(double));
}

struct tPt {
    double x, y;
};

} // namespace

tContourFace* Contour_NewFaces(int n)
{
    if (n <= 0)
        return nullptr;
    // The zeroed memory comes from calloc, so it has to go back through free, as Contour_FreeFaces
    // does, and not through delete.
    return static_cast<tContourFace*>(std::calloc(static_cast<size_t>(n), sizeof(tContourFace)));
}

void Contour_FreeFaces(tContourFace* f)
{
    std::free(f);
}

void Contour_Free(tContour* c)
{
    // Resetting the whole record after the release also clears Radius and leaves Faces null, so a
    // second call frees nothing.
    if (!c)
        return;
    Contour_FreeFaces(c->Faces);
    *c = tContour{};
}

// The contour must be zeroed or hold faces built here, because its old Faces pointer is freed on
// success.
int Contour_NewCuboid(tContour* c, const char* name, double l, double w, double h)
{
    tContourFace* f = Contour_NewFaces(6);
    if (!f) {
        LogErrF(EC_Init, "%s: failed to allocate memory for cuboid envelope", name);
        return -1;
    }
    struct tRow {
        double p[3], u[3], v[3], n[3], len, half;
    };
    // Rows 0 to 3 go round the box as rear, left, front, right; top and bottom follow. With l = 4
    // and w = 2, face 1 starts at (0, 1, 0) and runs 4 m forward to (4, 1, 0), where face 2
    // starts. Contour_Update relies on this order.
    const tRow rows[6] = {
        {{0, -w / 2, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, w, h / 2},
        {{0, w / 2, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, l, h / 2},
        {{l, w / 2, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, w, h / 2},
        {{l, -w / 2, 0}, {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}, l, h / 2},
        {{0, 0, h / 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, l, w / 2},
        {{0, 0, -h / 2}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, l, w / 2},
    };
    for (int i = 0; i < 6; i++) {
        f[i].No = i;
        copy3(f[i].p, rows[i].p);
        copy3(f[i].u, rows[i].u);
        copy3(f[i].v, rows[i].v);
        copy3(f[i].n, rows[i].n);
        f[i].Len = rows[i].len;
        f[i].HalfExt = rows[i].half;
    }
    Contour_FreeFaces(c->Faces);
    c->Kind = ContourKind_Cuboid;
    c->nFaces = 6;
    c->Faces = f;
    return 0;
}

int Contour_Read(tInfo* inf, tContour* c, const char* name, const char* prefix, double* length,
                 double* width, double height)
{
    const std::string key = std::string(prefix) + "Contour";
    if (!iKeyHasValue(inf, key.c_str()))
        return 0;
    const int mirror = iGetIntDef(inf, (key + ".Mirror").c_str(), 1);

    int rows = 0;
    double* tab = iGetTableDef(inf, key.c_str(), nullptr, 2, &rows);
    if (!tab || rows < 1) {
        std::free(tab);
        LogErrF(EC_Init, "%s: failed to read contour table '%s'", name, key.c_str());
        return -1;
    }
    // The table holds all x values first, then all y values: with 3 rows, point 1 is tab[1] and
    // tab[4].
    std::vector<tPt> given(static_cast<size_t>(rows));
    for (int r = 0; r < rows; r++)
        given[r] = {tab[r], tab[rows + r]};
    std::free(tab);

    const int N = rows;
    if (given[0].x != 0 || given[0].y != 0) {
        LogErrF(EC_Init, "%s: First contour point must be x=0/y=0", name);
        return -1;
    }
    std::vector<tPt> pts;
    if (!mirror) {
        if (given[N - 1].x != 0 || given[N - 1].y != 0) {
            LogErrF(EC_Init, "%s: Last contour point must be x=0/y=0 if mirroring is disactive", name);
            return -1;
        }
        if (N - 1 > CONTOUR_MAX_POINTS) {
            LogErrF(EC_Init, "%s: Maximum number of possible contour points (=%d) exceeded", name,
                    CONTOUR_MAX_POINTS);
            return -1;
        }
        // The closing origin is dropped because the last edge wraps round to point 0; keeping it
        // would give an edge of length zero.
        pts.assign(given.begin(), given.end() - 1);
    } else {
        if (given[N - 1].y != 0) {
            LogErrF(EC_Init, "%s: Last contour point must be y=0 if mirroring is active", name);
            return -1;
        }
        for (const tPt& p : given)
            if (p.y < 0) {
                LogErrF(EC_Init, "%s: y position of contour points must be positive if mirroring is active",
                        name);
                return -1;
            }
        // Mirroring repeats all points but the first and last, which lie on the axis: 101 rows
        // give 200 points and pass, 102 give 202 and are refused.
        if (2 * N - 2 > CONTOUR_MAX_POINTS) {
            LogErrF(EC_Init, "%s: Maximum number of possible contour points (=%d) exceeded", name,
                    CONTOUR_MAX_POINTS);
            return -1;
        }
        /* 2N - 2 points: a lone origin gives none */
        if (N > 1)
            pts.assign(given.begin(), given.end());
        // Walking backwards keeps the ring's direction. (0,0), (0,1), (4,1), (4,0) gains (4,-1)
        // and then (0,-1).
        for (int k = N - 2; k >= 1; k--)
            pts.push_back({given[k].x, -given[k].y});
    }

    const int n = static_cast<int>(pts.size());
    if (n == 0) {
        /* a lone origin point: an envelope without faces that keeps the box's extents */
        Contour_FreeFaces(c->Faces);
        c->Faces = nullptr;
        c->nFaces = 0;
        c->Kind = ContourKind_User;
        return 0;
    }
    tContourFace* f = Contour_NewFaces(n);
    if (!f) {
        LogErrF(EC_Init, "%s: failed to allocate memory for contour envelope", name);
        return -1;
    }
    auto fail = [&](void) {
        Contour_FreeFaces(f);
        return -1;
    };
    for (int i = 0; i < n; i++) {
        const tPt& a = pts[i];
        const tPt& b = pts[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        // Checked before the division by len below. Only points that coincide exactly are caught.
        if (len == 0) {
            LogErrF(EC_Init, "%s: identical contour points detected", name);
            return fail();
        }
        tContourFace& F = f[i];
        F.No = i;
        setV(F.p, a.x, a.y, 0);
        F.Len = len;
        setV(F.u, dx / len, dy / len, 0);
        setV(F.v, 0, 0, -1);
        // This is u x v for v = (0, 0, -1), the left normal of the edge: u = (1, 0) gives n = (0,
        // 1).
        setV(F.n, -F.u[1], F.u[0], 0);
        F.HalfExt = height / 2;
    }
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        // The dot product is the cosine of the turn between neighbouring edges, so a turn of about
        // 172 degrees or more, an edge folding back on the one before, is refused.
        if (n > 1 && f[i].u[0] * f[j].u[0] + f[i].u[1] * f[j].u[1] <= -0.99) {
            LogErrF(EC_Init, "%s: areas %d and %d lie on each other", name, i, j);
            return fail();
        }
    }
    double xmin = pts[0].x, xmax = pts[0].x, ymin = pts[0].y, ymax = pts[0].y;
    for (const tPt& p : pts) {
        xmin = std::fmin(xmin, p.x);
        xmax = std::fmax(xmax, p.x);
        ymin = std::fmin(ymin, p.y);
        ymax = std::fmax(ymax, p.y);
    }
    const double len = xmax - xmin, wid = ymax - ymin;
    const double cx = xmin + len / 2, cy = (ymax + ymin) / 2;
    for (int i = 0; i < n; i++) {
        const tContourFace& F = f[i];
        const double mx = F.p[0] + F.u[0] * F.Len / 2 - cx;
        const double my = F.p[1] + F.u[1] * F.Len / 2 - cy;
        // The edge's midpoint, seen from the centre of the extents, must not lie against its
        // normal. For the edge (0,1) to (4,1) with centre (2,0) the product is 1; run the other
        // way it is -1 and fails. An inner edge of a deep notch that faces the centre fails too.
        if (mx * F.n[0] + my * F.n[1] < 0) {
            LogErrF(EC_Init,
                    "%s: Contour points must be defined in a clockwise direction and the origin should be "
                    "located in the middle of the lateral extent",
                    name);
            return fail();
        }
    }
    // Every check has passed, so the old faces can go.
    Contour_FreeFaces(c->Faces);
    c->Faces = f;
    c->nFaces = n;
    c->Kind = ContourKind_User;
    *length = len;
    *width = wid;
    return 0;
}

void Contour_Update(const tContour* c, tContourFace* g, const double R[9], const double t[3])
{
    const int n = c->nFaces;
    if (n <= 0 || !g)
        return;
    const tContourFace* L = c->Faces;
    if (c->Kind == ContourKind_User) {
        for (int i = 0; i < n; i++) {
            mulMV(R, L[i].u, g[i].u);
            mulMV(R, L[i].v, g[i].v);
            cross(g[i].u, g[i].v, g[i].n);
        }
    } else {
        // A box needs only face 0 rotated; the other axes are these three vectors with a sign,
        // which saves the remaining matrix products.
        double U[3], V[3], N[3];
        mulMV(R, L[0].u, U);
        mulMV(R, L[0].v, V);
        cross(U, V, N);
        /* the box's axes follow from face 0's: x = -N, y = U, z = -V */
        const struct {
            const double* a;
            double s;
        } ax[6][3] = {
            {{U, 1}, {V, 1}, {N, 1}},     /* rear */
            {{N, -1}, {V, 1}, {U, 1}},    /* left */
            {{U, -1}, {V, 1}, {N, -1}},   /* front */
            {{N, 1}, {V, 1}, {U, -1}},    /* right */
            {{N, -1}, {U, 1}, {V, -1}},   /* top */
            {{N, -1}, {U, -1}, {V, 1}},   /* bottom */
        };
        for (int i = 0; i < n && i < 6; i++) {
            scaled(ax[i][0].a, ax[i][0].s, g[i].u);
            scaled(ax[i][1].a, ax[i][1].s, g[i].v);
            scaled(ax[i][2].a, ax[i][2].s, g[i].n);
        }
    }
    // All start points must be in place before the corners are computed, since each face reads its
    // successor's p.
    for (int i = 0; i < n; i++) {
        mulMV(R, L[i].p, g[i].p);
        for (int k = 0; k < 3; k++)
            g[i].p[k] += t[k];
    }
    // One v and one half extent serve all side faces, as both builders give these the same values.
    const double e = L[0].HalfExt;
    const double* V = g[0].v;
    // The box's ring closes after four faces, so face 3 ends at face 0 and not at the top face.
    const int nSide = c->Kind == ContourKind_User ? n : (n < 4 ? n : 4);
    for (int i = 0; i < nSide; i++)
        corners(g[i], g[(i + 1) % nSide].p, V, e);
    if (c->Kind != ContourKind_User && n >= 6) {
        tContourFace& top = g[4];
        tContourFace& bot = g[5];
        const tContourFace& rear = g[0];
        const tContourFace& front = g[2];
        // Top and bottom share their corners with the rear and front faces, so these are copied.
        // The names change because v points sideways here: the top's start on its +v (left) side
        // is the rear face's upper end corner, CornerEndM.
        copy3(top.CornerStartP, rear.CornerEndM);
        copy3(top.CornerStartM, rear.CornerStartM);
        copy3(top.CornerEndP, front.CornerStartM);
        copy3(top.CornerEndM, front.CornerEndM);
        copy3(bot.CornerStartP, rear.CornerStartP);
        copy3(bot.CornerStartM, rear.CornerEndP);
        copy3(bot.CornerEndP, front.CornerEndP);
        copy3(bot.CornerEndM, front.CornerStartP);
    }
}
