/*
 * Builds FourLinkExtend records with random data for equation tests, sets their state and sums the
 * masses of their body groups. FLX_New zeroes and binds the record, then fills it by way of
 * FLX_Bodies and FLX_Point, so the order and count in those two also decide which random number
 * lands where. FLX_SetState writes through the bound tables and therefore needs a record that has
 * been bound.
 */
#include "FLXFixture.h"
#include "RandomRotation.h"

#include <cstring>

tSuspMBS_Pnt* FLX_Point(tSuspMBS_FourLinkExtend* m, int k)
{
    // From 36 on, the points come in pairs per mount: k = 38 gives Sub2BushP[1] and k = 39 gives
    // Vhcl2BushP[1]. The last valid k is 43.
    if (k >= 36)
        return (k - 36) % 2 == 0 ? &m->Sub2BushP[(k - 36) / 2] : &m->Vhcl2BushP[(k - 36) / 2];
    tSuspFL_Side& S = m->C.S[k / 18];
    tSuspMBS_Pnt* p[18] = {&S.Wheel2PlungP, &S.Carrier2StLinkP, &S.SpringLowWCP, &S.DampLowWCP,
                           &S.WishLow2VhclP, &S.WishLow2StLinkP, &S.SpringLowWLP, &S.DampLowWLP,
                           &S.WishUpp2VhclP, &S.TrlArm2VhclP, &S.StrRod2VhclP, &S.StLinkP,
                           &S.Vhcl2WishLowP, &S.Vhcl2WishUppP, &S.Vhcl2StrRodP, &S.Vhcl2TrlArmP,
                           &S.SpringUppP, &S.DampUppP};
    return p[k % 18];
}

// Writes 8 bodies for each side, then the subframe at index 16, and returns 17. The caller's array
// must have room for all of them.
int FLX_Bodies(tSuspMBS_FourLinkExtend* m, tMassBody** out)
{
    int n = 0;
    for (tSuspFL_Side& S : m->C.S)
        for (tMassBody* b : {&S.Wheel, &S.Carrier, &S.WishLow, &S.WishUpp, &S.SteerRod,
                             &S.TrailArm, &S.StabiBar, &S.StabiLink})
            out[n++] = b;
    out[n++] = &m->Subframe;
    return n;
}

std::unique_ptr<tSuspMBS_FourLinkExtend> FLX_New(std::mt19937& rng)
{
    auto m = std::make_unique<tSuspMBS_FourLinkExtend>();
    std::memset(m.get(), 0, sizeof *m);
    // Binding follows the zeroing, which would otherwise clear the tables it sets.
    if (Susp_FourLinkExtend_Bind(m.get()) != 0)
        return nullptr;
    m->C.dano = 0.6;
    std::uniform_real_distribution<double> v(-0.3, 0.3), small(-0.05, 0.05), ms(1.0, 20.0),
        in(0.05, 2.0);
    for (int c = 0; c < 3; c++)
        m->Vhcl2Sub[c] = v(rng);
    for (tSuspFL_Side& S : m->C.S) {
        double* vecs[] = {S.Vhcl2Carrier, S.Vhcl2StabiBar, S.Carrier2Wheel, S.Carrier2WishLow,
                          S.Carrier2WishUpp, S.Carrier2StrRod, S.Carrier2TrlArm,
                          S.WishLow2Carrier, S.WishUpp2Carrier, S.StrRod2Carrier,
                          S.TrlArm2Carrier, S.StBar2StLink, S.StLink2StBar};
        for (double* x : vecs)
            for (int c = 0; c < 3; c++)
                x[c] = v(rng);
        S.StaticToe = small(rng), S.StaticCamber = small(rng);
        for (tSuspMBS_Bush* b : {&S.BushWishLow, &S.BushWishUpp, &S.BushSteerRod,
                                 &S.BushTrailArm, &S.BushStabiLink})
            randomRotation(rng, b->TrFrBush2Bdy);
    }
    for (tSuspMBS_Bush& b : m->BushSub)
        randomRotation(rng, b.TrFrBush2Bdy);
    // Must grow together with the list in FLX_Bodies, which writes without knowing the array's
    // size.
    tMassBody* bodies[17];
    const int nb = FLX_Bodies(m.get(), bodies);
    for (int k = 0; k < nb; k++) {
        tMassBody* b = bodies[k];
        b->mass = ms(rng);
        for (int c = 0; c < 3; c++)
            b->I[c][c] = in(rng);
        /* products of inertia the equations must never read */
        b->I[0][1] = b->I[1][0] = 7.0, b->I[0][2] = b->I[2][0] = -5.0;
    }
    // Goes through FLX_Point, so the mounts' points on subframe and vehicle are drawn too, each
    // independently of its partner.
    for (int p = 0; p < FLX_NPNT; p++)
        for (int c = 0; c < 3; c++)
            FLX_Point(m.get(), p)->pDesign[c] = v(rng);
    return m;
}

void FLX_SetState(tSuspMBS_FourLinkExtend* m, const double* q, const double* qp)
{
    // A null pointer stands for all zeros, so a null qp puts the record at rest.
    for (int i = 0; i < FLX_NQ; i++) {
        *m->qRef[i] = q ? q[i] : 0.0;
        *m->qpRef[i] = qp ? qp[i] : 0.0;
    }
}

double FLX_CarrierGroupMass(const tSuspMBS_FourLinkExtend* m, int s)
{
    const tSuspFL_Side& S = m->C.S[s];
    return S.Wheel.mass + S.Carrier.mass + S.WishLow.mass + S.WishUpp.mass + S.TrailArm.mass
           + S.SteerRod.mass;
}

double FLX_SubframeGroupMass(const tSuspMBS_FourLinkExtend* m)
{
    // The five bodies here and the six of each carrier group share no member and together make up
    // the 17 of FLX_Bodies, so the three sums add up to the total mass.
    return m->Subframe.mass + m->C.S[0].StabiBar.mass + m->C.S[1].StabiBar.mass
           + m->C.S[0].StabiLink.mass + m->C.S[1].StabiLink.mass;
}
