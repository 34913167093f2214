#include "vehicle/mbs_susp/SuspMBSFrame.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/DetMath.h"
#include "numerics/LinMap.h"
#include "numerics/MassBody.h"
#include "numerics/MData.h"
#include "numerics/NumSolve.h"
#include "numerics/SplineMap.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/Suspension.h"
#include "vehicle/mbs/Mbs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

/* Every solve of the frame, the cycle's static step too, asks for a mean residual of 1e-6.
 * The solver's difference step is the square root of its threshold: at 1e-3 (a millimetre, a
 * milliradian) the stiff bushings' terms swamp the soft directions of the Jacobian (spring,
 * tire), so Newton stalls; the static step failed from the design position under the demo
 * axles' static loads. At 1e-6 the Jacobian is good, the loaded state is found in a few
 * iterations, and a sweep point lands within the maps' accuracy (both sides of a symmetric
 * axle agree). */
constexpr double kTolNew = 1e-12;
const char* const kComName[5] = {"Fx", "Fy", "Mx", "My", "Mz"};

/* Grid counts must be odd and at least 3: an even count leaves its last point unvisited and 1
 * divides by zero. */
bool gridCountOk(const char* kind, const char* key, int v)
{
    if (v >= 3 && v % 2 == 1)
        return true;
    LogErrF(EC_Init, "%s: %s must be odd and at least 3 (got %d)", kind, key, v);
    return false;
}

void clearIF(tSuspKnCIF* r, tSuspKnCCfg* cfg)
{
    std::memset(r, 0, sizeof *r);
    r->Cfg = cfg;
}

void setCoords(tSuspMBSFrame* f, const double* base, const double* x)
{
    for (int i = 0; i < f->Kind->nQ; i++)
        *f->qRef[i] = base[i] + (x != nullptr ? x[i] : 0.0);
}

void zeroState(tSuspMBSFrame* f)
{
    for (int i = 0; i < f->Kind->nQ; i++) {
        *f->qRef[i] = 0.0;
        *f->qpRef[i] = 0.0;
        *f->qppRef[i] = 0.0;
    }
}

/* The iteration line of Log.Verbose above 3. */
void logIter(tSuspMBSFrame* f, const double* x, const double* fv, int n)
{
    if (SimCore.LogVerbose <= 3)
        return;
    char xs[1000] = "x:", fs[1000] = "f:";
    size_t lx = 2, lf = 2;
    for (int i = 0; i < n; i++) {
        if (lx + 14 < sizeof xs)
            lx += std::snprintf(xs + lx, sizeof xs - lx, " %12g", x[i]);
        if (lf + 14 < sizeof fs)
            lf += std::snprintf(fs + lf, sizeof fs - lf, " %12g", fv[i]);
    }
    Log("%3d: %s   %s\n", f->nIter, xs, fs);
}

/* A difference column or a trial of the equilibrium: outside the simulation the residual is B,
 * which neither A nor the accelerations feed, so the evaluator leaves them out. The solver's next
 * call is a full evaluation, or it ends with a result <= 0, after which solve() evaluates the
 * solution in full; either sets them as before. */
void equilDiffResidual(const double* x, double* fv, void* ctxp)
{
    tSuspMBSFrame* f = static_cast<tSuspMBSCtx*>(ctxp)->f;
    if (f->Mbs == nullptr || SimCore.State == SCState_Simulate) {
        SuspMBS_FrameEquilResidual(x, fv, ctxp);
        return;
    }
    f->Mbs->rhsOnly = 1;
    SuspMBS_FrameEquilResidual(x, fv, ctxp);
    f->Mbs->rhsOnly = 0;
}

int solve(tSuspMBSFrame* f, int n, tNumResidualFunc fn, tSuspMBSCtx* ctx, double tol)
{
    f->n = n;
    f->nIter = 0;
    std::fill(f->x.begin(), f->x.begin() + n, 0.0);
    /* the equilibrium's difference columns need B alone (see equilDiffResidual) */
    const tNumResidualFunc diff =
        fn == SuspMBS_FrameEquilResidual ? equilDiffResidual : nullptr;
    const int rv = Num_NewtonSolveDiff(n, fn, diff, f->x.data(), f->work.data(), f->piv.data(),
                                       ctx, tol);
    if (rv <= 0) {
        /* the solver's last call may have been a difference step: leave the model (and the
         * side records) at the solution itself */
        fn(f->x.data(), f->fbuf.data(), ctx);
    }
    return rv;
}

/* Singular value decomposition of the n x n row-major a by one-sided Jacobi rotations: a's
 * columns become U's times the singular values sig, v gets V (row-major, columns the right
 * vectors). Only sums, products and square roots: the same bits on every processor. */
void jacobiSvd(int n, double* a, double* v, double* sig)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            v[size_t(i) * n + j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 60; sweep++) {
        bool rotated = false;
        for (int p = 0; p + 1 < n; p++)
            for (int q = p + 1; q < n; q++) {
                double al = 0, be = 0, ga = 0;
                for (int i = 0; i < n; i++) {
                    const double ap = a[size_t(i) * n + p], aq = a[size_t(i) * n + q];
                    al += ap * ap, be += aq * aq, ga += ap * aq;
                }
                if (ga == 0 || std::fabs(ga) <= 1e-15 * std::sqrt(al * be))
                    continue;
                rotated = true;
                const double zeta = (be - al) / (2 * ga);
                const double t = (zeta >= 0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1 + zeta * zeta));
                const double c = 1 / std::sqrt(1 + t * t), sn = c * t;
                for (double* m : {a, v})
                    for (int i = 0; i < n; i++) {
                        const double mp = m[size_t(i) * n + p], mq = m[size_t(i) * n + q];
                        m[size_t(i) * n + p] = c * mp - sn * mq;
                        m[size_t(i) * n + q] = sn * mp + c * mq;
                    }
            }
        if (!rotated)
            break;
    }
    for (int j = 0; j < n; j++) {
        double s = 0;
        for (int i = 0; i < n; i++)
            s += a[size_t(i) * n + j] * a[size_t(i) * n + j];
        sig[j] = std::sqrt(s);
    }
}

