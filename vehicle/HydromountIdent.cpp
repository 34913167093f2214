/*
 * Hydromount parameter identification: per amplitude group, least-squares fits of rational
 * dynamic-stiffness functions to the measured stiffness and phase, converted to the six lumped
 * parameters, choosing between a model with fluid inertia (five coefficients) and one without
 * (three). Runs once at creation, in the test-run start thread.
 *
 * The normal equations span many decades (omega^3 against 1), so they are scaled to a unit
 * diagonal before the inversion; an inversion that misses a pivot gives no result, so singular
 * data can never hand non-finite parameters to the running model.
 */
#include "vehicle/HydromountInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "numerics/NumSolve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double TwoPi = 6.283185307179586;
// Sizes the local arrays of weightedFit, which takes m unchecked, so a fit with more unknowns
// needs this raised first.
constexpr int MaxUnknowns = 5;

struct tRow {
    double w, Kp, Kpp;   /* omega (rad/s), storage and loss stiffness (N/m) */
};

// Turns stiffness magnitude and phase, which must already be in radians, into complex form. At 10
// Hz, 300000 N/m and 0.5236 rad the row becomes about w = 62.83, Kp = 259800, Kpp = 150000.
tRow row(const tHydromountGroup* g, int i)
{
    return {TwoPi * g->f[i], g->K[i] * std::cos(g->phi[i]), g->K[i] * std::sin(g->phi[i])};
}

/* Weighted least squares over the two equations of every row: eqs(i, r, e1, &y1, e2, &y2)
 * fills the coefficients of the m unknowns. x = G^-1 A^T y with G = A^T A; -1 when G is
 * singular or the solution is not finite. */
template <class Eqs>
int weightedFit(const tHydromountGroup* g, const double* w, int m, Eqs eqs, double* x)
{
    double G[MaxUnknowns * MaxUnknowns] = {};
    double rhs[MaxUnknowns] = {};
    for (int i = 0; i < g->n; i++) {
        const tRow r = row(g, i);
        // Cleared for each row because the equation lambdas may leave out coefficients that are
        // zero.
        double e1[MaxUnknowns] = {}, e2[MaxUnknowns] = {};
        double y1 = 0, y2 = 0;
        eqs(i, r, e1, &y1, e2, &y2);
        // The weight enters squared, so the fit minimizes the same sum that Hydromount_FitResidual
        // computes for a set with d0 = 1.
        const double ww = w[i] * w[i];
        for (int a = 0; a < m; a++) {
            rhs[a] += ww * (e1[a] * y1 + e2[a] * y2);
            for (int b = 0; b < m; b++)
                G[a * m + b] += ww * (e1[a] * e1[b] + e2[a] * e2[b]);
        }
    }
    double s[MaxUnknowns];
    for (int a = 0; a < m; a++) {
        // The negated comparison also catches NaN. A zero on the diagonal means that no row
        // constrains this unknown, and the root below would then be divided by.
        if (!(G[a * m + a] > 0.0) || !std::isfinite(G[a * m + a]))
            return -1;
        s[a] = 1.0 / std::sqrt(G[a * m + a]);
    }
    for (int a = 0; a < m; a++)
        for (int b = 0; b < m; b++)
            G[a * m + b] *= s[a] * s[b];
    double Ginv[MaxUnknowns * MaxUnknowns];
    int perm[MaxUnknowns];
    if (Num_InvertMat(m, G, Ginv, perm) != 0)
        return -1;
    // The scaled system has x / s as its solution, so s is applied to the right side on the way in
    // and to the result on the way out. Diagonal entries of 1e14 and 1 give s = 1e-7 and 1.
    for (int a = 0; a < m; a++) {
        double v = 0;
        for (int b = 0; b < m; b++)
            v += Ginv[a * m + b] * s[b] * rhs[b];
        x[a] = v * s[a];
        if (!std::isfinite(x[a]))
            return -1;
    }
    return 0;
}

/* (b2, b1) of the reduced models, with k1, c1 and C fixed; kb1 is the stiffness that b1 carries
 * in the imaginary equation (k1, or k1 + C without decoupler path). */
