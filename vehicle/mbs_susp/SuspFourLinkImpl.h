/*
 * The hooks both four-link kinds ("FourLink", "FourLinkExtend") give the multibody frame,
 * written once over the model record M. Included by the two kinds' files only.
 *
 * Threads: as SuspMBSFrame.h: New (start thread) writes the instance, then only the main
 * thread. No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPFOURLINKIMPL_H
#define KS_VEHICLE_MBS_SUSP_SUSPFOURLINKIMPL_H

#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBSKindUtil.h"
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"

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
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fourlink {

using namespace suspmbs;

// Converts degrees to radians for the static angles: camber is multiplied by it directly, toe is
// divided by 60 as well because its key is in minutes of arc.
constexpr double kDeg = 0.017453292;
// Full size of the animation block: a 4-byte head plus two sides of 232 bytes, 4 + 2 * 232 = 468.
// buildAnim fills it to the last byte, so a change in the number of points must change this value
// too.
constexpr int kAnimBytes = 468;

/* Design points of one side, vehicle axes (m). */
struct SideGeo {
    // Wheel centre at design position. Wheel travel, the carrier's centre and the animation points
    // are all measured from it.
    double WC[3];
    double J2WishLow[3], J2WishUpp[3], J2StrRod[3], J2TrlArm[3];
    double SpringUpp[3], SpringLow[3], DampUpp[3], DampLow[3];
    double BarPivot[3], BarJoint[3];
    // Centres of mass at design position: carrier, lower and upper wishbone, steering rod,
    // trailing arm, stabilizer link. geometry derives them, and the vectors from a body to its
    // joints start here.
    double cC[3], cWL[3], cWU[3], cSR[3], cTA[3], cSL[3];
    // Signed x distance from the bar's joint with the link to its pivot; the sine and cosine of
    // the bar angle scale it in hookForceElemGeometry.
    double lever;
    // Directions of the spring and damper lines. hookForceElemGeometry rewrites them on each call
    // and hookForces reads them, so the two must run in that order.
    double springAxis[3], dampAxis[3];
    // Height of the wheel centre over the inner bushing of the lower wishbone; an output value
    // refreshed by hookKinValues.
    double tzRefWish;
};

// True for the model with a subframe. Used with "if constexpr" inside templates, so the branches
// that touch BushSub, Subframe or Subfrm are dropped for the plain model, whose record then does
// not need those members.
template <class M> constexpr bool kExt = std::is_same_v<M, tSuspMBS_FourLinkExtend>;

// One suspension instance. The frame, the model record and the design points sit in one block, and
// the frame and the record hold pointers into it (coordinate table, tires), so it must not be
// copied or moved once geometry has run.
template <class M> struct Inst {
    tSuspMBSFrame fr;          /* first: the frame's view of the instance */
    M m;
    SideGeo g[2];
    double ref[3];
    unsigned char anim[kAnimBytes];
    // Name prefix for the dictionary, created by the first hookDefQuants call and reused by later
    // ones.
    tDDictPrefix* pfx;
    tSuspFL_Eqns<M>* eq;
};

// Works only because fr is the first member, and only when f belongs to an Inst of the same M.
// Nothing checks this at run time, so a kind must be built with the hooks of its own record type.
template <class M> Inst<M>* inst(tSuspMBSFrame* f) { return reinterpret_cast<Inst<M>*>(f); }





/* The four links of a side by index: WishLow, WishUpp, SteerRod, TrailArm. */
inline tSuspMBS_Bush* linkBush(tSuspFL_Side& S, int l)
{
    // This order is shared: the name table in read, the value layout in hookMapExtras and the
    // offsets in hookSecSpring all index by it. Changing it here alone would attach keys and map
    // columns to the wrong bushing.
    tSuspMBS_Bush* b[4] = {&S.BushWishLow, &S.BushWishUpp, &S.BushSteerRod, &S.BushTrailArm};
    return b[l];
}

