/*
 * The hooks both twist-beam kinds ("TwistBeam", "TwistBeamExtend") give the multibody frame,
 * written once over the model record M. Included by the two kinds' files only.
 *
 * Threads: as SuspMBSFrame.h: New (start thread) writes the instance, then only the main
 * thread. No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPTWISTBEAMIMPL_H
#define KS_VEHICLE_MBS_SUSP_SUSPTWISTBEAMIMPL_H

#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBSKindUtil.h"
#include "vehicle/mbs_susp/SuspMBS_TwistBeam.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "comm/AnimPublish.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/SuspMBSBush.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace twistbeam {

using namespace suspmbs;

// The size follows from what buildAnim writes: a 4-byte header of two 16-bit values, then for each
// of the two sides 24 floats of 4 bytes, so 4 + 2 * 96 = 196. Adding a point to the drawing means
// changing this number and the offsets there together.
constexpr int kAnimBytes = 196;

/* Design points of one side, vehicle axes (m). */
struct SideGeo {
    // The points are filled by read(). The wheel centre is not a key of its own there but the
    // position of the wheel body after the shift by the reference point.
    double WC[3];
    double J2TrlArm[3];        /* carrier to arm */
    double J2TorsBeam[3];      /* arm to beam: the joint, or the arm-to-beam bushing (Extend) */
    double SpringUpp[3], SpringLow[3], DampUpp[3], DampLow[3];
    // Centres of mass of carrier and trailing arm, derived in geometry() from the joints, so they
    // are valid only after that step.
    double cC[3], cTA[3];
    // Directions along spring and damper. hookForceElemGeometry rewrites them from the current
    // point positions and hookForces multiplies them by the scalar forces, so the first must run
    // before the second.
    double springAxis[3], dampAxis[3];
};

// Picks the kind at compile time. The extended kind ties arm to beam by a bushing and gives each
// arm three translations of its own; the plain kind has a joint with torsion springs there. Index
// layouts below that differ between the kinds hang on this flag.
template <class M> constexpr bool kExt = std::is_same_v<M, tSuspMBS_TwistBeamExtend>;

// One axle: the frame's part, the model record and the design geometry. The coordinate table built
// in geometry() holds pointers into m, and the frame gets pointers to m's arrays, so an instance
// must stay at its address afterwards; a copy would still point into the original. Side index 0 is
// left and 1 is right throughout.
template <class M> struct Inst {
    tSuspMBSFrame fr;          /* first: the frame's view of the instance */
    M m;
    SideGeo g[2];
    double ref[3];
    unsigned char anim[kAnimBytes];
    // Created at the first hookDefQuants and reused by later calls, which only rewrite its text.
    tDDictPrefix* pfx;
    tSuspTB_Eqns<M>* eq;
};

// Goes from the frame's view back to the whole instance. This works only because fr is the first
// member and because f really is the head of an Inst with the same M; neither is checked.
template <class M> Inst<M>* inst(tSuspMBSFrame* f) { return reinterpret_cast<Inst<M>*>(f); }




/* Reads the keys of step 4 in their order; 0, or -1 after the getter's message. */
template <class M> int read(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    Inst<M>* I = inst<M>(f);
    tSuspTwistBeam_Core& C = I->m.C;
    C.SuspNo = f->SuspNo;
    C.CalcMode = f->CalcMode;
    C.OSRate = f->OSRate;
    C.dano = f->w;
    // Elements 0, 4 and 8 are the diagonal, so this is the unit matrix: vehicle axes and frame 0
    // coincide in the design state. The design vectors in geometry() rely on that.
    for (int k = 0; k < 9; k++)
        C.Vehicle_Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;

    double ref[3];
    // Comes first because ref is needed for the wheel positions further down, and geometry() takes
    // the rim radius from the tires.
    if (readRefAndTires(f, inf, cfg, ref) != 0)
        return -1;
    cpy(I->ref, ref);

    char k[96];
    /* a. the force points, left and right of each kind of point */
    static const char* const pts[4] = {"SpringFrc%c_Upp.pos", "SpringFrc%c_Low.pos",
                                       "DamperFrc%c_Upp.pos", "DamperFrc%c_Low.pos"};
    // Points outside, sides inside: left and right upper spring point, then left and right lower
    // one, and so on. The first failing key ends the reading, so this order decides which message
    // the user gets.
    for (int p = 0; p < 4; p++)
        for (int s = 0; s < 2; s++) {
            SideGeo& g = I->g[s];
            // Must keep the order of pts, since p indexes both arrays.
            double* dst[4] = {g.SpringUpp, g.SpringLow, g.DampUpp, g.DampLow};
            std::snprintf(k, sizeof k, pts[p], s ? 'R' : 'L');
            if (readPoint(inf, k, dst[p]) != 0)
                return -1;
        }
    /* b. wheels */
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = C.S[s];
        MassBody_Copy(&S.Wheel, s ? cfg->WheelBdyOpp : cfg->WheelBdy);
        const tMassBody* twin = s ? cfg->TwinWheelBdyOpp : cfg->TwinWheelBdy;
        // No twin wheel, or one without mass, leaves the wheel body as it is. The twin is added
        // before the shift by ref below, so that one shift moves the combined body; added
        // afterwards, it would come in unshifted.
        if (twin != nullptr && twin->mass != 0.0)
            MassBody_Add(&S.Wheel, twin);
        for (int i = 0; i < 3; i++)
            S.Wheel.pos[i] += ref[i];
        // The wheel centre used everywhere below is this shifted position, which is why the wheels
        // are read before geometry() runs.
        cpy(I->g[s].WC, S.Wheel.pos);
    }
    /* c. carriers */
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        tSuspTB_Side& S = C.S[s];
        std::snprintf(k, sizeof k, "Carrier%c", L);
        if (SuspMBS_ReadBody(inf, k, &S.Carrier) != 0)
            return -1;
        std::snprintf(k, sizeof k, "Carrier%c.Joint2TrailArm.pos", L);
        if (readPoint(inf, k, I->g[s].J2TrlArm) != 0)
            return -1;
        /* all three required although only z acts */
        std::snprintf(k, sizeof k, "Carrier%c.cT", L);
        if (readJointSpring(inf, k, S.cT_WC, 2) != 0)
            return -1;
        std::snprintf(k, sizeof k, "Carrier%c.kT", L);
        if (readJointSpring(inf, k, S.kT_WC, 2) != 0)
            return -1;
        readAlignment(inf, s, &S.StaticCamber, &S.StaticToe);
    }
    /* d. trailing arms */
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        tSuspTB_Side& S = C.S[s];
        std::snprintf(k, sizeof k, "TrailArm%c", L);
        // The result is not tested here as it is for the bodies and points. hookRead looks at
        // f->BushReadFailed once reading and geometry are done.
        readBush(f, inf, k, "2Vhcl", &S.Bush2Vhcl);
        if constexpr (kExt<M>)
            readBush(f, inf, k, "2TorsBeam", &S.Bush2TorsBeam);
        if (SuspMBS_ReadBody(inf, k, &S.TrailArm) != 0)
            return -1;
        // The plain kind has a joint between arm and beam, so it needs the joint's position and,
        // about all three axes, its stiffness and damping.
        if constexpr (!kExt<M>) {
            std::snprintf(k, sizeof k, "TrailArm%c.Joint2TorsBeam.pos", L);
            if (readPoint(inf, k, I->g[s].J2TorsBeam) != 0)
                return -1;
            std::snprintf(k, sizeof k, "TrailArm%c.cT", L);
            if (readJointSpring(inf, k, S.cT_TA) != 0)
                return -1;
            std::snprintf(k, sizeof k, "TrailArm%c.kT", L);
            if (readJointSpring(inf, k, S.kT_TA) != 0)
                return -1;
        } else {
            // The extended kind has no key for this point: the bushing's position stands in, so
            // the bushing must have been read before. From here on both kinds share J2TorsBeam and
            // geometry() needs no case for it.
            cpy(I->g[s].J2TorsBeam, S.Bush2TorsBeam.pos);
        }
    }
    /* e. the beam and the bodies of the generalised carrier */
    if (SuspMBS_ReadBody(inf, "TorsBeam", &C.TorsBeam) != 0)
        return -1;
    for (int s = 0; s < 2; s++) {
        std::snprintf(k, sizeof k, "Damper%c", s ? 'R' : 'L');
        if (SuspMBS_ReadBody(inf, k, &C.S[s].Damper) != 0)
            return -1;
    }
    for (int s = 0; s < 2; s++) {
        std::snprintf(k, sizeof k, "Spring%c", s ? 'R' : 'L');
        if (SuspMBS_ReadBody(inf, k, &C.S[s].Spring) != 0)
            return -1;
    }
    return 0;
}