int fitDenominator(const tHydromountGroup* g, const double* w, const tHydromountParams& p,
                   double kb1, double* b2, double* b1)
{
    // Obtained by putting a3 = c1 b2, a2 = (k1 + C) b2 + c1 b1 and a1 = kb1 b1 + c1 into the
    // equations of Hydromount_FitRational. The terms without b2 or b1 move to the right side, so p
    // must hold its k1, c1 and C before the call.
    const double k1 = p.k1, c1 = p.c1, C = p.C, K0 = g->K0;
    double x[2];
    auto eqs = [&](int, const tRow& r, double* e1, double* y1, double* e2, double* y2) {
        e1[0] = r.w * r.w * r.Kpp - c1 * r.w * r.w * r.w;
        e1[1] = (kb1 - r.Kp) * r.w;
        *y1 = r.Kpp - c1 * r.w;
        e2[0] = (r.Kp - C - k1) * r.w * r.w;
        e2[1] = r.w * r.Kpp - c1 * r.w * r.w;
        *y2 = r.Kp - K0;
    };
    if (weightedFit(g, w, 2, eqs, x) != 0)
        return -1;
    *b2 = x[0];
    *b1 = x[1];
    return 0;
}

bool allFinite(const tHydromountParams& p)
{
    return std::isfinite(p.k1) && std::isfinite(p.c1) && std::isfinite(p.I) && std::isfinite(p.R)
           && std::isfinite(p.Rd) && std::isfinite(p.C);
}

/* Full model from the five coefficients; 1/C in single precision. */
void fullConversion(const tHydromountFit& f, tHydromountParams* p)
{
    p->k1 = (float)f.K0;
    p->c1 = (float)(f.a3 / f.b2);
    // Follows from a3 = c1 b2 and a2 = (k1 + C) b2 + c1 b1. The order of the assignments matters,
    // as each line reads fields set above it.
    p->C = (float)(f.a2 / f.b2 - p->k1 - p->c1 * f.b1 / f.b2);
    const float invC = 1.0f / p->C;
    // In terms of the model, t is R Rd / (C (R + Rd)), s is I / (C (R + Rd)) and r is 1 / (C (R +
    // Rd)). Hence Rd = b2 / s, R + Rd = 1 / (C r) and I = s / r.
    const double t = (f.a1 - p->k1 * f.b1 - p->c1) * invC;
    const double s = (f.b1 - t) * invC;
    p->Rd = (float)(f.b2 / s);
    const double r = ((double)p->Rd * invC - t) / ((double)p->Rd * p->Rd);
    p->R = (float)(1.0 / (p->C * r) - p->Rd);
    p->I = (float)(s / r);
}

/* Projection onto the model without decoupler path; Rd stays. */
void project(const tHydromountGroup* g, const tHydromountFit& f, tHydromountParams* p)
{
    double S2 = 0, S4 = 0;
    for (int i = 0; i < g->n; i++) {
        const double w2 = TwoPi * g->f[i] * TwoPi * g->f[i];
        S2 += w2;
        S4 += w2 * w2;
    }
    const double k1 = p->k1;
    p->c1 = (float)(f.a3 / f.b2);
    const double c1 = p->c1;
    // Without the decoupler path, C must satisfy both C b1 = a1 - c1 - k1 b1 and C b2 = a2 - c1 b1
    // - k1 b2. This is the least-squares compromise, the first weighted by the sum of w^2 and the
    // second by the sum of w^4, the powers with which they enter the stiffness.
    p->C = (float)((S2 * f.b1 * (f.a1 - c1 - k1 * f.b1) + S4 * f.b2 * (f.a2 - c1 * f.b1 - k1 * f.b2))
                   / (S2 * f.b1 * f.b1 + S4 * f.b2 * f.b2));
    p->R = (float)(p->C * f.b1);
    p->I = (float)(p->C * f.b2);
}

bool nonNegative(float a, float b, float c)
{
    // NaN fails these comparisons, so an undefined parameter is rejected like a negative one.
    return a >= 0 && b >= 0 && c >= 0;
}