/* Reads the keys of step 4 in their order; 0, or -1 after the getter's message. */
template <class M> int read(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    // Fills the model record and the design points from the input. Later checks use earlier
    // results: the wishbone test near the end needs the spring and damper switches and the
    // bushings already read. The results of readBush are not tested here; hookRead looks at
    // f->BushReadFailed instead.
    Inst<M>* I = inst<M>(f);
    tSuspFourLink_Core& C = I->m.C;
    const char* kind = f->Kind->Name;
    C.SuspNo = f->SuspNo;
    C.CalcMode = f->CalcMode;
    C.OSRate = f->OSRate;
    C.dano = f->w;
    // Sets the vehicle's rotation to the identity: k = 0, 4 and 8 are the diagonal of the 3x3
    // matrix. geometry copies it into every body as the unrotated design state, so it has to be
    // set before geometry runs.
    for (int k = 0; k < 9; k++)
        C.Vehicle_Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;

    int rows = 0;
    // Starts at zero so that no offset is added to the wheel centres when the optional table gives
    // none. Only a negative return code counts as an error.
    double ref[3] = {0, 0, 0};
    if (iGetTableBufOpt(inf, "RefPointInputSystem", ref, 3, 3, &rows) < 0)
        return -1;
    cpy(I->ref, ref);
    // Both sides must supply a wheel body and a tire, since the code below uses them without a
    // further test. A twin wheel is optional and may be null.
    if (cfg->TireInf == nullptr || cfg->TireInfOpp == nullptr || cfg->WheelBdy == nullptr
        || cfg->WheelBdyOpp == nullptr) {
        LogErrF(EC_Init, "%s: suspension module %d has no wheel or tire of its own", kind,
                cfg->SuspNo);
        return -1;
    }
    // The tire sizes are needed before geometry, which places the plunger point at the rim radius,
    // and before hookPreloadBase, which subtracts the nominal radius.
    SuspMBS_ReadTireDims(&f->Tire[0], cfg->TireInf);
    SuspMBS_ReadTireDims(&f->Tire[1], cfg->TireInfOpp);

    if constexpr (kExt<M>) {
        // The storage order of the subframe bushings: even index front, odd index rear, left side
        // first. hookPreloadSet relies on the parity, while hookForces and hookPrint visit the
        // bushings by explicit index in another order.
        static const char* const nm[4] = {"FL2Vhcl", "RL2Vhcl", "FR2Vhcl", "RR2Vhcl"};
        for (int b = 0; b < 4; b++)
            readBush(f, inf, "Subframe", nm[b], &I->m.BushSub[b]);
        if (SuspMBS_ReadBody(inf, "Subframe", &I->m.Subframe) != 0
            || readPoint(inf, "Subframe.Joint2StBarL.pos", I->g[0].BarPivot) != 0
            || readPoint(inf, "Subframe.Joint2StBarR.pos", I->g[1].BarPivot) != 0)
            return -1;
    } else {
        // Without a subframe the bar is carried by the vehicle, so its pivots come from the
        // Vehicle keys. Both branches give coordinates in vehicle axes; geometry subtracts the
        // subframe centre where needed.
        if (readPoint(inf, "Vehicle.Joint2StBarL.pos", I->g[0].BarPivot) != 0
            || readPoint(inf, "Vehicle.Joint2StBarR.pos", I->g[1].BarPivot) != 0)
            return -1;
    }
    // These switches choose the body that takes the lower end of spring and damper: nonzero means
    // the carrier, 0, the default, the lower wishbone. One value serves both sides.
    const int springOnWC = iGetIntDef(inf, "Vehicle.SpringFrcOnWC", 0);
    const int damperOnWC = iGetIntDef(inf, "Vehicle.DamperFrcOnWC", 0);
    char k[96];
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        SideGeo& g = I->g[s];
        // Pairs each key pattern with its target. The side letter replaces %c, so on the left the
        // first entry reads SpringFrcL_Upp.pos.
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
        tSuspFL_Side& S = C.S[s];
        MassBody_Copy(&S.Wheel, s ? cfg->WheelBdyOpp : cfg->WheelBdy);
        const tMassBody* twin = s ? cfg->TwinWheelBdyOpp : cfg->TwinWheelBdy;
        // A twin wheel without mass is skipped. Otherwise it is merged before the reference offset
        // is applied, so that the offset moves the combined wheel once.
        if (twin != nullptr && twin->mass != 0.0)
            MassBody_Add(&S.Wheel, twin);
        for (int i = 0; i < 3; i++)
            S.Wheel.pos[i] += ref[i];
        // The wheel centre is taken after the offset, and therefore is the centre of the combined
        // body when a twin wheel was added.
        cpy(I->g[s].WC, S.Wheel.pos);
        S.SpringFrcOnWC = springOnWC;
        S.DamperFrcOnWC = damperOnWC;
    }
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        tSuspFL_Side& S = C.S[s];
        SideGeo& g = I->g[s];
        std::snprintf(k, sizeof k, "Carrier%c", L);
        if (SuspMBS_ReadBody(inf, k, &S.Carrier) != 0)
            return -1;
        struct { const char* fmt; double* p; } pts[4] = {{"Carrier%c.Joint2StrRod.pos", g.J2StrRod},
            {"Carrier%c.Joint2WishLow.pos", g.J2WishLow}, {"Carrier%c.Joint2WishUpp.pos", g.J2WishUpp},
            {"Carrier%c.Joint2TrailArm.pos", g.J2TrlArm}};
        for (auto& p : pts) {
            std::snprintf(k, sizeof k, p.fmt, L);
            if (readPoint(inf, k, p.p) != 0)
                return -1;
        }
        /* the left wheel's angles are the mirror of what the key gives */
        const double sg = s ? 1.0 : -1.0;
        std::snprintf(k, sizeof k, "Carrier%c.StaticCamber", L);
        // Degrees to radians, with the sign turned on the left. A key value of 1 gives
        // -0.017453292 for the left wheel and +0.017453292 for the right; a missing key gives 0.
        S.StaticCamber = sg * iGetDoubleDef(inf, k, 0.0) * kDeg;
        std::snprintf(k, sizeof k, "Carrier%c.StaticToe", L);
        // The key is in minutes of arc: 6 becomes 6 * 0.017453292 / 60 = 0.0017453292 rad on the
        // right and the negative of that on the left.
        S.StaticToe = sg * iGetDoubleDef(inf, k, 0.0) * kDeg / 60.0;
    }
    static const char* const links[4] = {"WishLow", "WishUpp", "SteerRod", "TrailArm"};
    // The link is the outer loop and the side the inner one, so the keys are read as WishLowL,
    // WishLowR, WishUppL and so on. The names, the body table and linkBush must keep the same
    // order.
    for (int l = 0; l < 4; l++)
        for (int s = 0; s < 2; s++) {
            tSuspFL_Side& S = C.S[s];
            tMassBody* body[4] = {&S.WishLow, &S.WishUpp, &S.SteerRod, &S.TrailArm};
            std::snprintf(k, sizeof k, "%s%c", links[l], s ? 'R' : 'L');
            readBush(f, inf, k, "2Vhcl", linkBush(S, l));
            if (SuspMBS_ReadBody(inf, k, body[l]) != 0)
                return -1;
            // Only the trailing arm has this torsion stiffness and damping about z; hookForces
            // turns them into the torque on the carrier.
            if (l == 3) {
                /* a missing torsion key is reported and counted by the getter and reads 0 */
                std::snprintf(k, sizeof k, "TrailArm%c.cT", s ? 'R' : 'L');
                S.cT = iGetDouble(inf, k);
                std::snprintf(k, sizeof k, "TrailArm%c.kT", s ? 'R' : 'L');
                S.kT = iGetDouble(inf, k);
            }
        }
    if (SuspMBS_ReadBody(inf, "StabiBar", &C.S[0].StabiBar) != 0)
        return -1;
    // The input describes one bar, while the model has a bar body on each side. Halving comes
    // before the copy so that both sides get the same half; after it, the right side would keep
    // the whole bar.
    halveBar(&C.S[0].StabiBar);
    MassBody_Copy(&C.S[1].StabiBar, &C.S[0].StabiBar);
    if (readPoint(inf, "StabiBarL.Joint2StLink.pos", I->g[0].BarJoint) != 0
        || readPoint(inf, "StabiBarR.Joint2StLink.pos", I->g[1].BarJoint) != 0)
        return -1;
    for (int s = 0; s < 2; s++) {
        std::snprintf(k, sizeof k, "StabiLink%c", s ? 'R' : 'L');
        readBush(f, inf, k, "", &C.S[s].BushStabiLink);
        if (SuspMBS_ReadBody(inf, k, &C.S[s].StabiLink) != 0)
            return -1;
    }
    // The stabilizer link sits on the carrier by default, while spring and damper default to the
    // wishbone. With default switches the stiffness test below therefore applies: a y stiffness of
    // 0.5 on either lower wishbone ends the read with -1, and exactly 1.0 passes.
    const int bushOnWC = iGetIntDef(inf, "StabiLink.BushFrcOnWC", 1);
    C.S[0].BushFrcOnWC = C.S[1].BushFrcOnWC = bushOnWC;
    /* a lower wishbone free to turn about y needs the spring, the damper and the link on the
     * carrier to stay determinate */
    if (!(bushOnWC != 0 && springOnWC != 0 && damperOnWC != 0)
        && (C.S[0].BushWishLow.cT[1] < 1.0 || C.S[1].BushWishLow.cT[1] < 1.0)) {
        LogErrF(EC_Init,
                "%s MBS Model: Rotational stiffness of the bushing 'WishLow.Bush2Vhcl' y-axis must have an important value",
                kind);
        return -1;
    }
    for (int s = 0; s < 2; s++) {
        std::snprintf(k, sizeof k, "Damper%c", s ? 'R' : 'L');
        if (SuspMBS_ReadBody(inf, k, &C.S[s].Damper) != 0)
            return -1;
        std::snprintf(k, sizeof k, "Spring%c", s ? 'R' : 'L');
        if (SuspMBS_ReadBody(inf, k, &C.S[s].Spring) != 0)
            return -1;
    }
    return 0;
}


