/*
 * Builds a bound record with random geometry and masses, then sets the states, loads and stiffness
 * terms that the evaluator reads. The record has to come from McPhX_New first, because the state
 * setter writes through its coordinate table. The loops reach bodies, points and bushings by index
 * through three accessors, which return pointers into the record itself. All random values come
 * from the caller's generator, so the same seed and the same order of calls give the same record.
 */
#include "McPhXFixture.h"
#include "RandomRotation.h"

#include <cmath>
#include <cstring>

// k runs from 0 to 16 and is not checked. The order of this table also decides which draws each
// body gets in McPhX_New.
tMassBody* McPhX_Body(tMcPhX* m, int k)
{
    tMassBody* b[17] = {&m->CarrierL, &m->CarrierR, &m->WheelL, &m->WheelR, &m->DamperL,
                        &m->DamperR, &m->WishboneL, &m->WishboneR, &m->SteerRodL, &m->SteerRodR,
                        &m->SteerBox, &m->SteerRack, &m->Subframe, &m->StabiBarL, &m->StabiBarR,
                        &m->StabiLinkL, &m->StabiLinkR};
    return b[k];
}

// Steps from the first point as if the points were one array, so the 42 members must stay adjacent
// and of one type in the record. The bushing accessor below relies on the same layout for its 16.
tSuspMBS_Pnt* McPhX_Point(tMcPhX* m, int k) { return &m->Carrier2StLinkL + k; }
tSuspMBS_Bush* McPhX_Bush(tMcPhX* m, int k) { return &m->Bush.WishLF2Sub + k; }

std::unique_ptr<tMcPhX> McPhX_New(std::mt19937& rng)
{
    auto m = std::make_unique<tMcPhX>();
    // Zeroing has to come before the bind, since it would wipe whatever the bind stores in the
    // record.
    std::memset(m.get(), 0, sizeof *m);
    // A failed bind gives a null pointer, so a caller checks the result before using it.
    if (Susp_McPhersonExtend_Bind(m.get()) != 0)
        return nullptr;
    m->IntegMode = 1;
    m->theta = 1.0;
    std::uniform_real_distribution<double> v(-0.3, 0.3), small(-0.05, 0.05);
    double* vecs[] = {m->Vhcl2CarrierL, m->Vhcl2CarrierR, m->Vhcl2Sub, m->Vhcl2StrBox,
                      m->Carrier2WheelL, m->Carrier2WishbnL, m->Carrier2StrRodL,
                      m->Carrier2DamperL, m->Wishbn2CarrierL, m->StrRod2CarrierL,
                      m->Sub2StabiBarL, m->StBar2StLinkL, m->StLink2StBarL, m->Carrier2WheelR,
                      m->Carrier2WishbnR, m->Carrier2StrRodR, m->Carrier2DamperR,
                      m->Wishbn2CarrierR, m->StrRod2CarrierR, m->Sub2StabiBarR,
                      m->StBar2StLinkR, m->StLink2StBarR, m->StrBox2StrRack};
    for (double* x : vecs)
        for (int c = 0; c < 3; c++)
            x[c] = v(rng);
    for (int p = 0; p < 42; p++)
        for (int c = 0; c < 3; c++)
            McPhX_Point(m.get(), p)->pDesign[c] = v(rng);
    randomRotation(rng, m->DampFrameL);
    randomRotation(rng, m->DampFrameR);
    m->StaticToeL = small(rng), m->StaticCamberL = small(rng);
    m->StaticToeR = small(rng), m->StaticCamberR = small(rng);
    for (int b = 0; b < 16; b++)
        randomRotation(rng, McPhX_Bush(m.get(), b)->TrFrBush2Bdy);
    std::uniform_real_distribution<double> mass(0.5, 20.0), inertia(0.01, 1.0), prod(-0.3, 0.3);
    for (int b = 0; b < 17; b++) {
        tMassBody* mb = McPhX_Body(m.get(), b);
        mb->mass = mass(rng);
        // Diagonal entries are positive, while the others may have either sign and are drawn one
        // by one, so I[0][1] and I[1][0] differ.
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                mb->I[r][c] = r == c ? inertia(rng) : prod(rng);
    }
    return m;
}

