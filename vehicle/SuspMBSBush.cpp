/*
 * The bushing of the multibody suspension kinds: reading, frame, quantities, print, the full
 * force evaluation between two moving points and the two reduced evaluations the kinds project
 * on a coordinate.
 */
#include "vehicle/SuspMBSBush.h"

#include "base/Log.h"
#include "numerics/DetMath.h"
#include "numerics/LinMap.h"
#include "numerics/Vec3.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <cmath>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using vec3::dot;
using vec3::cross;
using vec3::mulMV;
using vec3::mulMtV;
using vec3::mulMM;

/* The matrix product with its guard against an output that is also an input. The product is
 * formed in a local so that it stays right even then. */
void vecMatMat(const double* A, const double* B, double* out)
{
    if (A == out || B == out)
        LogErrF(EC_General, "'VEC_MatMat' uses same input and output vectors\n");
    double m[9];
    mulMM(A, B, m);
    for (int i = 0; i < 9; i++)
        out[i] = m[i];
}

/* Undamped spring force of direction i at the deflection t; a characteristic stores its slope. */
inline double springFrc(tSuspMBS_Bush* b, int i, double t)
{
    const double s = b->Length0[i] - t;
    tSuspMBS_BushDir& d = b->Dir[i];
    if (d.IsMap) {
        /* A characteristic that could not be read has failed the read (EC_Init) already; it
         * gives no force rather than a null dereference until the run ends. */
        if (d.Map == nullptr)
            return 0.0;
        d.c = LinMap_EvalSlope(d.Map, s);
        return LinMap_Eval(d.Map, s);
    }
    return d.c * s;
}

struct FreeDel {
    void operator()(void* p) const { std::free(p); }
};

/* One translational direction: number, or -1 for a characteristic table. 0, or -1 to stop. */
int readDir(tInfo* inf, const char* prefix, const char* axis, tSuspMBS_BushDir& d)
{
    char key[512];
    std::snprintf(key, sizeof key, "%sc_%s", prefix, axis);
    d.c = iGetDoubleDef(inf, key, -1.0);
    if (d.c == -1.0) {
        d.IsMap = 1;
        int rows = 0;
        std::unique_ptr<float, FreeDel> tab(iGetTableFloat(inf, key, 2, &rows));
        if (tab == nullptr || rows < 1)
            return 0;   /* the getter has reported it; reading goes on */
        char akey[540];
        std::snprintf(akey, sizeof akey, "%s.Amplify", key);
        const double amp = iGetDoubleDef(inf, akey, 1.0);
        /* column after column: deflections, then forces */
        float* f = tab.get() + rows;
        bool finite = true;
        for (int j = 0; j < rows; j++) {
            f[j] = (float)((double)f[j] * amp);
            finite = finite && std::isfinite(f[j]);
        }
        /* an amplification beyond the float range would give infinite forces in the run */
        d.Map = finite ? LinMap_NewFlt(tab.get(), f, rows, 0) : nullptr;
        if (d.Map == nullptr) {
            LogErrF(EC_Init, "Can't initalize characteristic '%s'", key);
            return -1;
        }
        return 0;
    }
    if (d.c < 0.0) {
        LogErrF(EC_Init, "Negative stiffness is set for '%s'", key);
        return -1;
    }
    return 0;
}

/* A three-value key; required ones fail on any getter failure, optional ones only on a
 * malformed value (absent keeps the field). */
int read3(tInfo* inf, const char* prefix, const char* name, double* into, bool required)
{
    char key[512];
    std::snprintf(key, sizeof key, "%s%s", prefix, name);
    int rows = 0;
    double buf[3] = {into[0], into[1], into[2]};
    if (required) {
        if (iGetTableBuf(inf, key, buf, 3, 3, &rows) != 0)
            return -1;
    } else {
        const int rc = iGetTableBufOpt(inf, key, buf, 3, 3, &rows);
        if (rc < 0)
            return -1;
        if (rc != 0)
            return iKeyExists(inf, key) ? -1 : 0;
    }
    /* capacity 3 with three columns: the getters accept one row and nothing more */
    for (int i = 0; i < 3; i++)
        into[i] = buf[i];
    return 0;
}

} // namespace