/* Step 5: centres of mass, vectors, points, levers and the coordinate table. */
template <class M> int geometry(tSuspMBSFrame* f)
{
    // Turns the design points into body centres and lever vectors, ties the points to their bodies
    // and builds the coordinate table. It needs the bushing positions, tire sizes and vehicle
    // rotation that read has stored. The result is 0 only if the table has the size the kind
    // declares.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    tSuspFourLink_Core& C = m.C;
    double sub0[3] = {0, 0, 0};
    if constexpr (kExt<M>) {
        // The subframe's centre is the mean of its four bushing positions: heights of 0.2, 0.3,
        // 0.2 and 0.3 m give 0.25 m. This value is written over Subframe.pos and is the origin for
        // the vectors on the subframe.
        for (int b = 0; b < 4; b++)
            for (int k = 0; k < 3; k++)
                sub0[k] += 0.25 * m.BushSub[b].pos[k];
        cpy(m.Subframe.pos, sub0);
        cpy(m.Vhcl2Sub, sub0);
        for (int k = 0; k < 9; k++)
            m.Subfrm.Tr2Fr0[k] = C.Vehicle_Tr2Fr0[k];
        for (int b = 0; b < 4; b++) {
            cpy(m.Vhcl2SubB[b], m.BushSub[b].pos);
            // Each subframe bushing is kept twice, as a point on the subframe relative to its
            // centre and as a point on the vehicle. The bushing force in hookForces comes from
            // this pair.
            sub(m.BushSub[b].pos, sub0, m.Sub2Bush[b]);
            setPnt(&m.Sub2BushP[b], m.Sub2Bush[b], m.Subfrm.Tr2Fr0);
            setPnt(&m.Vhcl2BushP[b], m.BushSub[b].pos, C.Vehicle_Tr2Fr0);
        }
    }
    const double* vehR = C.Vehicle_Tr2Fr0;
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        SideGeo& g = I->g[s];
        const double* pWL = S.BushWishLow.pos;
        const double* pWU = S.BushWishUpp.pos;
        const double* pSR = S.BushSteerRod.pos;
        const double* pTA = S.BushTrailArm.pos;
        const double* pSL = S.BushStabiLink.pos;
        g.cC[0] = g.WC[0];
        // The carrier's centre takes x and z from the wheel centre. Its y lies halfway between the
        // wheel centre and the mean of the two wishbone joints: with the wheel at 0.75 and joints
        // at 0.65 and 0.69 the mean is 0.67 and y becomes 0.71.
        g.cC[1] = 0.5 * (g.WC[1] + 0.5 * (g.J2WishLow[1] + g.J2WishUpp[1]));
        g.cC[2] = g.WC[2];
        // Each link's centre is assumed halfway between its two ends, whatever mass it has.
        mid(pWL, g.J2WishLow, g.cWL);
        mid(pWU, g.J2WishUpp, g.cWU);
        mid(pSR, g.J2StrRod, g.cSR);
        mid(pTA, g.J2TrlArm, g.cTA);
        mid(pSL, g.BarJoint, g.cSL);
        double pivot[3];   /* the bar pivot in vehicle axes */
        for (int k = 0; k < 3; k++)
            pivot[k] = g.BarPivot[k];
        // The computed centres are written into the bodies' pos and replace any position held
        // there. The wheel keeps the one set in read, and the bar's half is placed at its pivot.
        cpy(S.Carrier.pos, g.cC);
        cpy(S.WishLow.pos, g.cWL);
        cpy(S.WishUpp.pos, g.cWU);
        cpy(S.SteerRod.pos, g.cSR);
        cpy(S.TrailArm.pos, g.cTA);
        cpy(S.StabiLink.pos, g.cSL);
        cpy(S.StabiBar.pos, pivot);
        mid(g.DampUpp, g.DampLow, S.Damper.pos);
        mid(g.SpringUpp, g.SpringLow, S.Spring.pos);

        cpy(S.Vhcl2Carrier, g.cC);
        if constexpr (kExt<M>) {
            // With a subframe, the bar, the steering rod and both wishbones hang on it, so their
            // pick-up points are measured from its centre and not from the vehicle origin.
            sub(pivot, sub0, S.Vhcl2StabiBar);
            sub(pSR, sub0, S.Vhcl2StrRod);
            sub(pWL, sub0, S.Vhcl2WishLow);
            sub(pWU, sub0, S.Vhcl2WishUpp);
        } else {
            cpy(S.Vhcl2StabiBar, pivot);
            cpy(S.Vhcl2StrRod, pSR);
            cpy(S.Vhcl2WishLow, pWL);
            cpy(S.Vhcl2WishUpp, pWU);
        }
        // The trailing arm, the spring and the damper are attached to the vehicle in both models,
        // so these stay in vehicle axes and are not reduced by the subframe centre.
        cpy(S.Vhcl2TrlArm, pTA);
        cpy(S.Vhcl2Spring, g.SpringUpp);
        cpy(S.Vhcl2Damper, g.DampUpp);
        sub(g.WC, g.cC, S.Carrier2Wheel);
        sub(g.J2WishLow, g.cC, S.Carrier2WishLow);
        sub(g.J2WishUpp, g.cC, S.Carrier2WishUpp);
        sub(g.J2StrRod, g.cC, S.Carrier2StrRod);
        sub(g.J2TrlArm, g.cC, S.Carrier2TrlArm);
        // The attachments of link, spring and damper are worked out relative to the carrier here
        // and relative to the lower wishbone further down. The switches pick one of the two at run
        // time, so both sets must be valid.
        sub(pSL, g.cC, S.Carrier2StLink);
        sub(g.SpringLow, g.cC, S.Carrier2Spring);
        sub(g.DampLow, g.cC, S.Carrier2Damper);
        sub(g.J2WishLow, g.cWL, S.WishLow2Carrier);
        sub(g.J2WishUpp, g.cWU, S.WishUpp2Carrier);
        sub(g.J2StrRod, g.cSR, S.StrRod2Carrier);
        sub(g.J2TrlArm, g.cTA, S.TrlArm2Carrier);
        sub(pWL, g.cWL, S.WishLow2Vhcl);
        sub(pWU, g.cWU, S.WishUpp2Vhcl);
        sub(pSR, g.cSR, S.StrRod2Vhcl);
        sub(pTA, g.cTA, S.TrlArm2Vhcl);
        sub(pSL, g.cWL, S.WishLow2StLink);
        sub(g.SpringLow, g.cWL, S.WishLow2Spring);
        sub(g.DampLow, g.cWL, S.WishLow2Damper);
        sub(g.BarJoint, pivot, S.StBar2StLink);
        sub(g.BarJoint, g.cSL, S.StLink2StBar);
        sub(pSL, g.cSL, S.StLink);
        // The point lies one rim radius straight below the wheel centre, in wheel axes.
        // SuspMBS_LinkFrc gets it together with the tire.
        const double plung[3] = {0, 0, -f->Tire[s].RimRadius};
        cpy(S.Wheel2Plung, plung);
        S.Tire = &f->Tire[s];

        // Each point is paired with the rotation of the body that carries it. An inner end on the
        // link takes the link's matrix, its partner that of the vehicle or the subframe; a
        // mixed-up pair would make the bushing see a false deflection.
        setPnt(&S.WishLow2VhclP, S.WishLow2Vhcl, S.WishLowS.Tr2Fr0);
        setPnt(&S.WishUpp2VhclP, S.WishUpp2Vhcl, S.WishUppS.Tr2Fr0);
        setPnt(&S.StrRod2VhclP, S.StrRod2Vhcl, S.StrRodS.Tr2Fr0);
        setPnt(&S.TrlArm2VhclP, S.TrlArm2Vhcl, S.TrlArmS.Tr2Fr0);
        setPnt(&S.Vhcl2TrlArmP, pTA, vehR);
        if constexpr (kExt<M>) {
            // The mounts on the subframe take the subframe's rotation, matching the vectors
            // measured from its centre above. The trailing arm's mount has been set with the
            // vehicle's rotation already.
            setPnt(&S.Vhcl2WishLowP, S.Vhcl2WishLow, m.Subfrm.Tr2Fr0);
            setPnt(&S.Vhcl2WishUppP, S.Vhcl2WishUpp, m.Subfrm.Tr2Fr0);
            setPnt(&S.Vhcl2StrRodP, S.Vhcl2StrRod, m.Subfrm.Tr2Fr0);
        } else {
            setPnt(&S.Vhcl2WishLowP, pWL, vehR);
            setPnt(&S.Vhcl2WishUppP, pWU, vehR);
            setPnt(&S.Vhcl2StrRodP, pSR, vehR);
        }
        setPnt(&S.StLinkP, S.StLink, S.StbLinkS.Tr2Fr0);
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
        for (tSuspFL_State* st : {&S.WC, &S.WishLowS, &S.WishUppS, &S.StrRodS, &S.TrlArmS,
                                  &S.StbBarS, &S.StbLinkS})
            for (int k = 0; k < 9; k++)
                st->Tr2Fr0[k] = vehR[k];
        cpy(S.Whl.t, g.WC);
        for (int k = 0; k < 9; k++)
            S.Whl.Tr2Fr0[k] = vehR[k];
        // Signed: a pivot at x = -0.1 and a joint at x = -0.3 give a lever of +0.2 m, while a bar
        // pointing the other way gives a negative one. That sign carries over to the bar travel
        // and lever in hookForceElemGeometry.
        g.lever = g.BarPivot[0] - g.BarJoint[0];
    }

    /* the coordinate table */
    int n = 0;
    // Adds one coordinate as three pointers, to position, velocity and acceleration, under the
    // same index. n is both the next free index and the final count.
    auto put = [&](double* q, double* qp, double* qpp) {
        m.qRef[n] = q, m.qpRef[n] = qp, m.qppRef[n] = qpp;
        n++;
    };
    auto putT = [&](tSuspFL_State& st, int k) { put(&st.t[k], &st.v[k], &st.a[k]); };
    auto putR = [&](tSuspFL_State& st, int k) { put(&st.r[k], &st.rv[k], &st.ra[k]); };
    // Table order for the plain model: wheel carrier translations 0 to 5, then 16 rotations for
    // the left side (6 to 21) and 16 for the right (22 to 37), 38 in all. With a subframe its
    // translations take 6 to 8, the sides move up by three, and its rotations end the table at 41
    // to 43, 44 in all.
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 3; k++)
            putT(C.S[s].WC, k);
    if constexpr (kExt<M>)
        for (int k = 0; k < 3; k++)
            putT(m.Subfrm, k);
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        // Rotations are entered in the order z, x, y, although r is indexed x, y, z.
        for (tSuspFL_State* st : {&S.WishLowS, &S.WishUppS}) {
            putR(*st, 2), putR(*st, 0), putR(*st, 1);
        }
        putR(S.TrlArmS, 2);
        putR(S.StrRodS, 2), putR(S.StrRodS, 0), putR(S.StrRodS, 1);
        // The link has two rotations, y and then x; its turn about its own z is not a coordinate.
        // Likewise the trailing arm only turns about z and the bar only about y.
        putR(S.StbLinkS, 1), putR(S.StbLinkS, 0);
        putR(S.StbBarS, 1);
        putR(S.WC, 2), putR(S.WC, 0), putR(S.WC, 1);
    }
    if constexpr (kExt<M>) {
        putR(m.Subfrm, 2), putR(m.Subfrm, 1), putR(m.Subfrm, 0);
    }
    // The frame reaches the coordinates through these pointers into the record, so it works
    // without knowing M.
    f->qRef = m.qRef;
    f->qpRef = m.qpRef;
    f->qppRef = m.qppRef;
    f->B = m.B;
    f->Mbs = &m.Mbs;
    // A count that differs from the kind's nQ makes the set-up fail; adding or dropping a
    // coordinate means changing the nQ passed to makeKind as well.
    return n == f->Kind->nQ ? 0 : -1;
}

