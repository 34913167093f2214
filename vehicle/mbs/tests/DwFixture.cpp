/*
 * Builds a double-wishbone record with random but geometrically matching data, then fills in
 * random states, loads and terms for a test to evaluate. Dw_New comes first, because it zeroes and
 * binds the record whose coordinate pointers the state draw writes through. The numbers come from
 * the caller's generator, so the order of the draws decides what a given seed yields.
 */
#include "DwFixture.h"
#include "DwSideFixture.h"
#include "RandomRotation.h"
#include "numerics/Vec3.h"

#include <cmath>
#include <cstring>

namespace {

using vec3::mid;
using vec3::sub;
void cpy(const double a[3], double r[3]) { std::memcpy(r, a, 3 * sizeof(double)); }

} // namespace

// s must be 0 or 1 and k 0 to 6. Dw_New uses the same k as the row of massData, so reordering the
// list changes which body gets which draw.
tMassBody* Dw_Body(tDw* m, int s, int k)
{
    tSuspDW_Side& S = m->S[s];
    tMassBody* b[7] = {&S.Carrier, &S.Wheel, &S.WishLow, &S.WishUpp, &S.SteerRod, &S.StabiBar,
                       &S.StabiLink};
    return b[k];
}

std::unique_ptr<tDw> Dw_New(std::mt19937& rng, tDwDesign design[2], bool twin)
{
    auto m = std::make_unique<tDw>();
    // Zeroing after the bind would wipe whatever the bind stores in the record.
    std::memset(m.get(), 0, sizeof *m);
    if (Susp_DoubleWishbone_Bind(m.get()) != 0)
        return nullptr;
    m->Integrator = 1;
    m->dano = 0.6;
    std::uniform_real_distribution<double> v(-0.4, 0.4), small(-0.05, 0.05);
    tDwDesign g[2];
    double* pts[16] = {g[0].WC, g[0].J2WishLow, g[0].J2WishUpp, g[0].J2StrRod, g[0].LowF,
                       g[0].LowR, g[0].UppF, g[0].UppR, g[0].Rod, g[0].Link, g[0].BarJoint,
                       g[0].BarPivot, g[0].SpringUpp, g[0].SpringLow, g[0].DampUpp, g[0].DampLow};
    for (double* p : pts)
        for (int c = 0; c < 3; c++)
            p[c] = v(rng);
    std::memcpy(&g[1], &g[0], sizeof g[0]);
    double* pr = reinterpret_cast<double*>(&g[1]);
    // Walks the design as 48 consecutive doubles, so tDwDesign may hold nothing but its 3-vectors.
    // k % 3 == 1 is a y: k = 4 is J2WishLow[1] and takes the left value negated, while k = 3 and k
    // = 5 are drawn anew. A twin draws nothing here, so later draws differ from a mirrored
    // record's for the same seed.
    for (int k = 0; k < 16 * 3; k++)
        pr[k] = twin ? pr[k] : k % 3 == 1 ? -pr[k] : v(rng);
    if (design)
        std::memcpy(design, g, sizeof g);
    double rack[3];
    mid(g[0].Rod, g[1].Rod, rack);
    cpy(rack, m->Vhcl2StrRack);
    std::uniform_real_distribution<double> mass(0.5, 20.0), inertia(0.01, 1.0), prod(-0.3, 0.3);
    double massData[7][4], frames[6][9];
    const double toe = small(rng), camber = small(rng), plungZ = -0.1 - std::abs(v(rng));
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = m->S[s];
        const tDwDesign& d = g[s];
        double cWL[3];
        // Must precede Dw_SideFromDesign, which copies Wheel2Plung into the plunger's design
        // point.
        S.Wheel2Plung[2] = plungZ;
        Dw_SideFromDesign(S, d, rack, cWL);
        cpy(d.BarPivot, S.Vhcl2StabiBar);
        sub(d.LowF, cWL, S.WishLow2VhclFP.pDesign);
        sub(d.LowR, cWL, S.WishLow2VhclRP.pDesign);
        cpy(d.LowF, S.Vhcl2WishLowFP.pDesign);
        cpy(d.LowR, S.Vhcl2WishLowRP.pDesign);
        /* the frame stores the left angles with the opposite sign */
        S.StaticToe = s && !twin ? -toe : toe;
        S.StaticCamber = s && !twin ? -camber : camber;
        tSuspMBS_Bush* bushes[6] = {&S.Bush[0], &S.Bush[1], &S.Bush[2], &S.Bush[3], &S.Bush[4],
                                    &S.BushStabiLink};
        for (int b = 0; b < 6; b++) {
            if (s == 0 || !twin)
                randomRotation(rng, frames[b]);
            std::memcpy(bushes[b]->TrFrBush2Bdy, frames[b], sizeof frames[b]);
        }
        for (int b = 0; b < 7; b++) {
            tMassBody* mb = Dw_Body(m.get(), s, b);
            // A twin's right side reuses the left's mass and diagonal. The products below are
            // still drawn per entry.
            if (s == 0 || !twin) {
                massData[b][0] = mass(rng);
                for (int r = 1; r < 4; r++)
                    massData[b][r] = inertia(rng);
            }
            mb->mass = massData[b][0];
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    mb->I[r][c] = r == c ? massData[b][r + 1] : prod(rng);
        }
    }
    m->SteerRack.mass = mass(rng);
    for (int r = 0; r < 3; r++)
        m->SteerRack.I[r][r] = inertia(rng);
    return m;
}

void Dw_RandomState(tDw* m, std::mt19937& rng, double qAmp, double qpAmp, double rackAmp)
{
    Dw_DrawState(m, Dw_NQ, rng, qAmp, qpAmp, rackAmp);
}

void Dw_RandomLoads(tDw* m, std::mt19937& rng, double amp)
{
    std::uniform_real_distribution<double> f(-amp, amp);
    // BushStabiLink is not among the bushings loaded here; it keeps its values.
    for (tSuspDW_Side& S : m->S)
        Dw_DrawSideLoads(S, f, rng);
    m->Trq_y = 0.1 * f(rng);
}

void Dw_RandomTerms(tDw* m, std::mt19937& rng, double amp)
{
    Dw_DrawTerms(m, Susp_DoubleWishbone_Plan(), Dw_NQ, rng, amp);
}

void Dw_Eval(tDw* m, double h, double f)
{
    Susp_DoubleWishbone_MV_Kin_Calc(m);
    Susp_DoubleWishbone_MV_Dyn_Calc(m, h, f);
}
