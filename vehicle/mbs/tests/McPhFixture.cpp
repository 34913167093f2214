/*
 * Builds McPherson suspension records for tests from design points given for one side. McPh_New
 * zeroes a record, derives both sides from the same points with y mirrored for the right, sets the
 * masses and binds the coordinates. Callers then add state, loads or Jacobian entries and evaluate
 * with McPh_Eval. State is written through the bound pointers, so the record must be bound before
 * it gets one. The random helpers draw from the caller's generator, so the order of calls decides
 * which values a seed yields.
 */
#include "McPhFixture.h"

#include "numerics/Vec3.h"

#include <cmath>
#include <cstring>

namespace {

using vec3::mid;
using vec3::sub;
// Scales in place, so (3, 0, 4) becomes (0.6, 0, 0.8). The vector must not be zero, since its
// length is the divisor.
void unit(double v[3])
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; k++)
        v[k] /= n;
}
void crossv(const double a[3], const double b[3], double o[3])
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

void setBody(tMassBody* b, double mass, double ixx, double iyy, double izz)
{
    // Clears the fields that are not set below, so a body can be filled again without remains of
    // earlier values.
    std::memset(b, 0, sizeof *b);
    b->mass = mass;
    b->I[0][0] = ixx, b->I[1][1] = iyy, b->I[2][2] = izz;
    /* products of inertia that must never be read */
    b->I[0][1] = b->I[1][0] = 0.37, b->I[0][2] = b->I[2][0] = -0.21, b->I[1][2] = b->I[2][1] = 0.11;
}

/* Bushing axes from a direction and a plane direction (body axes). */
void setBushAxes(tSuspMBS_Bush* b, const double ax[3], const double pl[3])
{
    // z is perpendicular to both directions and y completes a right-handed set. y needs no scaling
    // because z and x are already perpendicular unit vectors. For ax = (1, 0, 0) and pl = (1, 1,
    // 0) this gives z = (0, 0, 1) and y = (0, 1, 0). ax and pl must not be parallel, or z has no
    // length to divide by.
    double x[3] = {ax[0], ax[1], ax[2]}, z[3], y[3];
    unit(x);
    crossv(x, pl, z);
    unit(z);
    crossv(z, x, y);
    // The axes become the columns, so the matrix turns bushing components into body components.
    for (int r = 0; r < 3; r++) {
        b->TrFrBush2Bdy[3 * r] = x[r];
        b->TrFrBush2Bdy[3 * r + 1] = y[r];
        b->TrFrBush2Bdy[3 * r + 2] = z[r];
    }
}

// Pointers to the members of one side of a record, so that fillSide can serve left and right. It
// owns nothing and is valid only as long as the record.
struct Side {
    double* Vhcl2Carrier; double* Vhcl2StabiBar;
    double* Carrier2Wheel; double* Carrier2Wishbn; double* Carrier2StrRod; double* Carrier2Damper;
    double* Wishbn2Carrier; double* StrRod2Carrier; double* StBar2StLink; double* StLink2StBar;
    double* DampFrame; double *toe, *camber;
    tSuspMBS_Pnt *Vhcl2Damp, *Damp2Vhcl, *StrRod2StrRack, *StrRack2StrRod, *StLink2Carrier,
        *Carrier2StLink, *Wishbn2VhclF, *Vhcl2WishF, *Wishbn2VhclR, *Vhcl2WishR, *DampFrc2Damp,
        *DampFrc2WC, *SpringFrc2Damp, *SpringFrc2WC, *Wheel2Plung;
    tSuspMBS_Bush *bTop, *bWF, *bWR, *bRod, *bLink;
};