/* The float's bytes in reversed network order: the viewer reads each group of four so. */
inline void putRevf(unsigned char* p, float v)
{
    // Takes the bit pattern through memcpy, which avoids illegal aliasing, and writes the lowest
    // byte first on any host. 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int k = 0; k < 4; k++)
        p[k] = static_cast<unsigned char>(u >> (8 * k));
}


template <class M> void buildAnim(Inst<M>* I)
{
    // Writes the design geometry once, after a successful read; nothing here depends on the moving
    // state. The block is cleared first so that bytes not set below are 0.
    unsigned char* a = I->anim;
    std::memset(a, 0, kAnimBytes);
    putBE16(a, 41);
    putBE16(a + 2, I->fr.SuspNo);
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = I->m.C.S[s];
        const SideGeo& g = I->g[s];
        // The left part starts at byte 4 and the right part at 236. Floats begin four bytes later,
        // so they fill 8 to 235 and 240 to 467, and the switches sit in the gaps before them.
        unsigned char* base = a + 4 + 232 * s;
        if (s == 0) {
            a[4] = static_cast<unsigned char>(S.SpringFrcOnWC);
            a[5] = static_cast<unsigned char>(S.DamperFrcOnWC);
            a[6] = static_cast<unsigned char>(S.BushFrcOnWC);
        } else {
            a[237] = static_cast<unsigned char>(S.BushFrcOnWC);
            a[238] = static_cast<unsigned char>(S.DamperFrcOnWC);
            a[239] = static_cast<unsigned char>(S.SpringFrcOnWC);
        }
        // The order of this list is the layout the reader of the block sees, so points must not be
        // rearranged. Fifteen points of three values make 45 floats; the four bushing angle
        // triples from index 45 on bring the total to 57.
        const double* pts[15] = {S.BushTrailArm.pos, S.BushWishUpp.pos, S.BushWishLow.pos,
                                 S.BushSteerRod.pos, g.DampUpp, g.SpringUpp, g.BarPivot,
                                 g.J2TrlArm, g.J2WishUpp, g.J2WishLow, g.J2StrRod, g.DampLow,
                                 g.SpringLow, S.BushStabiLink.pos, g.BarJoint};
        float v[57];
        for (int p = 0; p < 15; p++)
            for (int k = 0; k < 3; k++)
                v[3 * p + k] = static_cast<float>(pts[p][k] - g.WC[k]);
        // The angles come in the order of the first four points: trailing arm, upper wishbone,
        // lower wishbone, steering rod.
        frameAngles(S.BushTrailArm.TrFrBush2Bdy, v + 45);
        frameAngles(S.BushWishUpp.TrFrBush2Bdy, v + 48);
        frameAngles(S.BushWishLow.TrFrBush2Bdy, v + 51);
        frameAngles(S.BushSteerRod.TrFrBush2Bdy, v + 54);
        for (int i = 0; i < 57; i++)
            putRevf(base + 4 + 4 * i, v[i]);
    }
    /* bytes 236..239 are the mirror of 4..7 reversed like every group after byte 8: 0, then the
     * right side's switches in reverse order */
}

template <class M> int hookRead(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    // Runs read and then geometry through the shared helper. The animation block is built only if
    // that succeeded and no bushing failed, because it uses the bushing positions and frames. The
    // flag is tested separately, and the return code is passed on unchanged.
    const int rc = readThenGeometry(f, inf, cfg, read<M>, geometry<M>);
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
    // Works out lengths, directions and bar travel from the current points. It has to come after
    // the kinematics have updated the points and before hookForces, which uses the two axes stored
    // here.
    Inst<M>* I = inst<M>(f);
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = I->m.C.S[s];
        SideGeo& g = I->g[s];
        // The lower end moves with the carrier or with the lower wishbone, depending on the
        // switch. hookForces tests the same switch, so the length and the loaded body belong
        // together.
        const tSuspMBS_Pnt& sl = S.SpringFrcOnWC ? S.SpringLowWCP : S.SpringLowWLP;
        const tSuspMBS_Pnt& dl = S.DamperFrcOnWC ? S.DampLowWCP : S.DampLowWLP;
        f->lSpring[s] = elemGeo(S.SpringUppP.t_0, sl.t_0, g.springAxis);
        f->lDamp[s] = elemGeo(S.DampUppP.t_0, dl.t_0, g.dampAxis);
        // The buffer has no line of its own: it acts along the damper and shares its length.
        f->lBuf[s] = f->lDamp[s];
        // Bar travel is lever * sin(angle), and the lever is its derivative, lever * cos(angle).
        // With 0.2 m and 0.1 rad the travel is about 0.01997 m and the lever about 0.19900 m.
        double sb, cb;
        detmath::sincos(S.StbBarS.r[1], &sb, &cb);
        f->sStabi[s] = g.lever * sb;
        f->StabiLever[s] = g.lever * cb;
    }
}

