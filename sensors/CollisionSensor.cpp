/*
 * Collision sensor. Per cycle: the body faces are moved to the global frame, then the traffic
 * is scanned from the last partner on (so a lasting contact is found first and not counted
 * again) with cheap rejections first: hidden, bounding spheres, height; only faces that
 * straddle a body face's plane reach the face-pair test; last cycle's partner stays one while
 * the outlines still overlap. The wheels are cylinders tested against the objects' side faces
 * clipped to the wheel's slab.
 */
#include "sensors/CollisionSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/Vec3.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "traffic/Traffic.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Finds which traffic object the vehicle's body or a wheel touches and counts new contacts.
// CollisionSensor_New builds the body faces in their own frame, settles sizes and radii and
// allocates the global copy. CollisionSensor_Calc refills that copy from the vehicle's pose and
// hands a touch test to scan, once for the body and, if switched on, once per wheel. They share
// this one record, whose ids are both the output and the next cycle's starting point. Calc does
// nothing until New has left the record active.
tCollisionSensor CollisionSensor{};

namespace {

constexpr const char* Module = "CollisionSensor";
// Bytes in the contour message: a 20-byte head and 8 bytes per point, so (1620 - 20) / 8 = 200
// points fit.
constexpr int MsgSize = 1620;

using vec3::dot;
using vec3::sub;

// Puts the corners in ring order: 0-1 and 2-3 are edges along u, 1-2 and 3-0 edges along v.
// straddles, the edge table of the cross test and the chord search in faceTouchesWheel depend on
// this order.
void corners(const tContourFace& f, const double* c[4])
{
    c[0] = f.CornerEndP;
    c[1] = f.CornerStartP;
    c[2] = f.CornerStartM;
    c[3] = f.CornerEndM;
}

// Frees the contour and the global faces before the reset, which drops their pointers. The reset
// leaves the ids at 0, so New has to set them to -1 itself.
void clearRecord(void)
{
    tCollisionSensor& cs = CollisionSensor;
    Contour_Free(&cs.Contour);
    Contour_FreeFaces(cs.EnvInertial);
    cs = tCollisionSensor{};
}

/* The motorcycle's two wheels sit in slots 0 and 2 of the four-wheel layout. */
int wheelSlot(int i)
{
    return SimCore.VhclClass == 2 ? 2 * i : i;
}

// The clamp keeps the wheel loops inside Whl, which has eight entries.
int nWheelsOf(void)
{
    if (SimCore.VhclClass == 2)
        return 2;
    return std::clamp<int>(Vehicle.nWheels, 0, 8);
}

/* Object faces tested against the body: the side faces of a cuboid, all faces of a contour. */
int sideFaces(const tTrafficObj& t)
{
    if (!t.EnvGlobal)
        return 0;
    return t.Envelope.Kind == ContourKind_User ? t.Envelope.nFaces : std::min(4, t.Envelope.nFaces);
}

// True when an edge has its ends on opposite sides of the plane. A corner exactly in the plane
// gives a product of zero and is no crossing: s = {1, 1, -1, -1} straddles, s = {1, 1, 0, 0} does
// not.
bool straddles(const double s[4])
{
    return s[1] * s[2] < 0 || s[3] * s[2] < 0 || s[0] * s[1] < 0 || s[0] * s[3] < 0;
}

bool facePair(const tContourFace& vf, const tContourFace& of)
{
    const double* c[4];
    corners(of, c);
    double off[4][3], s[4];
    for (int k = 0; k < 4; k++) {
        sub(c[k], vf.p, off[k]);
        s[k] = dot(vf.n, off[k]);
    }
    return straddles(s) && CollisionSensor_FaceCrossTest(&vf, &of, off, s) == 1;
}

/* Whether x lies inside the prism of the vertical faces f[0..nf), in the plane normal to up
 * (crossing number over the faces' start points, so a concave contour works too). */
bool insidePlan(const double x[3], const tContourFace* f, int nf, const double up[3])
{
    if (nf < 3)
        return false;
    double e1[3], e2[3];
    // e1 is the first face's u without its part along up, and e2 = up x e1 completes the axes of
    // the plane. If u is parallel to up nothing is left to scale by, and the test below gives up.
    const double uu = dot(f[0].u, up);
    for (int k = 0; k < 3; k++)
        e1[k] = f[0].u[k] - uu * up[k];
    const double n1 = std::sqrt(dot(e1, e1));
    if (!(n1 > 0))
        return false;
    for (int k = 0; k < 3; k++)
        e1[k] /= n1;
    e2[0] = up[1] * e1[2] - up[2] * e1[1];
    e2[1] = up[2] * e1[0] - up[0] * e1[2];
    e2[2] = up[0] * e1[1] - up[1] * e1[0];
    const double px = dot(x, e1), py = dot(x, e2);
    bool in = false;
    for (int i = 0, j = nf - 1; i < nf; j = i++) {
        const double xi = dot(f[i].p, e1), yi = dot(f[i].p, e2);
        const double xj = dot(f[j].p, e1), yj = dot(f[j].p, e2);
        // An edge counts when its ends lie on different sides of y = py and it meets that line
        // beyond px; an odd number of hits means inside. The first condition also makes yi and yj
        // differ, so the division is never by zero. In a square from 0 to 2, the point (1, 1) hits
        // only the edge x = 2 and is inside.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

/* The face tests see only faces that cut each other, so a partner whose outline has moved
 * wholly inside the body's (or the body's inside its own) would drop out while the two still
 * overlap, and the contact would count again when it leaves. Checked for last cycle's partner
 * only: the height test has already found the two overlapping in height. */
bool stillOverlaps(const tTrafficObj& t, int nf, const double ez[3])
{
    const tCollisionSensor& cs = CollisionSensor;
    // Only a cuboid's side faces are used, as its top and bottom are not part of the outline that
    // insidePlan walks.
    const int nBody = cs.Contour.Kind == ContourKind_Cuboid ? std::min(4, cs.Contour.nFaces) : cs.Contour.nFaces;
    for (int k = 0; k < nf; k++)
        if (insidePlan(t.EnvGlobal[k].CornerStartP, cs.EnvInertial, nBody, ez))
            return true;
    // The object's outline is taken across its own height axis, the reverse of its first face's v,
    // so a tilted object is tested in its own attitude.
    const double up[3] = {-t.EnvGlobal[0].v[0], -t.EnvGlobal[0].v[1], -t.EnvGlobal[0].v[2]};
    for (int j = 0; j < nBody; j++)
        if (insidePlan(cs.EnvInertial[j].p, t.EnvGlobal, nf, up))
            return true;
    return false;
}

bool bodyTouches(const tTrafficObj& t, const double origin[3], const double ez[3], bool lastPartner)
{
    tCollisionSensor& cs = CollisionSensor;
    if (t.State == 0)
        return false;
    double d[3];
    sub(t.t, origin, d);
    const double rr = t.Envelope.Radius + cs.Contour.Radius;
    if (dot(d, d) > rr * rr)
        return false;
    const int nf = sideFaces(t);
    if (nf <= 0)
        return false;
    double bottom[3], top[3];
    for (int k = 0; k < 3; k++) {
        bottom[k] = origin[k] - cs.Height / 2 * ez[k];
        top[k] = origin[k] + cs.Height / 2 * ez[k];
    }
    // StartM serves as an object face's upper corner and StartP as its lower one. The object is
    // out of reach when no upper corner rises above the body's lower plane, or no lower corner
    // dips under its upper plane. With the body from 0.2 to 1.5 m, an object that reaches up to
    // 0.1 m is dropped.
    bool allBelow = true, allAbove = true;
    for (int k = 0; k < nf; k++) {
        double e[3];
        sub(t.EnvGlobal[k].CornerStartM, bottom, e);
        if (dot(ez, e) > 0)
            allBelow = false;
        sub(t.EnvGlobal[k].CornerStartP, top, e);
        if (dot(ez, e) < 0)
            allAbove = false;
    }
    if (allBelow || allAbove)
        return false;
    const bool cuboidBody = cs.Contour.Kind == ContourKind_Cuboid;
    const int nBody = cuboidBody ? (cs.AboveBelowOn ? std::min(6, cs.Contour.nFaces) : std::min(4, cs.Contour.nFaces))
                                 : cs.Contour.nFaces;
    const bool objTopBottom = cs.AboveBelowOn && t.Envelope.Kind == ContourKind_Cuboid && t.Envelope.nFaces >= 6;
    for (int j = 0; j < nBody; j++) {
        const tContourFace& vf = cs.EnvInertial[j];
        for (int k = 0; k < nf; k++)
            if (facePair(vf, t.EnvGlobal[k]))
                return true;
        if (objTopBottom)
            for (int k = 4; k < 6; k++)
                if (facePair(vf, t.EnvGlobal[k]))
                    return true;
    }
    return lastPartner && stillOverlaps(t, nf, ez);
}

/* Nearest point of segment P1-P2 to C, then its distance to the axis through C along A. */
bool segTouchesWheel(const double P1[3], const double P2[3], const double C[3], const double A[3], double R)
{
    double d[3];
    sub(P2, P1, d);
    const double len = std::sqrt(dot(d, d));
    double Q[3];
    if (len <= 0) {
        std::memcpy(Q, P1, sizeof Q);
    } else {
        for (double& x : d)
            x /= len;
        double e2[3], e1[3];
        sub(C, P2, e2);
        sub(C, P1, e1);
        if (dot(d, e2) >= 0)
            std::memcpy(Q, P2, sizeof Q);
        else if (dot(d, e1) <= 0)
            std::memcpy(Q, P1, sizeof Q);
        else
            for (int k = 0; k < 3; k++)
                Q[k] = P1[k] + dot(d, e1) * d[k];
    }
    double w[3];
    sub(Q, C, w);
    // Taking out the part of w along A leaves the distance from the axle; A must have unit length.
    // With A = (0, 1, 0) and w = (0.3, 0.1, 0), r2 is 0.09, a touch for R = 0.35.
    const double aw = dot(A, w);
    double r2 = 0;
    for (int k = 0; k < 3; k++) {
        const double x = w[k] - aw * A[k];
        r2 += x * x;
    }
    return r2 <= R * R;
}

/* The part of segment a-b with |A.(x - C)| <= hw; false when none. */
bool clipToSlab(const double a[3], const double b[3], const double C[3], const double A[3], double hw,
                double outA[3], double outB[3])
{
    double da[3], db[3];
    sub(a, C, da);
    sub(b, C, db);
    // sa and sb are the ends' positions along the axle, and t runs from 0 at a to 1 at b. For sa =
    // -0.3, sb = 0.1 and hw = 0.1, ta is 0.2 / 0.4 = 0.5 and tb is 0.4 / 0.4 = 1, so the second
    // half is kept.
    const double sa = dot(A, da), sb = dot(A, db);
    double t0 = 0, t1 = 1;
    const double ds = sb - sa;
    if (ds == 0) {
        if (std::fabs(sa) > hw)
            return false;
    } else {
        double ta = (-hw - sa) / ds, tb = (hw - sa) / ds;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    for (int k = 0; k < 3; k++) {
        outA[k] = a[k] + t0 * (b[k] - a[k]);
        outB[k] = a[k] + t1 * (b[k] - a[k]);
    }
    return true;
}

// Tests up to four segments of the face against the wheel: its two edges along v, clipped to the
// slab, and its cuts with the wheel's two side planes. A face with all corners beyond the same
// side plane is dropped first.
bool faceTouchesWheel(const tContourFace& f, const double C[3], const double A[3], double hw, double R)
{
    const double* c[4];
    corners(f, c);
    double sgn[4];
    bool allPlus = true, allMinus = true;
    for (int k = 0; k < 4; k++) {
        double d[3];
        sub(c[k], C, d);
        sgn[k] = dot(A, d);
        if (!(sgn[k] > hw))
            allPlus = false;
        if (!(sgn[k] < -hw))
            allMinus = false;
    }
    if (allPlus || allMinus)
        return false;
    /* the two height edges within the slab */
    const int edges[2][2] = {{2, 1}, {3, 0}};
    for (const auto& e : edges) {
        double p1[3], p2[3];
        if (clipToSlab(c[e[0]], c[e[1]], C, A, hw, p1, p2) && segTouchesWheel(p1, p2, C, A, R))
            return true;
    }
    /* the chord of the face on each side plane that cuts it */
    for (double side : {hw, -hw}) {
        double pts[4][3];
        int n = 0;
        for (int k = 0; k < 4 && n < 4; k++) {
            const int m = (k + 1) % 4;
            // a and b are the edge ends' distances from the side plane. A strict sign change gives
            // a point in between: a = 0.02 and b = -0.06 give t = 0.02 / 0.08 = 0.25. A corner
            // exactly on the plane is taken only as the start of an edge, so it is not entered
            // again as the end of the edge before.
            const double a = sgn[k] - side, b = sgn[m] - side;
            if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
                const double t = a / (a - b);
                for (int q = 0; q < 3; q++)
                    pts[n][q] = c[k][q] + t * (c[m][q] - c[k][q]);
                n++;
            } else if (a == 0) {
                std::memcpy(pts[n++], c[k], sizeof pts[0]);
            }
        }
        if (n >= 2 && segTouchesWheel(pts[0], pts[1], C, A, R))
            return true;
    }
    return false;
}

bool wheelTouches(const tTrafficObj& t, const double C[3], const double A[3], double hw, double R)
{
    if (t.State == 0)
        return false;
    double d[3];
    sub(t.t, C, d);
    const double rr = t.Envelope.Radius + R;
    if (dot(d, d) > rr * rr)
        return false;
    const int nf = sideFaces(t);
    if (nf <= 0)
        return false;
    double Sp[3], Sm[3];
    for (int k = 0; k < 3; k++) {
        Sp[k] = C[k] + hw * A[k];
        Sm[k] = C[k] - hw * A[k];
    }
    bool allBeyondPlus = true, allBeyondMinus = true;
    // Both start corners are looked at, because with a tilted axle or object either may lie nearer
    // to the wheel.
    for (int k = 0; k < nf; k++)
        for (const double* c : {t.EnvGlobal[k].CornerStartM, t.EnvGlobal[k].CornerStartP}) {
            double e[3];
            sub(c, Sp, e);
            if (dot(A, e) < 0)
                allBeyondPlus = false;
            sub(c, Sm, e);
            if (dot(A, e) > 0)
                allBeyondMinus = false;
        }
    if (allBeyondPlus || allBeyondMinus)
        return false;
    for (int k = 0; k < nf; k++)
        if (faceTouchesWheel(t.EnvGlobal[k], C, A, hw, R))
            return true;
    return false;
}

/* Scan order: from the last partner's index, wrapping. */
template <class Touch>
int32_t scan(int32_t prev, Touch touches)
{
    const int n = std::max(Traffic.nObjs, 0);
    int start = prev >= 0 ? Traffic_GetIdxByObjId(prev) : 0;
    // An index outside the list falls back to 0. With n = 5 and start = 3 the order is 3, 4, 0, 1,
    // 2, and the first object touched ends the scan.
    if (start < 0 || start >= n)
        start = 0;
    for (int i = 0; i < n; i++) {
        const tTrafficObj* t = Traffic_GetByIdx((start + i) % n);
        if (t && touches(*t))
            return t->ObjId;
    }
    return -1;
}

void putF(uint8_t* p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int b = 0; b < 4; b++)
        p[b] = static_cast<uint8_t>(u >> (24 - 8 * b));
}

} // namespace

void CollisionSensor_Init(void)
{
    clearRecord();
}

void CollisionSensor_Delete(void)
{
    clearRecord();
}

tCollisionSensor* CollisionSensor_GetData(void)
{
    return &CollisionSensor;
}

int CollisionSensor_New(tInfo* inf)
{
    clearRecord();
    tCollisionSensor& cs = CollisionSensor;
    cs.Active = iGetIntDef(inf, "Sensor.Collision.Active", 0);
    if (cs.Active == 0)
        return 0;

    tDDictPrefix* pfx = DDictPrefixNew("%s", "");
    DDictPrefixSet(pfx, "Sensor.Collision.Vhcl.");
    // The dictionary gets addresses inside the global record. clearRecord overwrites that record
    // in place, so they stay valid after a failure or in a later run.
    DDefInt(pfx, "Fr1.Count", "", &cs.Count, DVA_None);
    DDefInt(pfx, "Fr1.ObjId", "", &cs.ObjId, DVA_None);
    const int nW = nWheelsOf();
    for (int i = 0; i < nW; i++) {
        DDictPrefixSet(pfx, "Sensor.Collision.Vhcl.W%s.", Vehicle_WheelName(i));
        DDefInt(pfx, "Count", "", &cs.Whl[i].Count, DVA_None);
        DDefInt(pfx, "ObjId", "", &cs.Whl[i].ObjId, DVA_None);
    }
    DDictPrefixDelete(pfx);

    // Checked after the quantities are defined, so that they exist in a run without traffic too.
    if (Traffic.nObjs <= 0) {
        cs.Active = 0;
        return 0;
    }
    cs.ObjId = -1;
    const double* sk = Vehicle.OuterSkin;
    cs.Length = sk[3] - sk[0];
    cs.Width = sk[1] - sk[4];
    cs.Height = sk[5] - sk[2];
    cs.xOff = sk[0];
    cs.zOff = sk[2];
    cs.Height = iGetDoubleDef(inf, "Sensor.Collision.Fr1.Contour.height", cs.Height);
    cs.xOff = iGetDoubleDef(inf, "Sensor.Collision.Fr1.Contour.xOff", sk[0]);
    cs.zOff = iGetDoubleDef(inf, "Sensor.Collision.Fr1.Contour.zOff", sk[2]);
    cs.WithWheels = iGetIntDef(inf, "Sensor.Collision.WithWheels", 0);
    for (int i = 0; i < 8; i++)
        cs.Whl[i].ObjId = -1;
    if (cs.WithWheels)
        for (int i = 0; i < nW; i++) {
            const tVehicleWheelCfg& w = Vehicle.WheelCfg[wheelSlot(i)];
            cs.Whl[i].Radius = w.NomRadius;
            // The cylinder is symmetric about the wheel centre, so an offset tyre is covered by
            // widening both sides: a width of 0.2 and an offset of 0.03 give 0.1 + 0.03 = 0.13.
            cs.Whl[i].HalfWidth = 0.5 * w.NomWidth + std::fabs(w.WhlOffset);
        }

    // A failure also leaves Active at 0, so CollisionSensor_Calc returns at once.
    auto fail = [&]() {
        clearRecord();
        return -1;
    };
    if (Contour_Read(inf, &cs.Contour, Module, "Sensor.Collision.Fr1.", &cs.Length, &cs.Width, cs.Height) < 0)
        return fail();
    if (cs.Contour.Kind == ContourKind_Cuboid && Contour_NewCuboid(&cs.Contour, Module, cs.Length, cs.Width, cs.Height) < 0)
        return fail();
    cs.EnvInertial = Contour_NewFaces(cs.Contour.nFaces);
    if (!cs.EnvInertial) {
        LogErrF(EC_Init, "%s: failed to allocate memory for envelope (inertial frame)", Module);
        return fail();
    }
    // The sphere sits on the envelope origin, at the rear end and mid height, so the farthest
    // corner is the full length but only half the width and height away. Length 4, width 2 and
    // height 1 give sqrt(1 + 16 + 0.25), about 4.15.
    cs.Contour.Radius = std::sqrt(0.25 * cs.Width * cs.Width + cs.Length * cs.Length + 0.25 * cs.Height * cs.Height);
    // A rigid move changes neither length nor half extent, so the values that the cross test reads
    // from the global faces are set once here.
    for (int k = 0; k < cs.Contour.nFaces; k++) {
        cs.Contour.Faces[k].No = k;
        cs.EnvInertial[k].No = k;
        cs.EnvInertial[k].Len = cs.Contour.Faces[k].Len;
        cs.EnvInertial[k].HalfExt = cs.Contour.Faces[k].HalfExt;
    }
    cs.AboveBelowOn = cs.Contour.Kind == ContourKind_User ? 0 : iGetIntDef(inf, "Sensor.Collision.Fr1.AboveBelowOn", 0);
    cs.zMid = cs.zOff + 0.5 * cs.Height;
    CollisionSensor_PublishContour();
    return 0;
}

// Cuts the object face G with the plane of F and tests the chord against F's rectangle, which
// spans 0..L along u and -H..H along v, seen from p. Without a sign change in s no edge crosses
// and the result is 0.
int CollisionSensor_FaceCrossTest(const tContourFace* F, const tContourFace* G, const double off[4][3], const double s[4])
{
    const double L = F->Len, H = F->HalfExt;
    double a[4], b[4];
    for (int k = 0; k < 4; k++) {
        a[k] = dot(F->u, off[k]);
        b[k] = dot(F->v, off[k]);
    }
    auto all = [&](auto pred) { return pred(0) && pred(1) && pred(2) && pred(3); };
    if (all([&](int k) { return a[k] > L; }) || all([&](int k) { return a[k] < 0; })
        || all([&](int k) { return b[k] < -H; }) || all([&](int k) { return b[k] > H; }))
        return 0;

    const double* c[4];
    corners(*G, c);
    /* crossing edges in the fixed order, each as a line through a corner along u or v */
    struct { bool cross; const double* q; const double* dir; } edges[4] = {
        {s[1] * s[2] < 0, c[2], G->v}, {s[1] * s[0] < 0, c[1], G->u},
        {s[0] * s[3] < 0, c[3], G->v}, {s[2] * s[3] < 0, c[2], G->u}};
    double X[2][3];
    int n = 0;
    // The sign change already puts the crossing within the edge, so t needs no limits, and dir may
    // have any length, as t scales with it. Two crossings make the chord.
    for (int e = 0; e < 4 && n < 2; e++) {
        if (!edges[e].cross)
            continue;
        double pq[3];
        sub(F->p, edges[e].q, pq);
        const double den = dot(F->n, edges[e].dir);
        const double t = den != 0 ? dot(F->n, pq) / den : 0;
        for (int k = 0; k < 3; k++)
            X[n][k] = edges[e].q[k] + t * edges[e].dir[k];
        n++;
    }
    if (n < 2)
        return 0;
    double xa[2], xb[2];
    for (int i = 0; i < 2; i++) {
        double d[3];
        sub(X[i], F->p, d);
        xa[i] = dot(F->u, d);
        xb[i] = dot(F->v, d);
    }
    if ((xa[0] > L && xa[1] > L) || (xa[0] < 0 && xa[1] < 0) || (xb[0] < -H && xb[1] < -H) || (xb[0] > H && xb[1] > H))
        return 0;
    auto inA = [&](double x) { return x >= 0 && x <= L; };
    auto inB = [&](double x) { return x >= -H && x <= H; };
    // The chord is not wholly beyond any one side here. If both ends lie within the a range, it
    // must pass through the b range somewhere between them, and the same holds with a and b
    // exchanged.
    if ((inA(xa[0]) && inA(xa[1])) || (inB(xb[0]) && inB(xb[1])))
        return 1;
    double e[3];
    sub(X[1], X[0], e);
    const double len = std::sqrt(dot(e, e));
    if (len > 0)
        for (double& x : e)
            x /= len;
    const double ve = dot(F->v, e);
    if (ve != 0) {
        const double ue = dot(F->u, e);
        // For the other chords, a is taken where the chord's line meets the borders b = -H and b =
        // H. With L = 2, H = 1, xa = {-1, 1} and xb = {0.5, 2.5} this gives -2.5 and -0.5, both
        // outside 0..L, so no contact.
        for (double bLine : {-H, H}) {
            const double t = (bLine - xb[0]) / ve;
            if (inA(xa[0] + t * ue))
                return 1;
        }
        return 0;
    }
    return inA(xa[0]) || inA(xa[1]) ? 1 : 0;
}

int CollisionSensor_Calc(void)
{
    tCollisionSensor& cs = CollisionSensor;
    if (!cs.Active || SimCore.State != SCState_Simulate || !cs.EnvInertial)
        return 0;
    const tBodyFrame& fr = Vehicle.Fr1;
    const double* R = fr.Tr2Fr0;
    // R is stored row by row, so its columns, the body axes in the global frame, are every third
    // element.
    const double ex[3] = {R[0], R[3], R[6]}, ez[3] = {R[2], R[5], R[8]};
    double origin[3];
    for (int k = 0; k < 3; k++)
        origin[k] = fr.t_0[k] + cs.xOff * ex[k] + cs.zMid * ez[k];
    Contour_Update(&cs.Contour, cs.EnvInertial, R, origin);

    const int32_t prev = cs.ObjId;
    cs.ObjId = scan(prev, [&](const tTrafficObj& t) { return bodyTouches(t, origin, ez, t.ObjId == prev); });
    // Starting from -1, the ids 7, 7, 9, -1, 9 give the counts 1, 1, 2, 2, 3: a direct change of
    // partner counts, and so does a return after a gap.
    if (cs.ObjId != -1 && cs.ObjId != prev)
        cs.Count++;

    if (!cs.WithWheels)
        return 0;
    const int nW = nWheelsOf();
    for (int i = 0; i < nW; i++) {
        tCollisionWheel& w = cs.Whl[i];
        const tVehicleWheel* st = Vehicle.Wheel[wheelSlot(i)];
        if (!st)
            continue;
        /* The wheel record holds the centre in Fr1 and the carrier angles. */
        const double loc[3] = {st->tx, st->ty, st->tz};
        // The y axis turned by rx, then rz: zero angles give (0, 1, 0), rz of 90 degrees gives
        // (-1, 0, 0). Its length is 1, as the slab and distance tests need.
        const double axis[3] = {-std::cos(st->rx) * std::sin(st->rz), std::cos(st->rx) * std::cos(st->rz), std::sin(st->rx)};
        double C[3], A[3];
        for (int k = 0; k < 3; k++) {
            C[k] = fr.t_0[k] + R[k * 3] * loc[0] + R[k * 3 + 1] * loc[1] + R[k * 3 + 2] * loc[2];
            A[k] = R[k * 3] * axis[0] + R[k * 3 + 1] * axis[1] + R[k * 3 + 2] * axis[2];
        }
        const int32_t prevW = w.ObjId;
        w.ObjId = scan(prevW, [&](const tTrafficObj& t) { return wheelTouches(t, C, A, w.HalfWidth, w.Radius); });
        if (w.ObjId != -1 && w.ObjId != prevW)
            w.Count++;
    }
    return 0;
}

void CollisionSensor_PublishContour(void)
{
    const tCollisionSensor& cs = CollisionSensor;
    uint8_t msg[MsgSize] = {};
    // A cuboid leaves every byte but this id at zero and is still published.
    msg[1] = 30;
    if (cs.Contour.Kind == ContourKind_User) {
        /* The contour's points are the faces' start points in the envelope frame. */
        const int n = std::min(cs.Contour.nFaces, (MsgSize - 20) / 8);
        msg[2] = static_cast<uint8_t>(n >> 8);
        msg[3] = static_cast<uint8_t>(n);
        msg[4] = 1;
        putF(msg + 8, static_cast<float>(cs.xOff));
        putF(msg + 12, static_cast<float>(cs.zOff));
        putF(msg + 16, static_cast<float>(cs.Height));
        for (int k = 0; k < n; k++) {
            putF(msg + 20 + 8 * k, static_cast<float>(cs.Contour.Faces[k].p[0]));
            putF(msg + 24 + 8 * k, static_cast<float>(cs.Contour.Faces[k].p[1]));
        }
    }
    Anim_PublishMsg(30, msg, MsgSize);
}
