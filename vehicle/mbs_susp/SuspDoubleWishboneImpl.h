/*
 * The hooks both double-wishbone kinds ("DoubleWishbone", "DoubleWishboneExtend") give the
 * multibody frame, written once over the model record M: the corner of each side is the same;
 * the extended kind mounts the lower wishbones, the bar and the steering box on a subframe
 * (four bushings to the vehicle, two to the box). Included by the two kinds' files only.
 *
 * Threads: as SuspMBSFrame.h: New (start thread) writes the instance, then only the main
 * thread. No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPDOUBLEWISHBONEIMPL_H
#define KS_VEHICLE_MBS_SUSP_SUSPDOUBLEWISHBONEIMPL_H

#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBSKindUtil.h"
#include "vehicle/mbs_susp/SuspMBS_DoubleWishbone.h"
#include "vehicle/mbs_susp/SuspMBS_DoubleWishboneExtend.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/DetMath.h"
#include "numerics/MassBody.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "comm/AnimPublish.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/SuspMBSBush.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

namespace dwish {

using namespace suspmbs;

// The shared code below indexes both records' side bushings with the DW_BUSH_ names alone, also
// inside Extend branches. That holds only while the enumerators have equal values, so a change to
// one record's order stops the build here instead of mixing up bushings at run time.
static_assert(int(DW_BUSH_LOWF) == int(DWX_BUSH_LOWF) && int(DW_BUSH_LOWR) == int(DWX_BUSH_LOWR)
                  && int(DW_BUSH_UPPF) == int(DWX_BUSH_UPPF) && int(DW_BUSH_UPPR) == int(DWX_BUSH_UPPR)
                  && int(DW_BUSH_ROD) == int(DWX_BUSH_ROD) && int(DW_BUSH_NMAP) == int(DWX_BUSH_NMAP),
              "both records order their side's bushings alike");

// Four header bytes and two side blocks of 256. A block is 4 flag bytes and 63 four-byte floats,
// so 4 + 2 * (4 + 252) = 516. buildAnim's offsets depend on this split.
constexpr int kAnimBytes = 516;

/* Design points of one side, vehicle axes (m). */
struct SideGeo {
    // Wheel centre after the reference position has been added; read() copies it from the side's
    // wheel body.
    double WC[3];
    double J2WishLow[3], J2WishUpp[3], J2StrRod[3];
    double SpringUpp[3], SpringLow[3], DampUpp[3], DampLow[3];
    // The pivot comes from the "Vehicle" keys for DoubleWishbone and from the "Subframe" keys for
    // Extend, but is in vehicle axes either way.
    double BarPivot[3], BarJoint[3];
    // Assumed centres of mass of carrier, lower and upper wishbone, steering rod and bar link.
    // They are not read: geometry() derives them from the points above.
    double cC[3], cWL[3], cWU[3], cSR[3], cSL[3];
    // Signed x distance from the bar's link joint to its pivot; its sign carries over to the bar
    // travel and the lever arm the frame gets.
    double lever;
    // Written by hookForceElemGeometry and read by hookForces, so within a step the geometry hook
    // has to run first or the forces point along old axes.
    double springAxis[3], dampAxis[3];
};

// Selects the branch at compile time. The two records have different members, so the branches that
// touch those need "if constexpr"; a plain if would not compile for the other kind.
template <class M> constexpr bool kExt = std::is_same_v<M, tSuspMBS_DoubleWishboneExtend>;
// The side and state types are taken from the record itself, so the templates need no second
// parameter and follow the record if its types change.
template <class M> using Side = std::remove_reference_t<decltype(std::declval<M&>().S[0])>;
template <class M> using State = decltype(Side<M>::WC);
// The equation set's type that belongs to the record, so that an instance cannot hold the other
// kind's set.
template <class M> using Eqns = std::conditional_t<kExt<M>, tSuspDWX_Eqns, tSuspDW_Eqns>;

// One axle's whole instance. The frame, the record and the coordinate table hold pointers into it
// once geometry() has run, so it must not be moved or copied afterwards.
template <class M> struct Inst {
    tSuspMBSFrame fr;          /* first: the frame's view of the instance */
    M m;
    SideGeo g[2];
    // The reference position read() added to the wheels, kept for use after reading.
    double ref[3];
    unsigned char anim[kAnimBytes];
    // Created by the first hookDefQuants and reused by later ones; it must be null before that
    // first call.
    tDDictPrefix* pfx;
    Eqns<M>* eq;
};

// Valid only because fr is the first member and f is the frame of an Inst of this same M. With the
// other kind's M the cast still compiles but reads a wrong layout.
template <class M> Inst<M>* inst(tSuspMBSFrame* f) { return reinterpret_cast<Inst<M>*>(f); }

// Entry b names SubBush[b], both as parameter key and as quantity name, so the order has to follow
// the DWX_SUB_ indices: left front, left rear, then the right side.
inline const char* const kSubBush[DWX_SUB_N] = {"FL2Vhcl", "RL2Vhcl", "FR2Vhcl", "RR2Vhcl",
                                                "L2StrBox", "R2StrBox"};

/* ---------------- reading ---------------- */

