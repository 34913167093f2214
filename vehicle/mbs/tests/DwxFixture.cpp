/*
 * Builds the extended double-wishbone record, in which a subframe and a steering box carry parts
 * of both sides, and fills it with random states, loads and terms. Dwx_New draws the points first
 * and derives the offsets from them, so the two ends of a joint coincide at zero coordinates. It
 * also binds the record, which the state draw needs for its coordinate pointers.
 */
#include "DwxFixture.h"
#include "DwSideFixture.h"
#include "RandomRotation.h"

#include <cmath>
#include <cstring>

namespace {

void dwxSub(const double a[3], const double b[3], double r[3])
{
    for (int k = 0; k < 3; k++)
        r[k] = a[k] - b[k];
}
void dwxMid(const double a[3], const double b[3], double r[3])
{
    for (int k = 0; k < 3; k++)
        r[k] = 0.5 * (a[k] + b[k]);
}
void dwxCpy(const double a[3], double r[3]) { std::memcpy(r, a, 3 * sizeof(double)); }

/* the design points of one side, vehicle axes */

} // namespace

// Flat numbering of the bodies: 0 to 4 are the left side's, 5 to 9 the right side's, 10 to 16 the
// rest. For example, k = 7 gives side 7 / 5 = 1 and entry 7 % 5 = 2, the right WishLow; k = 13
// gives entry 3 of the second list, the left StabiBar.
tMassBody* Dwx_Body(tDwx* m, int k)
{
    if (k < 10) {
        tSuspDWX_Side& S = m->S[k / 5];
        tMassBody* b[5] = {&S.Carrier, &S.Wheel, &S.WishLow, &S.WishUpp, &S.SteerRod};
        return b[k % 5];
    }
    tMassBody* b[7] = {&m->SteerBox, &m->SteerRack, &m->Subframe, &m->S[0].StabiBar,
                       &m->S[0].StabiLink, &m->S[1].StabiBar, &m->S[1].StabiLink};
    return b[k - 10];
}

std::unique_ptr<tDwx> Dwx_New(std::mt19937& rng)
{
    auto m = std::make_unique<tDwx>();
    std::memset(m.get(), 0, sizeof *m);
    if (Susp_DoubleWishboneExtend_Bind(m.get()) != 0)
        return nullptr;
    m->WithSteering = 1;
    m->dano = 0.6;
    std::uniform_real_distribution<double> v(-0.4, 0.4), small(-0.05, 0.05);
    tDwDesign g[2];
    double* pts = reinterpret_cast<double*>(g);
    /* both sides' points, one double after the other */
    constexpr size_t nPts = sizeof g / sizeof g[0] * (sizeof g[0] / sizeof(double));
    // Two sides of 48 doubles make 96 draws; k = 48 is g[1].WC[0]. The right side is drawn
    // independently, not mirrored from the left.
    for (size_t k = 0; k < nPts; k++)
        pts[k] = v(rng);
    double subMount[4][3], boxMount[2][3];
    for (auto& p : subMount)
        for (double& c : p)
            c = v(rng);
    for (auto& p : boxMount)
        for (double& c : p)
            c = v(rng);

    /* the shared bodies: the subframe's centre between its mounts, the box between its two */
    double sub4[3] = {};
    for (auto& p : subMount)
        for (int k = 0; k < 3; k++)
            sub4[k] += 0.25 * p[k];
    double box[3], rack[3];
    dwxMid(boxMount[0], boxMount[1], box);
    dwxMid(g[0].Rod, g[1].Rod, rack);
    dwxCpy(sub4, m->Vhcl2Sub);
    dwxCpy(box, m->Vhcl2StrBox);
    // The same rack point goes to Dw_SideFromDesign below, so the offsets chain back to the rod
    // point: with x values box 0.1, rack 0.3 and rod 0.35, the steps are 0.2 and 0.05.
    dwxSub(rack, box, m->StrBox2StrRack);
    for (int b = 0; b < 4; b++) {
        // Each mount is stored twice, from the vehicle origin and from the subframe's centre;
        // adding sub4 to the second gives the first.
        dwxCpy(subMount[b], m->Vhcl2SubPt[b].pDesign);
        dwxSub(subMount[b], sub4, m->SubPt2Vhcl[b].pDesign);
    }
    for (int s = 0; s < 2; s++) {
        dwxSub(boxMount[s], sub4, m->Sub2StrBoxP[s].pDesign);
        dwxSub(boxMount[s], box, m->StrBox2SubP[s].pDesign);
    }
    std::uniform_real_distribution<double> mass(0.5, 20.0), inertia(0.01, 1.0), prod(-0.3, 0.3);
    for (int s = 0; s < 2; s++) {
        tSuspDWX_Side& S = m->S[s];
        const tDwDesign& d = g[s];
        double cWL[3];
        S.Wheel2Plung[2] = -0.1 - std::abs(v(rng));
        Dw_SideFromDesign(S, d, rack, cWL);
        // The bar pivot and the lower wishbone's bushings are measured from the subframe's centre,
        // while the upper wishbone's stay on the vehicle. cWL is filled by the call above, so
        // these lines cannot move before it.
        dwxSub(d.BarPivot, sub4, S.Sub2StabiBar);
        dwxSub(d.LowF, cWL, S.WishLow2SubFP.pDesign);
        dwxSub(d.LowR, cWL, S.WishLow2SubRP.pDesign);
        dwxSub(d.LowF, sub4, S.Sub2WishFP.pDesign);
        dwxSub(d.LowR, sub4, S.Sub2WishRP.pDesign);
        S.StaticToe = small(rng);
        S.StaticCamber = small(rng);
        for (tSuspMBS_Bush* b : {&S.Bush[0], &S.Bush[1], &S.Bush[2], &S.Bush[3], &S.Bush[4],
                                 &S.BushStabiLink})
            randomRotation(rng, b->TrFrBush2Bdy);
    }
    for (tSuspMBS_Bush& b : m->SubBush)
        randomRotation(rng, b.TrFrBush2Bdy);
    // Dwx_NBody must not exceed the 17 bodies Dwx_Body can index.
    for (int k = 0; k < Dwx_NBody; k++) {
        tMassBody* mb = Dwx_Body(m.get(), k);
        mb->mass = mass(rng);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                mb->I[r][c] = r == c ? inertia(rng) : prod(rng);
    }
    return m;
}