/* One group's procedure; the state that carries over between groups is in the fields. */
struct tIdent {
    tHydromount* hm = nullptr;
    double l = 1.5;                 /* tail weight */
    bool prevThree = false;
    double minI = std::numeric_limits<double>::infinity();
    float lastThreeRd = std::numeric_limits<float>::quiet_NaN();

    const tHydromountGroup* g = nullptr;
    std::vector<double> wU, wF;
    tHydromountParams P{};          /* the group's parameters, written as the attempts go */
    tHydromountFit acc{};           /* the accepted five-coefficient set */

    /* Repeated five-coefficient fit with the current fit weights, projected. */
    bool projection()
    {
        tHydromountFit f;
        if (Hydromount_FitRational(g, wF.data(), g->n, &f) != 0)
            return false;
        // Reads P.k1, which fullConversion has set before any path leads here.
        project(g, f, &P);
        if (!nonNegative(P.I, P.R, P.C))
            return false;
        P.Rd = (float)Hydromount_DecouplerRes(1, g, &f, &P);
        // The accepted set is the unprojected fit, so the residual that group() compares belongs
        // to the rational function and not to the projected parameters.
        acc = f;
        return allFinite(P);
    }

    bool withoutDecoupler()
    {
        tHydromountFit f;
        if (Hydromount_FitRational(g, wF.data(), g->n, &f) != 0)
            return false;
        project(g, f, &P);
        double b2, b1;
        // With no decoupler path a1 is (k1 + C) b1 + c1, hence the stiffness k1 + C for b1.
        if (fitDenominator(g, wF.data(), P, (double)P.k1 + P.C, &b2, &b1) != 0)
            return projection();
        const double k1 = P.k1, c1 = P.c1, C = P.C;
        tHydromountFit nd{c1 * b2, (C + k1) * b2 + c1 * b1, (C + k1) * b1 + c1, g->K0, b2, b1, 1.0};
        // Dividing back returns the projected c1 and C up to rounding; the refitted b2 and b1 show
        // up in R and I.
        P.c1 = (float)(nd.a3 / nd.b2);
        P.C = (float)(nd.a2 / nd.b2 - P.k1 - P.c1 * nd.b1 / nd.b2);
        P.R = (float)(P.C * nd.b1);
        P.I = (float)(P.C * nd.b2);
        if (!nonNegative(P.I, P.R, P.C))
            return projection();
        P.Rd = (float)Hydromount_DecouplerRes(1, g, &nd, &P);
        acc = nd;
        return allFinite(P);
    }

    /* R = 0: 1 accepted, 0 rejected by a negative Rd, -1 rejected otherwise. */
    int withoutResistance()
    {
        double b2, b1;
        if (fitDenominator(g, wF.data(), P, P.k1, &b2, &b1) != 0)
            return -1;
        const double k1 = P.k1, c1 = P.c1, C = P.C;
        // With R = 0 the model has b2 = I / C and b1 = I / Rd, and C drops out of a1. That gives I
        // = C b2 and Rd = C b2 / b1.
        tHydromountFit r0{c1 * b2, (C + k1) * b2 + c1 * b1, k1 * b1 + c1, g->K0, b2, b1, 1.0};
        P.c1 = (float)(r0.a3 / r0.b2);
        P.R = 0.0f;
        P.I = (float)(P.C * r0.b2);
        P.Rd = (float)(P.C * r0.b2 / r0.b1);
        if (P.Rd >= 0 && P.I >= 0 && allFinite(P)) {
            acc = r0;
            return 1;
        }
        return P.Rd < 0 ? 0 : -1;
    }