template <class M> int read(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    // Fills the record and the design points, and gives -1 at the first point or body that cannot
    // be read. readBush's outcome is not looked at here; hookRead checks f->BushReadFailed for
    // that. Nothing is derived yet apart from the shifted wheel centres and the halved bar.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    if constexpr (kExt<M>) {
        m.CornerIdx = f->SuspNo;
        // hookSetInputs moves the rack only when this flag is set; Extend sets it without asking
        // the parameters.
        m.WithSteering = 1;
        m.CalcMode = f->CalcMode;
        /* the frame reads the weight only for coupled kinds */
        f->w = iGetDoubleDef(inf, "dano", 0.6);
        m.dano = f->w;
        m.OSRate = f->OSRate;
    } else {
        m.SuspNo = f->SuspNo;
        m.CalcMode = f->CalcMode;
        m.Integrator = 1;   /* the frame refuses any other */
        if (!f->Kind->Coupled) {
            /* the frame reads the weight only for coupled kinds */
            f->w = iGetDoubleDef(inf, "dano", 0.6);
        } else {
            /* read but without use when the maps run over both compressions */
            (void)iGetIntDef(inf, "Cfg.nSteps_qSteer", 17);
            (void)iGetDoubleDef(inf, "Cfg.qSteer_max", 0.08);
        }
        m.OSRate = f->OSRate;
        m.dano = f->w;
    }
    // Unit matrix stored as nine numbers: the indices divisible by 4, that is 0, 4 and 8, are the
    // diagonal. geometry() copies it as every body's design orientation.
    for (int k = 0; k < 9; k++)
        m.Vehicle_Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;

    double ref[3];
    // Has to come before the wheels are copied, since ref is added to their positions below.
    if (readRefAndTires(f, inf, cfg, ref) != 0)
        return -1;
    cpy(I->ref, ref);
    // For Extend the bar turns on the subframe, and its pivots are read further down with the
    // subframe's own keys.
    if constexpr (!kExt<M>) {
        if (readPoint(inf, "Vehicle.Joint2StBarL.pos", I->g[0].BarPivot) != 0
            || readPoint(inf, "Vehicle.Joint2StBarR.pos", I->g[1].BarPivot) != 0)
            return -1;
    }
    // These flags choose the body that carries the element's lower end: zero, the default, is the
    // lower wishbone and any other value the carrier.
    m.SpringFrcOnWC = iGetIntDef(inf, "Vehicle.SpringFrcOnWC", 0);
    m.DamperFrcOnWC = iGetIntDef(inf, "Vehicle.DamperFrcOnWC", 0);
    char k[96];
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        SideGeo& g = I->g[s];
        // Each format has one %c for the side's letter: with s = 1 the first entry becomes
        // "SpringFrcR_Upp.pos" and fills g[1].SpringUpp.
        struct { const char* fmt; double* p; } pts[4] = {{"SpringFrc%c_Upp.pos", g.SpringUpp},
            {"SpringFrc%c_Low.pos", g.SpringLow}, {"DamperFrc%c_Upp.pos", g.DampUpp},
            {"DamperFrc%c_Low.pos", g.DampLow}};
        for (auto& p : pts) {
            std::snprintf(k, sizeof k, p.fmt, L);
            if (readPoint(inf, k, p.p) != 0)
                return -1;
        }
    }
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        // The left side takes the configuration's own wheel, the right side the opposite one.
        // Working on a copy keeps the shift by ref out of the caller's bodies.
        MassBody_Copy(&S.Wheel, s ? cfg->WheelBdyOpp : cfg->WheelBdy);
        for (int i = 0; i < 3; i++)
            S.Wheel.pos[i] += ref[i];
        cpy(I->g[s].WC, S.Wheel.pos);
        // Repeated in each side because the force hooks decide side by side, while buildAnim reads
        // the axle's flags.
        S.SpringFrcOnWC = m.SpringFrcOnWC;
        S.DamperFrcOnWC = m.DamperFrcOnWC;
    }
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        Side<M>& S = m.S[s];
        SideGeo& g = I->g[s];
        std::snprintf(k, sizeof k, "Carrier%c", L);
        if (SuspMBS_ReadBody(inf, k, &S.Carrier) != 0)
            return -1;
        struct { const char* fmt; double* p; } pts[3] = {{"Carrier%c.Joint2StrRod.pos", g.J2StrRod},
            {"Carrier%c.Joint2WishLow.pos", g.J2WishLow}, {"Carrier%c.Joint2WishUpp.pos", g.J2WishUpp}};
        for (auto& p : pts) {
            std::snprintf(k, sizeof k, p.fmt, L);
            if (readPoint(inf, k, p.p) != 0)
                return -1;
        }
        readAlignment(inf, s, &S.StaticCamber, &S.StaticToe);
    }
    /* Extend's lower wishbones hang on the subframe */
    static const char* const wish[4] = {"WishLowL", "WishLowR", "WishUppL", "WishUppR"};
    // w % 2 gives the side and w < 2 the lower level: w = 1 is the lower right wishbone, w = 2 the
    // upper left one. The rear bushing is taken as b0 + 1, so each rear index must directly follow
    // its front one.
    for (int w = 0; w < 4; w++) {
        Side<M>& S = m.S[w % 2];
        const bool sub = kExt<M> && w < 2;
        const int b0 = w < 2 ? DW_BUSH_LOWF : DW_BUSH_UPPF;
        readBush(f, inf, wish[w], sub ? "F2Sub" : "F2Vhcl", &S.Bush[b0]);
        readBush(f, inf, wish[w], sub ? "R2Sub" : "R2Vhcl", &S.Bush[b0 + 1]);
        if (SuspMBS_ReadBody(inf, wish[w], w < 2 ? &S.WishLow : &S.WishUpp) != 0)
            return -1;
    }
    if constexpr (kExt<M>) {
        // The loop runs over all six bushings, the four to the vehicle and the two to the steering
        // box, with keys from kSubBush.
        for (int b = 0; b < DWX_SUB_N; b++)
            readBush(f, inf, "Subframe", kSubBush[b], &m.SubBush[b]);
        if (SuspMBS_ReadBody(inf, "Subframe", &m.Subframe) != 0
            || readPoint(inf, "Subframe.Joint2StBarL.pos", I->g[0].BarPivot) != 0
            || readPoint(inf, "Subframe.Joint2StBarR.pos", I->g[1].BarPivot) != 0
            || SuspMBS_ReadBody(inf, "SteerBox", &m.SteerBox) != 0)
            return -1;
    }
    if (SuspMBS_ReadBody(inf, "SteerRack", &m.SteerRack) != 0)
        return -1;
    for (int s = 0; s < 2; s++) {
        std::snprintf(k, sizeof k, "SteerRod%c", s ? 'R' : 'L');
        // The rod's inner bushing. Its position later also gives the rack's centre, as the
        // midpoint of left and right.
        readBush(f, inf, k, "2StrRack", &m.S[s].Bush[DW_BUSH_ROD]);
        if (SuspMBS_ReadBody(inf, k, &m.S[s].SteerRod) != 0)
            return -1;
    }
    /* the bar in two halves: mass and the diagonal halved, the products of inertia kept */
    if (SuspMBS_ReadBody(inf, "StabiBar", &m.S[0].StabiBar) != 0)
        return -1;
    halveBar(&m.S[0].StabiBar);
    // Copied after the halving, so both sides hold one half each; halving again here would leave
    // the right side a quarter. geometry() then gives each half its own pivot as position.
    MassBody_Copy(&m.S[1].StabiBar, &m.S[0].StabiBar);
    if (readPoint(inf, "StabiBarL.Joint2StLink.pos", I->g[0].BarJoint) != 0
        || readPoint(inf, "StabiBarR.Joint2StLink.pos", I->g[1].BarJoint) != 0)
        return -1;
    for (int s = 0; s < 2; s++) {
        std::snprintf(k, sizeof k, "StabiLink%c", s ? 'R' : 'L');
        readBush(f, inf, k, "2WC", &m.S[s].BushStabiLink);
        if (SuspMBS_ReadBody(inf, k, &m.S[s].StabiLink) != 0)
            return -1;
    }
    const int bushOnWC = iGetIntDef(inf, "StabiLink.BushFrcOnWC", 1);
    // One value for both sides; buildAnim counts on this when it sends the left flag in both
    // blocks.
    m.S[0].BushFrcOnWC = m.S[1].BushFrcOnWC = bushOnWC;
    for (const char* b : {"DamperL", "DamperR", "SpringL", "SpringR"}) {
        // "Damper" and "Spring" both have six letters, so b[6] is the side's letter in all four
        // names and b[0] tells the element.
        Side<M>& S = m.S[b[6] == 'R' ? 1 : 0];
        if (SuspMBS_ReadBody(inf, b, b[0] == 'D' ? &S.Damper : &S.Spring) != 0)
            return -1;
    }
    return 0;
}

/* ---------------- geometry ---------------- */

inline void identity(double* R, const double* vehR)
{
    // Copies the vehicle's orientation, which is the unit matrix only because read() has set it
    // so.
    for (int k = 0; k < 9; k++)
        R[k] = vehR[k];
}

/* Extend's subframe and steering box from their bushings' positions; the subframe's centre. */
inline void subframeGeometry(tSuspMBS_DoubleWishboneExtend& m, double sub4[3])
{
    // Needs the subframe's and the rods' bushing positions from read(). The subframe's centre
    // comes first, then the box, then the rack, because each later vector is taken from the
    // centres before it.
    const double* vehR = m.Vehicle_Tr2Fr0;
    sub4[0] = sub4[1] = sub4[2] = 0.0;
    // Mean of the four vehicle bushings, which must have adjoining indices. With x values 1.2,
    // 0.8, 1.2 and 0.8 the centre's x is 0.25 * 4.0 = 1.0.
    for (int b = DWX_SUB_FL; b <= DWX_SUB_RR; b++)
        for (int k = 0; k < 3; k++)
            sub4[k] += 0.25 * m.SubBush[b].pos[k];
    // Replaces whatever position the body had after reading; its mass and inertia stay as read.
    cpy(m.Subframe.pos, sub4);
    cpy(m.Vhcl2Sub, sub4);
    mid(m.SubBush[DWX_SUB_BOXL].pos, m.SubBush[DWX_SUB_BOXR].pos, m.SteerBox.pos);
    cpy(m.Vhcl2StrBox, m.SteerBox.pos);
    mid(m.S[0].Bush[DW_BUSH_ROD].pos, m.S[1].Bush[DW_BUSH_ROD].pos, m.SteerRack.pos);
    // Extend's rack is described from the steering box and not from the vehicle as in
    // DoubleWishbone, so it is carried along when the box moves.
    sub(m.SteerRack.pos, m.SteerBox.pos, m.StrBox2StrRack);
    // Each bushing gets its two ends: one as a vehicle point, one from the subframe's centre. In
    // the design state both describe the same place, since sub4 plus Sub2Vhcl is the bushing's
    // position.
    for (int b = 0; b < 4; b++) {
        const double* p = m.SubBush[b].pos;
        cpy(m.Vhcl2SubP[b], p);
        sub(p, sub4, m.Sub2Vhcl[b]);
        setPnt(&m.Vhcl2SubPt[b], m.Vhcl2SubP[b], vehR);
        setPnt(&m.SubPt2Vhcl[b], m.Sub2Vhcl[b], m.Sub.Tr2Fr0);
    }
    // The right box bushing is found as DWX_SUB_BOXL + s, so it must directly follow the left one.
    for (int s = 0; s < 2; s++) {
        const double* p = m.SubBush[DWX_SUB_BOXL + s].pos;
        sub(p, sub4, m.Sub2StrBox[s]);
        sub(p, m.SteerBox.pos, m.StrBox2Sub[s]);
        setPnt(&m.Sub2StrBoxP[s], m.Sub2StrBox[s], m.Sub.Tr2Fr0);
        setPnt(&m.StrBox2SubP[s], m.StrBox2Sub[s], m.StrBox.Tr2Fr0);
    }
}