template <class M> void hookForces(tSuspMBSFrame* f, double h)
{
    // Turns the scalar forces in the frame into vectors and evaluates the bushings. The spring,
    // damper, buffer and stabilizer values in f must be set before the call, and the points must
    // belong to the current state.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    tSuspFourLink_Core& C = m.C;
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        const SideGeo& g = I->g[s];
        // Damper and buffer act along the same line, so their forces are added before the
        // direction is applied.
        const double fd = f->FrcDamp[s] + f->FrcBuf[s];
        for (int k = 0; k < 3; k++) {
            // The lower end gets the opposite of the vector kept here, on the body the switch
            // names, and the other body gets 0. A spring force of 3000 N along (0, 0, 1) with the
            // switch on gives (0, 0, -3000) for the carrier and zeros for the wishbone. Both
            // fields are written on each call, so no old value can stay behind.
            S.SpringFrc[k] = g.springAxis[k] * f->FrcSpring[s];
            S.DamperFrc[k] = g.dampAxis[k] * fd;
            S.SpringFrcWC[k] = S.SpringFrcOnWC ? -S.SpringFrc[k] : 0.0;
            S.SpringFrcWL[k] = S.SpringFrcOnWC ? 0.0 : -S.SpringFrc[k];
            S.DamperFrcWC[k] = S.DamperFrcOnWC ? -S.DamperFrc[k] : 0.0;
            S.DamperFrcWL[k] = S.DamperFrcOnWC ? 0.0 : -S.DamperFrc[k];
        }
        // Must precede the next line, which copies the tire force out for the output quantity.
        SuspMBS_LinkFrc(&f->Tire[s], &S.Wheel2PlungP);
        S.Frc2Wheel = f->Tire[s].Frc;
        // Linear torsion of the trailing arm about z. With cT = 100, kT = 5, an angle of 0.02 rad
        // and a rate of 0.1 rad/s the torque is 2 + 0.5 = 2.5 Nm.
        S.Trq2WC_z = S.cT * S.TrlArmS.r[2] + S.kT * S.TrlArmS.rv[2];
    }
    C.Trq_y = f->TrqStabi;
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        // The first point is the one on the link, the second its mount; the other bushing calls
        // keep this order of body and then mount. The mount was tied to the vehicle or the
        // subframe in geometry, so this call is the same for both models.
        SuspMBS_BushFrc(&S.BushWishLow, &S.WishLow2VhclP, &S.Vhcl2WishLowP, h);
    }
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        SuspMBS_BushFrc(&S.BushWishUpp, &S.WishUpp2VhclP, &S.Vhcl2WishUppP, h);
    }
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        SuspMBS_BushFrc(&S.BushSteerRod, &S.StrRod2VhclP, &S.Vhcl2StrRodP, h);
    }
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        SuspMBS_BushFrc(&S.BushTrailArm, &S.TrlArm2VhclP, &S.Vhcl2TrlArmP, h);
    }
    if constexpr (kExt<M>) {
        static const int order[4] = {0, 2, 1, 3};   /* FL, FR, RL, RR */
        for (int b : order)
            SuspMBS_BushFrc(&m.BushSub[b], &m.Sub2BushP[b], &m.Vhcl2BushP[b], h);
    }
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        const bool onWC = S.BushFrcOnWC != 0;
        // The partner of the link's bushing is the carrier or the lower wishbone. The split below
        // uses the same flag and reads results this call has just written, so it cannot be moved
        // ahead of it.
        SuspMBS_BushFrc(&S.BushStabiLink, &S.StLinkP, onWC ? &S.Carrier2StLinkP : &S.WishLow2StLinkP, h);
        for (int k = 0; k < 3; k++) {
            S.StLinkFrcWC[k] = onWC ? S.BushStabiLink.Frc[k] : 0.0;
            S.StLinkTrqWC[k] = onWC ? S.BushStabiLink.Trq[k] : 0.0;
            S.StLinkFrcWL[k] = onWC ? 0.0 : S.BushStabiLink.Frc[k];
            S.StLinkTrqWL[k] = onWC ? 0.0 : S.BushStabiLink.Trq[k];
            // The link itself takes the reaction, hence the minus sign; it is built from the _0
            // results, while the partner body uses Frc and Trq.
            S.StLinkFrc_0[k] = -S.BushStabiLink.Frc_0[k];
            S.StLinkTrq_0[k] = -S.BushStabiLink.Trq_0[k];
        }
    }
}

template <class M> void hookKinValues(tSuspMBSFrame* f, tSuspKnCIF* left, tSuspKnCIF* right)
{
    // Fills the first ten kinematic values of each side: 0 to 2 wheel centre travel from design, 3
    // to 5 wheel angles, 6 to 9 spring, damper and buffer lengths and bar travel. The last four
    // come from hookForceElemGeometry, which must have run for the same state.
    Inst<M>* I = inst<M>(f);
    tSuspKnCIF* side[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = I->m.C.S[s];
        SideGeo& g = I->g[s];
        double* K = side[s]->Kin;
        sub(S.Whl.t, g.WC, K);
        SuspMBS_AnglesZXY(S.Whl.Tr2Fr0, K + 3);
        K[6] = f->lSpring[s];
        K[7] = f->lDamp[s];
        K[8] = f->lBuf[s];
        K[9] = f->sStabi[s];
        // Measured against the bushing's design height: a wheel centre at 0.31 m and a bushing at
        // 0.25 m give 0.06 m.
        g.tzRefWish = S.Whl.t[2] - S.BushWishLow.pos[2];
    }
}

template <class M> void hookMapExtras(tSuspMBSFrame* f, int s, double* v)
{
    // Writes 24 values for one side: the rotations of the four link bushings in 0 to 11, then
    // their translations in 12 to 23. The steering rod is link 2, so its y rotation is v[7] and
    // its y translation v[19].
    tSuspFL_Side& S = inst<M>(f)->m.C.S[s];
    for (int l = 0; l < 4; l++) {
        const tSuspMBS_Bush* b = linkBush(S, l);
        for (int k = 0; k < 3; k++) {
            v[3 * l + k] = b->r[k];
            v[12 + 3 * l + k] = b->t[k];
        }
    }
}

template <class M> double hookSecSpring(tSuspMBSFrame* f, int s, int set, const double* v, const double* d)
{
    // Hands the map values back to the bushings and returns the sum of their contributions. The
    // layout is that of hookMapExtras moved up by ten: rotations at 10 to 21, translations at 22
    // to 33. The steering rod's y translation, written there as 19, is read here as 29.
    tSuspFL_Side& S = inst<M>(f)->m.C.S[s];
    double sum = 0.0;
    for (int l = 0; l < 4; l++) {
        tSuspMBS_Bush* b = linkBush(S, l);
        // The rotation is set before the translation for each bushing; v and d share the same
        // offsets.
        sum += SuspMBS_RotFromAngles(b, set, v + 10 + 3 * l, d + 10 + 3 * l);
        sum += SuspMBS_BushSetState(b, set, v + 22 + 3 * l, d + 22 + 3 * l);
    }
    return sum;
}

template <class M> void hookPreloadBase(tSuspMBSFrame* f, double* base)
{
    // Supplies the starting point of the preload unknowns. All are zero except the two tire
    // values, so bushings start without preload length or torque.
    Inst<M>* I = inst<M>(f);
    for (int i = 0; i < f->Kind->nPre; i++)
        base[i] = 0.0;
    // The road height at which the tire just has its nominal radius: a wheel centre at 0.30 m and
    // a radius of 0.31 m give -0.01 m. hookPreloadSet stores this unknown as tz0.
    base[0] = I->g[0].WC[2] - f->Tire[0].NomRadius;
    base[1] = I->g[1].WC[2] - f->Tire[1].NomRadius;
}

// Sets the bushing's preload length only; callers must run SuspMBS_BushTransform afterwards for
// the change to be taken in.
inline void setLength0(tSuspMBS_Bush* b, const double* p)
{
    b->Length0[0] = p[0], b->Length0[1] = p[1], b->Length0[2] = p[2];
}

