#include "DwFixture.h"

#include <cmath>
#include <cstring>

namespace {

void randomRotation(std::mt19937& rng, double R[9])
{
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    const double a = u(rng), b = u(rng), c = u(rng);
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b),
                 cc = std::cos(c), sc = std::sin(c);
    const double M[9] = {ca * cb, ca * sb * sc - sa * cc, ca * sb * cc + sa * sc,
                         sa * cb, sa * sb * sc + ca * cc, sa * sb * cc - ca * sc,
                         -sb,     cb * sc,                cb * cc};
    std::memcpy(R, M, sizeof M);
}

void sub(const double a[3], const double b[3], double r[3])
{
    for (int k = 0; k < 3; k++)
        r[k] = a[k] - b[k];
}
void mid(const double a[3], const double b[3], double r[3])
{
    for (int k = 0; k < 3; k++)
        r[k] = 0.5 * (a[k] + b[k]);
}
void cpy(const double a[3], double r[3]) { std::memcpy(r, a, 3 * sizeof(double)); }

} // namespace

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
        double cC[3] = {d.WC[0], 0.5 * (d.WC[1] + 0.5 * (d.J2WishLow[1] + d.J2WishUpp[1])), d.WC[2]};
        double mL[3], mU[3], cWL[3], cWU[3], cSR[3], cSL[3];
        mid(d.LowF, d.LowR, mL);
        mid(d.UppF, d.UppR, mU);
        mid(d.J2WishLow, mL, cWL);
        mid(d.J2WishUpp, mU, cWU);
        mid(d.Rod, d.J2StrRod, cSR);
        mid(d.Link, d.BarJoint, cSL);
        cpy(cC, S.Vhcl2Carrier);
        cpy(d.BarPivot, S.Vhcl2StabiBar);
        sub(d.WC, cC, S.Carrier2Wheel);
        sub(d.J2WishLow, cC, S.Carrier2WishLow);
        sub(d.J2WishUpp, cC, S.Carrier2WishUpp);
        sub(d.J2StrRod, cC, S.Carrier2StrRod);
        sub(d.J2WishLow, cWL, S.WishLow2Carrier);
        sub(d.J2WishUpp, cWU, S.WishUpp2Carrier);
        sub(d.J2StrRod, cSR, S.StrRod2Carrier);
        sub(d.BarJoint, d.BarPivot, S.StBar2StLink);
        sub(d.BarJoint, cSL, S.StLink2StBar);
        S.Wheel2Plung[2] = plungZ;
        sub(d.LowF, cWL, S.WishLow2VhclFP.pDesign);
        sub(d.LowR, cWL, S.WishLow2VhclRP.pDesign);
        sub(d.UppF, cWU, S.WishUpp2VhclFP.pDesign);
        sub(d.UppR, cWU, S.WishUpp2VhclRP.pDesign);
        cpy(d.LowF, S.Vhcl2WishLowFP.pDesign);
        cpy(d.LowR, S.Vhcl2WishLowRP.pDesign);
        cpy(d.UppF, S.Vhcl2WishUppFP.pDesign);
        cpy(d.UppR, S.Vhcl2WishUppRP.pDesign);
        sub(d.Rod, cSR, S.StrRod2StrRackP.pDesign);
        sub(d.Rod, rack, S.StrRack2StrRodP.pDesign);
        sub(d.Link, cSL, S.StLinkP.pDesign);
        sub(d.Link, cC, S.Carrier2StLinkP.pDesign);
        sub(d.Link, cWL, S.WishLow2StLinkP.pDesign);
        cpy(d.SpringUpp, S.SpringUppP.pDesign);
        sub(d.SpringLow, cC, S.SpringLowWCP.pDesign);
        sub(d.SpringLow, cWL, S.SpringLowWLP.pDesign);
        cpy(d.DampUpp, S.DampUppP.pDesign);
        sub(d.DampLow, cC, S.DampLowWCP.pDesign);
        sub(d.DampLow, cWL, S.DampLowWLP.pDesign);
        cpy(S.Wheel2Plung, S.Wheel2PlungP.pDesign);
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
    std::uniform_real_distribution<double> q(-qAmp, qAmp), qp(-qpAmp, qpAmp), r(-rackAmp, rackAmp);
    for (int k = 0; k < Dw_NQ; k++) {
        Dw_q(m, k) = q(rng);
        Dw_qp(m, k) = qp(rng);
    }
    m->Rack.t[1] = r(rng);
    m->Rack.v[1] = r(rng);
    m->Rack.a[1] = r(rng);
}

void Dw_RandomLoads(tDw* m, std::mt19937& rng, double amp)
{
    std::uniform_real_distribution<double> f(-amp, amp);
    for (tSuspDW_Side& S : m->S) {
        for (int c = 0; c < 3; c++) {
            S.Whl.Frc2WC[c] = f(rng);
            S.Whl.Trq2WC[c] = 0.1 * f(rng);
            S.SpringFrcWC[c] = f(rng), S.SpringFrcWL[c] = f(rng);
            S.DamperFrcWC[c] = f(rng), S.DamperFrcWL[c] = f(rng);
            S.StLinkFrcWC[c] = f(rng), S.StLinkFrcWL[c] = f(rng);
            S.StLinkTrqWC[c] = 0.05 * f(rng), S.StLinkTrqWL[c] = 0.05 * f(rng);
            for (tSuspMBS_Bush& b : S.Bush) {
                b.Frc[c] = f(rng);
                b.Trq[c] = 0.05 * f(rng);
            }
        }
        S.Frc2Wheel = std::abs(f(rng));
    }
    m->Trq_y = 0.1 * f(rng);
}

void Dw_RandomTerms(tDw* m, std::mt19937& rng, double amp)
{
    std::uniform_real_distribution<double> f(-amp, amp);
    const tMbsPlan* p = Susp_DoubleWishbone_Plan();
    for (int e = 0; e < p->nPattern; e++) {
        const int ij = p->patRow[e] * Dw_NQ + p->patCol[e];
        m->dQdq[ij] = f(rng);
        m->dQdqp[ij] = 0.01 * f(rng);
    }
}

void Dw_Eval(tDw* m, double h, double f)
{
    Susp_DoubleWishbone_MV_Kin_Calc(m);
    Susp_DoubleWishbone_MV_Dyn_Calc(m, h, f);
}