/* A start condition whose unknowns leave a direction that no residual sees (the twist beam's
 * pair of sideways arm-bushing offsets that the joints balance, the extended beam's pair of
 * beam-bushing preload torques): the inverse of its Jacobian steps along that direction by the
 * rounding of a pivot, so the solution drifts there by any amount (a preload of hundreds of kN
 * that a change of a few ppm in a stiffness turns round). The steps here are the least-norm
 * ones, x stays in the residuals' row space: the solution is the one nearest the start, the same
 * for every rounding and stiffness.
 *
 * The unknowns span seven decades of effect (a preload torque moves an arm by a few rad/s^2 per
 * N m, the offset of a beam bushing of 1e8 N/m by 1e8 m/s^2 per m): the normal equations
 * J^T J square that spread past what a double holds, and a damped step on them crept down by
 * 14 % an iteration with a stiffer beam bushing. So the step comes from the singular values of
 * J with its columns scaled to unit length, which no stiffness changes: the demo axle's, with
 * any beam bushing from 5e7 to 1e10 N/m, run from 2.4 down to 2.5e-3 and then 9e-9 for the
 * unseen direction; kRankGap cuts between. The unseen directions are then taken out of x in the
 * unknowns' own units. Converged when the largest residual is at most sqrt(tol); otherwise
 * graded by the final measure as the Newton solver grades it (-5 .. -1 below 1, which the frame
 * accepts: data whose sides differ where the start condition gives both one preload leave a
 * residual no preload removes; 3 from 1 on). jac gets the last Jacobian (n x n, row-major) and
 * res the residuals at x. Runs at New only. */
constexpr double kRankGap = 1e-6;

int solveLeastNorm(tSuspMBSFrame* f, int n, tNumResidualFunc fn, tSuspMBSCtx* ctx, double tol,
                   std::vector<double>& jac, std::vector<double>& res)
{
    f->n = n;
    f->nIter = 0;
    double* x = f->x.data();
    std::fill(x, x + n, 0.0);
    std::vector<double> r(n), rt(n), J(size_t(n) * n), V(size_t(n) * n), sig(n), D(n), xt(n),
        nul(size_t(n) * n);
    auto largest = [n](const std::vector<double>& v) {
        double m = 0;
        for (int i = 0; i < n; i++)
            m = std::max(m, std::fabs(v[i]));
        return m;
    };
    auto squares = [n](const std::vector<double>& v) {
        double s = 0;
        for (int i = 0; i < n; i++)
            s += v[i] * v[i];
        return s;
    };
    const double done = std::sqrt(std::max(tol, 1e-14)), h = 1e-7;
    fn(x, r.data(), ctx);
    double rNorm = largest(r);
    /* three steps more once converged, as far as they still lower the residuals: the Newton
     * solver's last steps end as close to the root */
    int polish = 0;
    for (int iter = 0; iter < 100 && polish < 3; iter++) {
        if (rNorm <= done)
            polish++;
        for (int j = 0; j < n; j++) {
            std::copy(x, x + n, xt.begin());
            xt[j] += h;
            fn(xt.data(), rt.data(), ctx);
            for (int i = 0; i < n; i++)
                J[size_t(i) * n + j] = (rt[i] - r[i]) / h;
        }
        jac = J;
        for (int j = 0; j < n; j++) {
            double s = 0;
            for (int i = 0; i < n; i++)
                s += J[size_t(i) * n + j] * J[size_t(i) * n + j];
            D[j] = s > 0 ? std::sqrt(s) : 1.0;
            for (int i = 0; i < n; i++)
                J[size_t(i) * n + j] /= D[j];
        }
        jacobiSvd(n, J.data(), V.data(), sig.data());
        const double cut = kRankGap * *std::max_element(sig.begin(), sig.end());
        /* the step of the seen directions, and the unseen ones in the unknowns' units,
         * orthonormal (Gram-Schmidt) */
        std::vector<double> dx(n, 0.0);
        int nNul = 0;
        for (int k = 0; k < n; k++) {
            if (sig[k] > cut) {
                double c = 0;
                for (int i = 0; i < n; i++)
                    c += J[size_t(i) * n + k] * r[i];
                c /= sig[k] * sig[k];
                for (int j = 0; j < n; j++)
                    dx[j] += c * V[size_t(j) * n + k] / D[j];
                continue;
            }
            double* q = &nul[size_t(nNul) * n];
            for (int j = 0; j < n; j++)
                q[j] = V[size_t(j) * n + k] / D[j];
            for (int m = 0; m < nNul; m++) {
                const double* o = &nul[size_t(m) * n];
                double d = 0;
                for (int j = 0; j < n; j++)
                    d += o[j] * q[j];
                for (int j = 0; j < n; j++)
                    q[j] -= d * o[j];
            }
            double len = 0;
            for (int j = 0; j < n; j++)
                len += q[j] * q[j];
            len = std::sqrt(len);
            if (len == 0)
                continue;
            for (int j = 0; j < n; j++)
                q[j] /= len;
            nNul++;
        }
        /* halved while the sum of squares does not fall */
        const double sq = squares(r);
        bool fell = false;
        for (int tries = 0; tries < 30 && !fell; tries++) {
            for (int j = 0; j < n; j++)
                xt[j] = x[j] - dx[j];
            for (int m = 0; m < nNul; m++) {
                const double* q = &nul[size_t(m) * n];
                double d = 0;
                for (int j = 0; j < n; j++)
                    d += q[j] * xt[j];
                for (int j = 0; j < n; j++)
                    xt[j] -= d * q[j];
            }
            fn(xt.data(), rt.data(), ctx);
            if (squares(rt) < sq) {
                std::copy(xt.begin(), xt.end(), x);
                r = rt;
                rNorm = largest(r);
                fell = true;
            }
            for (int j = 0; j < n; j++)
                dx[j] *= 0.5;
        }
        if (!fell || rNorm == 0)
            break;
    }
    /* leave the model (and the side records) at the solution itself */
    fn(x, f->fbuf.data(), ctx);
    res = r;
    if (rNorm <= done)
        return 0;
    const double e = std::sqrt(squares(r)) / n;
    return e < 1e-4 ? -5 : e < 1e-3 ? -4 : e < 1e-2 ? -3 : e < 0.1 ? -2 : e < 1 ? -1 : 3;
}

/* What a start condition that found no preloads tells beyond its count of evaluations: the
 * suspension, the body and direction its largest residual is left in, and the preload that acts
 * most on that residual with the keys to change. The kind names its unknowns and residuals. */