template <class M> void hookPreloadSet(tSuspMBSFrame* f, const double* p)
{
    // Spreads the vector of preload unknowns over tires and bushings. The index i moves with each
    // call of take, so the order of those calls is the layout of p and differs from the link order
    // in linkBush.
    M& m = inst<M>(f)->m;
    tSuspFourLink_Core& C = m.C;
    f->Tire[0].tz0 = p[0];
    f->Tire[1].tz0 = p[1];
    /* WishLow L, R, WishUpp L, R: Length0 and Trq_KO y; TrailArm L, R: Length0; SteerRod L, R:
     * Length0 and Trq_KO y; StabiLink L, R: Length0 */
    int i = 2;
    // Uses three values, or four with the torque. Lower wishbones take p[2] to p[9], upper ones 10
    // to 17, trailing arms 18 to 23, steering rods 24 to 31 and stabilizer links 32 to 37, which
    // makes 38 with the two tire values.
    auto take = [&](tSuspMBS_Bush* b, bool trq) {
        setLength0(b, p + i);
        i += 3;
        if (trq)
            b->Trq_KO[1] = p[i++];
    };
    take(&C.S[0].BushWishLow, true), take(&C.S[1].BushWishLow, true);
    take(&C.S[0].BushWishUpp, true), take(&C.S[1].BushWishUpp, true);
    take(&C.S[0].BushTrailArm, false), take(&C.S[1].BushTrailArm, false);
    take(&C.S[0].BushSteerRod, true), take(&C.S[1].BushSteerRod, true);
    take(&C.S[0].BushStabiLink, false), take(&C.S[1].BushStabiLink, false);
    if constexpr (kExt<M>) {
        for (int b = 0; b < 4; b++) {
            // The four subframe bushings share x and y and have separate front and rear heights,
            // four unknowns in p[38] to p[41] instead of twelve. Index 0 (FL) takes p[40] and
            // index 1 (RL) p[41].
            m.BushSub[b].Length0[0] = p[38];
            m.BushSub[b].Length0[1] = p[39];
            /* FL, RL, FR, RR: the front pair shares one z, the rear pair the other */
            m.BushSub[b].Length0[2] = (b % 2 == 0) ? p[40] : p[41];
        }
        // The transforms follow once the new lengths and torques are in place, here for the
        // subframe and below for the links.
        for (auto& b : m.BushSub)
            SuspMBS_BushTransform(&b);
    }
    for (int s = 0; s < 2; s++) {
        SuspMBS_BushTransform(&C.S[s].BushWishLow);
    }
    for (tSuspMBS_Bush* b : {&C.S[0].BushWishUpp, &C.S[1].BushWishUpp, &C.S[0].BushTrailArm,
                             &C.S[1].BushTrailArm, &C.S[0].BushSteerRod, &C.S[1].BushSteerRod,
                             &C.S[0].BushStabiLink, &C.S[1].BushStabiLink})
        SuspMBS_BushTransform(b);
}

template <class M> void hookPreloadF(tSuspMBSFrame* f, double* out)
{
    // Collects the accelerations that vanish when the axle is in equilibrium. It writes as many
    // values as hookPreloadSet uses, 38 or 42 with a subframe, so unknowns and conditions stay
    // equal in number; a change to one function needs the matching change in the other.
    M& m = inst<M>(f)->m;
    tSuspFourLink_Core& C = m.C;
    int i = 0;
    auto a3 = [&](const double* a) { out[i++] = a[0], out[i++] = a[1], out[i++] = a[2]; };
    a3(C.S[0].WC.a), a3(C.S[0].WC.ra), a3(C.S[1].WC.a), a3(C.S[1].WC.ra);
    for (tSuspFL_State* st : {&C.S[0].WishLowS, &C.S[1].WishLowS, &C.S[0].WishUppS, &C.S[1].WishUppS})
        a3(st->ra);
    // From here the restricted bodies add only the axes they can turn about: z for the trailing
    // arm, y for the bar, x and y for the link.
    out[i++] = C.S[0].TrlArmS.ra[2], out[i++] = C.S[1].TrlArmS.ra[2];
    a3(C.S[0].StrRodS.ra), a3(C.S[1].StrRodS.ra);
    out[i++] = C.S[0].StbBarS.ra[1], out[i++] = C.S[1].StbBarS.ra[1];
    out[i++] = C.S[0].StbLinkS.ra[0], out[i++] = C.S[0].StbLinkS.ra[1];
    out[i++] = C.S[1].StbLinkS.ra[0], out[i++] = C.S[1].StbLinkS.ra[1];
    if constexpr (kExt<M>) {
        // Four conditions for the four subframe unknowns: three translations and the rotation
        // about y, which the separate front and rear heights can balance.
        a3(m.Subfrm.a);
        out[i++] = m.Subfrm.ra[1];
    }
}

inline void printVec(const char* name, const double* v, int width)
{
    char label[48];   /* names up to 40 characters and the colon */
    std::snprintf(label, sizeof label, "%s:", name);
    // The width pads the label but does not cut it, so a longer name shifts the numbers instead of
    // losing letters.
    Log("%-*s %12g %12g %12g m\n", width, label, v[0], v[1], v[2]);
}