// Pastes L or R into the member names and expects a variable m in scope. The entries are matched
// to Side by position, so both lists must keep the same order; swapping two of the same type would
// still compile.
#define SIDE(S)                                                                                  \
    Side {m->Vhcl2Carrier##S, m->Vhcl2StabiBar##S, m->Carrier2Wheel##S, m->Carrier2Wishbn##S,    \
          m->Carrier2StrRod##S, m->Carrier2Damper##S, m->Wishbn2Carrier##S, m->StrRod2Carrier##S, \
          m->StBar2StLink##S, m->StLink2StBar##S, m->DampFrame##S, &m->StaticToe##S,             \
          &m->StaticCamber##S, &m->Vhcl2Damp##S, &m->Damp##S##2Vhcl, &m->StrRod2StrRack##S,      \
          &m->StrRack2StrRod##S, &m->StLink2Carrier##S, &m->Carrier2StLink##S,                   \
          &m->Wishbn2VhclF##S, &m->Vhcl2WishF##S, &m->Wishbn2VhclR##S, &m->Vhcl2WishR##S,        \
          &m->DampFrc2Damp##S, &m->DampFrc2WC##S, &m->SpringFrc2Damp##S, &m->SpringFrc2WC##S,    \
          &m->Wheel2Plung##S, &m->Bush.Vhcl2Damp##S, &m->Bush.Wish##S##F2Vhcl,                   \
          &m->Bush.Wish##S##R2Vhcl, &m->Bush.StrRod##S##2Rack, &m->Bush.StLink##S##2WC}

void fillSide(const tMcPhDesign& d0, double ySign, const Side& s, const double rackCoM[3])
{
    // Mirroring works in place, so it is done on a copy and the caller's design stays usable for
    // the other side.
    tMcPhDesign d = d0;
    for (double* p : {d.wheel, d.joint2Wish, d.joint2StrRod, d.dampUpp, d.dampLow, d.springUpp,
                      d.springLow, d.topMount, d.wishF, d.wishR, d.rackBush, d.barBearing,
                      d.barJoint, d.linkBush})
        p[1] *= ySign;
    // The carrier's centre takes x and z from the wheel and lies halfway to the wishbone joint in
    // y: 0.78 and 0.70 give 0.74. The other parts get midpoints of their end points as centres.
    double cC[3] = {d.wheel[0], 0.5 * (d.wheel[1] + d.joint2Wish[1]), d.wheel[2]};
    double cD[3], cS[3], wm[3], cR[3], cL[3];
    mid(d.dampUpp, d.dampLow, cD);
    mid(d.wishF, d.wishR, wm);
    // The wishbone has two inner bushings, so its centre is halfway between the outer joint and
    // their midpoint wm, which must be known by now.
    mid(d.joint2Wish, wm, cS);
    mid(d.rackBush, d.joint2StrRod, cR);
    mid(d.linkBush, d.barJoint, cL);

    std::memcpy(s.Vhcl2Carrier, cC, sizeof cC);
    std::memcpy(s.Vhcl2StabiBar, d.barBearing, sizeof cC);
    // Joints are stored as levers from the centres of the parts they connect. Both parts' centre
    // plus lever lead to the same point, so the mechanism is closed at the design position.
    sub(d.wheel, cC, s.Carrier2Wheel);
    sub(d.joint2Wish, cC, s.Carrier2Wishbn);
    sub(d.joint2StrRod, cC, s.Carrier2StrRod);
    sub(cD, cC, s.Carrier2Damper);
    sub(d.joint2Wish, cS, s.Wishbn2Carrier);
    sub(d.joint2StrRod, cR, s.StrRod2Carrier);
    sub(d.barJoint, d.barBearing, s.StBar2StLink);
    sub(d.barJoint, cL, s.StLink2StBar);

    /* damper frame: columns w, u, v */
    double u[3], v[3], w[3];
    // u runs along the damper from bottom to top, v is x cross u, and w is u cross v. For an
    // upright damper v is (0, -1, 0) and w is (1, 0, 0). The damper must not lie along x, or v
    // would be zero. The column order w, u, v is right-handed.
    sub(d.dampUpp, d.dampLow, u);
    unit(u);
    const double ex[3] = {1, 0, 0};
    crossv(ex, u, v);
    unit(v);
    crossv(u, v, w);
    unit(w);
    for (int r = 0; r < 3; r++) {
        s.DampFrame[3 * r] = w[r];
        s.DampFrame[3 * r + 1] = u[r];
        s.DampFrame[3 * r + 2] = v[r];
    }
    *s.toe = ySign * d.toe;
    *s.camber = ySign * d.camber;

    std::memcpy(s.Vhcl2Damp->pDesign, d.topMount, sizeof cC);
    sub(d.topMount, cD, s.Damp2Vhcl->pDesign);
    sub(d.rackBush, cR, s.StrRod2StrRack->pDesign);
    // Measured from the rack's centre, which both sides share and which is therefore passed in.
    sub(d.rackBush, rackCoM, s.StrRack2StrRod->pDesign);
    sub(d.linkBush, cL, s.StLink2Carrier->pDesign);
    sub(d.linkBush, cC, s.Carrier2StLink->pDesign);
    sub(d.wishF, cS, s.Wishbn2VhclF->pDesign);
    std::memcpy(s.Vhcl2WishF->pDesign, d.wishF, sizeof cC);
    sub(d.wishR, cS, s.Wishbn2VhclR->pDesign);
    std::memcpy(s.Vhcl2WishR->pDesign, d.wishR, sizeof cC);
    sub(d.dampUpp, cD, s.DampFrc2Damp->pDesign);
    sub(d.dampLow, cC, s.DampFrc2WC->pDesign);
    sub(d.springUpp, cD, s.SpringFrc2Damp->pDesign);
    sub(d.springLow, cC, s.SpringFrc2WC->pDesign);
    const double plung[3] = {0, 0, -d.rimRadius};
    std::memcpy(s.Wheel2Plung->pDesign, plung, sizeof plung);

    // Skewed directions make the bushing axes mix all body axes. They are not mirrored for the
    // right side, and no pair used below is parallel, as setBushAxes requires.
    const double a1[3] = {0.2, 1.0, 0.1}, p1[3] = {0.0, 0.3, 1.0};
    const double a2[3] = {1.0, -0.2, 0.3}, p2[3] = {0.1, 1.0, 0.0};
    const double a3[3] = {0.3, 0.1, 1.0}, p3[3] = {1.0, 0.2, 0.0};
    setBushAxes(s.bTop, a3, p3);
    setBushAxes(s.bWF, a2, p2);
    setBushAxes(s.bWR, a1, p1);
    setBushAxes(s.bRod, a2, p1);
    setBushAxes(s.bLink, a1, p3);
}

// Uniform between -amp and amp. Each call advances the generator, so adding a call shifts all
// later values.
double uni(std::mt19937& rng, double amp)
{
    return amp * std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
}

} // namespace

