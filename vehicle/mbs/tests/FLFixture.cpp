#include "FLFixture.h"
#include "RandomRotation.h"

#include <cmath>
#include <cstring>

tSuspMBS_Pnt* FL_Point(tSuspMBS_FourLink* m, int k)
{
    tSuspFL_Side& S = m->C.S[k / 18];
    tSuspMBS_Pnt* p[18] = {&S.Wheel2PlungP, &S.Carrier2StLinkP, &S.SpringLowWCP, &S.DampLowWCP,
                           &S.WishLow2VhclP, &S.WishLow2StLinkP, &S.SpringLowWLP, &S.DampLowWLP,
                           &S.WishUpp2VhclP, &S.TrlArm2VhclP, &S.StrRod2VhclP, &S.StLinkP,
                           &S.Vhcl2WishLowP, &S.Vhcl2WishUppP, &S.Vhcl2StrRodP, &S.Vhcl2TrlArmP,
                           &S.SpringUppP, &S.DampUppP};
    return p[k % 18];
}

int FL_PointGroup(int k) { return k % 18; }

std::unique_ptr<tSuspMBS_FourLink> FL_New(std::mt19937& rng)
{
    auto m = std::make_unique<tSuspMBS_FourLink>();
    std::memset(m.get(), 0, sizeof *m);
    if (Susp_FourLink_Bind(m.get()) != 0)
        return nullptr;
    m->C.dano = 0.6;
    std::uniform_real_distribution<double> v(-0.3, 0.3), small(-0.05, 0.05), ms(1.0, 20.0),
        in(0.05, 2.0);
    for (tSuspFL_Side& S : m->C.S) {
        double* vecs[] = {S.Vhcl2Carrier, S.Vhcl2StabiBar, S.Carrier2Wheel, S.Carrier2WishLow,
                          S.Carrier2WishUpp, S.Carrier2StrRod, S.Carrier2TrlArm,
                          S.WishLow2Carrier, S.WishUpp2Carrier, S.StrRod2Carrier,
                          S.TrlArm2Carrier, S.StBar2StLink, S.StLink2StBar};
        for (double* x : vecs)
            for (int c = 0; c < 3; c++)
                x[c] = v(rng);
        for (tMassBody* b : {&S.Wheel, &S.Carrier, &S.WishLow, &S.WishUpp, &S.SteerRod,
                             &S.TrailArm, &S.StabiBar, &S.StabiLink}) {
            b->mass = ms(rng);
            for (int c = 0; c < 3; c++)
                b->I[c][c] = in(rng);
            /* products of inertia the equations must never read */
            b->I[0][1] = b->I[1][0] = 7.0, b->I[0][2] = b->I[2][0] = -5.0;
        }
        S.StaticToe = small(rng), S.StaticCamber = small(rng);
        for (tSuspMBS_Bush* b : {&S.BushWishLow, &S.BushWishUpp, &S.BushSteerRod,
                                 &S.BushTrailArm, &S.BushStabiLink})
            randomRotation(rng, b->TrFrBush2Bdy);
    }
    for (int p = 0; p < FL_NPNT; p++)
        for (int c = 0; c < 3; c++)
            FL_Point(m.get(), p)->pDesign[c] = v(rng);
    return m;
}

void FL_SetState(tSuspMBS_FourLink* m, const double* q, const double* qp)
{
    for (int i = 0; i < FL_NQ; i++) {
        *m->qRef[i] = q ? q[i] : 0.0;
        *m->qpRef[i] = qp ? qp[i] : 0.0;
    }
}

double FL_CarrierGroupMass(const tSuspMBS_FourLink* m, int s)
{
    const tSuspFL_Side& S = m->C.S[s];
    return S.Wheel.mass + S.Carrier.mass + S.WishLow.mass + S.WishUpp.mass + S.TrailArm.mass
           + S.SteerRod.mass;
}