/* Centres of mass, vectors, points, levers and the coordinate table. */
template <class M> int geometry(tSuspMBSFrame* f)
{
    // Turns the points read() left in vehicle axes into vectors from each body's centre, sets the
    // design state and lists the coordinates. Must run after read(), and gives -1 when the number
    // of coordinates is not the one the kind declares.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    const double* vehR = m.Vehicle_Tr2Fr0;
    double rack[3], sub4[3] = {};
    if constexpr (kExt<M>) {
        for (State<M>* st : {&m.Rack, &m.StrBox, &m.Sub})
            identity(st->Tr2Fr0, vehR);
        subframeGeometry(m, sub4);
        cpy(rack, m.SteerRack.pos);
    } else {
        // The rack's centre is the midpoint of the two rods' inner bushings, and here it is fixed
        // to the vehicle directly.
        mid(m.S[0].Bush[DW_BUSH_ROD].pos, m.S[1].Bush[DW_BUSH_ROD].pos, rack);
        cpy(m.SteerRack.pos, rack);
        cpy(m.Vhcl2StrRack, rack);
        identity(m.Rack.Tr2Fr0, vehR);
    }
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        SideGeo& g = I->g[s];
        const double* pLF = S.Bush[DW_BUSH_LOWF].pos;
        const double* pLR = S.Bush[DW_BUSH_LOWR].pos;
        const double* pUF = S.Bush[DW_BUSH_UPPF].pos;
        const double* pUR = S.Bush[DW_BUSH_UPPR].pos;
        const double* pSR = S.Bush[DW_BUSH_ROD].pos;
        const double* pSL = S.BushStabiLink.pos;
        // The carrier's centre has the wheel centre's x and z; its y is halfway from the wheel
        // centre to the mean of the two ball joints. With wheel y 0.80 and joints at 0.74 and
        // 0.66, the mean is 0.70 and the centre 0.75.
        g.cC[0] = g.WC[0];
        g.cC[1] = 0.5 * (g.WC[1] + 0.5 * (g.J2WishLow[1] + g.J2WishUpp[1]));
        g.cC[2] = g.WC[2];
        double mL[3], mU[3];
        mid(pLF, pLR, mL);
        mid(pUF, pUR, mU);
        // A wishbone's centre lies halfway between its bushings' midpoint and its ball joint: y
        // values 0.40 and 0.74 give 0.57. Rod and link are halved likewise between their two ends.
        mid(g.J2WishLow, mL, g.cWL);
        mid(g.J2WishUpp, mU, g.cWU);
        mid(pSR, g.J2StrRod, g.cSR);
        mid(pSL, g.BarJoint, g.cSL);
        // These centres replace the positions the bodies had after reading. hookGenCarrier, and
        // buildAnim for Extend, use them from here.
        cpy(S.Carrier.pos, g.cC);
        cpy(S.WishLow.pos, g.cWL);
        cpy(S.WishUpp.pos, g.cWU);
        cpy(S.SteerRod.pos, g.cSR);
        cpy(S.StabiLink.pos, g.cSL);
        cpy(S.StabiBar.pos, g.BarPivot);
        mid(g.DampUpp, g.DampLow, S.Damper.pos);
        mid(g.SpringUpp, g.SpringLow, S.Spring.pos);

        // A vector from the vehicle is the design position itself, as all points are given in
        // vehicle axes.
        cpy(S.Vhcl2Carrier, g.cC);
        /* the lower wishbones' mount and the bar's: the vehicle, or Extend's subframe */
        if constexpr (kExt<M>) {
            sub(g.BarPivot, sub4, S.Sub2StabiBar);
            sub(pLF, sub4, S.Sub2WishF);
            sub(pLR, sub4, S.Sub2WishR);
        } else {
            cpy(S.Vhcl2StabiBar, g.BarPivot);
            cpy(S.Vhcl2WishLowF, pLF);
            cpy(S.Vhcl2WishLowR, pLR);
        }
        cpy(S.Vhcl2WishUppF, pUF);
        cpy(S.Vhcl2WishUppR, pUR);
        cpy(S.Vhcl2Spring, g.SpringUpp);
        cpy(S.Vhcl2Damper, g.DampUpp);
        // A vector named A2B runs from A's centre to its connection with B. The two vectors of a
        // joint must meet in one point: cC + Carrier2WishLow and cWL + WishLow2Carrier are both
        // J2WishLow, so the joints are closed in the design state.
        sub(g.WC, g.cC, S.Carrier2Wheel);
        sub(g.J2WishLow, g.cC, S.Carrier2WishLow);
        sub(g.J2WishUpp, g.cC, S.Carrier2WishUpp);
        sub(g.J2StrRod, g.cC, S.Carrier2StrRod);
        sub(pSL, g.cC, S.Carrier2StLink);
        sub(g.SpringLow, g.cC, S.Carrier2Spring);
        sub(g.DampLow, g.cC, S.Carrier2Damper);
        sub(g.J2WishLow, g.cWL, S.WishLow2Carrier);
        sub(g.J2WishUpp, g.cWU, S.WishUpp2Carrier);
        sub(g.J2StrRod, g.cSR, S.StrRod2Carrier);
        if constexpr (kExt<M>) {
            sub(pLF, g.cWL, S.WishLow2SubF);
            sub(pLR, g.cWL, S.WishLow2SubR);
        } else {
            sub(pLF, g.cWL, S.WishLow2VhclF);
            sub(pLR, g.cWL, S.WishLow2VhclR);
        }
        sub(pUF, g.cWU, S.WishUpp2VhclF);
        sub(pUR, g.cWU, S.WishUpp2VhclR);
        // Link, spring and damper get a lower point on the wishbone as well as on the carrier,
        // whatever the flags say; the force hooks then pick one of the two.
        sub(pSL, g.cWL, S.WishLow2StLink);
        sub(g.SpringLow, g.cWL, S.WishLow2Spring);
        sub(g.DampLow, g.cWL, S.WishLow2Damper);
        // Uses the rack centre found before the loop, which needs the bushings of both sides.
        sub(pSR, rack, S.StrRack2StrRod);
        sub(pSR, g.cSR, S.StrRod2StrRack);
        sub(g.BarJoint, g.BarPivot, S.StBar2StLink);
        sub(g.BarJoint, g.cSL, S.StLink2StBar);
        sub(pSL, g.cSL, S.StLink2Carrier);
        // The tire link's point on the wheel is one rim radius below the wheel centre: a radius of
        // 0.2 gives (0, 0, -0.2).
        const double plung[3] = {0, 0, -f->Tire[s].RimRadius};
        cpy(S.Wheel2Plung, plung);
        // Points into the frame's own tire array, one more reason why the instance has to stay
        // where it is.
        S.Tire = &f->Tire[s];
        // Start value for Extend's preload, read back by hookPreloadBase: a wheel centre at 0.31
        // with a nominal radius of 0.30 gives 0.01.
        if constexpr (kExt<M>)
            f->Tire[s].tz0 = g.WC[2] - f->Tire[s].NomRadius;
        // Positive when the pivot lies at a larger x than the link's joint.
        g.lever = g.BarPivot[0] - g.BarJoint[0];

        if constexpr (kExt<M>) {
            // Bushing forces are worked out from pairs of points, one on each connected body; here
            // and below both ends of each pair are set up with their body's orientation.
            setPnt(&S.WishLow2SubFP, S.WishLow2SubF, S.WishLowS.Tr2Fr0);
            setPnt(&S.WishLow2SubRP, S.WishLow2SubR, S.WishLowS.Tr2Fr0);
            setPnt(&S.Sub2WishFP, S.Sub2WishF, m.Sub.Tr2Fr0);
            setPnt(&S.Sub2WishRP, S.Sub2WishR, m.Sub.Tr2Fr0);
        } else {
            setPnt(&S.WishLow2VhclFP, S.WishLow2VhclF, S.WishLowS.Tr2Fr0);
            setPnt(&S.WishLow2VhclRP, S.WishLow2VhclR, S.WishLowS.Tr2Fr0);
            setPnt(&S.Vhcl2WishLowFP, pLF, vehR);
            setPnt(&S.Vhcl2WishLowRP, pLR, vehR);
        }
        setPnt(&S.WishUpp2VhclFP, S.WishUpp2VhclF, S.WishUppS.Tr2Fr0);
        setPnt(&S.WishUpp2VhclRP, S.WishUpp2VhclR, S.WishUppS.Tr2Fr0);
        setPnt(&S.Vhcl2WishUppFP, pUF, vehR);
        setPnt(&S.Vhcl2WishUppRP, pUR, vehR);
        setPnt(&S.StrRod2StrRackP, S.StrRod2StrRack, S.StrRodS.Tr2Fr0);
        setPnt(&S.StrRack2StrRodP, S.StrRack2StrRod, m.Rack.Tr2Fr0);
        setPnt(&S.StLinkP, S.StLink2Carrier, S.StbLinkS.Tr2Fr0);
        setPnt(&S.Carrier2StLinkP, S.Carrier2StLink, S.WC.Tr2Fr0);
        setPnt(&S.WishLow2StLinkP, S.WishLow2StLink, S.WishLowS.Tr2Fr0);
        setPnt(&S.SpringUppP, g.SpringUpp, vehR);
        setPnt(&S.SpringLowWCP, S.Carrier2Spring, S.WC.Tr2Fr0);
        setPnt(&S.SpringLowWLP, S.WishLow2Spring, S.WishLowS.Tr2Fr0);
        setPnt(&S.DampUppP, g.DampUpp, vehR);
        setPnt(&S.DampLowWCP, S.Carrier2Damper, S.WC.Tr2Fr0);
        setPnt(&S.DampLowWLP, S.WishLow2Damper, S.WishLowS.Tr2Fr0);
        setPnt(&S.Wheel2PlungP, S.Wheel2Plung, S.Whl.Tr2Fr0);
        /* design state: every body at its design place, unrotated */
        for (State<M>* st : {&S.WC, &S.WishLowS, &S.WishUppS, &S.StrRodS, &S.StbBarS, &S.StbLinkS})
            identity(st->Tr2Fr0, vehR);
        // The wheel starts at its design centre, so the displacement hookKinValues reports is zero
        // in the design state.
        cpy(S.Whl.t, g.WC);
        identity(S.Whl.Tr2Fr0, vehR);
    }

    /* the coordinate table */
    int n = 0;
    // Position, rate and acceleration of a coordinate share one index n. The call order below
    // therefore numbers the coordinates, and a reordering shifts everything that addresses them by
    // number.
    auto put = [&](double* q, double* qp, double* qpp) {
        m.qRef[n] = q, m.qpRef[n] = qp, m.qppRef[n] = qpp;
        n++;
    };
    auto putT = [&](State<M>& st) {
        for (int k = 0; k < 3; k++)
            put(&st.t[k], &st.v[k], &st.a[k]);
    };
    auto putR = [&](State<M>& st, int k) { put(&st.r[k], &st.rv[k], &st.ra[k]); };
    // Indices 0 to 5 are the two carriers' translations. Extend continues with box and subframe, 6
    // to 11, so its side rotations start at 12 instead of 6.
    putT(m.S[0].WC), putT(m.S[1].WC);
    if constexpr (kExt<M>)
        putT(m.StrBox), putT(m.Sub);
    // Fourteen rotations a side: 3 + 3 for the wishbones, 2 for the rod, 2 for the link, 1 for the
    // bar and 3 for the carrier. The rod has none about y and the link none about z. Other bodies'
    // translations are no coordinates of their own.
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        putR(S.WishLowS, 2), putR(S.WishLowS, 1), putR(S.WishLowS, 0);
        putR(S.WishUppS, 2), putR(S.WishUppS, 1), putR(S.WishUppS, 0);
        putR(S.StrRodS, 2), putR(S.StrRodS, 0);
        putR(S.StbLinkS, 1), putR(S.StbLinkS, 0);
        putR(S.StbBarS, 1);
        putR(S.WC, 2), putR(S.WC, 0), putR(S.WC, 1);
    }
    // Five more make Extend's total 6 + 6 + 28 + 5 = 45; DoubleWishbone ends at 6 + 28 = 34.
    if constexpr (kExt<M>) {
        putR(m.StrBox, 2), putR(m.StrBox, 0);
        putR(m.Sub, 2), putR(m.Sub, 1), putR(m.Sub, 0);
    }
    // The frame works through these pointers on the record's own arrays, without a copy.
    f->qRef = m.qRef;
    f->qpRef = m.qpRef;
    f->qppRef = m.qppRef;
    f->B = m.B;
    f->Mbs = &m.Mbs;
    // Catches a table that no longer fits the kind's declared count, for example after a putR was
    // added without raising nQ. The check comes after the writes, so the record's arrays must have
    // room for them.
    return n == f->Kind->nQ ? 0 : -1;
}