// One constant shared by all callers; a test that wants other points has to change a copy.
const tMcPhDesign& McPh_Design()
{
    static const tMcPhDesign d = {
        {0.0, 0.78, 0.30}, {0.02, 0.70, 0.15}, {-0.12, 0.68, 0.25},
        {0.01, 0.58, 0.75}, {0.0, 0.66, 0.38}, {0.01, 0.59, 0.70}, {0.0, 0.63, 0.50},
        {0.01, 0.57, 0.78}, {0.15, 0.35, 0.12}, {-0.20, 0.38, 0.13}, {-0.12, 0.32, 0.26},
        {-0.25, 0.45, 0.20}, {-0.05, 0.55, 0.20}, {-0.05, 0.58, 0.45},
        0.19, 0.003, -0.01};
    return d;
}

// Masses and moments of inertia scale together with s, so s = 2 doubles every inertia term. The
// products set in setBody do not scale and would show up if read. The right side is a copy of the
// left.
void McPh_SetMasses(tSuspMBS_McPherson* m, double s)
{
    setBody(&m->WheelL, 20 * s, 0.8 * s, 1.4 * s, 0.9 * s);
    setBody(&m->CarrierL, 12 * s, 0.11 * s, 0.13 * s, 0.07 * s);
    setBody(&m->DamperL, 4 * s, 0.05 * s, 0.06 * s, 0.01 * s);
    setBody(&m->WishLowL, 5 * s, 0.04 * s, 0.09 * s, 0.12 * s);
    setBody(&m->SteerRodL, 1.5 * s, 0.002 * s, 0.03 * s, 0.031 * s);
    setBody(&m->StabiBarL, 3 * s, 0.2 * s, 0.02 * s, 0.21 * s);
    setBody(&m->StabiLinkL, 0.8 * s, 0.004 * s, 0.005 * s, 0.001 * s);
    m->WheelR = m->WheelL, m->CarrierR = m->CarrierL, m->DamperR = m->DamperL;
    m->WishLowR = m->WishLowL, m->SteerRodR = m->SteerRodL, m->StabiBarR = m->StabiBarL;
    m->StabiLinkR = m->StabiLinkL;
}

std::unique_ptr<tSuspMBS_McPherson> McPh_New(const tMcPhDesign& d)
{
    auto owner = std::make_unique<tSuspMBS_McPherson>();
    tSuspMBS_McPherson* m = owner.get();
    std::memset(m, 0, sizeof *m);
    m->IntegMode = 1;
    m->theta = 1.0;
    double rackL[3] = {d.rackBush[0], d.rackBush[1], d.rackBush[2]};
    double rackR[3] = {d.rackBush[0], -d.rackBush[1], d.rackBush[2]}, rack[3];
    // The y values of the two rack ends cancel, for example 0.32 and -0.32, so the rack's centre
    // lies in the middle plane.
    mid(rackL, rackR, rack);
    std::memcpy(m->Vhcl2StrRack, rack, sizeof rack);
    fillSide(d, 1.0, SIDE(L), rack);
    fillSide(d, -1.0, SIDE(R), rack);
    McPh_SetMasses(m, 1.0);
    // Binding has to follow the memset, which would otherwise wipe what it stores in the record.
    Susp_McPherson_Bind(m);
    return owner;
}