void explainPreloadFailure(const tSuspMBSFrame* f, const std::vector<double>& jac, const std::vector<double>& res)
{
    const tSuspMBSKind* K = f->Kind;
    const int n = K->nPre;
    if (K->PreloadRow == nullptr || K->PreloadWhat == nullptr || (int)res.size() != n
        || (int)jac.size() != n * n)
        return;
    int row = 0;
    for (int i = 1; i < n; i++)
        if (!(std::fabs(res[i]) <= std::fabs(res[row])))
            row = i;
    int col = 0;
    for (int j = 1; j < n; j++)
        if (std::fabs(jac[size_t(row) * n + j]) > std::fabs(jac[size_t(row) * n + col]))
            col = j;
    std::string pair;
    if (K->PreloadPairDiff != nullptr && K->PreloadPairDiff(f, &pair)) {
        LogErrF(EC_Init,
                "%s: the %s axle's start condition leaves %s unbalanced by %g: its left and right bushings "
                "share preloads, which balance both sides only with the same rates, and %s: make them equal",
                SuspCorner_Name(f->SuspNo), K->Name, K->PreloadRow(row), res[row], pair.c_str());
        return;
    }
    bool shared = false;
    const char* what = K->PreloadWhat(col, &shared);
    LogErrF(EC_Init,
            "%s: the %s axle's start condition leaves %s unbalanced by %g: %s acts most on it; check "
            "the rates (c_x, c_y, c_z, cT) and the points of the bushings and joints it names against "
            "the others of the axle",
            SuspCorner_Name(f->SuspNo), K->Name, K->PreloadRow(row), res[row], what);
}

/* The work New's sweeps may take: an average of 1000 evaluations of the equations a point
 * beyond a base of 100000 (the demo and test axles take 40 to 700 a point). A data set whose
 * solves stall point after point (a tie-rod bushing of 5 N/m kept New busy for over a minute)
 * fails instead of running for minutes. */
constexpr int kNewBudgetBase = 100000, kNewBudgetPerPoint = 1000;

/* A sweep point that Newton does not reach from its neighbour's solution: a stiff bushing (a steer
 * rod of 1e8 N/m) turns the neighbour's step into one that leaves for a state of hundreds of kN,
 * and New failed. Walked to again from the design position, the point's inputs (travel, rack,
 * force) raised in 4, then 16 equal parts, each part solved from the last. Only a point that
 * failed comes here, so every point that converged keeps its bits. At New only. The first
 * failure's result when neither walk arrives. */
int solveByContinuation(tSuspMBSFrame* f, tSuspMBSCtx* ctx, double tol, int rvFirst)
{
    const int nQ = f->Kind->nQ;
    const tSuspKnCIF target[2] = {*ctx->main, *ctx->opp};
    tSuspKnCIF* side[2] = {ctx->main, ctx->opp};
    const std::vector<double> base0(f->base.begin(), f->base.begin() + nQ);
    for (int parts : {4, 16}) {
        std::fill(f->base.begin(), f->base.begin() + nQ, 0.0);
        bool ok = true;
        for (int m = 1; m <= parts && ok; m++) {
            const double t = (double)m / parts;
            for (int s = 0; s < 2; s++) {
                side[s]->qComp = t * target[s].qComp;
                side[s]->qSteer = t * target[s].qSteer;
                for (int k = 0; k < 3; k++) {
                    side[s]->Frc2WC[k] = t * target[s].Frc2WC[k];
                    side[s]->Trq2WC[k] = t * target[s].Trq2WC[k];
                }
            }
            if (solve(f, nQ, SuspMBS_FrameEquilResidual, ctx, tol) > 0)
                ok = false;
            else
                for (int i = 0; i < nQ; i++)
                    f->base[i] += f->x[i];
        }
        if (ok)
            return 0;
    }
    /* the message reports the point as it was asked */
    for (int s = 0; s < 2; s++) {
        side[s]->qComp = target[s].qComp;
        side[s]->qSteer = target[s].qSteer;
        for (int k = 0; k < 3; k++) {
            side[s]->Frc2WC[k] = target[s].Frc2WC[k];
            side[s]->Trq2WC[k] = target[s].Trq2WC[k];
        }
    }
    std::copy(base0.begin(), base0.end(), f->base.begin());
    return rvFirst;
}

/* Solves one grid point of a sweep and moves the base to its solution. */
int solvePoint(tSuspMBSFrame* f, tSuspMBSCtx* ctx, double tol = kTolNew)
{
    const int nQ = f->Kind->nQ;
    if (f->nSolvesNew >= 0) {
        if ((double)f->nCallsTotal > kNewBudgetBase + (double)kNewBudgetPerPoint * f->nSolvesNew) {
            LogErrF(EC_Init, "%s: the axle's equations were evaluated %d times for %d points without settling: "
                    "check the data set for implausible stiffnesses (bushings, joints, springs)",
                    f->Kind->Name, f->nCallsTotal, f->nSolvesNew);
            f->nSolvesNew = -1;   /* one message */
            return 1;
        }
        f->nSolvesNew++;
    }
    const int rv = solve(f, nQ, SuspMBS_FrameEquilResidual, ctx, tol);
    if (rv <= 0) {
        for (int i = 0; i < nQ; i++)
            f->base[i] += f->x[i];
        return rv;
    }
    return f->nSolvesNew >= 0 ? solveByContinuation(f, ctx, tol, rv) : rv;
}

double* component(tSuspKnCIF* r, int c)
{
    switch (c) {
    case 0: return &r->Frc2WC[0];
    case 1: return &r->Frc2WC[1];
    case 2: return &r->Trq2WC[0];
    case 3: return &r->Trq2WC[1];
    default: return &r->Trq2WC[2];
    }
}

void storeKinPoint(tSuspMBSFrame* f, MData* md, int i1, int i2, int side, const tSuspKnCIF* r)
{
    SuspMBS_SetMapValues10(md, i1, i2, r);
    double extra[SUSPMBS_NMAPVAL_MAX] = {};
    f->Kind->MapExtras(f, side, extra);
    for (int k = 10; k < f->Kind->nMapVal; k++)
        MData_SetValue(md, i1, i2, 0, k, extra[k - 10]);
}