    /* The five-coefficient result of the group: true when one is accepted. */
    bool fiveCoefficients()
    {
        tHydromountFit fit;
        auto ratioNegative = [&] { return (float)(fit.a3 / fit.b2) < 0.0f; };
        if (Hydromount_FitRational(g, wF.data(), g->n, &fit) != 0)
            return false;
        // A negative a3 / b2 would become a negative c1. Raising the tail weight by one and
        // refitting is repeated until the sign turns or l passes 50, at most 49 rounds from 1.5.
        // The raised l also applies to the groups that follow.
        while (ratioNegative() && l <= 50) {
            l += 1;
            Hydromount_FitWeights(g, 12, l, wF.data());
            if (Hydromount_FitRational(g, wF.data(), g->n, &fit) != 0)
                return false;
        }
        // Affects only later refits and the residual; fit keeps the coefficients of the last
        // round.
        if (ratioNegative())
            Hydromount_FitWeights(g, 12, 1.5, wF.data());

        fullConversion(fit, &P);
        // A negative c1 alone is tolerated with a warning. If another parameter is negative too,
        // the reductions below decide.
        if (P.c1 < 0 && P.k1 >= 0 && P.C >= 0 && P.R >= 0 && P.Rd >= 0 && P.I >= 0) {
            LogWarnF(EC_General, "%s: irregular mechanical parameter detected, please consider "
                     "entering more frequency datapoints", "Hydromount");
            acc = fit;
            return allFinite(P);
        }
        if (P.I < 0)
            return false;
        if (P.R < 0) {
            if (P.Rd >= 0 && P.C >= 0) {
                const int r0 = withoutResistance();
                if (r0 > 0)
                    return true;
                return r0 == 0 ? withoutDecoupler() : projection();
            }
            return projection();
        }
        if (P.Rd < 0)
            return withoutDecoupler();
        if (P.C < 0)
            return projection();
        acc = fit;
        // NaN passes through the sign tests above, as each compares false, so finiteness is
        // checked last.
        return allFinite(P);
    }

    /* 0, or -1 when the group is left without finite parameters. */
    int group(const tHydromountGroup* grp)
    {
        g = grp;
        wU.assign(g->n, 0.0);
        wF.assign(g->n, 0.0);
        Hydromount_FitWeights(g, 1, 1, wU.data());
        Hydromount_FitWeights(g, 12, l, wF.data());
        constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
        // If no attempt writes the parameters, the NaN stays and the final check refuses the
        // group.
        P = {NaN, NaN, NaN, NaN, NaN, NaN};

        const bool five = fiveCoefficients();
        const double res5 = five ? Hydromount_FitResidual(g, wF.data(), &acc) : 0.0;

        tHydromountParams P3{(float)g->K0, NaN, 0.0f, NaN, NaN, NaN};
        bool valid3 = false;
        double res3 = 0;
        double x[3];
        auto eqs3 = [&](int, const tRow& r, double* e1, double* y1, double* e2, double* y2) {
            e1[1] = r.w;
            e1[2] = -r.w * r.Kp;
            *y1 = r.Kpp;
            e2[0] = -r.w * r.w;
            e2[2] = r.w * r.Kpp;
            *y2 = r.Kp - g->K0;
        };
        if (weightedFit(g, wU.data(), 3, eqs3, x) == 0) {
            const tHydromountFit f3{0.0, x[0], x[1], g->K0, 0.0, x[2], 1.0};
            // Without inertia b1 = R / C, a2 = c1 b1 and a1 = (k1 + C) b1 + c1, solved here for
            // c1, C and R in that order.
            P3.c1 = (float)(f3.a2 / f3.b1);
            P3.C = (float)(f3.a1 / f3.b1 - P3.k1 - P3.c1 / f3.b1);
            P3.R = (float)(P3.C * f3.b1);
            valid3 = P3.c1 >= 0 && P3.R >= 0 && P3.C >= 0;
            if (valid3) {
                res3 = Hydromount_FitResidual(g, wU.data(), &f3);
                P3.Rd = (float)Hydromount_DecouplerRes(0, g, &f3, &P3);
                valid3 = allFinite(P3);
            }
        }

        // The simpler model wins ties and also when the five-coefficient attempts gave nothing.
        // The residuals are comparable because both weight sets sum to one.
        if (valid3 && (!five || !(res5 < res3))) {
            P = P3;
            hm->allWithInertia = 0;
            prevThree = true;
            lastThreeRd = P3.Rd;
        } else if (five) {
            hm->allInertiaFree = 0;
            minI = std::min(minI, (double)P.I);
            prevThree = false;
        } else {
            LogWarnF(EC_Init, "%s: inplausible input data detected", "Hydromount");
            if (prevThree) {
                // P3 may have failed its sign test before Rd was computed, so the Rd of the last
                // group accepted without inertia is used. The inertia flags stay as they are on
                // this path.
                P = P3;
                P.Rd = lastThreeRd;
            } else {
                minI = std::min(minI, (double)P.I);
            }
        }
        return allFinite(P) ? 0 : -1;
    }
};

} // namespace