void McPh_RandomState(tSuspMBS_McPherson* m, std::mt19937& rng, double qAmp, double qpAmp)
{
    for (int i = 0; i < SUSP_MCPHERSON_NQ; i++) {
        *m->qRef[i] = uni(rng, qAmp);
        *m->qpRef[i] = uni(rng, qpAmp);
    }
    // Rack travel and speed are separate from the bound coordinates, so the loop does not reach
    // them.
    m->StrRack.t_y = uni(rng, qAmp);
    m->StrRack.v_y = uni(rng, qpAmp);
}

// Clears wheel, spring, damper and bushing loads only. Masses, state and Jacobian entries stay as
// they are.
void McPh_ZeroLoads(tSuspMBS_McPherson* m)
{
    std::memset(m->WhlL.Frc2WC, 0, sizeof m->WhlL.Frc2WC);
    std::memset(m->WhlL.Trq2WC, 0, sizeof m->WhlL.Trq2WC);
    std::memset(m->WhlR.Frc2WC, 0, sizeof m->WhlR.Frc2WC);
    std::memset(m->WhlR.Trq2WC, 0, sizeof m->WhlR.Trq2WC);
    m->Frc2WheelL = m->Frc2WheelR = m->Trq_y = 0;
    for (double* v : {m->SpringFrcL, m->DamperFrcL, m->SpringFrcR, m->DamperFrcR})
        v[0] = v[1] = v[2] = 0;
    for (tSuspMBS_Bush* b : {&m->Bush.Vhcl2DampL, &m->Bush.WishLF2Vhcl, &m->Bush.WishLR2Vhcl,
                             &m->Bush.StrRodL2Rack, &m->Bush.StLinkL2WC, &m->Bush.Vhcl2DampR,
                             &m->Bush.WishRF2Vhcl, &m->Bush.WishRR2Vhcl, &m->Bush.StrRodR2Rack,
                             &m->Bush.StLinkR2WC})
        for (int k = 0; k < 3; k++)
            b->Frc[k] = b->Trq[k] = 0;
}

void McPh_RandomLoads(tSuspMBS_McPherson* m, std::mt19937& rng, double amp)
{
    for (tSuspMcPh_Wheel* w : {&m->WhlL, &m->WhlR}) {
        // The comma operators fix the order of the draws from left to right, so a seed gives the
        // same loads each time. The z component is set to 0 and uses up no draw.
        w->Frc2WC[0] = uni(rng, amp), w->Frc2WC[1] = uni(rng, amp), w->Frc2WC[2] = 0;
        for (double& t : w->Trq2WC)
            t = uni(rng, amp);
    }
    m->Frc2WheelL = uni(rng, amp), m->Frc2WheelR = uni(rng, amp), m->Trq_y = uni(rng, amp);
    for (double* v : {m->SpringFrcL, m->DamperFrcL, m->SpringFrcR, m->DamperFrcR})
        for (int k = 0; k < 3; k++)
            v[k] = uni(rng, amp);
    for (tSuspMBS_Bush* b : {&m->Bush.Vhcl2DampL, &m->Bush.WishLF2Vhcl, &m->Bush.WishLR2Vhcl,
                             &m->Bush.StrRodL2Rack, &m->Bush.StLinkL2WC, &m->Bush.Vhcl2DampR,
                             &m->Bush.WishRF2Vhcl, &m->Bush.WishRR2Vhcl, &m->Bush.StrRodR2Rack,
                             &m->Bush.StLinkR2WC})
        for (int k = 0; k < 3; k++)
            b->Frc[k] = uni(rng, amp), b->Trq[k] = uni(rng, amp);
}

void McPh_RandomJacobians(tSuspMBS_McPherson* m, std::mt19937& rng, double amp)
{
    const tMbsPlan* p = Susp_McPherson_Plan();
    // Fills only the places named in the plan's pattern. The others are not reset here and keep
    // what they had, which is zero in a new record.
    for (int e = 0; e < p->nPattern; e++) {
        const int ij = p->patRow[e] * SUSP_MCPHERSON_NQ + p->patCol[e];
        m->dQdq[ij] = uni(rng, amp);
        m->dQdqp[ij] = uni(rng, amp);
    }
}

// Kin goes first so that Dyn works with the current state. Run both again after each change to the
// record.
void McPh_Eval(tSuspMBS_McPherson* m, double h, double theta)
{
    Susp_McPherson_MV_Kin_Calc(m);
    Susp_McPherson_MV_Dyn_Calc(m, h, theta);
}