void Dwx_RandomState(tDwx* m, std::mt19937& rng, double qAmp, double qpAmp, double rackAmp)
{
    Dw_DrawState(m, Dwx_NQ, rng, qAmp, qpAmp, rackAmp);
}

// Clears the same fields that Dwx_RandomLoads draws, so a test can then set a single load by
// itself. State, terms and BushStabiLink are left alone; a load added to one function belongs in
// the other too.
void Dwx_ZeroLoads(tDwx* m)
{
    for (tSuspDWX_Side& S : m->S) {
        for (int c = 0; c < 3; c++) {
            S.Whl.Frc2WC[c] = S.Whl.Trq2WC[c] = 0.0;
            S.SpringFrcWC[c] = S.SpringFrcWL[c] = S.DamperFrcWC[c] = S.DamperFrcWL[c] = 0.0;
            S.StLinkFrcWC[c] = S.StLinkFrcWL[c] = S.StLinkTrqWC[c] = S.StLinkTrqWL[c] = 0.0;
            for (tSuspMBS_Bush& b : S.Bush)
                b.Frc[c] = b.Trq[c] = 0.0;
        }
        S.Frc2Wheel = 0.0;
    }
    for (tSuspMBS_Bush& b : m->SubBush)
        for (int c = 0; c < 3; c++)
            b.Frc[c] = b.Trq[c] = 0.0;
    m->Trq_y = 0.0;
}

// With amp = 100 the subframe bushings get forces within 100 and torques within 5, and Trq_y stays
// within 10.
void Dwx_RandomLoads(tDwx* m, std::mt19937& rng, double amp)
{
    std::uniform_real_distribution<double> f(-amp, amp);
    for (tSuspDWX_Side& S : m->S)
        Dw_DrawSideLoads(S, f, rng);
    for (tSuspMBS_Bush& b : m->SubBush)
        for (int c = 0; c < 3; c++) {
            b.Frc[c] = f(rng);
            b.Trq[c] = 0.05 * f(rng);
        }
    m->Trq_y = 0.1 * f(rng);
}

void Dwx_RandomTerms(tDwx* m, std::mt19937& rng, double amp)
{
    // Writes the plan's pattern entries and leaves the others as they were, at zero in a record
    // fresh from Dwx_New.
    Dw_DrawTerms(m, Susp_DoubleWishboneExtend_Plan(), Dwx_NQ, rng, amp);
}

void Dwx_Eval(tDwx* m, double h, double f)
{
    Susp_DoubleWishboneExtend_MV_Kin_Calc(m);
    Susp_DoubleWishboneExtend_MV_Dyn_Calc(m, h, f);
}