// Amplitudes must not be negative, since the lower bound of a range may not exceed the upper. The
// accelerations of the coordinates are left as they were.
void McPhX_RandomState(tMcPhX* m, std::mt19937& rng, double qAmp, double qpAmp, double rackAmp)
{
    std::uniform_real_distribution<double> q(-qAmp, qAmp), qp(-qpAmp, qpAmp), r(-rackAmp, rackAmp);
    for (int k = 0; k < McPhX_NQ; k++) {
        McPhX_q(m, k) = q(rng);
        McPhX_qp(m, k) = qp(rng);
    }
    m->StrRack.t_y = r(rng);
    m->StrRack.v_y = r(rng);
    m->StrRack.a_y = r(rng);
}

void McPhX_RandomLoads(tMcPhX* m, std::mt19937& rng, double amp)
{
    std::uniform_real_distribution<double> f(-amp, amp);
    for (tSuspMcPhX_Wheel* w : {&m->WhlL, &m->WhlR})
        for (int c = 0; c < 3; c++) {
            // The z component takes no draw from the generator.
            w->Frc[c] = c == 2 ? 0.0 : f(rng);
            w->Trq[c] = 0.1 * f(rng);
        }
    for (double* x : {m->SpringFrcL, m->DamperFrcL, m->SpringFrcR, m->DamperFrcR})
        for (int c = 0; c < 3; c++)
            x[c] = f(rng);
    // The plunger forces are kept at zero or above, unlike the other loads, which take both signs.
    m->PlungL.Frc2Wheel = std::abs(f(rng));
    m->PlungR.Frc2Wheel = std::abs(f(rng));
    m->StabiBar.Trq_y = 0.1 * f(rng);
    for (int b = 0; b < 16; b++)
        for (int c = 0; c < 3; c++) {
            McPhX_Bush(m, b)->Frc[c] = f(rng);
            McPhX_Bush(m, b)->Trq[c] = 0.05 * f(rng);
        }
}

// Clears the same inputs that McPhX_RandomLoads fills; a load added there belongs here too. The
// stiffness and damping terms stay.
void McPhX_ZeroLoads(tMcPhX* m)
{
    std::memset(&m->WhlL.Frc, 0, sizeof m->WhlL.Frc);
    std::memset(&m->WhlL.Trq, 0, sizeof m->WhlL.Trq);
    std::memset(&m->WhlR.Frc, 0, sizeof m->WhlR.Frc);
    std::memset(&m->WhlR.Trq, 0, sizeof m->WhlR.Trq);
    for (double* x : {m->SpringFrcL, m->DamperFrcL, m->SpringFrcR, m->DamperFrcR})
        x[0] = x[1] = x[2] = 0.0;
    m->PlungL.Frc2Wheel = m->PlungR.Frc2Wheel = 0.0;
    m->StabiBar.Trq_y = 0.0;
    for (int b = 0; b < 16; b++)
        for (int c = 0; c < 3; c++)
            McPhX_Bush(m, b)->Frc[c] = McPhX_Bush(m, b)->Trq[c] = 0.0;
}

void McPhX_RandomTerms(tMcPhX* m, std::mt19937& rng, double amp)
{
    std::uniform_real_distribution<double> f(-amp, amp);
    const tMbsPlan* p = Susp_McPhersonExtend_Plan();
    for (int e = 0; e < p->nPattern; e++) {
        // Row-major index of the pattern entry; places outside the pattern keep their values. With
        // amp 1000 the stiffness terms reach 1000 and the damping terms 10.
        const int ij = p->patRow[e] * McPhX_NQ + p->patCol[e];
        m->dBdq[ij] = f(rng);
        m->dBdqp[ij] = 0.01 * f(rng);
    }
}

void McPhX_Eval(tMcPhX* m, double h, double theta)
{
    Susp_McPhersonExtend_MV_Kin_Calc(m);
    Susp_McPhersonExtend_MV_Dyn_Calc(m, h, theta);
}