/* ---------------- the animation message ---------------- */

/* The design geometry the viewer draws, relative to each side's wheel: DoubleWishbone from its
 * design points (built once in New), Extend from its record's vectors (at every call). */
template <class M> void buildAnim(Inst<M>* I)
{
    // Writes the header and one block a side into I->anim, numbers in big-endian order. It needs
    // geometry()'s results, and for the bushings' angles their orientation from read().
    unsigned char* a = I->anim;
    M& m = I->m;
    std::memset(a, 0, kAnimBytes);
    putBE16(a, 43);
    if constexpr (kExt<M>)
        putBE16(a + 2, m.CornerIdx);
    else
        putBE16(a + 2, I->fr.SuspNo);
    /* both blocks carry the left link's flag; the right one's is the same */
    const int sw[4] = {m.WithSteering, m.SpringFrcOnWC, m.DamperFrcOnWC, m.S[0].BushFrcOnWC};
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        // The left block starts at byte 4, the right one at 260.
        unsigned char* head = a + 4 + 256 * s;
        for (int i = 0; i < 4; i++)
            head[i] = static_cast<unsigned char>(sw[i] & 0xff);
        // Both branches must fill the 16 rows in the same order, since a row's place is all that
        // identifies it: 0 to 3 wishbone bushings, 4 and 5 upper damper and spring, 6 rack, 7 bar
        // pivot, 8 rod bushing, 9 to 11 carrier joints, 12 and 13 lower damper and spring, 14 link
        // bushing, 15 bar joint.
        double p[16][3];
        const double* wheel;
        if constexpr (kExt<M>) {
            auto add = [](const double* x, const double* y, double* o) {
                for (int k = 0; k < 3; k++)
                    o[k] = x[k] + y[k];
            };
            // Extend goes back from centre and vector to a point in vehicle axes, so the result is
            // right only while both belong together.
            const double* cC = S.Carrier.pos;
            const double* cWL = S.WishLow.pos;
            cpy(p[0], S.Bush[DW_BUSH_LOWF].pos);
            cpy(p[1], S.Bush[DW_BUSH_LOWR].pos);
            cpy(p[2], S.Bush[DW_BUSH_UPPF].pos);
            cpy(p[3], S.Bush[DW_BUSH_UPPR].pos);
            cpy(p[4], S.DampUppP.pDesign);
            cpy(p[5], S.SpringUppP.pDesign);
            cpy(p[6], m.SteerRack.pos);
            add(m.Subframe.pos, S.Sub2StabiBar, p[7]);
            cpy(p[8], S.Bush[DW_BUSH_ROD].pos);
            add(cC, S.Carrier2WishLow, p[9]);
            add(cC, S.Carrier2WishUpp, p[10]);
            add(cC, S.Carrier2StrRod, p[11]);
            // The offset must be added to the centre of the body it was measured from, hence the
            // choice of both by the same flag.
            if (m.DamperFrcOnWC)
                add(cC, S.DampLowWCP.pDesign, p[12]);
            else
                add(cWL, S.DampLowWLP.pDesign, p[12]);
            if (m.SpringFrcOnWC)
                add(cC, S.SpringLowWCP.pDesign, p[13]);
            else
                add(cWL, S.SpringLowWLP.pDesign, p[13]);
            if (S.BushFrcOnWC)
                add(cC, S.Carrier2StLinkP.pDesign, p[14]);
            else
                add(cWL, S.WishLow2StLinkP.pDesign, p[14]);
            add(S.StabiBar.pos, S.StBar2StLink, p[15]);
            wheel = S.Wheel.pos;
        } else {
            const SideGeo& g = I->g[s];
            // Same rows as in the other branch, taken straight from the design points; no flag is
            // needed because a lower point is the same place whichever body carries it.
            const double* pts[16] = {S.Bush[DW_BUSH_LOWF].pos, S.Bush[DW_BUSH_LOWR].pos,
                                     S.Bush[DW_BUSH_UPPF].pos, S.Bush[DW_BUSH_UPPR].pos,
                                     g.DampUpp, g.SpringUpp, m.SteerRack.pos, g.BarPivot,
                                     S.Bush[DW_BUSH_ROD].pos, g.J2WishLow, g.J2WishUpp,
                                     g.J2StrRod, g.DampLow, g.SpringLow, S.BushStabiLink.pos,
                                     g.BarJoint};
            for (int r = 0; r < 16; r++)
                cpy(p[r], pts[r]);
            wheel = g.WC;
        }
        float v[63];
        // 16 points of 3 coordinates fill 0 to 47 and the five bushings' angles 48 to 62. The
        // wheel centre is subtracted in double and only the difference is narrowed to float.
        for (int r = 0; r < 16; r++)
            for (int k = 0; k < 3; k++)
                v[3 * r + k] = static_cast<float>(p[r][k] - wheel[k]);
        for (int b = 0; b < DW_BUSH_NMAP; b++)
            frameAngles(S.Bush[b].TrFrBush2Bdy, v + 48 + 3 * b);
        // The last float, i = 62, starts at byte 252 of the block and ends exactly at its 256th
        // byte.
        for (int i = 0; i < 63; i++)
            putBEf(head + 4 + 4 * i, v[i]);
    }
}

/* ---------------- the kind's hooks ---------------- */

template <class M> int hookRead(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    // Reading and geometry run as one step. DoubleWishbone's message is built here once, and only
    // after both succeeded; the bushing flag is checked on its own because read() does not turn a
    // failed bushing into an error code.
    const int rc = readThenGeometry(f, inf, cfg, read<M>, geometry<M>);
    if constexpr (!kExt<M>)
        if (rc == 0 && !f->BushReadFailed)
            buildAnim(inst<M>(f));
    return rc;
}

template <class M> void hookSetInputs(tSuspMBSFrame* f, const tSuspKnCIF* main, const tSuspKnCIF* opp)
{
    // main feeds side 0, the left, and opp side 1. Run this before the dynamics so that they see
    // the step's loads and rack motion.
    M& m = inst<M>(f)->m;
    const tSuspKnCIF* side[2] = {main, opp};
    for (int s = 0; s < 2; s++) {
        /* the vertical load is carried by the tire link, never taken over */
        m.S[s].Whl.Frc2WC[0] = side[s]->Frc2WC[0];
        m.S[s].Whl.Frc2WC[1] = side[s]->Frc2WC[1];
        m.S[s].Whl.Frc2WC[2] = 0.0;
        for (int k = 0; k < 3; k++)
            m.S[s].Whl.Trq2WC[k] = side[s]->Trq2WC[k];
    }
    /* the rack follows the Main (left) record's steering; without steering it stays put */
    const bool steer = m.WithSteering != 0;
    // The rack is not in the coordinate table, so its y motion is an input. Position, rate and
    // acceleration are set together, and all three are zeroed without steering so that no old
    // motion stays behind.
    m.Rack.t[1] = steer ? main->qSteer : 0.0;
    m.Rack.v[1] = steer ? main->qpSteer : 0.0;
    m.Rack.a[1] = steer ? main->qppSteer : 0.0;
}