/* Step 5: centres of mass, vectors, points and the coordinate table. */
template <class M> int geometry(tSuspMBSFrame* f)
{
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    tSuspTwistBeam_Core& C = m.C;
    const double* vehR = C.Vehicle_Tr2Fr0;
    // The beam's centre is the midpoint of its two arm connections. With the left one at (0.4,
    // 0.5, 0.3) and the right one at (0.4, -0.5, 0.3) it lies at (0.4, 0, 0.3), and the vectors
    // from beam to arm become (0, 0.5, 0) and (0, -0.5, 0).
    mid(I->g[0].J2TorsBeam, I->g[1].J2TorsBeam, C.TorsBeam.pos);
    cpy(C.Vhcl2TorsBeam, C.TorsBeam.pos);
    for (int k = 0; k < 9; k++)
        C.Beam.Tr2Fr0[k] = vehR[k];
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = C.S[s];
        SideGeo& g = I->g[s];
        const double* pB = S.Bush2Vhcl.pos;
        // The carrier's centre takes x and z from the wheel centre and its y halfway between arm
        // bushing and wheel centre. With the bushing at y = 0.55 and the wheel at y = 0.75 it sits
        // at y = 0.65, so Carrier2Wheel is (0, 0.10, 0).
        g.cC[0] = g.WC[0];
        g.cC[1] = 0.5 * (pB[1] + g.WC[1]);
        g.cC[2] = g.WC[2];
        mid(pB, g.J2TrlArm, g.cTA);
        // The bodies' positions are replaced here, whatever reading them left there: the centres
        // of mass come from the joints and force points.
        cpy(S.Carrier.pos, g.cC);
        cpy(S.TrailArm.pos, g.cTA);
        mid(g.DampUpp, g.DampLow, S.Damper.pos);
        mid(g.SpringUpp, g.SpringLow, S.Spring.pos);

        // Each difference runs from a body's centre to a point on it. It is formed in vehicle axes
        // but used as a vector in the body's own axes, which holds because every body is unrotated
        // in the design state.
        sub(g.J2TorsBeam, C.TorsBeam.pos, S.TrsBeam2TrlArm);
        sub(g.J2TorsBeam, g.cTA, S.TrlArm2TrsBeam);
        sub(g.J2TrlArm, g.cTA, S.TrlArm2Carrier);
        sub(g.J2TrlArm, g.cC, S.Carrier2TrlArm);
        sub(g.WC, g.cC, S.Carrier2Wheel);
        cpy(S.Vhcl2TrlArm, pB);
        sub(pB, g.cTA, S.TrlArm2Vhcl);
        cpy(S.Vhcl2Spring, g.SpringUpp);
        cpy(S.Vhcl2Damper, g.DampUpp);
        sub(g.SpringLow, g.cC, S.Carrier2Spring);
        sub(g.DampLow, g.cC, S.Carrier2Damper);
        // The plunger acts on the wheel straight below its centre at the rim radius: a radius of
        // 0.2 m gives (0, 0, -0.2).
        const double plung[3] = {0, 0, -f->Tire[s].RimRadius};
        cpy(S.Wheel2Plung, plung);
        // A pointer into the frame's tire array; the frame keeps ownership.
        S.Tire = &f->Tire[s];

        // Each point is paired with the rotation of the body it is fixed to: the vehicle for upper
        // spring and damper points, the carrier for the lower ones, the arm or the beam for the
        // bushing ends. The wrong matrix would go unnoticed in the design state, where all of them
        // are equal, and show only once the bodies turn.
        setPnt(&S.TrlArm2VhclP, S.TrlArm2Vhcl, S.TrlArm.Tr2Fr0);
        setPnt(&S.Vhcl2TrlArmP, S.Vhcl2TrlArm, vehR);
        if constexpr (kExt<M>) {
            setPnt(&S.TrlArmBush2TorsBeamP, S.TrlArm2TrsBeam, S.TrlArm.Tr2Fr0);
            setPnt(&S.TorsBeam2TrlArmP, S.TrsBeam2TrlArm, C.Beam.Tr2Fr0);
        }
        setPnt(&S.SpringUppP, g.SpringUpp, vehR);
        setPnt(&S.SpringLowP, S.Carrier2Spring, S.WC.Tr2Fr0);
        setPnt(&S.DampUppP, g.DampUpp, vehR);
        setPnt(&S.DampLowP, S.Carrier2Damper, S.WC.Tr2Fr0);
        setPnt(&S.Wheel2PlungP, S.Wheel2Plung, S.Whl.Tr2Fr0);
        /* design state: every body at its design place, unrotated */
        for (tSuspTB_State* st : {&S.WC, &S.TrlArm})
            for (int k = 0; k < 9; k++)
                st->Tr2Fr0[k] = vehR[k];
        cpy(S.Whl.t, g.WC);
        for (int k = 0; k < 9; k++)
            S.Whl.Tr2Fr0[k] = vehR[k];
    }

    /* the coordinate table */
    int n = 0;
    // Appends one coordinate as pointers to its position, velocity and acceleration. The three
    // arrays share the index n, so entry i of each means the same degree of freedom.
    auto put = [&](double* q, double* qp, double* qpp) {
        m.qRef[n] = q, m.qpRef[n] = qp, m.qppRef[n] = qpp;
        n++;
    };
    auto putT = [&](tSuspTB_State& st, int k) { put(&st.t[k], &st.v[k], &st.a[k]); };
    auto putR = [&](tSuspTB_State& st, int k) { put(&st.r[k], &st.rv[k], &st.ra[k]); };
    for (int k = 0; k < 3; k++)
        putT(C.Beam, k);
    // Only the extended kind's arms move freely in translation, which adds six coordinates. In the
    // plain kind the joint ties the arm to the beam, so only its rotations count.
    if constexpr (kExt<M>) {
        for (int s = 0; s < 2; s++)
            for (int k = 0; k < 3; k++)
                putT(C.S[s].TrlArm, k);
    }
    // The beam's angles go in as z, x, y and the arms' as z, y, x, the orders also used in the
    // published names r_zxy and r_zyx. The carrier adds only its rotation about z. The order
    // differs from that of the residuals in hookPreloadF, so an index into one must not be used
    // for the other.
    putR(C.Beam, 2), putR(C.Beam, 0), putR(C.Beam, 1);
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = C.S[s];
        putR(S.TrlArm, 2), putR(S.TrlArm, 1), putR(S.TrlArm, 0);
        putR(S.WC, 2);
    }
    f->qRef = m.qRef;
    f->qpRef = m.qpRef;
    f->qppRef = m.qppRef;
    f->B = m.B;
    f->Mbs = &m.Mbs;
    // The plain kind gives 3 + 3 + 2 * 4 = 14 coordinates, the extended one six more, 20. The
    // count has to match the nQ handed to makeKind; a mismatch returns -1 without a message of its
    // own.
    return n == f->Kind->nQ ? 0 : -1;
}