int SuspMBS_ReadBush(tInfo* inf, const char* body, const char* name, tSuspMBS_Bush* b)
{
    char prefix[400];
    std::snprintf(prefix, sizeof prefix, "%s.Bush%s.", body, name);
    static const char* const axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; i++)
        if (readDir(inf, prefix, axes[i], b->Dir[i]) != 0)
            return -1;
    if (read3(inf, prefix, "k", b->k, true) != 0)
        return -1;
    if (read3(inf, prefix, "cT", b->cT, false) != 0)
        return -1;
    /* a negative damping or torsional stiffness feeds energy in: the run became unstable
     * without naming the key */
    for (auto [what, v] : {std::pair{"k", b->k}, std::pair{"cT", b->cT}})
        for (int i = 0; i < 3; i++)
            if (!(v[i] >= 0)) {
                LogErrF(EC_Init, "Negative value %g is set for '%s%s'", v[i], prefix, what);
                return -1;
            }
    if (b->cT[0] != 0.0 || b->cT[1] != 0.0 || b->cT[2] != 0.0)
        b->WithRot = 1;
    if (read3(inf, prefix, "kT", b->kT, false) != 0)
        return -1;
    for (int i = 0; i < 3; i++)
        if (!(b->kT[i] >= 0)) {
            LogErrF(EC_Init, "Negative value %g is set for '%s%s'", b->kT[i], prefix, "kT");
            return -1;
        }
    if (read3(inf, prefix, "pos", b->pos, true) != 0
        || read3(inf, prefix, "pntaxis", b->pntaxis, true) != 0
        || read3(inf, prefix, "pntplane", b->pntplane, true) != 0
        || read3(inf, prefix, "Trq_KO", b->Trq_KO, false) != 0)
        return -1;

    double ex[3], p[3], n[3], ey[3];
    for (int i = 0; i < 3; i++) {
        ex[i] = b->pntaxis[i] - b->pos[i];
        p[i] = b->pntplane[i] - b->pos[i];
    }
    const double lx = std::sqrt(dot(ex, ex));
    if (lx == 0.0) {
        LogErrF(EC_Init, "Bushing position and point for x-axle are in the same point");
        return -1;
    }
    for (double& e : ex)
        e /= lx;
    cross(ex, p, n);
    const double ln = std::sqrt(dot(n, n));
    if (ln == 0.0) {
        LogErrF(EC_Init, "Bushing point for xy-plane is on the x-axle");
        return -1;
    }
    for (double& e : n)
        e /= ln;
    cross(n, ex, ey);
    for (int i = 0; i < 3; i++) {
        b->TrFrBush2Bdy[3 * i] = ex[i];
        b->TrFrBush2Bdy[3 * i + 1] = ey[i];
        b->TrFrBush2Bdy[3 * i + 2] = n[i];
    }
    return 0;
}

void SuspMBS_BushName(tDDictPrefix* pfx, const char* name, tSuspMBS_Bush* b)
{
    char q[300];
    std::snprintf(q, sizeof q, "Bush%s.Frc", name);
    DDefVecDouble4(pfx, q, "N", b->Frc, DVA_None);
    std::snprintf(q, sizeof q, "Bush%s.Trq", name);
    DDefVecDouble4(pfx, q, "Nm", b->Trq, DVA_None);
    std::snprintf(q, sizeof q, "Bush%s.t", name);
    DDefVecDouble4NoDot(pfx, q, "m", b->t, DVA_None);
    std::snprintf(q, sizeof q, "Bush%s.v", name);
    DDefVecDouble4NoDot(pfx, q, "m/s", b->v, DVA_None);
    std::snprintf(q, sizeof q, "Bush%s.r", name);
    DDefVecDouble4NoDot(pfx, q, "rad", b->r, DVA_None);
}

void SuspMBS_PrintBush(const char* label, const tSuspMBS_Bush* b)
{
    Log("Bushing %s:\n", label);
    Log("        Position:        %8.4f %8.4f %8.4f [m]\n", b->pos[0], b->pos[1], b->pos[2]);
    Log("        Damping:         %8.4f %8.4f %8.4f [Ns/m]\n", b->k[0], b->k[1], b->k[2]);
    Log("        Rot.Stiff.:      %8.4f %8.4f %8.4f [Nm/rad]\n", b->cT[0], b->cT[1], b->cT[2]);
    Log("        Rot.Damp.:       %8.4f %8.4f %8.4f [Nms/rad]\n", b->kT[0], b->kT[1], b->kT[2]);
    Log("        Trq_KO:          %8.4f %8.4f %8.4f [Nm]\n", b->Trq_KO[0], b->Trq_KO[1],
        b->Trq_KO[2]);
    Log("        Trq:             %8.4f %8.4f %8.4f [Nm]\n", b->Trq[0], b->Trq[1], b->Trq[2]);
    Log("        Length0:         %8.4f %8.4f %8.4f [mm]\n", b->Length0[0] * 1000.0,
        b->Length0[1] * 1000.0, b->Length0[2] * 1000.0);
    Log("        Frc:             %8.4f %8.4f %8.4f [N]\n", b->Frc[0], b->Frc[1], b->Frc[2]);
    const double* M = b->TrFrBush2Bdy;
    Log("        TrFrBush2Bdy:    %8.4f %8.4f %8.4f\n"
        "                         %8.4f %8.4f %8.4f\n"
        "                         %8.4f %8.4f %8.4f\n",
        M[0], M[1], M[2], M[3], M[4], M[5], M[6], M[7], M[8]);
    Log("\n");
}