template <class M> void hookForceElemGeometry(tSuspMBSFrame* f)
{
    // Gives the frame the elements' lengths and the bar's travel, and keeps the axes for
    // hookForces. It reads the points' current positions, so the kinematics must be up to date.
    Inst<M>* I = inst<M>(f);
    for (int s = 0; s < 2; s++) {
        Side<M>& S = I->m.S[s];
        SideGeo& g = I->g[s];
        // The lower end on the body the flag names; hookForces puts the reaction on that same
        // body.
        const tSuspMBS_Pnt& sl = S.SpringFrcOnWC ? S.SpringLowWCP : S.SpringLowWLP;
        const tSuspMBS_Pnt& dl = S.DamperFrcOnWC ? S.DampLowWCP : S.DampLowWLP;
        f->lSpring[s] = elemGeo(S.SpringUppP.t_0, sl.t_0, g.springAxis);
        f->lDamp[s] = elemGeo(S.DampUppP.t_0, dl.t_0, g.dampAxis);
        // The buffer sits on the damper and shares its length, which is why hookForces can add
        // both forces along one axis.
        f->lBuf[s] = f->lDamp[s];
        double sb, cb;
        detmath::sincos(S.StbBarS.r[1], &sb, &cb);
        // Travel of the bar's end and its derivative by the angle. With a lever of 0.2 and 0.1 rad
        // the travel is 0.2 * 0.0998 = 0.01997 and the lever arm 0.2 * 0.9950 = 0.1990.
        f->sStabi[s] = g.lever * sb;
        f->StabiLever[s] = g.lever * cb;
    }
}

template <class M> void hookForces(tSuspMBSFrame* f, double h)
{
    // Spreads the frame's scalar element forces onto the bodies, then evaluates the tire links and
    // all bushings for the step h. The frame must have set FrcSpring, FrcDamp, FrcBuf and
    // TrqStabi, and hookForceElemGeometry the axes, before this runs.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        const SideGeo& g = I->g[s];
        const double fd = f->FrcDamp[s] + f->FrcBuf[s];
        for (int k = 0; k < 3; k++) {
            S.SpringFrc[k] = g.springAxis[k] * f->FrcSpring[s];
            S.DamperFrc[k] = g.dampAxis[k] * fd;
            /* the reaction on the body that carries the lower point; the other keeps its last */
            (S.SpringFrcOnWC ? S.SpringFrcWC : S.SpringFrcWL)[k] = -S.SpringFrc[k];
            (S.DamperFrcOnWC ? S.DamperFrcWC : S.DamperFrcWL)[k] = -S.DamperFrc[k];
        }
        // The call updates the tire link's force, so Frc is copied after it; the other way round
        // the wheel would get the previous evaluation's load.
        SuspMBS_LinkFrc(&f->Tire[s], &S.Wheel2PlungP);
        S.Frc2Wheel = f->Tire[s].Frc;
    }
    m.Trq_y = f->TrqStabi;
    /* lower wishbones (to the vehicle, or Extend's subframe), each side front, rear */
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        if constexpr (kExt<M>) {
            SuspMBS_BushFrc(&S.Bush[DW_BUSH_LOWF], &S.WishLow2SubFP, &S.Sub2WishFP, h);
            SuspMBS_BushFrc(&S.Bush[DW_BUSH_LOWR], &S.WishLow2SubRP, &S.Sub2WishRP, h);
        } else {
            SuspMBS_BushFrc(&S.Bush[DW_BUSH_LOWF], &S.WishLow2VhclFP, &S.Vhcl2WishLowFP, h);
            SuspMBS_BushFrc(&S.Bush[DW_BUSH_LOWR], &S.WishLow2VhclRP, &S.Vhcl2WishLowRP, h);
        }
    }
    if constexpr (kExt<M>) {
        for (int b : {DWX_SUB_FL, DWX_SUB_FR, DWX_SUB_RL, DWX_SUB_RR})
            SuspMBS_BushFrc(&m.SubBush[b], &m.SubPt2Vhcl[b], &m.Vhcl2SubPt[b], h);
        // Here the subframe's point is passed first and the box's second, while the wishbones
        // above pass their own point before the subframe's. The order decides which body is the
        // reference, so it is not to be swapped.
        for (int s = 0; s < 2; s++)
            SuspMBS_BushFrc(&m.SubBush[DWX_SUB_BOXL + s], &m.Sub2StrBoxP[s], &m.StrBox2SubP[s], h);
    }
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        SuspMBS_BushFrc(&S.Bush[DW_BUSH_UPPF], &S.WishUpp2VhclFP, &S.Vhcl2WishUppFP, h);
        SuspMBS_BushFrc(&S.Bush[DW_BUSH_UPPR], &S.WishUpp2VhclRP, &S.Vhcl2WishUppRP, h);
    }
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        SuspMBS_BushFrc(&S.Bush[DW_BUSH_ROD], &S.StrRod2StrRackP, &S.StrRack2StrRodP, h);
    }
    for (int s = 0; s < 2; s++) {
        Side<M>& S = m.S[s];
        // One flag picks both the bushing's far point and the fields its force goes to, so the
        // load acts on the body whose motion caused it.
        const bool onWC = S.BushFrcOnWC != 0;
        SuspMBS_BushFrc(&S.BushStabiLink, &S.StLinkP, onWC ? &S.Carrier2StLinkP : &S.WishLow2StLinkP, h);
        for (int k = 0; k < 3; k++) {
            (onWC ? S.StLinkFrcWC : S.StLinkFrcWL)[k] = S.BushStabiLink.Frc[k];
            (onWC ? S.StLinkTrqWC : S.StLinkTrqWL)[k] = S.BushStabiLink.Trq[k];
            // The link itself gets the opposite of the bushing's force and torque, the reaction to
            // what the carrier or wishbone receives just above.
            S.StLinkFrc_0[k] = -S.BushStabiLink.Frc_0[k];
            S.StLinkTrq_0[k] = -S.BushStabiLink.Trq_0[k];
        }
    }
}

template <class M> void hookKinValues(tSuspMBSFrame* f, tSuspKnCIF* left, tSuspKnCIF* right)
{
    // Writes ten values a side: 0 to 2 the wheel's displacement from design, 3 to 5 its angles, 6
    // to 9 the element lengths and bar travel. hookSecSpring's offset of 10 counts on this number.
    Inst<M>* I = inst<M>(f);
    tSuspKnCIF* side[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        Side<M>& S = I->m.S[s];
        double* K = side[s]->Kin;
        sub(S.Whl.t, kExt<M> ? S.Wheel.pos : I->g[s].WC, K);
        SuspMBS_AnglesZXY(S.Whl.Tr2Fr0, K + 3);
        K[6] = f->lSpring[s];
        K[7] = f->lDamp[s];
        K[8] = f->lBuf[s];
        K[9] = f->sStabi[s];
        // Current wheel height above the design place of the front lower bushing, which is fixed:
        // 0.31 over 0.25 gives 0.06.
        S.tz_RefWheel2WishLow = S.Whl.t[2] - S.Bush[DW_BUSH_LOWF].pos[2];
    }
}

template <class M> void hookMapExtras(tSuspMBSFrame* f, int s, double* v)
{
    // Adds the five bushings' states to a map entry: rotations at 0 to 14, translations at 15 to
    // 29. Bushing 4 ends at v[14] and v[29].
    const Side<M>& S = inst<M>(f)->m.S[s];
    for (int b = 0; b < DW_BUSH_NMAP; b++)
        for (int k = 0; k < 3; k++) {
            v[3 * b + k] = S.Bush[b].r[k];
            v[15 + 3 * b + k] = S.Bush[b].t[k];
        }
}

/* The five wheel-guiding bushings of the side: set 1 takes the map's state, 0 keeps the
 * model's. Each kind keeps its order of the sum; Extend also keeps it in the carrier's field. */
template <class M> double hookSecSpring(tSuspMBSFrame* f, int s, int set, const double* v, const double* d)
{
    // Reads hookMapExtras' values back, now behind the ten kinematic ones: rotations from 10,
    // translations from 25. Both offsets must change together with the layout there.
    Side<M>& S = inst<M>(f)->m.S[s];
    double sum = 0.0;
    if constexpr (kExt<M>) {
        // Extend adds rotation and translation bushing by bushing, the other kind all rotations
        // first. Floating-point sums depend on the order, so merging the two loops could change
        // the last digits of a result.
        for (int b = 0; b < DW_BUSH_NMAP; b++) {
            sum += SuspMBS_RotFromAngles(&S.Bush[b], set, v + 10 + 3 * b, d + 10 + 3 * b);
            sum += SuspMBS_BushSetState(&S.Bush[b], set, v + 25 + 3 * b, d + 25 + 3 * b);
        }
        S.FrcSecSpring = sum;
    } else {
        for (int b = 0; b < DW_BUSH_NMAP; b++)
            sum += SuspMBS_RotFromAngles(&S.Bush[b], set, v + 10 + 3 * b, d + 10 + 3 * b);
        for (int b = 0; b < DW_BUSH_NMAP; b++)
            sum += SuspMBS_BushSetState(&S.Bush[b], set, v + 25 + 3 * b, d + 25 + 3 * b);
    }
    return sum;
}