int kinSweep(tSuspMBSFrame* f, tSuspKnCCfg* cfg)
{
    const tSuspMBSKind* K = f->Kind;
    const int nC = f->nSteps_qComp, nS = f->nSteps_qSteer;
    const int N = (nC - 1) / 2, M = (nS - 1) / 2;
    MData* md[2] = {MData_New(nC, nS, 1, K->nMapVal), nullptr};
    if (md[0] == nullptr) {
        LogErrF(EC_Init, "Can't create mapping for steer&comp L kinematics (1)");
        return -1;
    }
    md[1] = MData_New(nC, nS, 1, K->nMapVal);
    if (md[1] == nullptr) {
        MData_Delete(md[0]);
        LogErrF(EC_Init, "Can't create mapping for steer&comp R kinematics (1)");
        return -1;
    }
    tSuspKnCIF L, R;
    clearIF(&L, cfg);
    clearIF(&R, cfg);
    tSuspMBSCtx ctx {f, &L, &R};
    std::vector<double> rowStart(K->nQ);
    int rv = 0;
    for (int pass = 0; pass < 2 && rv == 0; pass++) {
        std::fill(f->base.begin(), f->base.begin() + K->nQ, 0.0);
        for (int a = 0; a <= N && rv == 0; a++) {
            const int i = pass == 0 ? a : -a;
            const double qC = i * f->qComp_max / N;
            MData_SetX1Value(md[0], N + i, qC);
            MData_SetX1Value(md[1], N + i, qC);
            bool first = true;
            for (int half = 0; half < 2 && rv == 0; half++) {
                if (half == 1)
                    std::copy(rowStart.begin(), rowStart.end(), f->base.begin());
                for (int b = half == 0 ? 0 : 1; b <= M; b++) {
                    const int j = half == 0 ? b : -b;
                    const double qS = j * f->qSteer_max / M;
                    MData_SetX2Value(md[0], M + j, qS);
                    MData_SetX2Value(md[1], M + j, qS);
                    L.qComp = R.qComp = qC;
                    L.qSteer = qS;
                    const int r = solvePoint(f, &ctx);
                    if (r > 0) {
                        const bool plainL = (pass == 0 && i >= 0 && j >= 0)
                                            || (pass == 1 && i <= 0 && j < 0);
                        LogErrF(EC_Init, plainL
                                    ? "Calculating %s steer&comp L kinematics (nIter=%d) for qComp=%g qSteer=%g"
                                    : "Calculating %s steer&comp kinematics (nIter=%d) for qComp=%g qSteer=%g",
                                K->LowName, f->nIter, qC, qS);
                        rv = -1;
                        break;
                    }
                    if (first) {
                        std::copy(f->base.begin(), f->base.begin() + K->nQ, rowStart.begin());
                        first = false;
                    }
                    storeKinPoint(f, md[0], N + i, M + j, 0, &L);
                    storeKinPoint(f, md[1], N + i, M + j, 1, &R);
                }
            }
            std::copy(rowStart.begin(), rowStart.end(), f->base.begin());
        }
    }
    if (rv == 0) {
        f->KinMap[0] = SplineMap2D_NewFromMData(md[0], 1, 1);
        if (f->KinMap[0] == nullptr) {
            LogErrF(EC_Init, "Can't create mapping for steer&comp L kinematics (2)");
            rv = -1;
        } else {
            f->KinMap[1] = SplineMap2D_NewFromMData(md[1], 1, 1);
            if (f->KinMap[1] == nullptr) {
                LogErrF(EC_Init, "Can't create mapping for steer&comp R kinematics (2)");
                rv = -1;
            }
        }
    }
    MData_Delete(md[0]);
    MData_Delete(md[1]);
    return rv;
}

/* The sweep of a kind with coupled sides: each side's map in a pass of its own over (own
 * compression, opposite compression). */
int kinSweepCoupled(tSuspMBSFrame* f, tSuspKnCCfg* cfg)
{
    const tSuspMBSKind* K = f->Kind;
    const int nC = f->nSteps_qComp;
    const int N = (nC - 1) / 2;
    tSuspKnCIF L, R;
    clearIF(&L, cfg);
    clearIF(&R, cfg);
    tSuspMBSCtx ctx {f, &L, &R};
    std::vector<double> rowStart(K->nQ);
    for (int S = 0; S < 2; S++) {
        const char* sn = S ? "R" : "L";
        tSuspKnCIF* own = S ? &R : &L;
        tSuspKnCIF* oth = S ? &L : &R;
        MData* md = MData_New(nC, nC, 1, K->nMapVal);
        if (md == nullptr) {
            LogErrF(EC_Init, "Can't create mapping for comp&compOpp %s kinematics (1)", sn);
            return -1;
        }
        int rv = 0;
        for (int pass = 0; pass < 2 && rv == 0; pass++) {
            std::fill(f->base.begin(), f->base.begin() + K->nQ, 0.0);
            for (int a = 0; a <= N && rv == 0; a++) {
                const int i = pass == 0 ? a : -a;
                const double q1 = i * f->qComp_max / N;
                MData_SetX1Value(md, N + i, q1);
                bool first = true;
                for (int half = 0; half < 2 && rv == 0; half++) {
                    if (half == 1)
                        std::copy(rowStart.begin(), rowStart.end(), f->base.begin());
                    for (int b = half == 0 ? 0 : 1; b <= N; b++) {
                        const int j = half == 0 ? b : -b;
                        const double q2 = j * f->qComp_max / N;
                        MData_SetX2Value(md, N + j, q2);
                        own->qComp = q1;
                        oth->qComp = q2;
                        if (solvePoint(f, &ctx) > 0) {
                            LogErrF(EC_Init,
                                    "Calculating %s comp&compOpp %s kinematics (nIter=%d) for qComp=%g qCompOpp=%g",
                                    K->Name, sn, f->nIter, q1, q2);
                            rv = -1;
                            break;
                        }
                        if (first) {
                            std::copy(f->base.begin(), f->base.begin() + K->nQ, rowStart.begin());
                            first = false;
                        }
                        storeKinPoint(f, md, N + i, N + j, S, own);
                    }
                }
                std::copy(rowStart.begin(), rowStart.end(), f->base.begin());
            }
        }
        if (rv == 0) {
            f->KinMap[S] = SplineMap2D_NewFromMData(md, 1, 1);
            if (f->KinMap[S] == nullptr) {
                LogErrF(EC_Init, "Can't create mapping for comp&compOpp %s kinematics (2)", sn);
                rv = -1;
            }
        }
        MData_Delete(md);
        if (rv != 0)
            return -1;
    }
    return 0;
}