// Weight a goes to the rows from the stiffness minimum to the maximum, none if the maximum comes
// first. Other rows get 1 before iPmin and b from there on, or b throughout with fewer than six
// rows.
void Hydromount_FitWeights(const tHydromountGroup* g, double a, double b, double* w)
{
    const int n = g->n;
    int iKmin = 0, iKmax = 0, iPmax = 0;
    double Kmin = 1e15, Kmax = -1e15, Pmax = -1e15;
    for (int i = 0; i < n; i++) {
        if (g->K[i] < Kmin) {
            Kmin = g->K[i];
            iKmin = i;
        }
        if (g->K[i] > Kmax) {
            Kmax = g->K[i];
            iKmax = i;
        }
        if (g->phi[i] > Pmax) {
            Pmax = g->phi[i];
            iPmax = i;
        }
    }
    int iPmin = n - 5;
    if (n >= 6) {
        double Pmin = 1e15;
        int found = -1;
        // Looks for the smallest phase after the phase peak but stops at n - 6, so the tail keeps
        // at least five rows. When the peak lies too late for any candidate, the tail is the last
        // five.
        for (int j = iPmax + 1; j <= n - 6; j++)
            if (g->phi[j] < Pmin) {
                Pmin = g->phi[j];
                found = j;
            }
        if (found >= 0)
            iPmin = found;
    }
    double sum = 0;
    for (int i = 0; i < n; i++) {
        if (iKmin <= i && i <= iKmax)
            w[i] = a;
        else if (n < 6)
            w[i] = b;
        else
            w[i] = i < iPmin ? 1.0 : b;
        sum += w[i];
    }
    // With ten rows, minimum stiffness in row 0, maximum in row 3, iPmin = 4, a = 12 and b = 1.5,
    // the sum is 4 * 12 + 6 * 1.5 = 57, so the weights become 0.211 and 0.026.
    for (int i = 0; i < n; i++)
        w[i] /= sum;
}

int Hydromount_FitRational(const tHydromountGroup* g, const double* w, int n, tHydromountFit* out)
{
    tHydromountGroup gn = *g;
    gn.n = n;
    double x[5];
    auto eqs = [&](int, const tRow& r, double* e1, double* y1, double* e2, double* y2) {
        // Real and imaginary parts of (Kp + j Kpp)(1 + b1 s + b2 s^2) = K0 + a1 s + a2 s^2 + a3
        // s^3 at s = j w; e1 is the imaginary part. K0 is prescribed, which leaves five unknowns.
        const double w2 = r.w * r.w;
        e1[0] = -w2 * r.w;          /* a3 */
        e1[2] = r.w;                /* a1 */
        e1[3] = w2 * r.Kpp;         /* b2 */
        e1[4] = -r.w * r.Kp;        /* b1 */
        *y1 = r.Kpp;
        e2[1] = -w2;                /* a2 */
        e2[3] = w2 * r.Kp;
        e2[4] = r.w * r.Kpp;
        *y2 = r.Kp - g->K0;
    };
    if (weightedFit(&gn, w, 5, eqs, x) != 0)
        return -1;
    *out = {x[0], x[1], x[2], g->K0, x[3], x[4], 1.0};
    return 0;
}

namespace {

void equationErrors(const tHydromountFit* f, const tRow& r, double* e1, double* e2)
{
    // Here e1 is the real part and e2 the imaginary one, the reverse of the fit equations.
    const double w2 = r.w * r.w;
    *e1 = (f->K0 + (f->b2 * r.Kp - f->a2) * w2 + f->b1 * r.Kpp * r.w) / f->d0 - r.Kp;
    *e2 = (-f->a3 * w2 * r.w + f->b2 * r.Kpp * w2 + (f->a1 - f->b1 * r.Kp) * r.w) / f->d0 - r.Kpp;
}

} // namespace

