/* What both double-wishbone record fixtures (DwFixture, DwxFixture) build and draw alike: a
 * side's offsets from its design points, a random state (coordinates, rates, the rack's travel,
 * rate and acceleration), a side's random loads, and random stiffness and damping terms on the
 * plan's pattern. The draws keep their order. */
#ifndef KS_VEHICLE_MBS_TESTS_DWSIDEFIXTURE_H
#define KS_VEHICLE_MBS_TESTS_DWSIDEFIXTURE_H

#include "DwFixture.h"

#include "vehicle/mbs/Mbs.h"

#include <cmath>
#include <cstring>
#include <random>

/* Side S's offsets from its design points d (vehicle axes) the way the kind's New derives them,
 * so that at zero coordinates each point meets its counterpart: the carrier (its centre between
 * the wheel centre and the wishbones' joints) with its wheel and links, the link's and bar's
 * ends, the upper wishbone's bushings, the tie rod to the rack's joint rack, springs, dampers
 * and the plunger (Wheel2Plung set before). cWL: the lower wishbone's centre, for the kind's
 * own lower bushings and bar pivot. */
template <class Side>
void Dw_SideFromDesign(Side& S, const tDwDesign& d, const double rack[3], double cWL[3])
{
    auto sub = [](const double* a, const double* b, double* r) {
        for (int k = 0; k < 3; k++)
            r[k] = a[k] - b[k];
    };
    auto mid = [](const double* a, const double* b, double* r) {
        for (int k = 0; k < 3; k++)
            r[k] = 0.5 * (a[k] + b[k]);
    };
    auto cpy = [](const double* a, double* r) { std::memcpy(r, a, 3 * sizeof(double)); };
    double cC[3] = {d.WC[0], 0.5 * (d.WC[1] + 0.5 * (d.J2WishLow[1] + d.J2WishUpp[1])), d.WC[2]};
    double mL[3], mU[3], cWU[3], cSR[3], cSL[3];
    mid(d.LowF, d.LowR, mL);
    mid(d.UppF, d.UppR, mU);
    mid(d.J2WishLow, mL, cWL);
    mid(d.J2WishUpp, mU, cWU);
    mid(d.Rod, d.J2StrRod, cSR);
    mid(d.Link, d.BarJoint, cSL);
    cpy(cC, S.Vhcl2Carrier);
    sub(d.WC, cC, S.Carrier2Wheel);
    sub(d.J2WishLow, cC, S.Carrier2WishLow);
    sub(d.J2WishUpp, cC, S.Carrier2WishUpp);
    sub(d.J2StrRod, cC, S.Carrier2StrRod);
    sub(d.J2WishLow, cWL, S.WishLow2Carrier);
    sub(d.J2WishUpp, cWU, S.WishUpp2Carrier);
    sub(d.J2StrRod, cSR, S.StrRod2Carrier);
    sub(d.BarJoint, d.BarPivot, S.StBar2StLink);
    sub(d.BarJoint, cSL, S.StLink2StBar);
    sub(d.UppF, cWU, S.WishUpp2VhclFP.pDesign);
    sub(d.UppR, cWU, S.WishUpp2VhclRP.pDesign);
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
}

template <class M>
void Dw_DrawState(M* m, int n, std::mt19937& rng, double qAmp, double qpAmp, double rackAmp)
{
    std::uniform_real_distribution<double> q(-qAmp, qAmp), qp(-qpAmp, qpAmp), r(-rackAmp, rackAmp);
    for (int k = 0; k < n; k++) {
        *m->qRef[k] = q(rng);
        *m->qpRef[k] = qp(rng);
    }
    m->Rack.t[1] = r(rng);
    m->Rack.v[1] = r(rng);
    m->Rack.a[1] = r(rng);
}

/* the corner loads, the spring, damper and link forces and the bushings' loads of side S */
template <class Side>
void Dw_DrawSideLoads(Side& S, std::uniform_real_distribution<double>& f, std::mt19937& rng)
{
    for (int c = 0; c < 3; c++) {
        S.Whl.Frc2WC[c] = f(rng);
        S.Whl.Trq2WC[c] = 0.1 * f(rng);
        S.SpringFrcWC[c] = f(rng), S.SpringFrcWL[c] = f(rng);
        S.DamperFrcWC[c] = f(rng), S.DamperFrcWL[c] = f(rng);
        S.StLinkFrcWC[c] = f(rng), S.StLinkFrcWL[c] = f(rng);
        S.StLinkTrqWC[c] = 0.05 * f(rng), S.StLinkTrqWL[c] = 0.05 * f(rng);
        for (auto& b : S.Bush) {
            b.Frc[c] = f(rng);
            b.Trq[c] = 0.05 * f(rng);
        }
    }
    S.Frc2Wheel = std::abs(f(rng));
}

/* dQdq within ±amp, dQdqp within ±amp / 100, on the plan's pattern of the n x n tables */
template <class M> void Dw_DrawTerms(M* m, const tMbsPlan* p, int n, std::mt19937& rng, double amp)
{
    std::uniform_real_distribution<double> f(-amp, amp);
    for (int e = 0; e < p->nPattern; e++) {
        const int ij = p->patRow[e] * n + p->patCol[e];
        m->dQdq[ij] = f(rng);
        m->dQdqp[ij] = 0.01 * f(rng);
    }
}

#endif