/* One compliance sweep of component c with the left (loadRight 0) or right side loaded. */
int comSweep(tSuspMBSFrame* f, tSuspKnCCfg* cfg, int c, int loadRight)
{
    const tSuspMBSKind* K = f->Kind;
    const bool mapMode = f->CalcMode == SUSPMBS_CALC_MAP;
    const int P = mapMode ? f->nSteps_qCompC : 3;
    const double qStep = mapMode ? f->qCompC_max / ((P - 1) / 2) : 0.01 * f->qCompC_max;
    const int nF = f->nSteps_Frc;
    const double Fmax = c < 2 ? f->Frc_max : f->Trq_max;
    const double fStep = Fmax / ((nF - 1) / 2);
    const int N = (P - 1) / 2, M = (nF - 1) / 2;
    const char* own = loadRight ? "right" : "left";
    const char* other = loadRight ? "left" : "right";

    MData* md[2] = {MData_New(P, nF, 1, 6), nullptr};
    if (md[0] == nullptr) {
        LogErrF(EC_Init, "Can't create mapping for %s %s compliance (1)", own, kComName[c]);
        return -1;
    }
    md[1] = MData_New(P, nF, 1, 6);
    if (md[1] == nullptr) {
        MData_Delete(md[0]);
        LogErrF(EC_Init, "Can't create mapping for %s %sOpp compliance (1)", other, kComName[c]);
        return -1;
    }
    tSuspKnCIF L, R;
    clearIF(&L, cfg);
    clearIF(&R, cfg);
    tSuspKnCIF* loaded = loadRight ? &R : &L;
    tSuspKnCIF* opposite = loadRight ? &L : &R;
    tSuspMBSCtx ctx {f, &L, &R};
    std::vector<double> rowStart(K->nQ);
    double refOwn[6] = {}, refOpp[6] = {};
    int rv = 0;
    for (int pass = 0; pass < 2 && rv == 0; pass++) {
        std::fill(f->base.begin(), f->base.begin() + K->nQ, 0.0);
        for (int a = 0; a <= N && rv == 0; a++) {
            const int i = pass == 0 ? a : -a;
            const double qC = i * qStep;
            MData_SetX1Value(md[0], N + i, qC);
            MData_SetX1Value(md[1], N + i, qC);
            bool first = true;
            for (int half = 0; half < 2 && rv == 0; half++) {
                if (half == 1)
                    std::copy(rowStart.begin(), rowStart.end(), f->base.begin());
                for (int b = half == 0 ? 0 : 1; b <= M; b++) {
                    const int j = half == 0 ? b : -b;
                    const double F = j * fStep;
                    MData_SetX2Value(md[0], M + j, F);
                    MData_SetX2Value(md[1], M + j, F);
                    L.qComp = R.qComp = qC;
                    *component(loaded, c) = F;
                    const int r = solvePoint(f, &ctx);
                    if (r > 0) {
                        LogErrF(EC_Init, "Calculating %s %s compliance (nIter=%d)", K->Name,
                                kComName[c], f->nIter);
                        rv = -1;
                        break;
                    }
                    if (first) {
                        std::copy(f->base.begin(), f->base.begin() + K->nQ, rowStart.begin());
                        std::copy(loaded->Kin, loaded->Kin + 6, refOwn);
                        std::copy(opposite->Kin, opposite->Kin + 6, refOpp);
                        first = false;
                    }
                    SuspMBS_SetMapDiff6(md[0], N + i, M + j, loaded, refOwn);
                    SuspMBS_SetMapDiff6(md[1], N + i, M + j, opposite, refOpp);
                }
            }
            std::copy(rowStart.begin(), rowStart.end(), f->base.begin());
        }
    }
    if (rv == 0) {
        LinMap2D* mOwn = LinMap2D_NewFromMData(md[0], 1, 1);
        LinMap2D* mOpp = mOwn != nullptr ? LinMap2D_NewFromMData(md[1], 1, 1) : nullptr;
        if (mOwn == nullptr)
            LogErrF(EC_Init, "Can't create mapping for %s %s compliance (2)", own, kComName[c]);
        else if (mOpp == nullptr)
            LogErrF(EC_Init, "Can't create mapping for %s %sOpp compliance (2)", other,
                    kComName[c]);
        /* owned by the instance at once, so that Delete frees whatever was made */
        f->ComMap[loadRight ? SUSPMBS_COM_RR : SUSPMBS_COM_LL][c] = mOwn;
        f->ComMap[loadRight ? SUSPMBS_COM_RL : SUSPMBS_COM_LR][c] = mOpp;
        if (mOwn == nullptr || mOpp == nullptr)
            rv = -1;
    }
    MData_Delete(md[0]);
    MData_Delete(md[1]);
    return rv;
}

void carrierCheck(tSuspMBSFrame* f, const tSuspKnCCfg* cfg)
{
    double G[2][4];
    f->Kind->GenCarrier(f, G[0], G[1]);
    const tMassBody* veh[2] = {cfg->WCBdy, cfg->WCBdyOpp};
    for (int s = 0; s < 2; s++) {
        if (AppStartInfo.DiagOutput)
            Log("Carrier %s GenMass: %12g kg  GenInert: %12g %12g %12g kgm^2\n", s ? "R" : "L",
                G[s][0], G[s][1], G[s][2], G[s][3]);
        if (veh[s] == nullptr)
            continue;
        const double d[4] = {G[s][0] - veh[s]->mass, G[s][1] - veh[s]->I[0][0],
                             G[s][2] - veh[s]->I[1][1], G[s][3] - veh[s]->I[2][2]};
        if (std::fabs(d[0]) > 0.1 || std::fabs(d[1]) > 0.01 || std::fabs(d[2]) > 0.01
            || std::fabs(d[3]) > 0.01)
            Log("%s MBS Model: Please adapt the mass/inertia of the %s wheel carrier in the "
                "vehicle to: mass=%4.2f Ixx=%4.3f Iyy=%4.3f Izz=%4.3f\n",
                f->Kind->Name, SuspCorner_CornerName(f->SuspNo + s), G[s][0], G[s][1], G[s][2],
                G[s][3]);
    }
}

} // namespace

void SuspMBS_AnglesZXY(const double* A, double r[3])
{
    r[0] = detmath::asin(std::fmax(-1.0, std::fmin(1.0, A[7])));
    r[1] = detmath::atan2(-A[6], A[8]);
    r[2] = detmath::atan2(-A[1], A[4]);
}

int SuspMBS_FrameStateFinite(const tSuspMBSFrame* f)
{
    for (int i = 0; i < f->Kind->nQ; i++)
        if (!std::isfinite(*f->qRef[i]) || !std::isfinite(*f->qpRef[i]))
            return 0;
    return 1;
}

