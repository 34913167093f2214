/*
 * Per-step calculation of a tire library instance: road contact and contact frame, contact-point
 * velocity and slips, vertical force from the deflection, the tyre routine over the
 * characteristics (combined slip, friction scaling, relaxation), rolling resistance, the
 * friction limit of the lateral force and the output frames.
 *
 * Frames: global (the road's), the wheel-carrier frame given by the orientation O, the contact
 * frame K (x rolling direction in the road plane, z the road normal) and the wheel-plane frame A
 * (x the rolling direction, y the spin axis, z = x * y). Matrices are row-major 3x3.
 *
 * Runs in the thread that calculates the tyre (main thread, or the start thread during the
 * static equilibrium); it writes only the instance and its context and allocates nothing.
 */
#include "tire/library/tireLibInt.h"

#include <algorithm>
#include <cmath>

namespace {

void transposeColsAsRow(const double* M, int col, double* v)
{
    v[0] = M[col];
    v[1] = M[3 + col];
    v[2] = M[6 + col];
}

void setCol(double* M, int col, const double* v)
{
    M[col] = v[0];
    M[3 + col] = v[1];
    M[6 + col] = v[2];
}

/* Friction of the peak table at the load fz on one side; linear between the table loads and
 * extrapolated with the end segments' slopes. A falling last slope would turn negative at large
 * loads and make the cut reverse the lateral force, so the value stays at 0 or above. */
double peakFriction(const tTireChars* c, double fz, bool positive)
{
    const double* mu = positive ? c->PeakMuPos : c->PeakMuNeg;
    const double* slope = positive ? c->PeakSlopePos : c->PeakSlopeNeg;
    int i = 0;
    while (i < 8 && fz > c->PeakFz[i + 1])
        i++;
    /* i is the segment [PeakFz[i], PeakFz[i+1]] (0..8); below the table the first, above the
     * last segment continues. */
    const double m = fz < c->PeakFz[0] ? mu[0] + slope[0] * (fz - c->PeakFz[0])
                                       : mu[i] + slope[i] * (fz - c->PeakFz[i]);
    return std::max(0.0, m);
}

/* Clears what jobs 3 and 12 start from, and what the TYDEX road step leaves. */
void clearStep(tTireInst* ti)
{
    vecFill(ti->Frc_A, 3, 0.0);
    vecFill(ti->Trq_A, 3, 0.0);
    vecFill(ti->Frc_K, 3, 0.0);
    vecFill(ti->Frc_KWork, 3, 0.0);
    vecFill(ti->Trq_WC_K, 3, 0.0);
    ti->Time = 0.0;
    ti->LongSlipState = ti->SlipAngleState = 0.0;
}

/* The TYDEX road is not supported: the routine is told once, then the step is refused. */
int tydexRoad(tTireInst* ti, const double* p0)
{
    const char* roadFile = ti->Job == 2 ? ti->TydexRoadData : nullptr;
    if (ti->Ctx->TydexRoad != nullptr)
        reinterpret_cast<tTireTydexRoadFunc>(ti->Ctx->TydexRoad)(ti->Time, p0, ti->Job,
                                                                 ti->TyreNo, roadFile);
    tireReport(TIRE_MSG_FATAL, "TydexRoad not yet supported (%s,%d)\n", "getroad", __LINE__);
    return -1;
}

/* Moves the contact point onto the tyre's cross-section contour of the inclination. */
void contourContact(tTireInst* ti, const double* A, const double* n, const double* roadPt,
                    double* r)
{
    tTireParams* p = ti->Ctx->Chars->Params;
    const int nc = p->nContour;
    const double g = std::fabs(ti->InclAngle);
    int k = 0;
    while (k + 1 < nc && p->ContourAngle[k + 1] <= g)
        k++;
    double y = p->ContourY[k], z = p->ContourZ[k];
    if (k + 1 < nc) {
        const double da = p->ContourAngle[k + 1] - p->ContourAngle[k];
        const double f = da > 0.0 ? (g - p->ContourAngle[k]) / da : 0.0;
        y += f * (p->ContourY[k + 1] - y);
        z += f * (p->ContourZ[k + 1] - z);
    }
    if (ti->InclAngle > 0.0)
        y = -y;
    p->ContourWork[1] = y;
    p->ContourWork[2] = z;

    const double off[3] = {0.0, y - p->ContourY[0], z - p->ContourZ[0]};
    double offG[3], q[3], zA[3];
    mat3MulVec(A, off, offG);
    vec3Add(r, offG, q);                /* relative to the centre */
    transposeColsAsRow(A, 2, zA);
    const double nz = vec3Dot(n, zA, nullptr);
    if (nz != 0.0) {
        double d[3];
        vec3Sub(roadPt, ti->WC_Pos, d);
        vec3Sub(d, q, d);
        const double s = vec3Dot(n, d, nullptr) / nz;
        for (int i = 0; i < 3; i++)
            q[i] += s * zA[i];
    }
    vec3Copy(q, r);
    ti->R0 = std::fabs(z);
    ti->RollRadius = std::fabs(z) * p->RadiusRatio;
}

} // namespace