/* The design geometry the viewer draws: the same at every call, so built once in New. */
template <class M> void buildAnim(Inst<M>* I)
{
    // Fills the block in the instance from the design points only, so it needs read() and
    // geometry() to have finished and nothing of the running state.
    unsigned char* a = I->anim;
    std::memset(a, 0, kAnimBytes);
    putBE16(a, 42);
    putBE16(a + 2, I->fr.SuspNo);
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = I->m.C.S[s];
        const SideGeo& g = I->g[s];
        const double* pts[7] = {S.Bush2Vhcl.pos, g.DampUpp, g.SpringUpp, g.J2TrlArm,
                                g.DampLow, g.SpringLow, g.J2TorsBeam};
        float v[24];
        // Points are given relative to the wheel centre of their own side and take slots 0 to 20
        // of v, three per point: point 6, the arm's connection to the beam, lands in 18 to 20.
        for (int p = 0; p < 7; p++)
            for (int k = 0; k < 3; k++)
                v[3 * p + k] = static_cast<float>(pts[p][k] - g.WC[k]);
        // The remaining slots 21 to 23 take the angles of the arm bushing's mounting.
        frameAngles(S.Bush2Vhcl.TrFrBush2Bdy, v + 21);
        // Side 1 starts at byte 100 and its last float at 4 + 96 + 92 = 192, ending exactly at the
        // 196 bytes of the block.
        for (int i = 0; i < 24; i++)
            putBEf(a + 4 + 96 * s + 4 * i, v[i]);
    }
}

template <class M> int hookRead(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    const int rc = readThenGeometry(f, inf, cfg, read<M>, geometry<M>);
    // A return code of 0 does not yet mean the bushings were read, so the flag is tested as well
    // before their data goes into the drawing.
    if (rc == 0 && !f->BushReadFailed)
        buildAnim(inst<M>(f));
    return rc;
}

template <class M> void hookSetInputs(tSuspMBSFrame* f, const tSuspKnCIF* main, const tSuspKnCIF* opp)
{
    wheelLoads(inst<M>(f)->m.C, main, opp);
}


template <class M> void hookForceElemGeometry(tSuspMBSFrame* f)
{
    Inst<M>* I = inst<M>(f);
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = I->m.C.S[s];
        SideGeo& g = I->g[s];
        // elemGeo returns the length between the two points and leaves the direction in the last
        // argument. The lengths go to the frame, the directions stay in the instance for
        // hookForces. The points' positions in frame 0 must be current by then.
        f->lSpring[s] = elemGeo(S.SpringUppP.t_0, S.SpringLowP.t_0, g.springAxis);
        f->lDamp[s] = elemGeo(S.DampUppP.t_0, S.DampLowP.t_0, g.dampAxis);
        // The buffer sits on the damper's line, so it has the damper's length; hookForces adds its
        // force along the same axis.
        f->lBuf[s] = f->lDamp[s];
        // There is no stabiliser in either kind, hence NoStabi in makeKind. The zeros keep the
        // frame's fields defined.
        f->sStabi[s] = 0.0;
        f->StabiLever[s] = 0.0;
    }
}