double Hydromount_FitResidual(const tHydromountGroup* g, const double* w, const tHydromountFit* fit)
{
    double sum = 0;
    for (int i = 0; i < g->n; i++) {
        double e1, e2;
        equationErrors(fit, row(g, i), &e1, &e2);
        sum += (w[i] * e1) * (w[i] * e1) + (w[i] * e2) * (w[i] * e2);
    }
    return sum;
}

double Hydromount_DecouplerRes(int withInertia, const tHydromountGroup* g,
                               const tHydromountFit* fit, const tHydromountParams* p)
{
    const double k1 = p->k1, c1 = p->c1, I = p->I, R = p->R;
    double See = 0, Seg = 0, Sgg = 0;
    for (int i = 0; i < g->n; i++) {
        const tRow r = row(g, i);
        double e1, e2, g1, g2;
        equationErrors(fit, r, &e1, &e2);
        // A finite Rd changes the two equation errors linearly, from e to e + g / Rd, where g is
        // (k1 + j w c1 - Kp - j Kpp)(R + j w I).
        if (withInertia) {
            g1 = (k1 - r.Kp) * R - c1 * I * r.w * r.w + I * r.Kpp * r.w;
            g2 = (k1 * I + c1 * R - r.Kp * I) * r.w - r.Kpp * R;
        } else {
            g1 = (k1 - r.Kp) * R;
            g2 = (c1 * r.w - r.Kpp) * R;
        }
        See += e1 * e1 + e2 * e2;
        Seg += 2 * (e1 * g1 + e2 * g2);
        Sgg += g1 * g1 + g2 * g2;
    }
    // With q = 1 / Rd the squared error is See + q Seg + q^2 Sgg. The result is the Rd at which it
    // has grown by one percent, the positive root of A q^2 + B q = 0.01. For A = 4 and B = 0, q is
    // 0.05 and Rd is 20.
    const double A = Sgg / See, B = Seg / See;
    return 2 * A / (std::sqrt(B * B + 0.04 * A) - B);
}

int Hydromount_Identify(tHydromount* hm, const char* dynKey, double thresholdFac)
{
    const int rows = hm->nDynRows;
    const double* tab = hm->DynData.data();
    tIdent id;
    id.hm = hm;
    std::vector<float> vals[6];
    // Groups run in table order through one tIdent, so the outcome of a group can depend on those
    // before it.
    for (int k = 0; k < hm->nGroups; k++) {
        const int first = hm->GroupFirst[k];
        // The table is stored column after column: with 12 rows and first = 6, the frequencies
        // start at entry 18, the stiffnesses at 30 and the phases at 42.
        tHydromountGroup g{tab + rows + first, tab + 2 * rows + first, tab + 3 * rows + first,
                           hm->GroupRows[k], 0.0};
        // Frequencies do not decrease within a group, so this is the stiffness at its lowest
        // frequency.
        g.K0 = g.K[0];
        if (id.group(&g) != 0) {
            LogErrF(EC_Init, "Characteristic '%s': no usable model parameters at amplitude %g mm",
                    dynKey, hm->GroupAmp[k] * 1000.0);
            return -1;
        }
        const tHydromountParams& P = id.P;
        // The order must match that of maps below.
        const float v[6] = {P.k1, P.c1, P.I, P.R, P.Rd, P.C};
        for (int j = 0; j < 6; j++)
            vals[j].push_back(v[j]);
    }
    hm->inertiaThreshold = thresholdFac * id.minI;
    LinMap** maps[6] = {&hm->k1Map, &hm->c1Map, &hm->IMap, &hm->RMap, &hm->RdMap, &hm->CMap};
    for (int j = 0; j < 6; j++) {
        *maps[j] = LinMap_NewDbl(hm->GroupAmp.data(), vals[j].data(), hm->nGroups, 0);
        // Maps already made stay in hm and are deleted by its destructor.
        if (*maps[j] == nullptr)
            return -2;   /* the caller reports the allocation failure */
    }
    return 0;
}