void TireContactFrame(const double* s, const double* O, double* W, double* Wt, double* incl)
{
    double R1[3] = {1.0, 0.0, s[0]}, R2[3] = {0.0, 1.0, s[1]};
    vec3Scale(1.0 / vec3Norm(R1), R1, R1);
    vec3Scale(1.0 / vec3Norm(R2), R2, R2);
    double Tz[3], Ty[3];
    vec3Cross(R1, R2, Tz);
    vec3Scale(1.0 / vec3Norm(Tz), Tz, Tz);
    vec3Cross(Tz, R1, Ty);
    double T[9];
    setCol(T, 0, R1);
    setCol(T, 1, Ty);
    setCol(T, 2, Tz);

    double Tt[9], P[9];
    mat3Transpose(T, Tt);
    mat3Mul(Tt, O, P);
    *incl = std::asin(std::clamp(P[7], -1.0, 1.0));

    const double len = std::hypot(P[1], P[4]);
    if (!(len > 0.0))
        return;                         /* rolling direction undefined: keep the frame */
    const double yK[3] = {P[1] / len, P[4] / len, 0.0};
    const double xK[3] = {yK[1], -yK[0], 0.0};   /* y_K x z_K */
    /* W = (T [xK yK zK])^T: its rows are T xK, T yK, T zK. */
    double col[3];
    mat3MulVec(T, xK, col);
    vec3Copy(col, W);
    mat3MulVec(T, yK, col);
    vec3Copy(col, W + 3);
    vec3Copy(Tz, W + 6);
    mat3Transpose(W, Wt);
}

int TireGetRoad(tTireInst* ti, const double* O, double* W, double* Wt, double* A, double* At,
                double* AtWt, double* WA)
{
    tTireCtx* ctx = ti->Ctx;
    double zO[3], p0[3];
    transposeColsAsRow(O, 2, zO);
    for (int i = 0; i < 3; i++)
        p0[i] = ti->WC_Pos[i] - ti->RollRadius * zO[i];

    double n[3] = {0.0, 0.0, 1.0}, roadPt[3] = {0.0, 0.0, 0.0}, s[2] = {0.0, 0.0};
    double mu = 1.0;
    int area = 1;
    if (ctx->RoadKind == 1) {
        return tydexRoad(ti, p0);
    } else if (ctx->RoadKind == 2) {
        tTireRoadResult res{};
        if (ctx->RoadEval(ti->Road, 0, p0, &res) == 0) {
            area = res.Area;
            vec3Copy(res.Normal, n);
            mu = res.Mu;
            roadPt[0] = res.x;
            roadPt[1] = res.y;
            roadPt[2] = res.z;
            if (n[2] != 0.0) {
                s[0] = -n[0] / n[2];
                s[1] = -n[1] / n[2];
            }
        } else {
            /* Not an error: a flat road at the last contact height; the caller sees area 0. */
            area = 0;
            roadPt[0] = p0[0];
            roadPt[1] = p0[1];
            roadPt[2] = ti->CP_0[2];
        }
    }
    ti->RoadArea = area;
    vec3Copy(n, ti->RoadNormal_0);
    if (ti->Job != 0)                   /* the static equilibrium keeps its friction */
        ti->Mu = mu;

    mat3Copy(ti->ContactFrame, W);
    mat3Transpose(W, Wt);
    TireContactFrame(s, O, W, Wt, &ti->InclAngle);
    mat3Copy(W, ti->ContactFrame);

    double yW[3], zA[3];
    transposeColsAsRow(O, 1, yW);
    setCol(A, 0, W);
    setCol(A, 1, yW);
    vec3Cross(W, yW, zA);
    setCol(A, 2, zA);
    mat3Transpose(A, At);
    mat3Mul(At, Wt, AtWt);
    mat3Mul(W, A, WA);

    /* The point of the road plane in the wheel plane closest to the centre. */
    double t[3], b[3], d[3], r[3];
    vec3Cross(yW, n, t);
    const double tl = vec3Norm(t);
    if (tl > 0.0)
        vec3Scale(1.0 / tl, t, t);
    else
        vec3Copy(W, t);                 /* along the kept rolling direction */
    vec3Cross(n, t, b);
    vec3Sub(roadPt, ti->WC_Pos, d);
    const double yb = vec3Dot(yW, b, nullptr);
    const double c = yb != 0.0 ? -vec3Dot(yW, d, nullptr) / yb : 0.0;
    const double td = vec3Dot(t, d, nullptr);
    for (int i = 0; i < 3; i++)
        r[i] = d[i] - td * t[i] + c * b[i];

    if (ctx->Chars->Params->nContour > 0 && ti->Time > 0.0)
        contourContact(ti, A, n, roadPt, r);

    vec3Add(ti->WC_Pos, r, ti->CP_0);
    mat3MulVec(At, r, ti->CPVec_A);
    ti->LoadedRadius = -ti->CPVec_A[2];
    return 0;
}