template <class M> void hookForces(tSuspMBSFrame* f, double h)
{
    Inst<M>* I = inst<M>(f);
    tSuspTwistBeam_Core& C = I->m.C;
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = C.S[s];
        const SideGeo& g = I->g[s];
        // Damper and buffer act between the same two points, so their scalar forces are summed
        // before being given a direction.
        const double fd = f->FrcDamp[s] + f->FrcBuf[s];
        for (int k = 0; k < 3; k++) {
            S.SpringFrc[k] = g.springAxis[k] * f->FrcSpring[s];
            // Action and reaction: the carrier's end gets the same force with the opposite sign.
            // With the axis (0, 0, 1) and 3000 N, SpringFrc is (0, 0, 3000) and SpringFrcWC is (0,
            // 0, -3000).
            S.SpringFrcWC[k] = -S.SpringFrc[k];
            S.DamperFrc[k] = g.dampAxis[k] * fd;
            S.DamperFrcWC[k] = -S.DamperFrc[k];
        }
        SuspMBS_LinkFrc(&f->Tire[s], &S.Wheel2PlungP);
        // A copy for output, taken after the link call above; hookDefQuants publishes it.
        S.Frc2Wheel = f->Tire[s].Frc;
        if constexpr (!kExt<M>) {
            // Spring on angle plus preload angle, and damping on the rate. With cT = 500 Nm/rad,
            // an angle of 0.02, a preload angle of 0.01, kT = 5 and a rate of 0.1 rad/s the torque
            // is 15 + 0.5 = 15.5 Nm. hookSecSpring reuses the result, so the sign and the preload
            // term must stay alike in both.
            for (int k = 0; k < 3; k++)
                S.Trq2TorsBeam[k] = S.cT_TA[k] * (S.TrlArm.r[k] + S.r0_TA[k]) + S.kT_TA[k] * S.TrlArm.rv[k];
        }
        // The joint between carrier and arm has a spring about z only, so the x and y torques are
        // held at zero although read() asks for three rates.
        S.Trq2TrailArm[0] = S.Trq2TrailArm[1] = 0.0;
        S.Trq2TrailArm[2] = S.cT_WC[2] * (S.WC.r[2] + S.rz0_WC) + S.kT_WC[2] * S.WC.rv[2];
    }
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = C.S[s];
        SuspMBS_BushFrc(&S.Bush2Vhcl, &S.TrlArm2VhclP, &S.Vhcl2TrlArmP, h);
    }
    // These bushings take the place of the joint torques of the plain kind: they carry both force
    // and torque between arm and beam.
    if constexpr (kExt<M>) {
        for (int s = 0; s < 2; s++) {
            tSuspTB_Side& S = C.S[s];
            SuspMBS_BushFrc(&S.Bush2TorsBeam, &S.TrlArmBush2TorsBeamP, &S.TorsBeam2TrlArmP, h);
        }
    }
}

template <class M> void hookKinValues(tSuspMBSFrame* f, tSuspKnCIF* left, tSuspKnCIF* right)
{
    Inst<M>* I = inst<M>(f);
    tSuspKnCIF* side[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = I->m.C.S[s];
        double* K = side[s]->Kin;
        // Slots 0 to 2 are the wheel centre's travel from its design place, so they are zero in
        // the design state. Slots 3 to 5 are the wheel's angles, and 6 to 9 the lengths of spring,
        // damper and buffer and the stabiliser's value.
        sub(S.Whl.t, I->g[s].WC, K);
        SuspMBS_AnglesZXY(S.Whl.Tr2Fr0, K + 3);
        K[6] = f->lSpring[s];
        K[7] = f->lDamp[s];
        // The buffer's length, the same as the damper's, see hookForceElemGeometry.
        K[8] = f->lDamp[s];
        K[9] = 0.0;
        // The height itself, not the travel as in K[2]; it serves as an optional output quantity.
        S.tz_RefWheel2WC = S.Whl.t[2];
    }
}

template <class M> void hookMapExtras(tSuspMBSFrame* f, int s, double* v)
{
    tSuspTB_Side& S = inst<M>(f)->m.C.S[s];
    // b[1] is filled for both kinds, but the loop stops before it in the plain one, whose beam
    // bushing is not read.
    const int nB = kExt<M> ? 2 : 1;
    const tSuspMBS_Bush* b[2] = {&S.Bush2Vhcl, &S.Bush2TorsBeam};
    for (int i = 0; i < nB; i++)
        for (int k = 0; k < 3; k++) {
            // Six values per bushing, angles first, then displacements. The plain kind writes 0 to
            // 5 for its one bushing and 6 to 8 for the joint angles below, nine in all; the
            // extended kind writes 0 to 11. hookSecSpring reads the same layout back.
            v[6 * i + k] = b[i]->r[k];
            v[6 * i + 3 + k] = b[i]->t[k];
        }
    /* the arm-to-beam joint's angles: the beam's twist, which the secondary spring needs */
    if constexpr (!kExt<M>)
        for (int k = 0; k < 3; k++)
            v[6 + k] = S.TrlArm.r[k];
}

template <class M> double hookSecSpring(tSuspMBSFrame* f, int s, int set, const double* v, const double* d)
{
    tSuspTB_Side& S = inst<M>(f)->m.C.S[s];
    const int nB = kExt<M> ? 2 : 1;
    tSuspMBS_Bush* b[2] = {&S.Bush2Vhcl, &S.Bush2TorsBeam};
    double sum = 0.0;
    for (int i = 0; i < nB; i++) {
        // The values of hookMapExtras start at index 10, behind the ten of hookKinValues. The arm
        // bushing's angles are therefore at 10 to 12 and its displacements at 13 to 15; the
        // extended kind's beam bushing follows at 16 to 21. Both layouts have to change together.
        sum += SuspMBS_RotFromAngles(b[i], set, v + 10 + 6 * i, d + 10 + 6 * i);
        sum += SuspMBS_BushSetState(b[i], set, v + 13 + 6 * i, d + 13 + 6 * i);
    }
    /* The arm-to-beam joints' torsion is the beam's roll stiffness. The extended kind's beam
     * bushings bring theirs above; without this term the plain kind's car felt its beam only
     * through the maps' coupling of the two sides and rolled on barely more than its springs.
     * The joint torques act on the joint's angle coordinates (hookForces). */
    if constexpr (!kExt<M>)
        for (int k = 0; k < 3; k++) {
            // With set the torque is rebuilt from the angles in v, without damping; otherwise the
            // one stored by the last hookForces is taken, which includes it. Index 16 is 10 + 6,
            // where the plain kind's joint angles start. With cT = 500, an angle plus preload of
            // 0.03 and d = 0.2, the torque is 15 Nm and the sum falls by 3.
            const double trq = set != 0 ? S.cT_TA[k] * (v[16 + k] + S.r0_TA[k]) : S.Trq2TorsBeam[k];
            sum -= trq * d[16 + k];
        }
    return sum;
}

template <class M> void hookPreloadBase(tSuspMBSFrame* f, double* base)
{
    Inst<M>* I = inst<M>(f);
    // The bushing, joint and carrier preloads start from zero; only the two tire entries get a
    // value from the geometry.
    for (int i = 0; i < f->Kind->nPre; i++)
        base[i] = 0.0;
    // The road height at which an unloaded tire of nominal radius just touches: a wheel centre at
    // z = 0.31 and a radius of 0.30 give 0.01. hookPreloadSet writes this unknown to tz0.
    base[0] = I->g[0].WC[2] - f->Tire[0].NomRadius;
    base[1] = I->g[1].WC[2] - f->Tire[1].NomRadius;
}