/* Extend starts from the tire deflections its New wrote, DoubleWishbone from the wheels. */
template <class M> void hookPreloadBase(tSuspMBSFrame* f, double* base)
{
    // Start vector of the preload search: zero for every bushing length, and the design deflection
    // for the two tires.
    Inst<M>* I = inst<M>(f);
    for (int i = 0; i < f->Kind->nPre; i++)
        base[i] = 0.0;
    // Extend reads tz0, which hookPreloadSet overwrites, so after such a call its base is the last
    // set value and no longer the design one.
    for (int s = 0; s < 2; s++)
        base[s] = kExt<M> ? f->Tire[s].tz0 : I->g[s].WC[2] - f->Tire[s].NomRadius;
}

template <class M> void hookPreloadSet(tSuspMBSFrame* f, const double* p)
{
    // Spreads the unknowns over tires and bushings: 0 and 1 the tires, 2 to 21 the wishbones, 22
    // to 33 rods and links, and for Extend 34 to 42 the subframe. hookPreloadF must give equally
    // many values, 34 or 43.
    M& m = inst<M>(f)->m;
    f->Tire[0].tz0 = p[0];
    f->Tire[1].tz0 = p[1];
    /* per wishbone one x for its front and rear bushing, then y, z of each */
    int i = 2;
    // Runs lower left, lower right, upper left, upper right. The shared x leaves five unknowns a
    // wishbone instead of six, so the upper left one starts at 2 + 2 * 5 = 12.
    for (int b0 : {DW_BUSH_LOWF, DW_BUSH_UPPF})
        for (int s = 0; s < 2; s++) {
            tSuspMBS_Bush& F = m.S[s].Bush[b0];
            tSuspMBS_Bush& R = m.S[s].Bush[b0 + 1];
            F.Length0[0] = R.Length0[0] = p[i];
            F.Length0[1] = p[i + 1], F.Length0[2] = p[i + 2];
            R.Length0[1] = p[i + 3], R.Length0[2] = p[i + 4];
            i += 5;
        }
    // Three unknowns each for two rods and two links, left before right. The loop ends with i =
    // 34, which is where Extend's fixed indices start.
    for (tSuspMBS_Bush* b : {&m.S[0].Bush[DW_BUSH_ROD], &m.S[1].Bush[DW_BUSH_ROD],
                             &m.S[0].BushStabiLink, &m.S[1].BushStabiLink}) {
        b->Length0[0] = p[i], b->Length0[1] = p[i + 1], b->Length0[2] = p[i + 2];
        i += 3;
    }
    if constexpr (kExt<M>) {
        tSuspMBS_Bush* B = m.SubBush;
        tSuspMBS_Bush &bl = B[DWX_SUB_BOXL], &br = B[DWX_SUB_BOXR];
        bl.Length0[0] = p[34];
        // Both box bushings share their y value, so five unknowns serve their six lengths.
        bl.Length0[1] = br.Length0[1] = p[35];
        bl.Length0[2] = p[36];
        br.Length0[0] = p[37];
        br.Length0[2] = p[38];
        // All four vehicle bushings share x and y, and below each left and right pair shares z.
        // Four unknowns thus set twelve lengths, which assumes a load spread evenly over them.
        for (int b = DWX_SUB_FL; b <= DWX_SUB_RR; b++) {
            B[b].Length0[0] = p[39];
            B[b].Length0[1] = p[40];
        }
        B[DWX_SUB_FL].Length0[2] = B[DWX_SUB_FR].Length0[2] = p[41];
        B[DWX_SUB_RL].Length0[2] = B[DWX_SUB_RR].Length0[2] = p[42];
        for (auto& b : m.SubBush)
            SuspMBS_BushTransform(&b);
    }
    // The transform comes last, after all Length0 are written, so that it works on the new
    // lengths.
    for (auto& S : m.S) {
        for (auto& b : S.Bush)
            SuspMBS_BushTransform(&b);
        SuspMBS_BushTransform(&S.BushStabiLink);
    }
}

template <class M> void hookPreloadF(tSuspMBSFrame* f, double* out)
{
    // The values the preload search drives to zero: the accelerations in the state at hand. When
    // they vanish, the preloads hold the axle at rest there. The dynamics must have run since the
    // last hookPreloadSet.
    M& m = inst<M>(f)->m;
    int i = 0;
    auto a3 = [&](const double* a) { out[i++] = a[0], out[i++] = a[1], out[i++] = a[2]; };
    // Carriers 12 values, wishbones 12, rods 4, bar and links 6: together 34, one for each unknown
    // of DoubleWishbone.
    a3(m.S[0].WC.a), a3(m.S[0].WC.ra), a3(m.S[1].WC.a), a3(m.S[1].WC.ra);
    a3(m.S[0].WishLowS.ra), a3(m.S[1].WishLowS.ra), a3(m.S[0].WishUppS.ra), a3(m.S[1].WishUppS.ra);
    for (int s = 0; s < 2; s++)
        out[i++] = m.S[s].StrRodS.ra[0], out[i++] = m.S[s].StrRodS.ra[2];
    for (int s = 0; s < 2; s++) {
        out[i++] = m.S[s].StbBarS.ra[1];
        out[i++] = m.S[s].StbLinkS.ra[0], out[i++] = m.S[s].StbLinkS.ra[1];
    }
    if constexpr (kExt<M>) {
        // Nine more give 43, two fewer than Extend's 45 coordinates, to match the nine subframe
        // and box unknowns of hookPreloadSet.
        a3(m.StrBox.a);
        out[i++] = m.StrBox.ra[0], out[i++] = m.StrBox.ra[2];
        a3(m.Sub.a);
        /* the subframe's first and third angular accelerations are not balanced */
        out[i++] = m.Sub.ra[1];
    }
}

/* ---------------- the parameter print ---------------- */

inline void printVec(const char* name, const double* v, int width)
{
    char label[64];   /* names up to 60 characters and the colon */
    std::snprintf(label, sizeof label, "%s:", name);
    Log("%-*s %12g %12g %12g m\n", width, label, v[0], v[1], v[2]);
}

/* Left and right of each named vector, the side's letter appended. */
struct LR { const char* n; const double* l; const double* r; };
inline void printLR(const LR* rows, size_t n, int width)
{
    // Holds the stem, one letter and the end mark, so a stem may have up to 46 characters before
    // it is cut.
    char name[48];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(name, sizeof name, "%sL", rows[i].n), printVec(name, rows[i].l, width);
        std::snprintf(name, sizeof name, "%sR", rows[i].n), printVec(name, rows[i].r, width);
    }
}
/* Front and rear bushings of both sides, named F or R, then the side. */
inline void printFR(const char* stem, const double* fl, const double* fr, const double* rl,
                    const double* rr)
{
    // Arguments go front left, front right, rear left, rear right: axle by axle, not side by side
    // as the record stores them.
    const double* v[4] = {fl, fr, rl, rr};
    static const char* const c[4] = {"FL", "FR", "RL", "RR"};
    char name[48];
    for (int k = 0; k < 4; k++) {
        std::snprintf(name, sizeof name, "%s%s", stem, c[k]);
        printVec(name, v[k], 17);
    }
}
inline void printBushFR(const char* stem, const tSuspMBS_Bush* fl, const tSuspMBS_Bush* fr,
                        const tSuspMBS_Bush* rl, const tSuspMBS_Bush* rr)
{
    const tSuspMBS_Bush* b[4] = {fl, fr, rl, rr};
    static const char* const c[4] = {"FL", "FR", "RL", "RR"};
    char name[48];
    for (int k = 0; k < 4; k++) {
        std::snprintf(name, sizeof name, "%s%s", stem, c[k]);
        SuspMBS_PrintBush(name, b[k]);
    }
}