int SuspMBS_FrameReadKeys(tSuspMBSFrame* f, tInfo* inf)
{
    const char* K = f->Kind->Name;
    const char* mode = iGetStringDef(inf, "CalcMode", "Dyn");
    f->CalcMode = std::strcmp(mode, "Map") == 0    ? SUSPMBS_CALC_MAP
                  : std::strcmp(mode, "Stat") == 0 ? SUSPMBS_CALC_STAT
                                                   : SUSPMBS_CALC_DYN;
    const char* integ = iGetStringDef(inf, "Integrator", "LEIF");
    if (std::strcmp(integ, "LEIF") != 0) {
        LogErrF(EC_Init, "Integrator %s is not supported for %s model", integ, K);
        return -1;
    }
    if (f->Kind->Coupled)
        f->w = iGetDoubleDef(inf, "dano", 0.6);
    /* The sub-step rate in kHz: the sub-steps of a cycle are rate x 1000 x DeltaT, rounded up.
     * Above 0 it makes at least one; at 100 (a 10 us step) it is far finer than any axle's
     * eigenfrequencies need, and beyond it a start would run for minutes or for ever. */
    constexpr double osRateMax = 100;
    const double os = iGetDoubleDef(inf, "OSRate", f->Kind->OSRateDefault);
    if (!(os > 0 && os <= osRateMax)) {
        LogErrF(EC_Init, "%s axle: 'OSRate' = %s in '%s' is invalid: a sub-step rate above 0 and at most %g kHz "
                "is needed", K, iGetStringDef(inf, "OSRate", "?"), InfoGetFileName(inf), osRateMax);
        return -1;
    }
    /* a hair below the product keeps 2 kHz at 1 ms from rounding up to 3 */
    f->OSRate = std::max(1, static_cast<int>(std::ceil(os * 1000.0 * SimCore.DeltaT - 1e-9)));
    if (os != std::floor(os)) {   /* the key is meant as a whole number: say what the fraction makes */
        const double per = os * 1000.0 * SimCore.DeltaT;
        char rounded[64] = "";
        if (std::fabs(per - f->OSRate) > 1e-9)
            std::snprintf(rounded, sizeof rounded, " (%g rounded up)", per);
        LogWarnNoteF(EC_Init, "%s axle: 'OSRate' = %s in '%s' is no whole number: taken as %g kHz, %d sub-step%s a cycle "
                 "of %g s%s", K, iGetStringDef(inf, "OSRate", "?"), InfoGetFileName(inf), os, f->OSRate,
                 f->OSRate == 1 ? "" : "s", SimCore.DeltaT, rounded);
    }

    const bool steered = !f->Kind->Coupled;
    f->nSteps_qSteer = steered ? iGetIntDef(inf, "Cfg.nSteps_qSteer", 17) : 0;
    f->nSteps_qComp = iGetIntDef(inf, "Cfg.nSteps_qComp", 17);
    f->nSteps_qCompC = iGetIntDef(inf, "Cfg.nSteps_qCompC", 7);
    f->nSteps_Frc = iGetIntDef(inf, "Cfg.nSteps_Frc", 11);
    f->qSteer_max = steered ? iGetDoubleDef(inf, "Cfg.qSteer_max", 0.08) : 0.0;
    f->qComp_max = iGetDoubleDef(inf, "Cfg.qComp_max", 0.1);
    f->qCompC_max = iGetDoubleDef(inf, "Cfg.qCompC_max", 0.1);
    f->Frc_max = iGetDoubleDef(inf, "Cfg.Frc_max", 7000.0);
    f->Trq_max = iGetDoubleDef(inf, "Cfg.Trq_max", 2000.0);
    if ((steered && !gridCountOk(K, "Cfg.nSteps_qSteer", f->nSteps_qSteer))
        || !gridCountOk(K, "Cfg.nSteps_qComp", f->nSteps_qComp)
        || !gridCountOk(K, "Cfg.nSteps_qCompC", f->nSteps_qCompC)
        || !gridCountOk(K, "Cfg.nSteps_Frc", f->nSteps_Frc))
        return -1;
    return 0;
}

void SuspMBS_FrameEval(tSuspMBSFrame* f, tSuspKnCIF* main, tSuspKnCIF* opp, double h)
{
    const tSuspMBSKind* K = f->Kind;
    K->SetInputs(f, main, opp);
    const tSuspKnCIF* side[2] = {main, opp};
    for (int s = 0; s < 2; s++) {
        f->Tire[s].zRef = f->Tire[s].tz0 + side[s]->qComp;
        /* The quasi-static step keeps the tire link's damping out as it keeps the damper out:
         * its rates are zero, so the link would damp the car's compression rate alone, and
         * that rate follows the corner's damper, which follows the compliance this step
         * produced a cycle earlier. The loop swung the wheel loads by some 150 N from cycle to
         * cycle (DoubleWishbone) or broke the McPherson's step off. */
        f->Tire[s].vzRef = f->CalcMode == SUSPMBS_CALC_STAT ? 0.0 : side[s]->qpComp;
    }
    K->Kin(f);
    K->ForceElemGeometry(f);
    const double sg = f->FrcSign;
    /* The quasi-static step leaves the damper force out: the corner's damper force comes from
     * the rate of the lengths this step itself produced one cycle earlier, and without the
     * model's inertia that loop gains about c / (k dt) per cycle (some ten on the demo axles),
     * so every static run diverged within a second. The damper still acts on the car through
     * the corner; it only no longer deflects the bushings. */
    const bool damped = f->CalcMode != SUSPMBS_CALC_STAT;
    if (SimCore.State == SCState_Simulate) {
        for (int s = 0; s < 2; s++) {
            f->FrcSpring[s] = sg * side[s]->FrcSpring;
            f->FrcDamp[s] = damped ? sg * side[s]->FrcDamp : 0.0;
            f->FrcBuf[s] = sg * side[s]->FrcBuf;
        }
        f->TrqStabi = main->FrcStabi * f->StabiLever[0];
    } else {
        for (int s = 0; s < 2; s++) {
            double F = 0.0;
            SuspCorner_SpringFrc(f->SuspNo + s, f->lSpring[s], &F);
            f->FrcSpring[s] = sg * F;
        }
        double F = 0.0, Fm = 0.0;
        if (!K->NoStabi)
            SuspCorner_StabiFrc(f->SuspNo, f->sStabi[0], f->sStabi[1], &F, &Fm);
        f->TrqStabi = F * f->StabiLever[0];
    }
    K->Forces(f, h);
    K->Dyn(f, h, f->w);
    if (h != 0.0) {
        const double w = f->w;
        for (int i = 0; i < K->nQ; i++) {
            const double qpp = *f->qppRef[i];
            *f->qRef[i] += (qpp * w * h + *f->qpRef[i]) * h;
            *f->qpRef[i] += qpp * h;
        }
    }
    /* any coordinate, rate or residual, not only the first: a NaN anywhere runs on silently */
    bool bad = !SuspMBS_FrameStateFinite(f);
    for (int i = 0; i < K->nQ && !bad; i++)
        bad = std::isnan(f->B[i]);
    if (bad)
        LogErrF(EC_Sim, "Model instability detected at T=%g", SimCore.Time);
}