template <class M> void hookPreloadSet(tSuspMBSFrame* f, const double* p)
{
    tSuspTwistBeam_Core& C = inst<M>(f)->m.C;
    tSuspTB_Side &L = C.S[0], &R = C.S[1];
    // The index of each unknown is fixed by this function; preloadWhat names them by the same
    // index and hookPreloadBase fills 0 and 1. A change of order here has to be made there too.
    f->Tire[0].tz0 = p[0];
    f->Tire[1].tz0 = p[1];
    // Counts 2 road heights, 4 bushing offsets, 6 joint angles and 2 carrier angles, 14 in all, as
    // many as the residuals of hookPreloadF.
    if constexpr (!kExt<M>) {
        /* one x and one z for both arm bushings, a y each */
        L.Bush2Vhcl.Length0[0] = R.Bush2Vhcl.Length0[0] = p[2];
        L.Bush2Vhcl.Length0[1] = p[3];
        R.Bush2Vhcl.Length0[1] = p[4];
        L.Bush2Vhcl.Length0[2] = R.Bush2Vhcl.Length0[2] = p[5];
        for (int k = 0; k < 3; k++) {
            L.r0_TA[k] = p[6 + k];
            R.r0_TA[k] = p[9 + k];
        }
        L.rz0_WC = p[12];
        R.rz0_WC = p[13];
        // Runs after the offsets are written, so that the bushing works with the new ones.
        SuspMBS_BushTransform(&L.Bush2Vhcl);
        SuspMBS_BushTransform(&R.Bush2Vhcl);
    } else {
        /* x and y per bushing, one z per pair */
        L.Bush2Vhcl.Length0[0] = p[2], R.Bush2Vhcl.Length0[0] = p[3];
        L.Bush2Vhcl.Length0[1] = p[4], R.Bush2Vhcl.Length0[1] = p[5];
        L.Bush2Vhcl.Length0[2] = R.Bush2Vhcl.Length0[2] = p[6];
        L.Bush2TorsBeam.Length0[0] = p[7], R.Bush2TorsBeam.Length0[0] = p[8];
        L.Bush2TorsBeam.Length0[1] = p[9], R.Bush2TorsBeam.Length0[1] = p[10];
        L.Bush2TorsBeam.Length0[2] = R.Bush2TorsBeam.Length0[2] = p[11];
        // The extended kind has no joint angle to preload at the beam, so the bushing's torque is
        // the unknown instead: 12 to 14 left, 15 to 17 right. With 2 road heights, 5 offsets per
        // bushing pair and 2 carrier angles this makes 20.
        for (int k = 0; k < 3; k++) {
            L.Bush2TorsBeam.Trq_KO[k] = p[12 + k];
            R.Bush2TorsBeam.Trq_KO[k] = p[15 + k];
        }
        L.rz0_WC = p[18];
        R.rz0_WC = p[19];
        for (tSuspMBS_Bush* b : {&L.Bush2Vhcl, &R.Bush2Vhcl, &L.Bush2TorsBeam, &R.Bush2TorsBeam})
            SuspMBS_BushTransform(b);
    }
}

template <class M> void hookPreloadF(tSuspMBSFrame* f, double* out)
{
    // The residuals are the accelerations of the free coordinates: the axle is at rest when all
    // are zero. They must come from an evaluation made after hookPreloadSet, or they belong to the
    // previous set of unknowns.
    tSuspTwistBeam_Core& C = inst<M>(f)->m.C;
    int i = 0;
    auto a3 = [&](const double* a) { out[i++] = a[0], out[i++] = a[1], out[i++] = a[2]; };
    a3(C.Beam.a), a3(C.Beam.ra);
    for (int s = 0; s < 2; s++) {
        // Extra rows for the coordinates only this kind has, giving 6 + 2 * 6 + 2 = 20 against 6 +
        // 2 * 3 + 2 = 14. Within a body the order is x, y, z, and preloadRow follows it.
        if constexpr (kExt<M>)
            a3(C.S[s].TrlArm.a);
        a3(C.S[s].TrlArm.ra);
    }
    out[i++] = C.S[0].WC.ra[2];
    out[i++] = C.S[1].WC.ra[2];
}

/* The start condition's residuals and unknowns in the order of hookPreloadF and hookPreloadSet,
 * for its failure message. */
template <class M> const char* preloadRow(int i)
{
    static const char* const ext[20] = {
        "the torsion beam along x (m/s^2)", "the torsion beam along y (m/s^2)", "the torsion beam along z (m/s^2)",
        "the torsion beam about x (rad/s^2)", "the torsion beam about y (rad/s^2)", "the torsion beam about z (rad/s^2)",
        "the left trailing arm along x (m/s^2)", "the left trailing arm along y (m/s^2)",
        "the left trailing arm along z (m/s^2)", "the left trailing arm about x (rad/s^2)",
        "the left trailing arm about y (rad/s^2)", "the left trailing arm about z (rad/s^2)",
        "the right trailing arm along x (m/s^2)", "the right trailing arm along y (m/s^2)",
        "the right trailing arm along z (m/s^2)", "the right trailing arm about x (rad/s^2)",
        "the right trailing arm about y (rad/s^2)", "the right trailing arm about z (rad/s^2)",
        "the left wheel carrier about z (rad/s^2)", "the right wheel carrier about z (rad/s^2)"};
    static const char* const joint[14] = {
        "the torsion beam along x (m/s^2)", "the torsion beam along y (m/s^2)", "the torsion beam along z (m/s^2)",
        "the torsion beam about x (rad/s^2)", "the torsion beam about y (rad/s^2)", "the torsion beam about z (rad/s^2)",
        "the left trailing arm about x (rad/s^2)", "the left trailing arm about y (rad/s^2)",
        "the left trailing arm about z (rad/s^2)", "the right trailing arm about x (rad/s^2)",
        "the right trailing arm about y (rad/s^2)", "the right trailing arm about z (rad/s^2)",
        "the left wheel carrier about z (rad/s^2)", "the right wheel carrier about z (rad/s^2)"};
    // An index outside the kind's table gives "?" rather than reading past its end, so the failure
    // message can always be built.
    if constexpr (kExt<M>)
        return i >= 0 && i < 20 ? ext[i] : "?";
    else
        return i >= 0 && i < 14 ? joint[i] : "?";
}