template <class M> void hookPrint(tSuspMBSFrame* f)
{
    // Prints the record as read() and geometry() left it and changes nothing. Called later, it
    // shows the current tz0 and bushing values instead of the starting ones.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    Side<M> &L = m.S[0], &R = m.S[1];
    Log("%s Axle Model Parameters\n", f->Kind->Name);
    Log("\n---- Bodies: --------------------------------------\n");
    if constexpr (kExt<M>)
        MassBody_Print(&m.Subframe, "Subframe");
    const struct { const tMassBody* b; const char* n; } bodies[] = {
        {&L.Carrier, "Carrier L"}, {&R.Carrier, "Carrier R"}, {&L.WishLow, "WishLow L"},
        {&R.WishLow, "WishLow R"}, {&L.WishUpp, "WishUpp L"}, {&R.WishUpp, "WishUpp R"}};
    for (const auto& b : bodies)
        MassBody_Print(b.b, b.n);
    if constexpr (kExt<M>)
        MassBody_Print(&m.SteerBox, "SteerBox");
    const struct { const tMassBody* b; const char* n; } rest[] = {
        {&m.SteerRack, "SteerRack"}, {&L.SteerRod, "SteerRod L"}, {&R.SteerRod, "SteerRod R"},
        {&L.StabiBar, "StabiBar L"}, {&R.StabiBar, "StabiBar R"}, {&L.StabiLink, "StabiLink L"},
        {&R.StabiLink, "StabiLink R"}, {&L.Wheel, "Wheel L"}, {&R.Wheel, "Wheel R"}};
    for (const auto& b : rest)
        MassBody_Print(b.b, b.n);
    Log("\n---- CoG to Joints: -------------------------------\n");
    if constexpr (kExt<M>) {
        printVec("Vhcl2Sub", m.Vhcl2Sub, 18);
        printVec("Vhcl2CarrierL", L.Vhcl2Carrier, 18);
        printVec("Vhcl2CarrierR", R.Vhcl2Carrier, 18);
        printVec("Vhcl2StrBox", m.Vhcl2StrBox, 18);
        printVec("Sub2StabiBarL", L.Sub2StabiBar, 18);
        printVec("Sub2StabiBarR", R.Sub2StabiBar, 18);
        printVec("StrBox2StrRack", m.StrBox2StrRack, 18);
    } else {
        printVec("Vhcl2CarrierL", L.Vhcl2Carrier, 18);
        printVec("Vhcl2CarrierR", R.Vhcl2Carrier, 18);
        printVec("Vhcl2StrRack", m.Vhcl2StrRack, 18);
        const LR bar[] = {{"Vhcl2StabiBar", L.Vhcl2StabiBar, R.Vhcl2StabiBar}};
        printLR(bar, 1, 18);
    }
    const LR joints[] = {
        {"StrRod2Carrier", L.StrRod2Carrier, R.StrRod2Carrier},
        {"WishLow2Carrier", L.WishLow2Carrier, R.WishLow2Carrier},
        {"WishUpp2Carrier", L.WishUpp2Carrier, R.WishUpp2Carrier},
        {"Carrier2Wheel", L.Carrier2Wheel, R.Carrier2Wheel},
        {"Carrier2WishLow", L.Carrier2WishLow, R.Carrier2WishLow},
        {"Carrier2WishUpp", L.Carrier2WishUpp, R.Carrier2WishUpp},
        {"Carrier2StrRod", L.Carrier2StrRod, R.Carrier2StrRod},
        {"StBar2StLink", L.StBar2StLink, R.StBar2StLink},
        {"StLink2StBar", L.StLink2StBar, R.StLink2StBar}};
    printLR(joints, std::size(joints), 18);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    if constexpr (kExt<M>) {
        char n[48];
        // Index order of the subframe's bushings, left side first; printFR's order would label the
        // middle two wrongly.
        static const char* const corner[4] = {"FL", "RL", "FR", "RR"};
        for (int b = 0; b < 4; b++)
            std::snprintf(n, sizeof n, "Vhcl2Sub%s", corner[b]), printVec(n, m.Vhcl2SubP[b], 17);
        for (int b = 0; b < 4; b++)
            std::snprintf(n, sizeof n, "Sub%s2Vhcl", corner[b]), printVec(n, m.Sub2Vhcl[b], 17);
        printFR("Sub2Wish", L.Sub2WishF, R.Sub2WishF, L.Sub2WishR, R.Sub2WishR);
        printVec("Sub2StrBoxL", m.Sub2StrBox[0], 17);
        printVec("Sub2StrBoxR", m.Sub2StrBox[1], 17);
    } else {
        printFR("Vhcl2WishLow", L.Vhcl2WishLowF, R.Vhcl2WishLowF, L.Vhcl2WishLowR, R.Vhcl2WishLowR);
    }
    printFR("Vhcl2WishUpp", L.Vhcl2WishUppF, R.Vhcl2WishUppF, L.Vhcl2WishUppR, R.Vhcl2WishUppR);
    const LR forces[] = {
        {"Vhcl2Spring", L.Vhcl2Spring, R.Vhcl2Spring}, {"Vhcl2Damper", L.Vhcl2Damper, R.Vhcl2Damper},
        {"Carrier2StLink", L.Carrier2StLink, R.Carrier2StLink},
        {"Carrier2Spring", L.Carrier2Spring, R.Carrier2Spring},
        {"Carrier2Damper", L.Carrier2Damper, R.Carrier2Damper},
        {"WishLow2StLink", L.WishLow2StLink, R.WishLow2StLink},
        {"WishLow2Spring", L.WishLow2Spring, R.WishLow2Spring},
        {"WishLow2Damper", L.WishLow2Damper, R.WishLow2Damper}};
    printLR(forces, std::size(forces), 17);
    if constexpr (kExt<M>)
        printFR("WishLow2Sub", L.WishLow2SubF, R.WishLow2SubF, L.WishLow2SubR, R.WishLow2SubR);
    else
        printFR("WishLow2Vhcl", L.WishLow2VhclF, R.WishLow2VhclF, L.WishLow2VhclR, R.WishLow2VhclR);
    printFR("WishUpp2Vhcl", L.WishUpp2VhclF, R.WishUpp2VhclF, L.WishUpp2VhclR, R.WishUpp2VhclR);
    // The two rows ending in 2WC show the carrier vectors once more, whether or not the flags put
    // the forces on the carrier.
    const LR ends[] = {
        {"StrRack2StrRod", L.StrRack2StrRod, R.StrRack2StrRod},
        {"StrRod2StrRack", L.StrRod2StrRack, R.StrRod2StrRack},
        {"StLink2Carrier", L.StLink2Carrier, R.StLink2Carrier},
        {"SpringFrc2WC", L.Carrier2Spring, R.Carrier2Spring},
        {"DamperFrc2WC", L.Carrier2Damper, R.Carrier2Damper},
        {"Wheel2Plung", L.Wheel2Plung, R.Wheel2Plung}};
    printLR(ends, std::size(ends), 17);
    Log("\n---- Bushing: -------------------------------------\n");
    if constexpr (kExt<M>) {
        SuspMBS_PrintBush("SubFL2Vhcl", &m.SubBush[DWX_SUB_FL]);
        SuspMBS_PrintBush("SubFR2Vhcl", &m.SubBush[DWX_SUB_FR]);
        SuspMBS_PrintBush("SubRL2Vhcl", &m.SubBush[DWX_SUB_RL]);
        SuspMBS_PrintBush("SubRR2Vhcl", &m.SubBush[DWX_SUB_RR]);
        SuspMBS_PrintBush("SubL2StrBox", &m.SubBush[DWX_SUB_BOXL]);
        SuspMBS_PrintBush("SubR2StrBox", &m.SubBush[DWX_SUB_BOXR]);
    }
    // The same bushings in both kinds; just the printed name tells what the lower wishbone is
    // mounted on.
    printBushFR(kExt<M> ? "WishLow2Sub" : "WishLow2Vhcl", &L.Bush[DW_BUSH_LOWF],
                &R.Bush[DW_BUSH_LOWF], &L.Bush[DW_BUSH_LOWR], &R.Bush[DW_BUSH_LOWR]);
    printBushFR("WishUpp2Vhcl", &L.Bush[DW_BUSH_UPPF], &R.Bush[DW_BUSH_UPPF],
                &L.Bush[DW_BUSH_UPPR], &R.Bush[DW_BUSH_UPPR]);
    SuspMBS_PrintBush("StrRodL2Rack", &L.Bush[DW_BUSH_ROD]);
    SuspMBS_PrintBush("StrRodR2Rack", &R.Bush[DW_BUSH_ROD]);
    SuspMBS_PrintBush("StLinkL", &L.BushStabiLink);
    SuspMBS_PrintBush("StLinkR", &R.BushStabiLink);
    Log("\n---- Tire l0/tz0: ------------------------------\n");
    Log("TireL l0:       %12g\n", f->Tire[0].l0);
    Log("TireR l0:       %12g\n", f->Tire[1].l0);
    Log("TireL tz0:      %12g\n", f->Tire[0].tz0);
    Log("TireR tz0:      %12g\n", f->Tire[1].tz0);
    Log("\n");
}

/* A wishbone's direction is the difference of its bushings' midpoint and its carrier joint, as
 * for the tie rod: a sum of the two positions has no meaningful elevation. */
template <class M> void hookGenCarrier(tSuspMBSFrame* f, double left[4], double right[4])
{
    // Lumps the parts that move with the wheel into one body a side: carrier and bar link in full,
    // rod, wishbones, damper and spring by a share. The result is four numbers a side, taken about
    // the carrier's centre.
    Inst<M>* I = inst<M>(f);
    double* out[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        Side<M>& S = I->m.S[s];
        const SideGeo& g = I->g[s];
        tMassBody G;
        // Summed up in a copy, so the carrier of the model keeps its own mass.
        MassBody_Copy(&G, &S.Carrier);
        MassBody_Add(&G, &S.StabiLink);
        double mL[3], mU[3];
        mid(S.Bush[DW_BUSH_LOWF].pos, S.Bush[DW_BUSH_LOWR].pos, mL);
        mid(S.Bush[DW_BUSH_UPPF].pos, S.Bush[DW_BUSH_UPPR].pos, mU);
        SuspMBS_AddScaledBody(&G, &S.SteerRod, linkShare(S.Bush[DW_BUSH_ROD].pos, g.J2StrRod));
        SuspMBS_AddScaledBody(&G, &S.WishLow, linkShare(mL, g.J2WishLow));
        SuspMBS_AddScaledBody(&G, &S.WishUpp, linkShare(mU, g.J2WishUpp));
        /* damper and spring: 1 at the lower ball joint, 0 at the front lower bushing's distance */
        const double* bF = S.Bush[DW_BUSH_LOWF].pos;
        SuspMBS_AddScaledBody(&G, &S.Damper, lowerShare(g.DampLow, g.J2WishLow, bF));
        SuspMBS_AddScaledBody(&G, &S.Spring, lowerShare(g.SpringLow, g.J2WishLow, bF));
        // Both expressions name the same centre, since geometry() copies cC into the carrier's
        // position.
        massAbout(G, kExt<M> ? S.Carrier.pos : g.cC, out[s]);
    }
}