void TireSlip(tTireInst* ti, double vx, double vy, double* vRoll)
{
    const tTireParams* p = ti->Ctx->Chars->Params;
    const double vr = ti->SpinRate * ti->RollRadius;
    const double d = vr - vx;
    const double avx = std::fabs(vx);
    *vRoll = vr;
    if (avx > 0.5) {
        ti->LongSlip = d / avx;
        ti->SlipAngle = std::atan2(vy, avx);
        if (ti->Update)
            ti->LongSlipState = ti->SlipAngleState = 0.0;
        return;
    }
    /* Below 0.5 m/s the slips come increasingly from states that integrate the slip
     * velocities, so that they stay bounded at standstill. */
    const double w = 2.0 * (0.5 - avx);
    const double xs = ti->LongSlipState + ti->dt * d * p->SlipCoeffLong;
    const double ys = ti->SlipAngleState + ti->dt * vy * p->SlipCoeffLat;
    ti->LongSlip = 2.0 * d * (1.0 - w) + w * xs;
    ti->SlipAngle = w * ys + (1.0 - w) * std::atan2(vy, 0.5);
    if (ti->Update) {
        ti->LongSlipState = xs;
        ti->SlipAngleState = ys;
    }
}

int tira(tTireInst* ti, double vRoll)
{
    if (ti->Frc_A[2] <= 0.001) {
        ti->Frc_A[0] = ti->Frc_A[1] = 0.0;
        vecFill(ti->Trq_A, 3, 0.0);
        return 0;
    }
    const double s = std::sin(ti->SlipAngle);
    const double c = ti->LongSlip * std::cos(ti->SlipAngle);
    const double r = std::min(1.0, std::sqrt(s * s + c * c));
    const double phi = std::atan2(s, c);

    TireCharEval(ti);
    const double fy = 1.0 + r * (std::fabs(std::sin(phi)) - 1.0);
    const double fx = 1.0 + r * (std::fabs(std::cos(phi)) - 1.0);
    ti->Frc_A[0] *= fx;
    ti->Frc_A[1] *= fy;
    ti->Trq_A[0] *= fy;
    ti->Trq_A[2] *= fy;
    if (std::fabs(vRoll) > 0.0)
        TireRelax(ti, std::fabs(vRoll));
    ti->Trq_A[1] = ti->Frc_A[0] * ti->CPVec_A[2];
    return 0;
}