template <class M> const char* preloadWhat(int i, bool* shared)
{
    // The flag marks an unknown that serves the left and the right bushing at once: entries 2 and
    // 5 of the plain kind, 6 and 11 of the extended one. These are the pairs whose rates
    // preloadPairDiff compares.
    struct What { const char* text; bool shared; };
    static const What ext[20] = {
        {"the left tire's road height", false}, {"the right tire's road height", false},
        {"the x offset (vehicle axes) of \"TrailArmL.Bush2Vhcl.\"", false},
        {"the x offset of \"TrailArmR.Bush2Vhcl.\"", false},
        {"the y offset of \"TrailArmL.Bush2Vhcl.\"", false},
        {"the y offset of \"TrailArmR.Bush2Vhcl.\"", false},
        {"the z offset of \"TrailArmL.Bush2Vhcl.\" and \"TrailArmR.Bush2Vhcl.\"", true},
        {"the x offset of \"TrailArmL.Bush2TorsBeam.\"", false},
        {"the x offset of \"TrailArmR.Bush2TorsBeam.\"", false},
        {"the y offset of \"TrailArmL.Bush2TorsBeam.\"", false},
        {"the y offset of \"TrailArmR.Bush2TorsBeam.\"", false},
        {"the z offset of \"TrailArmL.Bush2TorsBeam.\" and \"TrailArmR.Bush2TorsBeam.\"", true},
        {"the x preload torque of \"TrailArmL.Bush2TorsBeam.\"", false},
        {"the y preload torque of \"TrailArmL.Bush2TorsBeam.\"", false},
        {"the z preload torque of \"TrailArmL.Bush2TorsBeam.\"", false},
        {"the x preload torque of \"TrailArmR.Bush2TorsBeam.\"", false},
        {"the y preload torque of \"TrailArmR.Bush2TorsBeam.\"", false},
        {"the z preload torque of \"TrailArmR.Bush2TorsBeam.\"", false},
        {"the preload angle of \"CarrierL.Joint2TrailArm.\" (\"CarrierL.cT\")", false},
        {"the preload angle of \"CarrierR.Joint2TrailArm.\" (\"CarrierR.cT\")", false}};
    static const What joint[14] = {
        {"the left tire's road height", false}, {"the right tire's road height", false},
        {"the x offset (vehicle axes) of \"TrailArmL.Bush2Vhcl.\" and \"TrailArmR.Bush2Vhcl.\"", true},
        {"the y offset of \"TrailArmL.Bush2Vhcl.\"", false},
        {"the y offset of \"TrailArmR.Bush2Vhcl.\"", false},
        {"the z offset of \"TrailArmL.Bush2Vhcl.\" and \"TrailArmR.Bush2Vhcl.\"", true},
        {"the x preload angle of the joint \"TrailArmL.Joint2TorsBeam.\" (\"TrailArmL.cT\")", false},
        {"the y preload angle of the joint \"TrailArmL.Joint2TorsBeam.\" (\"TrailArmL.cT\")", false},
        {"the z preload angle of the joint \"TrailArmL.Joint2TorsBeam.\" (\"TrailArmL.cT\")", false},
        {"the x preload angle of the joint \"TrailArmR.Joint2TorsBeam.\" (\"TrailArmR.cT\")", false},
        {"the y preload angle of the joint \"TrailArmR.Joint2TorsBeam.\" (\"TrailArmR.cT\")", false},
        {"the z preload angle of the joint \"TrailArmR.Joint2TorsBeam.\" (\"TrailArmR.cT\")", false},
        {"the preload angle of \"CarrierL.Joint2TrailArm.\" (\"CarrierL.cT\")", false},
        {"the preload angle of \"CarrierR.Joint2TrailArm.\" (\"CarrierR.cT\")", false}};
    const What* w = nullptr;
    if constexpr (kExt<M>)
        w = i >= 0 && i < 20 ? &ext[i] : nullptr;
    else
        w = i >= 0 && i < 14 ? &joint[i] : nullptr;
    // The caller may pass null when it wants the text only. Otherwise the flag is written in every
    // case, false for an index out of range.
    if (shared != nullptr)
        *shared = w != nullptr && w->shared;
    return w != nullptr ? w->text : "?";
}

/* A pair of bushings that shares a preload of the start condition but not its rates: no preload
 * balances both sides then. The first rate that differs, as "key" value against "key" value;
 * false when the pairs agree (characteristics are not compared). */
template <class M> bool preloadPairDiff(const tSuspMBSFrame* f, std::string* out)
{
    // The const_cast only serves inst(), which takes a non-const frame; the record is bound as
    // const and not changed.
    const tSuspTwistBeam_Core& C = inst<M>(const_cast<tSuspMBSFrame*>(f))->m.C;
    struct Pair { const tSuspMBS_Bush* b[2]; const char* name; };
    std::vector<Pair> pairs = {{{&C.S[0].Bush2Vhcl, &C.S[1].Bush2Vhcl}, "Bush2Vhcl"}};
    if constexpr (kExt<M>)
        pairs.push_back({{&C.S[0].Bush2TorsBeam, &C.S[1].Bush2TorsBeam}, "Bush2TorsBeam"});
    // Relative, so it works for soft and stiff bushings alike: 1000 against 1000.0005 agrees,
    // since the gap is below 0.001, while 1000 against 1000.01 differs. Two zeros agree, and zero
    // against any other number differs.
    auto differ = [](double a, double b) { return std::fabs(a - b) > 1e-6 * std::max(std::fabs(a), std::fabs(b)); };
    char buf[300];
    for (const Pair& p : pairs) {
        static const char* const axis[3] = {"x", "y", "z"};
        for (int k = 0; k < 3; k++) {
            const tSuspMBS_BushDir &l = p.b[0]->Dir[k], &r = p.b[1]->Dir[k];
            // A direction given by a characteristic on either side has no single rate to compare,
            // so it is passed over.
            if (l.IsMap || r.IsMap || !differ(l.c, r.c))
                continue;
            std::snprintf(buf, sizeof buf, "\"TrailArmL.%s.c_%s\" %g against \"TrailArmR.%s.c_%s\" %g", p.name,
                          axis[k], l.c, p.name, axis[k], r.c);
            *out = buf;
            return true;
        }
        for (int k = 0; k < 3; k++)
            if (differ(p.b[0]->cT[k], p.b[1]->cT[k])) {
                // All three rates are printed although one may differ, because they are values of
                // one key.
                std::snprintf(buf, sizeof buf, "\"TrailArmL.%s.cT\" %g %g %g against \"TrailArmR.%s.cT\" %g %g %g",
                              p.name, p.b[0]->cT[0], p.b[0]->cT[1], p.b[0]->cT[2], p.name, p.b[1]->cT[0],
                              p.b[1]->cT[1], p.b[1]->cT[2]);
                *out = buf;
                return true;
            }
    }
    // The text in out is left as it was in this case.
    return false;
}

inline void printLine(const char* label, const double* v, const char* unit)
{
    Log("%s %12g %12g %12g [%s]\n", label, v[0], v[1], v[2], unit);
}