/* ---------------- quantities ---------------- */

/* Translation (when asked) and the rotation stem r_<ang> (none when ang is null) of a state. */
template <class St>
void defState(tDDictPrefix* p, const char* grp, const char* ang, St& st, bool trans)
{
    // Builds the names from group and angle order: "WCL" with "zxy" gives WCL.r_zxy, WCL.rv_zxy
    // and WCL.ra_zxy, and WCL.t, .v and .a when trans is set.
    char n[96];
    if (trans) {
        std::snprintf(n, sizeof n, "%s.t", grp), DDefVecDouble4NoDot(p, n, "m", st.t, 0);
        std::snprintf(n, sizeof n, "%s.v", grp), DDefVecDouble4NoDot(p, n, "m/s", st.v, 0);
        std::snprintf(n, sizeof n, "%s.a", grp), DDefVecDouble4NoDot(p, n, "m/s^2", st.a, 0);
    }
    // Used for the steering box, whose two angles are registered by defAngles instead of as a full
    // vector.
    if (ang == nullptr)
        return;
    std::snprintf(n, sizeof n, "%s.r_%s", grp, ang), DDefVecDouble4(p, n, "rad", st.r, 0);
    std::snprintf(n, sizeof n, "%s.rv_%s", grp, ang), DDefVecDouble4(p, n, "rad/s", st.rv, 0);
    std::snprintf(n, sizeof n, "%s.ra_%s", grp, ang), DDefVecDouble4(p, n, "rad/s^2", st.ra, 0);
}

/* Two angles of a body by axis letter, with their rates and accelerations. */
template <class St>
void defAngles(tDDictPrefix* p, const char* grp, const char* seq, St& st, const char* axes)
{
    char n[96];
    const struct { const char* q; const char* u; double* v; } kinds[3] = {
        {"r", "rad", st.r}, {"rv", "rad/s", st.rv}, {"ra", "rad/s^2", st.ra}};
    for (const auto& k : kinds)
        for (const char* a = axes; *a != '\0'; a++) {
            // The axis letter gives the index, 'x' 0 to 'z' 2, so axes may hold no other letters.
            // For "StrRodL", "zx" and "xz" the first names are StrRodL.r_zx.x and StrRodL.r_zx.z.
            std::snprintf(n, sizeof n, "%s.%s_%s.%c", grp, k.q, seq, *a);
            DDefDouble4(p, n, k.u, &k.v[*a - 'x'], 0);
        }
}

template <class M> void hookDefQuants(tSuspMBSFrame* f)
{
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    const char* SN = SuspCorner_Name(f->SuspNo);
    // Kept in the instance so that repeated calls do not create another prefix. Both kinds use the
    // same "DoubleWishbone" stem, so shared quantities have the same names in either.
    if (I->pfx == nullptr)
        I->pfx = DDictPrefixNew("DoubleWishbone.%s.", SN);
    tDDictPrefix* p = I->pfx;
    DDictPrefixSet(p, "DoubleWishbone.%s.", SN);
    DDefInt(p, "OSRate", "", &f->OSRate, 0);
    defState(p, "WCL", "zxy", m.S[0].WC, true);
    defState(p, "WCR", "zxy", m.S[1].WC, true);
    auto bush = [&](const char* grp, const char* name, tSuspMBS_Bush* b) {
        // Lengthens the prefix by the group for one bushing and then restores it; without the
        // second call all later names would carry that group.
        DDictPrefixSet(p, "DoubleWishbone.%s.%s.", SN, grp);
        SuspMBS_BushName(p, name, b);
        DDictPrefixSet(p, "DoubleWishbone.%s.", SN);
    };
    static const char* const wish[4] = {"WishLowL", "WishLowR", "WishUppL", "WishUppR"};
    for (int w = 0; w < 4; w++) {
        Side<M>& S = m.S[w % 2];
        const int b0 = w < 2 ? DW_BUSH_LOWF : DW_BUSH_UPPF;
        /* Extend's lower wishbones' subframe bushings keep the vehicle-mount names */
        bush(wish[w], "F2Vhcl", &S.Bush[b0]);
        bush(wish[w], "R2Vhcl", &S.Bush[b0 + 1]);
        // Angles alone, because a wishbone's translation is not a coordinate.
        defState(p, wish[w], "zyx", w < 2 ? S.WishLowS : S.WishUppS, false);
    }
    if constexpr (kExt<M>) {
        for (int b = 0; b < DWX_SUB_N; b++)
            bush("Subfrm", kSubBush[b], &m.SubBush[b]);
        defState(p, "Subfrm", "zyx", m.Sub, true);
    }
    // Only y is offered, the one component hookSetInputs drives.
    DDefDouble4(p, "StrRack.t_y", "m", &m.Rack.t[1], 0);
    DDefDouble4(p, "StrRack.v_y", "m/s", &m.Rack.v[1], 0);
    DDefDouble4(p, "StrRack.a_y", "m/s^2", &m.Rack.a[1], 0);
    for (int s = 0; s < 2; s++) {
        const char* grp = s ? "StrRodR" : "StrRodL";
        bush(grp, "2StrRack", &m.S[s].Bush[DW_BUSH_ROD]);
        defAngles(p, grp, "zx", m.S[s].StrRodS, "xz");
    }
    if constexpr (kExt<M>) {
        defState(p, "StrBox", nullptr, m.StrBox, true);
        defAngles(p, "StrBox", "zx", m.StrBox, "xz");
    }
    DDefDouble4(p, "StabiBar.Trq_y", "Nm", &m.Trq_y, 0);
    for (int s = 0; s < 2; s++) {
        State<M>& st = m.S[s].StbBarS;
        const char L = s ? 'R' : 'L';
        char n[48];
        std::snprintf(n, sizeof n, "StbBar%c.r_y", L), DDefDouble4(p, n, "rad", &st.r[1], 0);
        std::snprintf(n, sizeof n, "StbBar%c.rv_y", L), DDefDouble4(p, n, "rad/s", &st.rv[1], 0);
        std::snprintf(n, sizeof n, "StbBar%c.ra_y", L), DDefDouble4(p, n, "rad/s^2", &st.ra[1], 0);
    }
    for (int s = 0; s < 2; s++) {
        const char* grp = s ? "StbLinkR" : "StbLinkL";
        bush(grp, "", &m.S[s].BushStabiLink);
        defAngles(p, grp, "yx", m.S[s].StbLinkS, "xy");
    }
    DDefDouble4(p, "PlungL.Frc2Wheel", "N", &m.S[0].Frc2Wheel, 0);
    DDefDouble4(p, "PlungR.Frc2Wheel", "N", &m.S[1].Frc2Wheel, 0);
    // Optional quantities, asked for by the kind's name; hookKinValues keeps their values up to
    // date.
    if (SimParam_IsAddQuant(f->Kind->Name)) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &m.S[0].tz_RefWheel2WishLow, 0);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &m.S[1].tz_RefWheel2WishLow, 0);
    }
}

template <class M> void hookFreeBushes(tSuspMBSFrame* f)
{
    // Covers every bushing read() fills: the side arrays, the bar links' and Extend's six. A
    // bushing added there needs its release here.
    M& m = inst<M>(f)->m;
    for (auto& S : m.S) {
        for (auto& b : S.Bush)
            freeBush(&b);
        freeBush(&S.BushStabiLink);
    }
    if constexpr (kExt<M>)
        for (auto& b : m.SubBush)
            freeBush(&b);
}

/* The hooks of M; the kind's own names and flags are the caller's. */
template <class M> constexpr tSuspMBSKind makeKind(const char* name, int nQ, int nPre)
{
    // Starts from an all-zero table, so a hook or flag not set below stays null or zero until the
    // caller fills it in.
    tSuspMBSKind k {};
    k.Name = name;
    /* the steered sweep's messages name the kind in lower case */
    k.LowName = "doublewishbone";
    k.StepName = name;
    // The counts must fit the code above: 34 coordinates and 34 preload values for DoubleWishbone,
    // 45 and 43 for Extend. A wrong nQ makes geometry() fail.
    k.nQ = nQ;
    k.nPre = nPre;
    // Ten values from hookKinValues and thirty from hookMapExtras.
    k.nMapVal = 40;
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
    return k;
}

} // namespace dwish

#endif