void SuspMBS_FrameEquilResidual(const double* x, double* fv, void* ctxp)
{
    auto* ctx = static_cast<tSuspMBSCtx*>(ctxp);
    tSuspMBSFrame* f = ctx->f;
    const int nQ = f->Kind->nQ;
    f->nIter++;
    f->nCallsTotal++;
    setCoords(f, f->base.data(), x);
    SuspMBS_FrameEval(f, ctx->main, ctx->opp, 0.0);
    const bool sim = SimCore.State == SCState_Simulate;
    for (int i = 0; i < nQ; i++)
        fv[i] = sim ? *f->qppRef[i] : f->B[i];
    f->Kind->KinValues(f, ctx->main, ctx->opp);
    logIter(f, x, fv, nQ);
}

void SuspMBS_FramePreloadResidual(const double* x, double* fv, void* ctxp)
{
    auto* ctx = static_cast<tSuspMBSCtx*>(ctxp);
    tSuspMBSFrame* f = ctx->f;
    const int n = f->Kind->nPre;
    f->nIter++;
    f->nCallsTotal++;
    double p[SUSPMBS_NQ_MAX];
    for (int i = 0; i < n; i++)
        p[i] = f->base[i] + x[i];
    f->Kind->PreloadSet(f, p);
    zeroState(f);
    SuspMBS_FrameEval(f, ctx->main, ctx->opp, 0.0);
    f->Kind->KinValues(f, ctx->main, ctx->opp);
    f->Kind->PreloadF(f, fv);
    logIter(f, x, fv, n);
}

int SuspMBS_FrameNew(tSuspMBSFrame* f, const tSuspMBSKind* K, tInfo* inf, tSuspKnCCfg* cfg)
{
    /* 1. */
    f->Kind = K;
    f->SuspNo = cfg->SuspNo;
    f->w = 1.0;
    f->FrcSign = K->NegateForces ? -1 : 1;
    f->nCallsTotal = 0;
    f->nSolvesNew = 0;
    cfg->DoubleSided = 1;
    cfg->FrcFrame = 2;
    if (K->Coupled)
        cfg->Use_qCompOpp = 1;
    /* the cycle's scratch is fixed in size */
    if (K->nQ > SUSPMBS_NQ_MAX || K->nPre > SUSPMBS_NQ_MAX || K->nMapVal > SUSPMBS_NMAPVAL_MAX) {
        LogErrF(EC_General, "%s: model too large for the multibody frame", K->Name);
        return -1;
    }
    const int nMax = std::max(K->nQ, K->nPre);
    f->x.assign(nMax, 0.0);
    f->base.assign(nMax, 0.0);
    f->fbuf.assign(nMax, 0.0);
    f->work.assign(2 * nMax * nMax + 5 * nMax, 0.0);
    f->piv.assign(nMax, 0);

    /* 2. */
    if (SuspMBS_FrameReadKeys(f, inf) != 0)
        return -1;
    /* 3. to 5. */
    if (K->Read(f, inf, cfg) != 0)
        return -1;
    /* a characteristic that failed to read has no map: never evaluate it */
    if (f->BushReadFailed)
        return -1;

    /* 6. */
    double F = 0.0;
    if (SuspCorner_SpringFrc(f->SuspNo, 0.0, &F) > 0) {
        LogErrF(EC_Init, "Spring length l0 of suspension module %d must be initialized for %s model",
                f->SuspNo, K->Name);
        return -1;
    }

    /* 7. */
    tSuspKnCIF L, R;
    clearIF(&L, cfg);
    clearIF(&R, cfg);
    tSuspMBSCtx ctx {f, &L, &R};
    K->PreloadBase(f, f->base.data());
    std::vector<double> jac, res;
    const int rvPre = K->PreloadLeastNorm
                          ? solveLeastNorm(f, K->nPre, SuspMBS_FramePreloadResidual, &ctx, kTolNew, jac, res)
                          : solve(f, K->nPre, SuspMBS_FramePreloadResidual, &ctx, kTolNew);
    if (rvPre > 0) {
        explainPreloadFailure(f, jac, res);
        LogErrF(EC_Init, "Calculating %s axle start condition failed (nIter=%d)", K->Name,
                f->nIter);
        return -1;
    }
    /* the preload values keep their solution; the base becomes the coordinates' */
    std::fill(f->base.begin(), f->base.end(), 0.0);

    /* 8., 9. */
    if (AppStartInfo.DiagOutput)
        K->Print(f);
    carrierCheck(f, cfg);

    /* 10. to 13. */
    if ((K->Coupled ? kinSweepCoupled(f, cfg) : kinSweep(f, cfg)) != 0)
        return -1;
    std::fill(f->base.begin(), f->base.end(), 0.0);
    zeroState(f);
    for (int c = 0; c < 5; c++)
        for (int side = 0; side < 2; side++)
            if (comSweep(f, cfg, c, side) != 0)
                return -1;
    std::fill(f->base.begin(), f->base.end(), 0.0);
    zeroState(f);

    f->nSolvesNew = -1;

    /* 14. to 16. */
    K->Init(f);
    if (AppStartInfo.DiagOutput) {
        Log("Bench: RegulaFalsi-Calls: %d\n", f->nCallsTotal);
        Log("OSRate: %d\n\n", f->OSRate);
    }
    K->DefQuants(f);
    return 0;
}

namespace {

/* A wheel of a dynamic axle this far off its kinematics map (m, rad) is no compliance of a real
 * axle (a few mm and mrad under the largest wheel loads): the step is diverging. Said once,
 * naming the suspension, before the wheel's wild position loses the car elsewhere (a road
 * sensor, a tire off the road). */
constexpr double kDivergedT = 0.05, kDivergedR = 0.05;

void checkDiverged(tSuspMBSFrame* f, tSuspKnCIF* const side[2], const double (*val)[SUSPMBS_NMAPVAL_MAX])
{
    static const char* const what[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 6; k++) {
            const double dev = side[s]->Kin[k] - val[s][k];
            if (std::fabs(dev) <= (k < 3 ? kDivergedT : kDivergedR))
                continue;
            f->Diverged = 1;
            LogErrF(EC_Sim,
                    "%s: the %s axle model diverges at T=%g: its %s wheel's %s is %g %s off its kinematics "
                    "(the step's acceleration weight \"dano\" %g, %d sub-steps per cycle \"OSRate\")",
                    SuspCorner_Name(f->SuspNo), f->Kind->Name, SimCore.Time, s == 0 ? "left" : "right",
                    what[k], dev, k < 3 ? "m" : "rad", f->w, f->OSRate);
            return;
        }
}

} // namespace