template <class M> void hookPrint(tSuspMBSFrame* f)
{
    Inst<M>* I = inst<M>(f);
    tSuspTwistBeam_Core& C = I->m.C;
    tSuspTB_Side &L = C.S[0], &R = C.S[1];
    Log("%s Axle Model Parameters\n", f->Kind->Name);
    Log("\n---- Bodies: --------------------------------------\n");
    MassBody_Print(&C.TorsBeam, "TorsBeam");
    MassBody_Print(&L.TrailArm, "TrailArm L");
    MassBody_Print(&R.TrailArm, "TrailArm R");
    MassBody_Print(&L.Carrier, "Carrier L");
    MassBody_Print(&R.Carrier, "Carrier R");
    MassBody_Print(&L.Wheel, "Wheel L");
    MassBody_Print(&R.Wheel, "Wheel R");
    Log("\n---- CoG to Joints: -------------------------------\n");
    // The vectors here and in the next table are those of geometry(), so printing makes sense only
    // after it.
    const struct { const char* n; const double* v; } joints[] = {
        {"Vhcl2TorsBeam:\t", C.Vhcl2TorsBeam}, {"TrsBeam2TrlArmL:\t", L.TrsBeam2TrlArm},
        {"TrsBeam2TrlArmR:\t", R.TrsBeam2TrlArm}, {"TrlArmL2TrsBeam:\t", L.TrlArm2TrsBeam},
        {"TrlArmR2TrsBeam:\t", R.TrlArm2TrsBeam}, {"TrlArm2CarrierL:\t", L.TrlArm2Carrier},
        {"TrlArm2CarrierR:\t", R.TrlArm2Carrier}, {"Carrier2TrlArmL:\t", L.Carrier2TrlArm},
        {"Carrier2TrlArmR:\t", R.Carrier2TrlArm}, {"Carrier2WheelL:\t", L.Carrier2Wheel},
        {"Carrier2WheelR:\t", R.Carrier2Wheel}};
    for (const auto& j : joints)
        printLine(j.n, j.v, "m");
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    const struct { const char* n; const double* v; } forces[] = {
        {"Vhcl2TrlArmL:    ", L.Vhcl2TrlArm}, {"Vhcl2TrlArmR:    ", R.Vhcl2TrlArm},
        {"TrlArmL2Vhcl:    ", L.TrlArm2Vhcl}, {"TrlArmR2Vhcl:    ", R.TrlArm2Vhcl},
        {"Vhcl2SpringL:    ", L.Vhcl2Spring}, {"Vhcl2SpringR:    ", R.Vhcl2Spring},
        {"Vhcl2DamperL:    ", L.Vhcl2Damper}, {"Vhcl2DamperR:    ", R.Vhcl2Damper},
        {"Carrier2SpringL: ", L.Carrier2Spring}, {"Carrier2SpringR: ", R.Carrier2Spring},
        {"Carrier2DamperL: ", L.Carrier2Damper}, {"Carrier2DamperR: ", R.Carrier2Damper}};
    // The 12 is the number of rows in forces and has to follow when a row is added. The test for 3
    // puts the extended kind's arm-to-beam vectors right after the four arm-to-vehicle ones, so
    // rows must not be inserted before them without moving it.
    for (int j = 0; j < 12; j++) {
        printLine(forces[j].n, forces[j].v, "m");
        if (kExt<M> && j == 3) {
            printLine("TorsBeam2TrlArmL: ", L.TrsBeam2TrlArm, "m");
            printLine("TorsBeam2TrlArmR: ", R.TrsBeam2TrlArm, "m");
            printLine("TrlArmLBush2TorsBeam: ", L.TrlArm2TrsBeam, "m");
            printLine("TrlArmRBush2TorsBeam: ", R.TrlArm2TrsBeam, "m");
        }
    }
    Log("\n---- Forces : ------------------------------------\n");
    printLine("SpringL_l0:      ", I->g[0].springAxis, "m");
    printLine("SpringR_l0:      ", I->g[1].springAxis, "m");
    Log("\n---- Bushing: -------------------------------------\n");
    SuspMBS_PrintBush("TrlArmL2Vhcl", &L.Bush2Vhcl);
    SuspMBS_PrintBush("TrlArmR2Vhcl", &R.Bush2Vhcl);
    if constexpr (kExt<M>) {
        SuspMBS_PrintBush("TrlArmL2TorsBeam", &L.Bush2TorsBeam);
        SuspMBS_PrintBush("TrlArmR2TorsBeam", &R.Bush2TorsBeam);
    }
    Log("\n---- Torques: -------------------------------------\n");
    if constexpr (!kExt<M>) {
        printLine("TrlArmL2TorsBeam: ", L.Trq2TorsBeam, "Nm");
        printLine("TrlArmR2TorsBeam: ", R.Trq2TorsBeam, "Nm");
    }
    printLine("CarrierL2TrlArm:  ", L.Trq2TrailArm, "Nm");
    printLine("CarrierR2TrlArm:  ", R.Trq2TrailArm, "Nm");
    Log("\n---- Tire l0/tz0: ---------------------------------\n");
    Log("TireL l0:       %12g\n", f->Tire[0].l0);
    Log("TireR l0:       %12g\n", f->Tire[1].l0);
    Log("TireL tz0:      %12g\n", f->Tire[0].tz0);
    Log("TireR tz0:      %12g\n", f->Tire[1].tz0);
    Log("\n");
}


template <class M> void hookGenCarrier(tSuspMBSFrame* f, double left[4], double right[4])
{
    Inst<M>* I = inst<M>(f);
    double* out[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = I->m.C.S[s];
        const SideGeo& g = I->g[s];
        tMassBody G;
        // Works on a copy, so the carrier of the model keeps its own mass. The wheel is not
        // included.
        MassBody_Copy(&G, &S.Carrier);
        // The arm hangs between the body and the carrier, so only a share set by its two end
        // points counts as moving with the carrier.
        SuspMBS_AddScaledBody(&G, &S.TrailArm, linkShare(S.Bush2Vhcl.pos, g.J2TrlArm));
        /* damper and spring: 1 at the carrier joint, 0 at the arm bushing's distance */
        SuspMBS_AddScaledBody(&G, &S.Damper, lowerShare(g.DampLow, g.J2TrlArm, S.Bush2Vhcl.pos));
        SuspMBS_AddScaledBody(&G, &S.Spring, lowerShare(g.SpringLow, g.J2TrlArm, S.Bush2Vhcl.pos));
        // The result is taken about the carrier's centre of mass from geometry() and goes to that
        // side's four output values.
        massAbout(G, g.cC, out[s]);
    }
}