template <class M> void hookPrint(tSuspMBSFrame* f)
{
    // Writes the model data to the log, bodies first, then vectors, bushings and tire values, with
    // left before right. It reads what geometry and hookPreloadSet have stored and changes nothing
    // in the model.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    tSuspFourLink_Core& C = m.C;
    tSuspFL_Side &L = C.S[0], &R = C.S[1];
    Log("%s Axle Model Parameters\n", f->Kind->Name);
    Log("\n---- Bodies: --------------------------------------\n");
    if constexpr (kExt<M>)
        MassBody_Print(&m.Subframe, "Subframe");
    for (int s = 0; s < 2; s++)
        MassBody_Print(&C.S[s].Wheel, s ? "Wheel R" : "Wheel L");
    const char* names[7] = {"Carrier", "WishLow", "WishUpp", "SteerRod", "TrailArm", "StabiBar", "StabiLink"};
    for (int b = 0; b < 7; b++)
        for (int s = 0; s < 2; s++) {
            tSuspFL_Side& S = C.S[s];
            const tMassBody* bd[7] = {&S.Carrier, &S.WishLow, &S.WishUpp, &S.SteerRod, &S.TrailArm, &S.StabiBar, &S.StabiLink};
            char n[32];
            std::snprintf(n, sizeof n, "%s %c", names[b], s ? 'R' : 'L');
            MassBody_Print(bd[b], n);
        }
    Log("\n---- CoG to Joints: -------------------------------\n");
    if constexpr (kExt<M>)
        printVec("Vhcl2Sub", m.Vhcl2Sub, 18);
    const struct { const char* n; const double* l; const double* r; } joints[] = {
        {"Vhcl2Carrier", L.Vhcl2Carrier, R.Vhcl2Carrier}, {"Vhcl2StabiBar", L.Vhcl2StabiBar, R.Vhcl2StabiBar},
        {"Carrier2Wheel", L.Carrier2Wheel, R.Carrier2Wheel}, {"Carrier2WishLow", L.Carrier2WishLow, R.Carrier2WishLow},
        {"Carrier2WishUpp", L.Carrier2WishUpp, R.Carrier2WishUpp}, {"Carrier2StrRod", L.Carrier2StrRod, R.Carrier2StrRod},
        {"Carrier2TrlArm", L.Carrier2TrlArm, R.Carrier2TrlArm}, {"WishLow2Carrier", L.WishLow2Carrier, R.WishLow2Carrier},
        {"WishUpp2Carrier", L.WishUpp2Carrier, R.WishUpp2Carrier}, {"StrRod2Carrier", L.StrRod2Carrier, R.StrRod2Carrier},
        {"TrlArm2Carrier", L.TrlArm2Carrier, R.TrlArm2Carrier}, {"StBar2StLink", L.StBar2StLink, R.StBar2StLink},
        {"StLink2StBar", L.StLink2StBar, R.StLink2StBar}};
    char n[40];
    for (const auto& j : joints) {
        std::snprintf(n, sizeof n, "%sL", j.n), printVec(n, j.l, 18);
        std::snprintf(n, sizeof n, "%sR", j.n), printVec(n, j.r, 18);
    }
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    std::snprintf(n, sizeof n, "Vhcl2TrlArmL"), printVec(n, L.Vhcl2TrlArm, 17);
    std::snprintf(n, sizeof n, "Vhcl2TrlArmR"), printVec(n, R.Vhcl2TrlArm, 17);
    if constexpr (kExt<M>) {
        static const char* const sb[4] = {"Vhcl2SubFL", "Vhcl2SubRL", "Vhcl2SubFR", "Vhcl2SubRR"};
        for (int b = 0; b < 4; b++)
            printVec(sb[b], m.Vhcl2SubB[b], 17);
    }
    const struct { const char* n; const double* l; const double* r; } forces[] = {
        {"Vhcl2StrRod", L.Vhcl2StrRod, R.Vhcl2StrRod}, {"Vhcl2WishLow", L.Vhcl2WishLow, R.Vhcl2WishLow},
        {"Vhcl2WishUpp", L.Vhcl2WishUpp, R.Vhcl2WishUpp}, {"Vhcl2Spring", L.Vhcl2Spring, R.Vhcl2Spring},
        {"Vhcl2Damper", L.Vhcl2Damper, R.Vhcl2Damper}, {"Carrier2StLink", L.Carrier2StLink, R.Carrier2StLink},
        {"Carrier2Spring", L.Carrier2Spring, R.Carrier2Spring}, {"Carrier2Damper", L.Carrier2Damper, R.Carrier2Damper},
        {"WishLow2StLink", L.WishLow2StLink, R.WishLow2StLink}, {"WishLow2Spring", L.WishLow2Spring, R.WishLow2Spring},
        {"WishLow2Damper", L.WishLow2Damper, R.WishLow2Damper}};
    for (const auto& j : forces) {
        std::snprintf(n, sizeof n, "%sL", j.n), printVec(n, j.l, 17);
        std::snprintf(n, sizeof n, "%sR", j.n), printVec(n, j.r, 17);
    }
    // In this table the name is itself a format, because the side letter stands in the middle:
    // WishLow%c2Vhcl prints as WishLowL2Vhcl. Each entry must hold exactly one %c.
    const struct { const char* n; const double* l; const double* r; } ends[] = {
        {"WishLow%c2Vhcl", L.WishLow2Vhcl, R.WishLow2Vhcl}, {"WishUpp%c2Vhcl", L.WishUpp2Vhcl, R.WishUpp2Vhcl},
        {"StrRod%c2Vhcl", L.StrRod2Vhcl, R.StrRod2Vhcl}, {"TrlArm%c2Vhcl", L.TrlArm2Vhcl, R.TrlArm2Vhcl},
        {"StLink%c", L.StLink, R.StLink}};
    for (const auto& j : ends) {
        std::snprintf(n, sizeof n, j.n, 'L'), printVec(n, j.l, 17);
        std::snprintf(n, sizeof n, j.n, 'R'), printVec(n, j.r, 17);
    }
    if constexpr (kExt<M>) {
        printVec("Wheel2PlungL", L.Wheel2Plung, 17);
        printVec("Wheel2PlungR", R.Wheel2Plung, 17);
    }
    Log("\n---- Bushing: -------------------------------------\n");
    if constexpr (kExt<M>) {
        // Printed front pair first, so the indices run 0, 2, 1, 3 against the storage order FL,
        // RL, FR, RR.
        SuspMBS_PrintBush("SubFL2Vhcl", &m.BushSub[0]);
        SuspMBS_PrintBush("SubFR2Vhcl", &m.BushSub[2]);
        SuspMBS_PrintBush("SubRL2Vhcl", &m.BushSub[1]);
        SuspMBS_PrintBush("SubRR2Vhcl", &m.BushSub[3]);
    }
    SuspMBS_PrintBush("WishLowL2Vhcl", &L.BushWishLow);
    SuspMBS_PrintBush("WishLowR2Vhcl", &R.BushWishLow);
    SuspMBS_PrintBush("WishUppL2Vhcl", &L.BushWishUpp);
    SuspMBS_PrintBush("WishUppR2Vhcl", &R.BushWishUpp);
    SuspMBS_PrintBush("TrlArmL2Vhcl", &L.BushTrailArm);
    SuspMBS_PrintBush("TrlArmR2Vhcl", &R.BushTrailArm);
    SuspMBS_PrintBush("StrRodL2Vhcl", &L.BushSteerRod);
    SuspMBS_PrintBush("StrRodR2Vhcl", &R.BushSteerRod);
    SuspMBS_PrintBush("StLinkL", &L.BushStabiLink);
    SuspMBS_PrintBush("StLinkR", &R.BushStabiLink);
    Log("\n---- Tire l0/tz0: ------------------------------\n");
    Log("TireL l0:       %12g\n", f->Tire[0].l0);
    Log("TireR l0:       %12g\n", f->Tire[1].l0);
    Log("TireL tz0:      %12g\n", f->Tire[0].tz0);
    Log("TireR tz0:      %12g\n", f->Tire[1].tz0);
    Log("\n");
}

inline void addLinkShare(tMassBody* G, const tMassBody* body, const double* farEnd, const double* joint)
{
    // Adds to G the fraction of the link that linkShare gives for its inner end and its joint on
    // the carrier. The link itself is const and keeps its full mass.
    SuspMBS_AddScaledBody(G, body, linkShare(farEnd, joint));
}

template <class M> void hookGenCarrier(tSuspMBSFrame* f, double left[4], double right[4])
{
    // Lumps the carrier and the shares of the parts hanging on it into one body per side and
    // returns four values for it. The wheel, the bar and the stabilizer link are not part of the
    // sum.
    Inst<M>* I = inst<M>(f);
    double* out[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = I->m.C.S[s];
        const SideGeo& g = I->g[s];
        tMassBody G;
        // Works on a copy, since the shares are added in place and the model's own carrier must
        // keep its mass.
        MassBody_Copy(&G, &S.Carrier);
        addLinkShare(&G, &S.TrailArm, S.BushTrailArm.pos, g.J2TrlArm);
        addLinkShare(&G, &S.WishLow, S.BushWishLow.pos, g.J2WishLow);
        addLinkShare(&G, &S.WishUpp, S.BushWishUpp.pos, g.J2WishUpp);
        addLinkShare(&G, &S.SteerRod, S.BushSteerRod.pos, g.J2StrRod);
        // Damper and spring are weighted by where their lower end lies relative to the lower
        // wishbone's outer joint and its inner bushing.
        SuspMBS_AddScaledBody(&G, &S.Damper, lowerShare(g.DampLow, g.J2WishLow, S.BushWishLow.pos));
        SuspMBS_AddScaledBody(&G, &S.Spring, lowerShare(g.SpringLow, g.J2WishLow, S.BushWishLow.pos));
        // Taken about the carrier's design centre, the same point geometry uses as its origin.
        massAbout(G, g.cC, out[s]);
    }
}

inline void defState(tDDictPrefix* p, const char* grp, const char* ang, tSuspFL_State& st, bool trans)
{
    // Defines the quantities of one body from the addresses of its state. The ang text only goes
    // into the name; the vectors are passed as stored, x, y, z. Translations are left out for
    // bodies whose position is not a coordinate.
    char n[96];
    if (trans) {
        std::snprintf(n, sizeof n, "%s.t", grp), DDefVecDouble4NoDot(p, n, "m", st.t, 0);
        std::snprintf(n, sizeof n, "%s.v", grp), DDefVecDouble4NoDot(p, n, "m/s", st.v, 0);
        std::snprintf(n, sizeof n, "%s.a", grp), DDefVecDouble4NoDot(p, n, "m/s^2", st.a, 0);
    }
    std::snprintf(n, sizeof n, "%s.r_%s", grp, ang), DDefVecDouble4(p, n, "rad", st.r, 0);
    std::snprintf(n, sizeof n, "%s.rv_%s", grp, ang), DDefVecDouble4(p, n, "rad/s", st.rv, 0);
    std::snprintf(n, sizeof n, "%s.ra_%s", grp, ang), DDefVecDouble4(p, n, "rad/s^2", st.ra, 0);
}