void SuspMBS_BushTransform(tSuspMBS_Bush* b)
{
    double l[3];
    mulMtV(b->TrFrBush2Bdy, b->Length0, l);
    for (int i = 0; i < 3; i++)
        b->Length0[i] = l[i];
}

void SuspMBS_BushFrc(tSuspMBS_Bush* b, const tSuspMBS_Pnt* A, const tSuspMBS_Pnt* B, double dt)
{
    vecMatMat(A->Tr2Fr0, b->TrFrBush2Bdy, b->TrFrBush2Fr0);
    for (int i = 0; i < 3; i++) {
        b->dPos[i] = B->t_0[i] - A->t_0[i];
        b->dVel[i] = B->v_0[i] - A->v_0[i];
    }
    mulMtV(b->TrFrBush2Fr0, b->dPos, b->t);
    mulMtV(b->TrFrBush2Fr0, b->dVel, b->v);
    for (int i = 0; i < 3; i++)
        b->Frc[i] = springFrc(b, i, b->t[i]) - b->k[i] * b->v[i];
    mulMV(b->TrFrBush2Fr0, b->Frc, b->Frc_0);
    if (b->WithRot == 0)
        return;

    const double* RA = b->TrFrBush2Fr0;
    double RB[9];
    mulMM(B->Tr2Fr0, b->TrFrBush2Bdy, RB);
    /* column j of a row-major matrix M: M[j], M[3 + j], M[6 + j] */
    auto colDot = [](const double* P, int i, const double* Q, int j) {
        return P[i] * Q[j] + P[3 + i] * Q[3 + j] + P[6 + i] * Q[6 + j];
    };
    const double rPrev[3] = {b->r[0], b->r[1], b->r[2]};
    /* rounding may put the sine a hair beyond 1 */
    const double s = std::fmax(-1.0, std::fmin(1.0, colDot(RA, 2, RB, 1)));
    b->r[0] = detmath::asin(s);
    b->r[1] = detmath::atan2(-colDot(RA, 2, RB, 0), colDot(RA, 2, RB, 2));
    b->r[2] = detmath::atan2(-colDot(RA, 0, RB, 1), colDot(RA, 1, RB, 1));
    for (int i = 0; i < 3; i++) {
        double trq = b->Trq_KO[i] - b->cT[i] * b->r[i];
        if (dt != 0.0)
            trq -= b->kT[i] * (b->r[i] - rPrev[i]) / dt;
        b->Trq[i] = trq;
    }
    mulMV(b->TrFrBush2Fr0, b->Trq, b->Trq_0);
}

double SuspMBS_BushSetState(tSuspMBS_Bush* b, int set, const double* defl, const double* u)
{
    if (set != 0) {
        for (int i = 0; i < 3; i++) {
            b->t[i] = defl[i];
            b->Frc[i] = springFrc(b, i, defl[i]);
        }
    }
    for (int i = 0; i < 3; i++)
        b->wTrans[i] = u[i];
    return dot(u, b->Frc);
}

double SuspMBS_RotFromAngles(tSuspMBS_Bush* b, int set, const double* angles, const double* w)
{
    if (b->WithRot == 0)
        return 0.0;
    if (set != 0) {
        for (int i = 0; i < 3; i++) {
            b->r[i] = angles[i];
            b->Trq[i] = b->Trq_KO[i] - b->cT[i] * angles[i];
        }
    }
    double sx, cx, sz, cz;
    detmath::sincos(b->r[0], &sx, &cx);
    detmath::sincos(b->r[2], &sz, &cz);
    b->wRot[0] = w[0] * cz - w[1] * sz * cx;
    b->wRot[1] = w[0] * sz + w[1] * cz * cx;
    b->wRot[2] = w[1] * sx + w[2];
    return dot(b->wRot, b->Trq);
}

void SuspMBS_FreeBushMaps(tSuspMBS_Bush* b)
{
    for (tSuspMBS_BushDir& d : b->Dir)
        LinMap_Delete(d.Map);
}