template <class M> void hookDefQuants(tSuspMBSFrame* f)
{
    Inst<M>* I = inst<M>(f);
    tSuspTwistBeam_Core& C = I->m.C;
    const char* SN = SuspCorner_Name(f->SuspNo);
    /* both kinds publish under the family's prefix */
    if (I->pfx == nullptr)
        I->pfx = DDictPrefixNew("TwistBeam.%s.", SN);
    tDDictPrefix* p = I->pfx;
    // The names below are formed with whatever prefix was set last, so each group sets its own
    // before defining anything. A left arm's angles, for example, become TwistBeam, the axle's
    // name, TrlArmL and r_zyx, joined by dots.
    DDictPrefixSet(p, "TwistBeam.%s.", SN);
    DDefInt(p, "OSRate", "", &f->OSRate, 0);
    DDictPrefixSet(p, "TwistBeam.%s.%s.", SN, "TorsBeam");
    // The dictionary is given the addresses of the live state, another reason why the instance
    // must not move.
    DDefVecDouble4NoDot(p, "t", "m", C.Beam.t, 0);
    DDefVecDouble4NoDot(p, "v", "m/s", C.Beam.v, 0);
    DDefVecDouble4NoDot(p, "a", "m/s^2", C.Beam.a, 0);
    // The suffix tells the order of the rotations, not of the storage: index 0 is the angle about
    // x, as the residual names in preloadRow show.
    DDefVecDouble4(p, "r_zxy", "rad", C.Beam.r, 0);
    DDefVecDouble4(p, "rv_zxy", "rad/s", C.Beam.rv, 0);
    DDefVecDouble4(p, "ra_zxy", "rad/s^2", C.Beam.ra, 0);
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = C.S[s];
        DDictPrefixSet(p, "TwistBeam.%s.%s.", SN, s ? "TrlArmR" : "TrlArmL");
        SuspMBS_BushName(p, "2Vhcl", &S.Bush2Vhcl);
        // The arm's translation is published only where it is a coordinate of its own.
        if constexpr (kExt<M>) {
            SuspMBS_BushName(p, "2TorsBeam", &S.Bush2TorsBeam);
            DDefVecDouble4NoDot(p, "t", "m", S.TrlArm.t, 0);
            DDefVecDouble4NoDot(p, "v", "m/s", S.TrlArm.v, 0);
            DDefVecDouble4NoDot(p, "a", "m/s^2", S.TrlArm.a, 0);
        }
        DDefVecDouble4(p, "r_zyx", "rad", S.TrlArm.r, 0);
        DDefVecDouble4(p, "rv_zyx", "rad/s", S.TrlArm.rv, 0);
        DDefVecDouble4(p, "ra_zyx", "rad/s^2", S.TrlArm.ra, 0);
        if constexpr (!kExt<M>)
            DDefVecDouble4(p, "Trq2TorsBeam", "Nm", S.Trq2TorsBeam, 0);
    }
    for (int s = 0; s < 2; s++) {
        tSuspTB_Side& S = C.S[s];
        DDictPrefixSet(p, "TwistBeam.%s.%s.", SN, s ? "WCR" : "WCL");
        DDefDouble4(p, "r_z", "rad", &S.WC.r[2], 0);
        DDefDouble4(p, "rv_z", "rad/s", &S.WC.rv[2], 0);
        DDefDouble4(p, "ra_z", "rad/s^2", &S.WC.ra[2], 0);
        DDefDouble4(p, "Trq2TrailArm.z", "Nm", &S.Trq2TrailArm[2], 0);
    }
    for (int s = 0; s < 2; s++) {
        DDictPrefixSet(p, "TwistBeam.%s.%s.", SN, s ? "PlungR" : "PlungL");
        DDefDouble4(p, "Frc2Wheel", "N", &C.S[s].Frc2Wheel, 0);
    }
    DDictPrefixSet(p, "TwistBeam.%s.", SN);
    // Extra output, defined only when the additional quantities are asked for under the kind's
    // name.
    if (SimParam_IsAddQuant(f->Kind->Name)) {
        DDefDouble4(p, "tz_RefWheel2WCL", "m", &C.S[0].tz_RefWheel2WC, 0);
        DDefDouble4(p, "tz_RefWheel2WCR", "m", &C.S[1].tz_RefWheel2WC, 0);
    }
}

template <class M> void hookFreeBushes(tSuspMBSFrame* f)
{
    M& m = inst<M>(f)->m;
    // Frees what read() filled, for this kind only: the plain kind's beam bushing was not read and
    // is left alone.
    for (auto& S : m.C.S)
        freeBush(&S.Bush2Vhcl);
    if constexpr (kExt<M>)
        for (auto& S : m.C.S)
            freeBush(&S.Bush2TorsBeam);
}

// Builds the table through which the frame calls the hooks. nQ has to equal the count geometry()
// reaches, or New's geometry step fails, and nPre the number of unknowns in hookPreloadSet, which
// writes and reads by fixed index. Within an evaluation the hooks depend on each other: positions
// first, then element lengths and directions, then forces, then accelerations.
template <class M> constexpr tSuspMBSKind makeKind(const char* name, int nQ, int nPre, int nMapVal)
{
    // Zeroes every field first, so an entry not assigned below is null or 0.
    tSuspMBSKind k {};
    k.Name = name;
    k.LowName = name;
    k.nQ = nQ;
    k.nPre = nPre;
    k.nMapVal = nMapVal;
    k.OSRateDefault = 1;
    k.NegateForces = 0;
    k.Read = hookRead<M>;
    k.SetInputs = hookSetInputs<M>;
    k.Kin = eqKin<Inst<M>>;
    k.ForceElemGeometry = hookForceElemGeometry<M>;
    k.Forces = hookForces<M>;
    k.Dyn = eqDyn<Inst<M>>;
    k.KinValues = hookKinValues<M>;
    k.MapExtras = hookMapExtras<M>;
    k.SecSpring = hookSecSpring<M>;
    k.PreloadSet = hookPreloadSet<M>;
    k.PreloadBase = hookPreloadBase<M>;
    k.PreloadF = hookPreloadF<M>;
    k.Print = hookPrint<M>;
    k.GenCarrier = hookGenCarrier<M>;
    k.Init = eqInit<Inst<M>>;
    k.DefQuants = hookDefQuants<M>;
    k.FreeBushes = hookFreeBushes<M>;
    // The two sides are joined by the beam, so one side's state depends on the other's.
    k.Coupled = 1;
    k.NoStabi = 1;
    k.PreloadLeastNorm = 1;
    k.PreloadRow = preloadRow<M>;
    k.PreloadWhat = preloadWhat<M>;
    k.PreloadPairDiff = preloadPairDiff<M>;
    return k;
}

} // namespace twistbeam

#endif