template <class M> void hookDefQuants(tSuspMBSFrame* f)
{
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    tSuspFourLink_Core& C = m.C;
    const char* SN = SuspCorner_Name(f->SuspNo);
    // Created once and kept in the instance, so a repeated call does not allocate a second prefix.
    // Both models use the same FourLink prefix, told apart by the corner name.
    if (I->pfx == nullptr)
        I->pfx = DDictPrefixNew("FourLink.%s.", SN);
    tDDictPrefix* p = I->pfx;
    DDefInt(p, "OSRate", "", &f->OSRate, 0);
    defState(p, "WCL", "zxy", C.S[0].WC, true);
    defState(p, "WCR", "zxy", C.S[1].WC, true);
    char n[64];
    // Sets the prefix to the group for the bushing's names and then puts it back. Without the
    // second call the quantities defined next would end up inside that group.
    auto bush = [&](const char* grp, const char* suffix, tSuspMBS_Bush* b) {
        DDictPrefixSet(p, "FourLink.%s.%s.", SN, grp);
        SuspMBS_BushName(p, suffix, b);
        DDictPrefixSet(p, "FourLink.%s.", SN);
    };
    const char* wl[4] = {"WishLowL", "WishLowR", "WishUppL", "WishUppR"};
    // The index covers side and link together: b % 2 is the side and b < 2 means the lower
    // wishbone. b = 3 is the upper wishbone on the right.
    for (int b = 0; b < 4; b++) {
        tSuspFL_Side& S = C.S[b % 2];
        bush(wl[b], "2Vhcl", b < 2 ? &S.BushWishLow : &S.BushWishUpp);
        defState(p, wl[b], "zxy", b < 2 ? S.WishLowS : S.WishUppS, false);
    }
    for (int s = 0; s < 2; s++) {
        std::snprintf(n, sizeof n, "StrRod%c", s ? 'R' : 'L');
        bush(n, "2Vhcl", &C.S[s].BushSteerRod);
        defState(p, n, "zxy", C.S[s].StrRodS, false);
    }
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        const char L = s ? 'R' : 'L';
        std::snprintf(n, sizeof n, "TrlArm%c", L);
        bush(n, "2Vhcl", &S.BushTrailArm);
        std::snprintf(n, sizeof n, "TrlArm%c.r_z", L), DDefDouble4(p, n, "rad", &S.TrlArmS.r[2], 0);
        std::snprintf(n, sizeof n, "TrlArm%c.rv_z", L), DDefDouble4(p, n, "rad/s", &S.TrlArmS.rv[2], 0);
        std::snprintf(n, sizeof n, "TrlArm%c.ra_z", L), DDefDouble4(p, n, "rad/s^2", &S.TrlArmS.ra[2], 0);
        std::snprintf(n, sizeof n, "TrlArm%c.Trq2WC_z", L), DDefDouble4(p, n, "Nm", &S.Trq2WC_z, 0);
    }
    DDefDouble4(p, "StabiBar.Trq_y", "Nm", &C.Trq_y, 0);
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        const char L = s ? 'R' : 'L';
        std::snprintf(n, sizeof n, "StbBar%c.r_y", L), DDefDouble4(p, n, "rad", &S.StbBarS.r[1], 0);
        std::snprintf(n, sizeof n, "StbBar%c.rv_y", L), DDefDouble4(p, n, "rad/s", &S.StbBarS.rv[1], 0);
        std::snprintf(n, sizeof n, "StbBar%c.ra_y", L), DDefDouble4(p, n, "rad/s^2", &S.StbBarS.ra[1], 0);
    }
    for (int s = 0; s < 2; s++) {
        tSuspFL_Side& S = C.S[s];
        const char L = s ? 'R' : 'L';
        std::snprintf(n, sizeof n, "StbLink%c", L);
        bush(n, "", &S.BushStabiLink);
        // The link turns about x and y only, so its components are defined one by one and no z
        // quantity appears.
        const struct { const char* q; const char* u; double* a; } lk[6] = {
            {"r_yx.x", "rad", &S.StbLinkS.r[0]}, {"r_yx.y", "rad", &S.StbLinkS.r[1]},
            {"rv_yx.x", "rad/s", &S.StbLinkS.rv[0]}, {"rv_yx.y", "rad/s", &S.StbLinkS.rv[1]},
            {"ra_yx.x", "rad/s^2", &S.StbLinkS.ra[0]}, {"ra_yx.y", "rad/s^2", &S.StbLinkS.ra[1]}};
        for (const auto& q : lk) {
            std::snprintf(n, sizeof n, "StbLink%c.%s", L, q.q);
            DDefDouble4(p, n, q.u, q.a, 0);
        }
    }
    if constexpr (kExt<M>) {
        // The subframe's names are defined under their own prefix, which line by line definitions
        // below rely on; it is restored at the end of the block for the plunger quantities.
        DDictPrefixSet(p, "FourLink.%s.Subfrm.", SN);
        static const char* const sb[4] = {"FL2Vhcl", "RL2Vhcl", "FR2Vhcl", "RR2Vhcl"};
        for (int b = 0; b < 4; b++)
            SuspMBS_BushName(p, sb[b], &m.BushSub[b]);
        DDefVecDouble4NoDot(p, "t", "m", m.Subfrm.t, 0);
        DDefVecDouble4NoDot(p, "v", "m/s", m.Subfrm.v, 0);
        DDefVecDouble4NoDot(p, "a", "m/s^2", m.Subfrm.a, 0);
        DDefVecDouble4(p, "r_zyx", "rad", m.Subfrm.r, 0);
        DDefVecDouble4(p, "rv_zyx", "rad/s", m.Subfrm.rv, 0);
        DDefVecDouble4(p, "ra_zyx", "rad/s^2", m.Subfrm.ra, 0);
        DDictPrefixSet(p, "FourLink.%s.", SN);
    }
    DDefDouble4(p, "PlungL.Frc2Wheel", "N", &C.S[0].Frc2Wheel, 0);
    DDefDouble4(p, "PlungR.Frc2Wheel", "N", &C.S[1].Frc2Wheel, 0);
    // These two are defined only when asked for under the model's own name, but hookKinValues
    // computes them in either case.
    if (SimParam_IsAddQuant(kExt<M> ? "FourLinkExtend" : "FourLink")) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &I->g[0].tzRefWish, 0);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &I->g[1].tzRefWish, 0);
    }
}

template <class M> void hookFreeBushes(tSuspMBSFrame* f)
{
    // Releases the maps of all bushings, those of the subframe included.
    M& m = inst<M>(f)->m;
    auto freeB = [](tSuspMBS_Bush* b) {
        SuspMBS_FreeBushMaps(b);
        // The pointers are cleared after the release so that no bushing keeps the address of a
        // freed map.
        for (auto& d : b->Dir)
            d.Map = nullptr;
    };
    if constexpr (kExt<M>)
        for (auto& b : m.BushSub)
            freeB(&b);
    for (auto& S : m.C.S)
        for (tSuspMBS_Bush* b : {&S.BushWishLow, &S.BushWishUpp, &S.BushSteerRod, &S.BushTrailArm,
                                 &S.BushStabiLink})
            freeB(b);
}

template <class M> tSuspMBSKind makeKind(const char* name, int nQ, int nPre)
{
    // Value-initialised, so a field that is not set below is zero or null. nQ must match the count
    // in geometry (38, or 44 with a subframe) and nPre the values used by hookPreloadSet (38 or
    // 42).
    tSuspMBSKind k {};
    // Only the pointer is stored, so the name must live as long as the kind; a string literal
    // does.
    k.Name = name;
    k.LowName = name;
    k.nQ = nQ;
    k.nPre = nPre;
    // Ten kinematic values plus the 24 bushing values from hookMapExtras; hookSecSpring reads up
    // to index 33 and depends on this size.
    k.nMapVal = 34;
    k.OSRateDefault = 3;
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
    k.Coupled = 1;
    return k;
}

} // namespace fourlink

#endif