int TireCalc(tTireInst* ti)
{
    tTireCtx* ctx = ti->Ctx;
    const tTireChars* chars = ctx->Chars;
    const tTireParams* par = chars->Params;
    const double* O = ti->WC_Rot;

    if (ti->Job == 3 || ti->Job == 12)
        clearStep(ti);

    double W[9], Wt[9], A[9], At[9], AtWt[9], WA[9];
    if (TireGetRoad(ti, O, W, Wt, A, At, AtWt, WA) != 0) {
        clearStep(ti);
        return -1;
    }

    /* Contact-point velocity in K: v - r x omega in the carrier frame, then to K. */
    double rG[3], rC[3], rw[3], vC[3], v0[3], vK[3];
    vec3Sub(ti->CP_0, ti->WC_Pos, rG);
    double Ot[9];
    mat3Transpose(O, Ot);
    mat3MulVec(Ot, rG, rC);
    vec3Cross(rC, ti->WC_RotVel, rw);
    vec3Sub(ti->WC_Vel, rw, vC);
    mat3MulVec(O, vC, v0);
    mat3MulVec(W, v0, vK);

    double vRoll = 0.0;
    TireSlip(ti, vK[0], vK[1], &vRoll);

    const double defl = ti->R0 - ti->LoadedRadius + ti->DeflOffset;
    double vA[3];
    mat3MulVec(AtWt, vK, vA);
    const double vz = vA[2];
    double fz = ti->VertStiff * defl - ti->VertDamp * vz;
    if (TireTIRAInMani != nullptr)
        TireTIRAInMani(ti->Time, vK[0], defl, -vz, &ti->SlipAngle, &ti->LongSlip, &fz);

    int res = 0;
    if (ti->Job == 12) {
        /* Set-up without horizontal forces: the load stays as computed, also when the wheel
         * hangs above the road. */
        ti->Frc_A[0] = ti->Frc_A[1] = 0.0;
        ti->Frc_A[2] = fz;
        vecFill(ti->Trq_A, 3, 0.0);
    } else {
        ti->Frc_A[2] = std::max(0.0, fz);
        res = TIRAEval(ti, vRoll);
        fz = ti->Frc_A[2];

        const double m = par->RollResist * fz * ti->LoadedRadius;
        if (vRoll > 1.0)
            ti->Trq_A[1] -= m;
        else if (vRoll < -1.0)
            ti->Trq_A[1] += m;
        else
            ti->Trq_A[1] -= m * vRoll;

        if (chars->Present[TIRE_MX] <= 0)
            ti->Trq_A[0] = -ti->CPVec_A[2] * ti->Frc_A[1];

        double fK[3];
        mat3MulVec(WA, ti->Frc_A, fK);
        double u = (ti->Mu / par->MuMeas) * fK[2];
        if (fK[2] >= 0.0)
            u *= peakFriction(chars, fK[2], ti->SlipAngle >= 0.0);
        u = std::max(0.0, u);
        if (std::fabs(fK[1]) > u) {
            fK[1] = fK[1] < 0.0 ? -u : u;
            double WAt[9];
            mat3Transpose(WA, WAt);
            mat3MulVec(WAt, fK, ti->Frc_A);
        }

        const double fzA[3] = {0.0, 0.0, ti->Frc_A[2]};
        mat3MulVec(WA, fzA, ti->Frc_KWork);
        ti->Trq_A[2] += par->LeverFyMz * ti->Frc_KWork[1];

        if (par->nContour > 0 && ti->Time > 0.0) {
            ti->Trq_A[0] += ti->Frc_A[2] * ti->CPVec_A[1];
            ti->Trq_A[2] -= ti->CPVec_A[1] * ti->Frc_A[0];
        }
    }

    mat3MulVec(WA, ti->Frc_A, ti->Frc_K);
    mat3MulVec(WA, ti->Trq_A, ti->Trq_K);
    mat3MulVec(A, ti->Frc_A, ti->Frc_0);
    mat3MulVec(A, ti->Trq_A, ti->Trq_0);
    mat3MulVec(Ot, ti->Frc_0, ti->Frc_C);
    mat3MulVec(Ot, ti->Trq_0, ti->Trq_C);
    mat3MulVec(W, ti->Frc_0, ti->Frc_KWork);
    double rxf[3], mc[3];
    vec3Cross(ti->CPVec_A, ti->Frc_A, rxf);
    vec3Sub(ti->Trq_A, rxf, mc);
    mat3MulVec(WA, mc, ti->Trq_WC_K);

    return res != 0 ? res : ZORTIRE_ErrInd;
}