int SuspMBS_FrameCalc(tSuspMBSFrame* f, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    const tSuspMBSKind* K = f->Kind;
    double val[2][SUSPMBS_NMAPVAL_MAX], d1[2][SUSPMBS_NMAPVAL_MAX], d2[2][SUSPMBS_NMAPVAL_MAX];
    tSuspKnCIF* side[2] = {main, opp};
    if (K->Coupled) {
        SuspMBS_EvalMap2D(f->KinMap[0], main->qComp, opp->qComp, val[0], d1[0], d2[0]);
        SuspMBS_EvalMap2D(f->KinMap[1], opp->qComp, main->qComp, val[1], d1[1], d2[1]);
    } else {
        const double qSteerL = K->SteerFromOpp ? opp->qSteer : main->qSteer;
        SuspMBS_EvalMap2D(f->KinMap[0], main->qComp, qSteerL, val[0], d1[0], d2[0]);
        SuspMBS_EvalMap2D(f->KinMap[1], opp->qComp, main->qSteer, val[1], d1[1], d2[1]);
    }
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < SUSP_NKIN; k++) {
            side[s]->dqComp[k] = d1[s][k];
            (K->Coupled ? side[s]->dqCompOpp : side[s]->dqSteer)[k] = d2[s][k];
        }

    if (AppStartInfo.ModelCheck != 0 || dt == 0.0 || f->CalcMode == SUSPMBS_CALC_MAP) {
        for (int s = 0; s < 2; s++)
            for (int k = 0; k < SUSP_NKIN; k++)
                side[s]->Kin[k] = val[s][k];
        double out[6];
        for (int src = 0; src < 2; src++) {
            tSuspKnCIF* in = side[src];
            LinMap2D* const* own = f->ComMap[src == 0 ? SUSPMBS_COM_LL : SUSPMBS_COM_RL];
            LinMap2D* const* oth = f->ComMap[src == 0 ? SUSPMBS_COM_LR : SUSPMBS_COM_RR];
            for (int c = 0; c < 5; c++) {
                const double F = *component(in, c);
                if (own[c] != nullptr) {
                    LinMap2D_EvalVec(own[c], in->qComp, F, out);
                    for (int k = 0; k < 6; k++)
                        main->Com[k] += out[k];
                }
                if (oth[c] != nullptr) {
                    LinMap2D_EvalVec(oth[c], in->qComp, F, out);
                    for (int k = 0; k < 6; k++)
                        opp->Com[k] += out[k];
                }
            }
        }
        for (int s = 0; s < 2; s++)
            side[s]->FrcSecSpring = K->SecSpring(f, s, 1, val[s], d1[s]);
        return 0;
    }

    if (f->CalcMode == SUSPMBS_CALC_STAT) {
        tSuspMBSCtx ctx {f, main, opp};
        if (solvePoint(f, &ctx, kTolNew) > 0) {
            LogErrF(EC_Sim, "Calculating %s simulation step failed(nIter=%d)",
                    K->StepName != nullptr ? K->StepName : K->LowName, f->nIter);
            return -1;
        }
    } else {
        const double h = dt / f->OSRate;
        for (int i = 0; i < f->OSRate; i++)
            SuspMBS_FrameEval(f, main, opp, h);
        K->KinValues(f, main, opp);
        if (f->Diverged == 0)
            checkDiverged(f, side, val);
    }
    for (int s = 0; s < 2; s++) {
        for (int k = 0; k < SUSP_NKIN; k++) {
            side[s]->Com[k] = side[s]->Kin[k] - val[s][k];
            side[s]->Kin[k] = val[s][k];
        }
        side[s]->FrcSecSpring = K->SecSpring(f, s, 0, val[s], d1[s]);
    }
    return 0;
}

void SuspMBS_ParkQuants(const void* inst, size_t size)
{
    static double park;   /* 8 bytes, room for every declared type; its value means nothing */
    const char* lo = static_cast<const char*>(inst);
    const char* hi = lo + size;
    std::vector<std::pair<std::string, int>> mine;
    for (int k = 0, n = DDict_Count(); k < n; k++) {
        const tDDictEntry* e = DDict_GetSorted(k);
        const char* a = e != nullptr ? static_cast<const char*>(e->Addr) : nullptr;
        if (a != nullptr && a >= lo && a < hi)
            mine.emplace_back(e->Name, e->Type);
    }
    for (const auto& [name, type] : mine)
        DDefAny(nullptr, name.c_str(), nullptr, type, &park, DVA_None, 0, 0, 0);
}

void SuspMBS_FrameFree(tSuspMBSFrame* f)
{
    for (SplineMap2D*& m : f->KinMap) {
        SplineMap2D_Delete(m);
        m = nullptr;
    }
    for (auto& row : f->ComMap)
        for (LinMap2D*& m : row) {
            LinMap2D_Delete(m);
            m = nullptr;
        }
    if (f->Kind != nullptr && f->Kind->FreeBushes != nullptr)
        f->Kind->FreeBushes(f);
}

int SuspMBS_ReadBody(tInfo* inf, const char* name, tMassBody* body)
{
    if (MassBody_ReadMassInertia(inf, name, body) != 0)
        return -1;
    if (!(body->mass >= 0)) {
        LogErrF(EC_Init, "Suspension: '%s.mass' = %g must not be negative", name, body->mass);
        MassBody_Clear(body);
        return -1;
    }
    for (int a = 0; a < 3; a++)
        if (!(body->I[a][a] >= 0)) {
            LogErrF(EC_Init, "Suspension: '%s.I' has the negative value %g on its diagonal", name, body->I[a][a]);
            MassBody_Clear(body);
            return -1;
        }
    return 0;
}

bool SuspMBS_BushIncomplete(const tSuspMBS_Bush* b)
{
    for (const tSuspMBS_BushDir& d : b->Dir)
        if (d.IsMap && d.Map == nullptr)
            return true;
    return false;
}
