/*
 * The hooks both McPherson kinds ("McPherson", "McPhersonExtend") give the multibody frame,
 * written once over the model record M: the strut corner of each side is the same; the
 * extended kind adds the subframe (four bushings to the vehicle) with the steering box on it.
 * Included by the two kinds' files only.
 *
 * Threads: as SuspMBSFrame.h: New (start thread) writes the instance, then only the main
 * thread. No locks.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMCPHERSONIMPL_H
#define KS_VEHICLE_MBS_SUSP_SUSPMCPHERSONIMPL_H

#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBSKindUtil.h"
#include "vehicle/mbs_susp/SuspMBS_McPherson.h"
#include "vehicle/mbs_susp/SuspMBS_McPhersonExtend.h"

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
#include "vehicle/generated/Susp_McPhersonExtend.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>

namespace mcph {

using namespace suspmbs;

// One packet is a 4-byte head plus two sides of 156 bytes, 4 + 2 * 156 = 316. A side is 39 floats
// of 4 bytes: 11 points of 3 coordinates and 2 triples of angles. buildAnim writes exactly this
// much, so a new point there needs a larger value here.
constexpr int kAnimBytes = 316;

/* Design points of one side, vehicle axes (m). */
struct SideGeo {
    // Taken from the wheel body once hookRead has shifted it by the reference point. It is the
    // zero of the wheel travel in hookKinValues and the origin of the animation points.
    double WC[3];            /* wheel centre with the reference offset */
    double J2Wish[3], J2StrRod[3];
    double SpringUpp[3], SpringLow[3], DampUpp[3], DampLow[3];
    // Read in hookRead for the plain kind and in readBodies for Extend, because the key belongs to
    // the vehicle in one and to the subframe in the other.
    double BarPivot[3];      /* the bar half's bearing on the vehicle (on the subframe: Extend) */
    double BarJoint[3];      /* the link's joint on the bar half */
    // Filled by sideGeometry. The order is carrier, strut, wishbone, steering rod and stabiliser
    // link.
    double cC[3], cD[3], cS[3], cR[3], cL[3];   /* centres of mass */
    // Signed distance along x from the link joint to the pivot: with the pivot at x = 1.9 and the
    // joint at 1.6 it is 0.3, and it turns negative when the joint lies ahead of the pivot.
    double lever;            /* stabiliser lever, m */
    // Working values, not design data: hookForceElemGeometry rewrites them and hookForces
    // multiplies the scalar forces by them, so the two hooks must see the same state.
    double springAxis[3], dampAxis[3];
    // Written in hookKinValues. hookDefQuants hands its address to the dictionary, so the instance
    // has to stay where it is while the quantity exists.
    double tzRefWish;        /* m, result value */
};

// Used with if constexpr inside templates, where the branch not taken is not instantiated. That is
// what lets one function name fields that only one of the two records has.
template <class M> constexpr bool kExt = std::is_same_v<M, tSuspMBS_McPhersonExtend>;

// Everything one axle owns in one block: the frame's part, the multibody record and the design
// data from which the record's vectors are derived. Index 0 is left and 1 is right in all arrays
// of two.
template <class M> struct Inst {
    tSuspMBSFrame fr;        /* first: the frame's view of the instance */
    M m;
    SideGeo g[2];
    // Set by sharedGeometry, in vehicle axes. sub and box are not written for the plain kind, so
    // they may be read only under kExt.
    double rack[3], sub[3], box[3];   /* centres of mass of rack, subframe (Extend), box (Extend) */
    double ref[3];           /* "RefPointInputSystem" */
    unsigned char anim[kAnimBytes];
    // Serves the parameter print only: its mass data come from readBodies, and its position is
    // filled in just before printing.
    tMassBody rackBody;      /* the rack of the plain kind, whose record has no rack body */
    // Created by the first hookDefQuants call and reused by later ones; null means not created
    // yet.
    tDDictPrefix* pfx;
};

// The cast holds only while fr is the first member of Inst and f really is the fr of an Inst with
// the same M. A hook of one kind must not be given the other kind's frame.
template <class M> Inst<M>* inst(tSuspMBSFrame* f) { return reinterpret_cast<Inst<M>*>(f); }

// Right-handed product a x b. The output must not be the same array as an input, since o[0] is
// stored before the other components are computed.
inline void cross(const double* a, const double* b, double* o)
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}
inline void unit(double* v)
{
    // Scales in place. A zero vector is left at zero instead of being divided by its length.
    const double n = norm(v);
    if (n > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= n;
}

/* The strut's axes from its axis a: columns x, y = a, z. */
inline void damperFrame(const double* a, double* C)
{
    // z = ex x a is square to the strut and to the vehicle's x axis, and x = a x z completes the
    // right-handed set. For an upright strut a = (0, 0, 1) this gives z = (0, -1, 0) and x = (1,
    // 0, 0). The axis must not be parallel to ex, as the cross product would then be zero.
    const double ex[3] = {1, 0, 0};
    double z[3], x[3];
    cross(ex, a, z);
    unit(z);
    cross(a, z, x);
    unit(x);
    // C is stored row by row, so element (r, c) is C[3 * r + c] and each pass writes one row
    // across the three columns.
    for (int r = 0; r < 3; r++) {
        C[3 * r] = x[r];
        C[3 * r + 1] = a[r];
        C[3 * r + 2] = z[r];
    }
}

/* The record's fields of one side; "Mount" is the vehicle, or the subframe of Extend. */
template <class M> struct SideRec {
    // A table of pointers into the record, giving both kinds and both sides the same names. It
    // owns nothing and is valid as long as the instance. The macros below fill it by position, and
    // many neighbours share a type, so a field added or moved here without the same change in both
    // macros can compile and still point to the wrong data.
    tMassBody *Wheel, *Carrier, *Damper, *Wish, *Rod, *Bar, *Link;
    double *Vhcl2Carrier, *Mount2StabiBar, *Carrier2Wheel, *Carrier2Wishbn, *Carrier2StrRod,
        *Carrier2Damper, *Wishbn2Carrier, *StrRod2Carrier, *StBar2StLink, *StLink2StBar,
        *DampFrame, *toe, *camber;
    tSuspMBS_Pnt *Vhcl2Damp, *Damp2Vhcl, *StrRod2StrRack, *StrRack2StrRod, *StLink2Carrier,
        *Carrier2StLink, *Wish2MountF, *Mount2WishF, *Wish2MountR, *Mount2WishR, *DampFrc2Damp,
        *DampFrc2WC, *SpringFrc2Damp, *SpringFrc2WC, *Wheel2Plung;
    // In order: strut top, wishbone front, wishbone rear, steering rod at the rack, stabiliser
    // link at the carrier.
    tSuspMBS_Bush *bTop, *bWF, *bWR, *bRod, *bLink;
    // The wheel and bar structs differ between the records, so their types are taken from the left
    // member. The right member must have the same type for the macros to compile.
    decltype(M::WhlL)* Whl;
    decltype(M::StbBarL)* BarHalf;
    // The spring and damper entries are vectors of three, while Frc2Wheel points to one scalar.
    double *SpringFrc, *DamperFrc, *Frc2Wheel;
};

// S is pasted into the member names, and its place varies: a bushing has the side before
// front/rear, a point has it after. For S = L the front wishbone bushing is WishLF2Vhcl and its
// point Wishbn2VhclFL; Wishbn2VhclRL is therefore the rear point of the left side.
#define MCPH_SIDE(S)                                                                             \
    SideRec<tSuspMBS_McPherson> {&m.Wheel##S, &m.Carrier##S, &m.Damper##S, &m.WishLow##S,       \
             &m.SteerRod##S, &m.StabiBar##S, &m.StabiLink##S, m.Vhcl2Carrier##S,                 \
             m.Vhcl2StabiBar##S, m.Carrier2Wheel##S, m.Carrier2Wishbn##S, m.Carrier2StrRod##S,   \
             m.Carrier2Damper##S, m.Wishbn2Carrier##S, m.StrRod2Carrier##S, m.StBar2StLink##S,   \
             m.StLink2StBar##S, m.DampFrame##S, &m.StaticToe##S, &m.StaticCamber##S,             \
             &m.Vhcl2Damp##S, &m.Damp##S##2Vhcl, &m.StrRod2StrRack##S, &m.StrRack2StrRod##S,     \
             &m.StLink2Carrier##S, &m.Carrier2StLink##S, &m.Wishbn2VhclF##S, &m.Vhcl2WishF##S,   \
             &m.Wishbn2VhclR##S, &m.Vhcl2WishR##S, &m.DampFrc2Damp##S, &m.DampFrc2WC##S,         \
             &m.SpringFrc2Damp##S, &m.SpringFrc2WC##S, &m.Wheel2Plung##S, &m.Bush.Vhcl2Damp##S,  \
             &m.Bush.Wish##S##F2Vhcl, &m.Bush.Wish##S##R2Vhcl, &m.Bush.StrRod##S##2Rack,         \
             &m.Bush.StLink##S##2WC, &m.Whl##S, &m.StbBar##S, m.SpringFrc##S, m.DamperFrc##S,     \
             &m.Frc2Wheel##S}

// Same positions as MCPH_SIDE. What differs is the mount, with Sub in place of Vhcl for the
// wishbone and the bar, the wishbone body's name, and the tire force, which sits inside the Plung
// struct.
#define MCPHX_SIDE(S)                                                                            \
    SideRec<tSuspMBS_McPhersonExtend> {&m.Wheel##S, &m.Carrier##S, &m.Damper##S,                \
             &m.Wishbone##S, &m.SteerRod##S, &m.StabiBar##S, &m.StabiLink##S, m.Vhcl2Carrier##S, \
             m.Sub2StabiBar##S, m.Carrier2Wheel##S, m.Carrier2Wishbn##S, m.Carrier2StrRod##S,    \
             m.Carrier2Damper##S, m.Wishbn2Carrier##S, m.StrRod2Carrier##S, m.StBar2StLink##S,   \
             m.StLink2StBar##S, m.DampFrame##S, &m.StaticToe##S, &m.StaticCamber##S,             \
             &m.Vhcl2Damp##S, &m.Damp##S##2Vhcl, &m.StrRod2StrRack##S, &m.StrRack2StrRod##S,     \
             &m.StLink2Carrier##S, &m.Carrier2StLink##S, &m.WishLow2SubF##S, &m.Sub2WishF##S,    \
             &m.WishLow2SubR##S, &m.Sub2WishR##S, &m.DampFrc2Damp##S, &m.DampFrc2WC##S,          \
             &m.SpringFrc2Damp##S, &m.SpringFrc2WC##S, &m.Wheel2Plung##S, &m.Bush.Vhcl2Damp##S,  \
             &m.Bush.Wish##S##F2Sub, &m.Bush.Wish##S##R2Sub, &m.Bush.StrRod##S##2Rack,           \
             &m.Bush.StLink##S##2WC, &m.Whl##S, &m.StbBar##S, m.SpringFrc##S, m.DamperFrc##S,     \
             &m.Plung##S.Frc2Wheel}

// s = 0 gives the left side and any other value the right. The result holds pointers only, so the
// hooks build it afresh where they need it instead of keeping it in the instance.
template <class M> SideRec<M> sideRec(Inst<M>* I, int s)
{
    M& m = I->m;
    if constexpr (kExt<M>)
        return s == 0 ? MCPHX_SIDE(L) : MCPHX_SIDE(R);
    else
        return s == 0 ? MCPH_SIDE(L) : MCPH_SIDE(R);
}

#undef MCPH_SIDE
#undef MCPHX_SIDE

/* The four subframe mounts of Extend in the order FL, RL, FR, RR, with their point pairs. */
struct Mount {
    // The same bushing seen from its two ends: onSub is measured from the subframe's centre,
    // onVhcl from the vehicle's origin.
    tSuspMBS_Bush* b;
    tSuspMBS_Pnt *onSub, *onVhcl;
};
inline void mounts(tSuspMBS_McPhersonExtend& m, Mount out[4])
{
    // sharedGeometry treats the four alike, so its result does not hang on this order. hookForces
    // names the mounts itself and runs FL, FR, RL, RR.
    out[0] = {&m.Bush.SubFL2Vhcl, &m.SubFL2Vhcl, &m.Vhcl2SubFL};
    out[1] = {&m.Bush.SubRL2Vhcl, &m.SubRL2Vhcl, &m.Vhcl2SubRL};
    out[2] = {&m.Bush.SubFR2Vhcl, &m.SubFR2Vhcl, &m.Vhcl2SubFR};
    out[3] = {&m.Bush.SubRR2Vhcl, &m.SubRR2Vhcl, &m.Vhcl2SubRR};
}

/* ---------------- reading a side, piece by piece ---------------- */

/* The carrier: body, joints, camber and toe. */
template <class M> int readCarrier(Inst<M>* I, tInfo* inf, int s)
{
    // The letter completes the keys, so s = 1 reads "CarrierR", "CarrierR.Joint2StrRod.pos" and
    // "CarrierR.Joint2Wish.pos". The first failing read ends the function with -1, and what was
    // already stored stays.
    const char S = s ? 'R' : 'L';
    SideRec<M> r = sideRec(I, s);
    SideGeo& g = I->g[s];
    char k[96];
    std::snprintf(k, sizeof k, "Carrier%c", S);
    if (SuspMBS_ReadBody(inf, k, r.Carrier) != 0)
        return -1;
    std::snprintf(k, sizeof k, "Carrier%c.Joint2StrRod.pos", S);
    if (readPoint(inf, k, g.J2StrRod) != 0)
        return -1;
    std::snprintf(k, sizeof k, "Carrier%c.Joint2Wish.pos", S);
    if (readPoint(inf, k, g.J2Wish) != 0)
        return -1;
    // Camber and toe go straight into the record through the side's pointers; they have no copy in
    // SideGeo.
    readAlignment(inf, s, r.camber, r.toe);
    return 0;
}

/* The strut: body and the spring's and damper's force points. */
template <class M> int readStrut(Inst<M>* I, tInfo* inf, int s)
{
    const char S = s ? 'R' : 'L';
    SideRec<M> r = sideRec(I, s);
    SideGeo& g = I->g[s];
    char k[96];
    std::snprintf(k, sizeof k, "Damper%c", S);
    if (SuspMBS_ReadBody(inf, k, r.Damper) != 0)
        return -1;
    // Each key format is paired with its target, so s = 0 turns the first into
    // "SpringFrcL_Upp.pos". sideGeometry later ties the upper points to the strut body and the
    // lower ones to the carrier.
    struct { const char* fmt; double* p; } pts[4] = {{"SpringFrc%c_Upp.pos", g.SpringUpp},
        {"SpringFrc%c_Low.pos", g.SpringLow}, {"DamperFrc%c_Upp.pos", g.DampUpp},
        {"DamperFrc%c_Low.pos", g.DampLow}};
    for (auto& p : pts) {
        std::snprintf(k, sizeof k, p.fmt, S);
        if (readPoint(inf, k, p.p) != 0)
            return -1;
    }
    return 0;
}

/* A body with its bushings: "<Body><S>" (e.g. WishLowL) and the bushings' names. */
template <class M>
int readLinkBody(Inst<M>* I, tInfo* inf, const char* body, int s, tMassBody* b,
                 const char* n1, tSuspMBS_Bush* b1, const char* n2 = nullptr,
                 tSuspMBS_Bush* b2 = nullptr)
{
    // The return value speaks for the body alone. Trouble with a bushing is not reported here;
    // hookRead looks at BushReadFailed once all bodies are read.
    char name[32];
    std::snprintf(name, sizeof name, "%s%c", body, s ? 'R' : 'L');
    readBush(&I->fr, inf, name, n1, b1);
    // The steering rod and the stabiliser link pass one bushing and leave n2 null; the wishbone
    // passes two.
    if (n2 != nullptr)
        readBush(&I->fr, inf, name, n2, b2);
    return SuspMBS_ReadBody(inf, name, b) != 0 ? -1 : 0;
}

template <class M> int readWish(Inst<M>* I, tInfo* inf, int s)
{
    // The keys say "2Sub" for both kinds, although in the plain kind these bushings join the
    // wishbone to the vehicle. sideRec supplies the right target, so the input names need no case
    // of their own.
    SideRec<M> r = sideRec(I, s);
    return readLinkBody(I, inf, "WishLow", s, r.Wish, "F2Sub", r.bWF, "R2Sub", r.bWR);
}
template <class M> int readRod(Inst<M>* I, tInfo* inf, int s)
{
    SideRec<M> r = sideRec(I, s);
    return readLinkBody(I, inf, "SteerRod", s, r.Rod, "2StrRack", r.bRod);
}
template <class M> int readBarJoint(Inst<M>* I, tInfo* inf, int s)
{
    // This point alone belongs to one half of the bar. The bar's mass is read once for both halves
    // in readBodies.
    return readPoint(inf, s ? "StabiBarR.Joint2StLink.pos" : "StabiBarL.Joint2StLink.pos",
                     I->g[s].BarJoint);
}
template <class M> int readStabiLink(Inst<M>* I, tInfo* inf, int s)
{
    SideRec<M> r = sideRec(I, s);
    return readLinkBody(I, inf, "StabiLink", s, r.Link, "2WC", r.bLink);
}

/* The bodies, bushings and points in the kind's order of keys: McPherson reads both carriers,
 * both struts, then link by link; Extend reads its subframe first, then side by side. */
template <class M> int readBodies(Inst<M>* I, tInfo* inf)
{
    // Fills bodies, bushings and points only. No vector between bodies is formed here, because the
    // centres of mass depend on bushing positions that are complete only after this returns.
    M& m = I->m;
    if constexpr (kExt<M>) {
        /* the subframe with its mounts, the bar bearings and the steering box */
        if (SuspMBS_ReadBody(inf, "Subframe", &m.Subframe) != 0)
            return -1;
        // Names and targets are two parallel arrays joined by the index: entry 1, "RL2Vhcl", goes
        // to SubRL2Vhcl. Change both together.
        static const char* const nm[6] = {"FL2Vhcl", "RL2Vhcl", "FR2Vhcl", "RR2Vhcl", "L2StrBox",
                                          "R2StrBox"};
        tSuspMBS_Bush* b[6] = {&m.Bush.SubFL2Vhcl, &m.Bush.SubRL2Vhcl, &m.Bush.SubFR2Vhcl,
                               &m.Bush.SubRR2Vhcl, &m.Bush.SubL2StrBox, &m.Bush.SubR2StrBox};
        for (int k = 0; k < 6; k++)
            readBush(&I->fr, inf, "Subframe", nm[k], b[k]);
        if (readPoint(inf, "Subframe.Joint2StBarL.pos", I->g[0].BarPivot) != 0
            || readPoint(inf, "Subframe.Joint2StBarR.pos", I->g[1].BarPivot) != 0)
            return -1;
        if (SuspMBS_ReadBody(inf, "SteerBox", &m.SteerBox) != 0
            || SuspMBS_ReadBody(inf, "SteerRack", &m.SteerRack) != 0)
            return -1;
        // The strut tops of Extend. The plain kind reads the same two keys in hookRead, before its
        // bodies.
        readBush(&I->fr, inf, "Vehicle", "2DampL", &m.Bush.Vhcl2DampL);
        readBush(&I->fr, inf, "Vehicle", "2DampR", &m.Bush.Vhcl2DampR);
        // The || chain stops at the first failure, so it fixes the order of reading as well as the
        // error path.
        for (int s = 0; s < 2; s++)
            if (readCarrier(I, inf, s) != 0 || readStrut(I, inf, s) != 0 || readWish(I, inf, s) != 0
                || readRod(I, inf, s) != 0 || readBarJoint(I, inf, s) != 0
                || readStabiLink(I, inf, s) != 0)
                return -1;
        /* one bar, two halves: half the mass and the diagonal inertia each, the products kept */
        if (SuspMBS_ReadBody(inf, "StabiBar", &m.StabiBarL) != 0)
            return -1;
        // Halving has to come before the copy; the other way round the right half would keep the
        // mass of the whole bar.
        halveBar(&m.StabiBarL);
        MassBody_Copy(&m.StabiBarR, &m.StabiBarL);
    } else {
        if (readCarrier(I, inf, 0) != 0 || readCarrier(I, inf, 1) != 0)
            return -1;
        if (readStrut(I, inf, 0) != 0 || readStrut(I, inf, 1) != 0)
            return -1;
        if (readWish(I, inf, 0) != 0 || readWish(I, inf, 1) != 0)
            return -1;
        // The plain record has no place for the rack's mass, so the body goes into the instance.
        if (SuspMBS_ReadBody(inf, "SteerRack", &I->rackBody) != 0)
            return -1;
        if (readRod(I, inf, 0) != 0 || readRod(I, inf, 1) != 0)
            return -1;
        if (SuspMBS_ReadBody(inf, "StabiBar", &m.StabiBarL) != 0)
            return -1;
        // As for Extend, the right half is a copy of the halved left one. Both get their own
        // position later, in sideGeometry.
        halveBar(&m.StabiBarL);
        MassBody_Copy(&m.StabiBarR, &m.StabiBarL);
        if (readBarJoint(I, inf, 0) != 0 || readBarJoint(I, inf, 1) != 0)
            return -1;
        if (readStabiLink(I, inf, 0) != 0 || readStabiLink(I, inf, 1) != 0)
            return -1;
    }
    return 0;
}

/* ---------------- geometry and animation ---------------- */

/* Centres of mass, joint and force vectors, strut frame and levers of one side. */
template <class M> void sideGeometry(Inst<M>* I, int s)
{
    // Needs WC, the joints, the force points and the bushing positions of its side, and also
    // I->rack and, for Extend, I->sub. sharedGeometry must therefore have run first.
    SideRec<M> r = sideRec(I, s);
    SideGeo& g = I->g[s];
    const double* pWF = r.bWF->pos;
    const double* pWR = r.bWR->pos;
    const double* pRod = r.bRod->pos;
    const double* pLink = r.bLink->pos;
    const double* pTop = r.bTop->pos;

    // The carrier's centre takes x and z from the wheel centre and lies in y halfway to the
    // wishbone joint: 0.75 and 0.65 give 0.70.
    g.cC[0] = g.WC[0], g.cC[1] = 0.5 * (g.WC[1] + g.J2Wish[1]), g.cC[2] = g.WC[2];
    mid(g.DampUpp, g.DampLow, g.cD);
    double wm[3];
    // The wishbone is treated as a triangle: first the middle of its two inner bushings, then the
    // middle between that and the outer joint. Inner y values of 0.30 and 0.40 with a joint at
    // 0.70 give 0.35 and then 0.525.
    mid(pWF, pWR, wm);
    mid(g.J2Wish, wm, g.cS);
    mid(pRod, g.J2StrRod, g.cR);
    mid(pLink, g.BarJoint, g.cL);

    // The positions held by the bodies are replaced by these derived centres. The bar half is
    // placed at its bearing, so its vector from the mount leads to the pivot itself.
    cpy(r.Carrier->pos, g.cC);
    cpy(r.Damper->pos, g.cD);
    cpy(r.Wish->pos, g.cS);
    cpy(r.Rod->pos, g.cR);
    cpy(r.Link->pos, g.cL);
    cpy(r.Bar->pos, g.BarPivot);

    cpy(r.Vhcl2Carrier, g.cC);
    // The bar turns on the subframe in Extend, so the vector starts at the subframe's centre. In
    // the plain kind it starts at the vehicle's origin and is the pivot itself.
    if constexpr (kExt<M>)
        sub(g.BarPivot, I->sub, r.Mount2StabiBar);
    else
        cpy(r.Mount2StabiBar, g.BarPivot);
    // Each offset is target minus own centre. A joint appears twice, once from either body: J2Wish
    // minus cC for the carrier and J2Wish minus cS for the wishbone. Both must come from the same
    // point, or the joint would not close at design.
    sub(g.WC, g.cC, r.Carrier2Wheel);
    sub(g.J2Wish, g.cC, r.Carrier2Wishbn);
    sub(g.J2StrRod, g.cC, r.Carrier2StrRod);
    sub(g.cD, g.cC, r.Carrier2Damper);
    sub(g.J2Wish, g.cS, r.Wishbn2Carrier);
    sub(g.J2StrRod, g.cR, r.StrRod2Carrier);
    sub(g.BarJoint, g.BarPivot, r.StBar2StLink);
    sub(g.BarJoint, g.cL, r.StLink2StBar);

    double a[3];
    // The axis points upwards along the strut, from the lower to the upper damper point, and
    // becomes the y column of DampFrame.
    sub(g.DampUpp, g.DampLow, a);
    unit(a);
    damperFrame(a, r.DampFrame);

    /* both attachment points of every bushing at its position: undeflected at design */
    cpy(r.Vhcl2Damp->pDesign, pTop);
    sub(pTop, g.cD, r.Damp2Vhcl->pDesign);
    sub(pRod, g.cR, r.StrRod2StrRack->pDesign);
    // The rack's centre is shared, so both sides subtract the same I->rack from their own rod
    // bushing.
    sub(pRod, I->rack, r.StrRack2StrRod->pDesign);
    sub(pLink, g.cL, r.StLink2Carrier->pDesign);
    sub(pLink, g.cC, r.Carrier2StLink->pDesign);
    sub(pWF, g.cS, r.Wish2MountF->pDesign);
    sub(pWR, g.cS, r.Wish2MountR->pDesign);
    // The mount side of the wishbone bushings follows the same split as the bar pivot: from the
    // subframe's centre, or in vehicle axes.
    if constexpr (kExt<M>) {
        sub(pWF, I->sub, r.Mount2WishF->pDesign);
        sub(pWR, I->sub, r.Mount2WishR->pDesign);
    } else {
        cpy(r.Mount2WishF->pDesign, pWF);
        cpy(r.Mount2WishR->pDesign, pWR);
    }
    // The upper points move with the strut and the lower ones with the carrier. Despite WC in the
    // names, the lower points are measured from the carrier's centre cC, not from the wheel
    // centre.
    sub(g.DampUpp, g.cD, r.DampFrc2Damp->pDesign);
    sub(g.DampLow, g.cC, r.DampFrc2WC->pDesign);
    sub(g.SpringUpp, g.cD, r.SpringFrc2Damp->pDesign);
    sub(g.SpringLow, g.cC, r.SpringFrc2WC->pDesign);
    // One rim radius straight below the wheel centre, so a radius of 0.2 gives (0, 0, -0.2).
    // Tire[s].RimRadius must be set before this point.
    const double plung[3] = {0, 0, -I->fr.Tire[s].RimRadius};
    cpy(r.Wheel2Plung->pDesign, plung);
    g.lever = g.BarPivot[0] - g.BarJoint[0];
}

/* The rack (and for Extend the subframe and the steering box) from their bushings' positions. */
template <class M> void sharedGeometry(Inst<M>* I)
{
    M& m = I->m;
    // Runs before sideGeometry, which measures from the centres found here. It needs bushing
    // positions only, no wheel data.
    if constexpr (kExt<M>) {
        Mount mt[4];
        mounts(m, mt);
        // The subframe's centre is the plain mean of its four mounts, whatever mass it carries. x
        // values of 1.2, 0.8, 1.2 and 0.8 give 1.0.
        for (int k = 0; k < 3; k++)
            I->sub[k] = 0.25 * (mt[0].b->pos[k] + mt[1].b->pos[k] + mt[2].b->pos[k] + mt[3].b->pos[k]);
        mid(m.Bush.SubL2StrBox.pos, m.Bush.SubR2StrBox.pos, I->box);
        mid(m.Bush.StrRodL2Rack.pos, m.Bush.StrRodR2Rack.pos, I->rack);
        cpy(m.Subframe.pos, I->sub);
        cpy(m.SteerBox.pos, I->box);
        cpy(m.SteerRack.pos, I->rack);
        cpy(m.Vhcl2Sub, I->sub);
        cpy(m.Vhcl2StrBox, I->box);
        // In Extend the rack hangs on the steering box, so its offset starts at the box's centre;
        // in the plain kind it is taken from the vehicle.
        sub(I->rack, I->box, m.StrBox2StrRack);
        for (const Mount& x : mt) {
            sub(x.b->pos, I->sub, x.onSub->pDesign);
            cpy(x.onVhcl->pDesign, x.b->pos);
        }
        // Each box bushing is written twice, from the subframe's centre and from the box's centre,
        // so that both points coincide in space at design.
        sub(m.Bush.SubL2StrBox.pos, I->sub, m.Sub2StrBoxL.pDesign);
        sub(m.Bush.SubR2StrBox.pos, I->sub, m.Sub2StrBoxR.pDesign);
        sub(m.Bush.SubL2StrBox.pos, I->box, m.StrBox2SubL.pDesign);
        sub(m.Bush.SubR2StrBox.pos, I->box, m.StrBox2SubR.pDesign);
    } else {
        // With no box or subframe, the rack's middle between the two rod bushings is all that is
        // shared.
        mid(m.Bush.StrRodL2Rack.pos, m.Bush.StrRodR2Rack.pos, I->rack);
        cpy(m.Vhcl2StrRack, I->rack);
    }
}

/* One layout for both kinds; the subframe and the box bring no points of their own. */
template <class M> void buildAnim(Inst<M>* I)
{
    // The head is two big-endian 16-bit values, and the axle number in the second comes from the
    // frame. The packet is built once, from design values, as the last step of hookRead.
    putBE16(I->anim, 40);
    putBE16(I->anim + 2, I->fr.SuspNo);
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        const SideGeo& g = I->g[s];
        double pivot[3];
        // Adds the subframe's centre back to the offset stored by sideGeometry, which returns the
        // pivot to vehicle axes like the other points.
        if constexpr (kExt<M>)
            for (int k = 0; k < 3; k++)
                pivot[k] = I->sub[k] + r.Mount2StabiBar[k];
        else
            cpy(pivot, g.BarPivot);
        // The order of these points is the packet's layout. The rack's centre is shared but is
        // sent with each side, as every side is drawn relative to its own wheel centre.
        const double* pts[11] = {r.bTop->pos, r.bWF->pos, r.bWR->pos, I->rack, pivot,
                                 r.bRod->pos, g.DampLow, g.J2Wish, g.J2StrRod, r.bLink->pos,
                                 g.BarJoint};
        float v[39];
        // The difference is formed in double and narrowed afterwards, so the rounding to float
        // acts on the small offset and not on the full coordinate.
        for (int p = 0; p < 11; p++)
            for (int k = 0; k < 3; k++)
                v[3 * p + k] = static_cast<float>(pts[p][k] - g.WC[k]);
        // Slots 0 to 32 hold the points, 33 to 35 the front bushing's angles and 36 to 38 those of
        // the rear one.
        frameAngles(r.bWF->TrFrBush2Bdy, v + 33);
        frameAngles(r.bWR->TrFrBush2Bdy, v + 36);
        // The left side starts at byte 4 and the right at 4 + 156 = 160. The right side's last
        // float, i = 38, starts at 312 and ends with byte 315, the end of the buffer.
        for (int i = 0; i < 39; i++)
            putBEf(I->anim + 4 + 156 * s + 4 * i, v[i]);
    }
}

/* ---------------- the kind's hooks ---------------- */

template <class M> int hookRead(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    // The order is reading, shared geometry, side geometry, binding, animation; each step uses
    // what the one before has left. -1 stands for a failed read or bind.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    m.IntegMode = 1;
    m.theta = 1.0;
    // The rack is driven by the steering input that hookSetInputs writes into StrRack.
    cfg->Use_qSteer = 1;

    double ref[3];
    if (readRefAndTires(f, inf, cfg, ref) != 0)
        return -1;
    cpy(I->ref, ref);
    // Only the plain kind has these keys under "Vehicle" and reads them ahead of its bodies.
    // Extend reads its strut tops and bar bearings within readBodies.
    if constexpr (!kExt<M>) {
        readBush(f, inf, "Vehicle", "2DampL", &m.Bush.Vhcl2DampL);
        readBush(f, inf, "Vehicle", "2DampR", &m.Bush.Vhcl2DampR);
        if (readPoint(inf, "Vehicle.Joint2StBarL.pos", I->g[0].BarPivot) != 0
            || readPoint(inf, "Vehicle.Joint2StBarR.pos", I->g[1].BarPivot) != 0)
            return -1;
    }

    // The wheels come from the configuration, not from the axle's own keys: WheelBdy to the left,
    // WheelBdyOpp to the right. They are copied because the shift by the reference point must not
    // change the caller's bodies.
    MassBody_Copy(&m.WheelL, cfg->WheelBdy);
    MassBody_Copy(&m.WheelR, cfg->WheelBdyOpp);
    for (int k = 0; k < 3; k++) {
        m.WheelL.pos[k] += ref[k];
        m.WheelR.pos[k] += ref[k];
    }
    // Must follow the shift; every later offset to the wheel uses these two points.
    cpy(I->g[0].WC, m.WheelL.pos);
    cpy(I->g[1].WC, m.WheelR.pos);

    if (readBodies(I, inf) != 0)
        return -1;
    // Returns 0 although nothing has been bound: B, Mbs and the three coordinate tables are not
    // set on this path. The flag, not the return value, tells the caller so.
    if (f->BushReadFailed)
        return 0;

    sharedGeometry(I);
    sideGeometry(I, 0);
    sideGeometry(I, 1);
    if constexpr (kExt<M>) {
        if (Susp_McPhersonExtend_Bind(&m) != 0)
            return -1;
        // The table holds three blocks of SUSP_MCPHEXT_NQ entries: accelerations first, then
        // velocities, then positions. Position i is thus qTab[2 * NQ + i]. The plain record has
        // three separate tables instead.
        f->qRef = m.qTab + 2 * SUSP_MCPHEXT_NQ;
        f->qpRef = m.qTab + SUSP_MCPHEXT_NQ;
        f->qppRef = m.qTab;
    } else {
        if (Susp_McPherson_Bind(&m) != 0)
            return -1;
        f->qRef = m.qRef;
        f->qpRef = m.qpRef;
        f->qppRef = m.qppRef;
    }
    // These pointers lead into the record of the same instance, so they live and move with it and
    // are not to be freed on their own.
    f->B = m.B;
    f->Mbs = &m.Mbs;
    buildAnim(I);
    return 0;
}

template <class M> void hookSetInputs(tSuspMBSFrame* f, const tSuspKnCIF* main, const tSuspKnCIF* opp)
{
    // main feeds the left wheel and opp the right. Only x and y of the force are passed on, but
    // all three torque components.
    M& m = inst<M>(f)->m;
    /* the vertical load enters through the tire link, never as a force */
    if constexpr (kExt<M>) {
        m.WhlL.Frc[0] = main->Frc2WC[0], m.WhlL.Frc[1] = main->Frc2WC[1];
        m.WhlR.Frc[0] = opp->Frc2WC[0], m.WhlR.Frc[1] = opp->Frc2WC[1];
        for (int k = 0; k < 3; k++) {
            m.WhlL.Trq[k] = main->Trq2WC[k];
            m.WhlR.Trq[k] = opp->Trq2WC[k];
        }
    } else {
        m.WhlL.Frc2WC[0] = main->Frc2WC[0], m.WhlL.Frc2WC[1] = main->Frc2WC[1];
        m.WhlR.Frc2WC[0] = opp->Frc2WC[0], m.WhlR.Frc2WC[1] = opp->Frc2WC[1];
        for (int k = 0; k < 3; k++) {
            m.WhlL.Trq2WC[k] = main->Trq2WC[k];
            m.WhlR.Trq2WC[k] = opp->Trq2WC[k];
        }
    }
    // One rack serves both wheels, so its travel, speed and acceleration come from main alone; the
    // steering values in opp are not used.
    m.StrRack.t_y = main->qSteer;
    m.StrRack.v_y = main->qpSteer;
    m.StrRack.a_y = main->qppSteer;
}

template <class M> void hookKin(tSuspMBSFrame* f)
{
    if constexpr (kExt<M>)
        Susp_McPhersonExtend_MV_Kin_Calc(&inst<M>(f)->m);
    else
        Susp_McPherson_MV_Kin_Calc(&inst<M>(f)->m);
}

template <class M> void hookForceElemGeometry(tSuspMBSFrame* f)
{
    // Turns the present positions of the force points into lengths and directions. It must run
    // after the kinematics of the same state and before hookForces and hookKinValues, which read
    // the results.
    Inst<M>* I = inst<M>(f);
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        SideGeo& g = I->g[s];
        f->lSpring[s] = elemGeo(r.SpringFrc2Damp->t_0, r.SpringFrc2WC->t_0, g.springAxis);
        f->lDamp[s] = elemGeo(r.DampFrc2Damp->t_0, r.DampFrc2WC->t_0, g.dampAxis);
        // The buffer sits on the strut and shares the damper's length. hookForces accordingly adds
        // its force to the damper's along one axis.
        f->lBuf[s] = f->lDamp[s];
        double sb, cb;
        // The bar end moves by lever * sin(r_y), and its derivative by the angle, lever *
        // cos(r_y), is the effective lever. With a lever of 0.3 and an angle of 0.1 rad these are
        // about 0.02995 and 0.2985.
        detmath::sincos(r.BarHalf->r_y, &sb, &cb);
        f->sStabi[s] = g.lever * sb;
        f->StabiLever[s] = g.lever * cb;
    }
}

template <class M> void hookForces(tSuspMBSFrame* f, double h)
{
    // Turns the frame's scalar forces into vectors in the record, then evaluates the bushings with
    // the step h. The scalars in f and the axes in g must both belong to the current state.
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        const SideGeo& g = I->g[s];
        for (int k = 0; k < 3; k++) {
            r.SpringFrc[k] = g.springAxis[k] * f->FrcSpring[s];
            r.DamperFrc[k] = g.dampAxis[k] * (f->FrcDamp[s] + f->FrcBuf[s]);
        }
        // The tire's force is computed into f->Tire[s] first and then copied, so the record gets
        // this step's value.
        SuspMBS_LinkFrc(&f->Tire[s], r.Wheel2Plung);
        *r.Frc2Wheel = f->Tire[s].Frc;
    }
    // One torque serves the whole bar; the records keep it under different names.
    if constexpr (kExt<M>)
        m.StabiBar.Trq_y = f->TrqStabi;
    else
        m.Trq_y = f->TrqStabi;
    // The order of the two points is not uniform. Here the vehicle's point comes first, while the
    // wishbone, rod, link and mount calls below begin with the suspension part's own point. Keep
    // each pair as it stands.
    SuspMBS_BushFrc(&m.Bush.Vhcl2DampL, &m.Vhcl2DampL, &m.DampL2Vhcl, h);
    SuspMBS_BushFrc(&m.Bush.Vhcl2DampR, &m.Vhcl2DampR, &m.DampR2Vhcl, h);
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        SuspMBS_BushFrc(r.bWF, r.Wish2MountF, r.Mount2WishF, h);
        SuspMBS_BushFrc(r.bWR, r.Wish2MountR, r.Mount2WishR, h);
    }
    if constexpr (kExt<M>) {
        SuspMBS_BushFrc(&m.Bush.SubFL2Vhcl, &m.SubFL2Vhcl, &m.Vhcl2SubFL, h);
        SuspMBS_BushFrc(&m.Bush.SubFR2Vhcl, &m.SubFR2Vhcl, &m.Vhcl2SubFR, h);
        SuspMBS_BushFrc(&m.Bush.SubRL2Vhcl, &m.SubRL2Vhcl, &m.Vhcl2SubRL, h);
        SuspMBS_BushFrc(&m.Bush.SubRR2Vhcl, &m.SubRR2Vhcl, &m.Vhcl2SubRR, h);
        // The subframe's point comes first here, although in the mount calls above the subframe is
        // also the first body and the vehicle the second.
        SuspMBS_BushFrc(&m.Bush.SubL2StrBox, &m.Sub2StrBoxL, &m.StrBox2SubL, h);
        SuspMBS_BushFrc(&m.Bush.SubR2StrBox, &m.Sub2StrBoxR, &m.StrBox2SubR, h);
    }
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        SuspMBS_BushFrc(r.bRod, r.StrRod2StrRack, r.StrRack2StrRod, h);
    }
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        SuspMBS_BushFrc(r.bLink, r.StLink2Carrier, r.Carrier2StLink, h);
    }
}

template <class M> void hookDyn(tSuspMBSFrame* f, double h, double w)
{
    if constexpr (kExt<M>)
        Susp_McPhersonExtend_MV_Dyn_Calc(&inst<M>(f)->m, h, w);
    else
        Susp_McPherson_MV_Dyn_Calc(&inst<M>(f)->m, h, w);
}

template <class M> void hookKinValues(tSuspMBSFrame* f, tSuspKnCIF* left, tSuspKnCIF* right)
{
    // Fills the first ten map values of each side: 0 to 2 wheel travel, 3 to 5 wheel angles, 6 to
    // 9 spring, damper, buffer and stabiliser. hookForceElemGeometry must have run for this state,
    // since the last four are only copied.
    Inst<M>* I = inst<M>(f);
    tSuspKnCIF* side[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        SideGeo& g = I->g[s];
        double* K = side[s]->Kin;
        // Travel is measured from the design position, so it is zero there and not the wheel's
        // coordinate.
        sub(r.Whl->t, g.WC, K);
        SuspMBS_AnglesZXY(r.Whl->Tr2Fr0, K + 3);
        K[6] = f->lSpring[s];
        K[7] = f->lDamp[s];
        K[8] = f->lBuf[s];
        K[9] = f->sStabi[s];
        // Wheel height now minus the front wishbone bushing's height at design, which does not
        // move: 0.33 and 0.20 give 0.13.
        g.tzRefWish = r.Whl->t[2] - r.bWF->pos[2];
    }
}

template <class M> void hookMapExtras(tSuspMBSFrame* f, int s, double* v)
{
    // Twelve values: rotations front and rear, then translations front and rear. They follow the
    // ten of hookKinValues, so v[0] here is entry 10 of the full row that hookSecSpring reads.
    SideRec<M> r = sideRec(inst<M>(f), s);
    for (int k = 0; k < 3; k++) {
        v[k] = r.bWF->r[k];
        v[3 + k] = r.bWR->r[k];
        v[6 + k] = r.bWF->t[k];
        v[9 + k] = r.bWR->t[k];
    }
}

template <class M> double hookSecSpring(tSuspMBSFrame* f, int s, int set, const double* v, const double* d)
{
    // v and d are full rows with equal layout. The offsets 10, 13, 16 and 19 are the ten kinematic
    // values plus the four triples of hookMapExtras, so a change of order there must be repeated
    // here. The result is the sum over both wishbone bushings.
    SideRec<M> r = sideRec(inst<M>(f), s);
    return SuspMBS_RotFromAngles(r.bWF, set, v + 10, d + 10)
           + SuspMBS_RotFromAngles(r.bWR, set, v + 13, d + 13)
           + SuspMBS_BushSetState(r.bWF, set, v + 16, d + 16)
           + SuspMBS_BushSetState(r.bWR, set, v + 19, d + 19);
}

/* Start-condition unknowns: 30 of the strut corners, 9 more of Extend's subframe and box. */
template <class M> constexpr int kNPre = kExt<M> ? 39 : 30;

template <class M> void hookPreloadBase(tSuspMBSFrame* f, double* base)
{
    // Starting values for the unknowns of hookPreloadSet, with every bushing offset at zero.
    Inst<M>* I = inst<M>(f);
    for (int i = 0; i < kNPre<M>; i++)
        base[i] = 0.0;
    // Entries 0 and 1 are the tire offsets, which start from the wheel centre's height less the
    // nominal radius: 0.30 and 0.31 give -0.01.
    base[0] = I->g[0].WC[2] - f->Tire[0].NomRadius;
    base[1] = I->g[1].WC[2] - f->Tire[1].NomRadius;
}

inline void setLength0(tSuspMBS_Bush* b, double x, double y, double z)
{
    // The transform has to follow each change of Length0 so that the bushing's derived data match
    // the new offset.
    b->Length0[0] = x, b->Length0[1] = y, b->Length0[2] = z;
    SuspMBS_BushTransform(b);
}

/* The offsets in vehicle axes; shared unknowns go into every bushing that shares them. */
template <class M> void hookPreloadSet(tSuspMBSFrame* f, const double* p)
{
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    // The unknowns are 2 tire offsets, 5 for each wishbone and 3 for each strut top, rod and link
    // bushing: 2 + 10 + 18 = 30. Extend adds 5 for the box and 4 for the mounts, 39 in all. kNPre
    // and the tables in hookPreloadF must agree with this count.
    f->Tire[0].tz0 = p[0];
    f->Tire[1].tz0 = p[1];
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        // The left wishbone uses p[2] to p[6] and the right one p[7] to p[11]. Front and rear
        // bushing share the x offset q[0] but have their own y and z.
        const double* q = p + 2 + 5 * s;
        setLength0(r.bWF, q[0], q[1], q[2]);
        setLength0(r.bWR, q[0], q[3], q[4]);
    }
    setLength0(&m.Bush.Vhcl2DampL, p[12], p[13], p[14]);
    setLength0(&m.Bush.Vhcl2DampR, p[15], p[16], p[17]);
    setLength0(&m.Bush.StrRodL2Rack, p[18], p[19], p[20]);
    setLength0(&m.Bush.StrRodR2Rack, p[21], p[22], p[23]);
    setLength0(&m.Bush.StLinkL2WC, p[24], p[25], p[26]);
    setLength0(&m.Bush.StLinkR2WC, p[27], p[28], p[29]);
    if constexpr (kExt<M>) {
        // The two box bushings share the y offset p[31] and keep separate x and z.
        setLength0(&m.Bush.SubL2StrBox, p[30], p[31], p[32]);
        setLength0(&m.Bush.SubR2StrBox, p[33], p[31], p[34]);
        // All four mounts share x and y. The height is one value for the front pair, p[37], and
        // one for the rear pair, p[38].
        setLength0(&m.Bush.SubFL2Vhcl, p[35], p[36], p[37]);
        setLength0(&m.Bush.SubFR2Vhcl, p[35], p[36], p[37]);
        setLength0(&m.Bush.SubRL2Vhcl, p[35], p[36], p[38]);
        setLength0(&m.Bush.SubRR2Vhcl, p[35], p[36], p[38]);
    }
}

/* The accelerations in the unknowns' order; Extend's subframe about x and z (40, 38) stay
 * free. */
template <class M> void hookPreloadF(tSuspMBSFrame* f, double* out)
{
    // Entry i names the acceleration paired with unknown i; out[1], for instance, is the one
    // behind qppRef[4]. The plain table uses each index from 0 to 29 once. Both tables rest on the
    // coordinate order behind qppRef and on the unknowns' order in hookPreloadSet, so a change in
    // either means changing them.
    static const int plain[30] = {0,  4,  1,  2,  3,  17, 18, 16, 5,  6,  7,  28, 29, 27, 10,
                                  9,  8,  21, 20, 19, 12, 11, 23, 22, 15, 14, 13, 26, 25, 24};
    static const int ext[39] = {0,  4,  1,  2,  3,  23, 24, 22, 5,  6,  7,  34, 35,
                                33, 16, 15, 14, 27, 26, 25, 18, 17, 29, 28, 21, 20,
                                19, 32, 31, 30, 8,  9,  10, 37, 36, 11, 12, 13, 39};
    const int* order = kExt<M> ? ext : plain;
    for (int i = 0; i < kNPre<M>; i++)
        out[i] = *f->qppRef[order[i]];
}

inline void printVec(const char* name, const double* v)
{
    // The colon is joined to the name first so that the padding to 17 characters counts it and the
    // columns line up.
    char label[32];
    std::snprintf(label, sizeof label, "%s:", name);
    Log("%-17s %12g %12g %12g m\n", label, v[0], v[1], v[2]);
}

// Rows of the print tables. They only borrow pointers and live as long as the hookPrint call that
// builds them.
struct NamedBody { const tMassBody* b; const char* n; };
struct NamedVec { const char* n; const double* v; };
struct NamedPnt { const char* n; const tSuspMBS_Pnt* p; };
struct NamedBush { const char* n; const tSuspMBS_Bush* b; };

// Declared without a general body; the two specialisations below are the only definitions, because
// the records differ in nearly every list. Another record type would need its own.
template <class M> void hookPrint(tSuspMBSFrame* f);

/* The tables of the parameter print, in each kind's order. */
inline void printTables(tSuspMBSFrame* f, const NamedBody* bodies, size_t nb, const NamedVec* joints,
                        size_t nj, const NamedPnt* forces, size_t nf, const NamedBush* bushes,
                        size_t nu)
{
    // The heading uses the kind's own name, which is how the two prints can be told apart.
    Log("%s Axle Model Parameters\n", f->Kind->Name);
    Log("\n---- Bodies: --------------------------------------\n");
    for (size_t i = 0; i < nb; i++)
        MassBody_Print(bodies[i].b, bodies[i].n);
    Log("\n---- CoG to Joints: -------------------------------\n");
    for (size_t i = 0; i < nj; i++)
        printVec(joints[i].n, joints[i].v);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    // Prints the design offsets pDesign, not the present positions.
    for (size_t i = 0; i < nf; i++)
        printVec(forces[i].n, forces[i].p->pDesign);
    Log("\n---- Bushing: -------------------------------------\n");
    for (size_t i = 0; i < nu; i++)
        SuspMBS_PrintBush(bushes[i].n, bushes[i].b);
    Log("\n---- Tire l0/tz0: ------------------------------\n");
    // Values as they stand at the call; tz0 is one of the unknowns that hookPreloadSet overwrites.
    Log("TireL l0:       %12g\n", f->Tire[0].l0);
    Log("TireR l0:       %12g\n", f->Tire[1].l0);
    Log("TireL tz0:      %12g\n", f->Tire[0].tz0);
    Log("TireR tz0:      %12g\n", f->Tire[1].tz0);
    Log("\n");
}

template <> inline void hookPrint<tSuspMBS_McPherson>(tSuspMBSFrame* f)
{
    Inst<tSuspMBS_McPherson>* I = inst<tSuspMBS_McPherson>(f);
    tSuspMBS_McPherson& m = I->m;
    tMassBody& rack = I->rackBody;
    // sharedGeometry gives the plain kind's rack only a vector, not a body position, so the centre
    // is filled in here before the body is printed.
    cpy(rack.pos, I->rack);
    const NamedBody bodies[] = {
        {&m.WheelL, "Wheel L"}, {&m.WheelR, "Wheel R"}, {&m.CarrierL, "Carrier L"},
        {&m.CarrierR, "Carrier R"}, {&m.DamperL, "Damper L"}, {&m.DamperR, "Damper R"},
        {&m.WishLowL, "Wishbone L"}, {&m.WishLowR, "Wishbone R"}, {&rack, "SteerRack"},
        {&m.SteerRodL, "SteerRod L"}, {&m.SteerRodR, "SteerRod R"}, {&m.StabiBarL, "StabiBar L"},
        {&m.StabiBarR, "StabiBar R"}, {&m.StabiLinkL, "StabiLink L"}, {&m.StabiLinkR, "StabiLink R"}};
    const NamedVec joints[] = {
        {"Vhcl2CarrierL", m.Vhcl2CarrierL}, {"Vhcl2CarrierR", m.Vhcl2CarrierR},
        {"Vhcl2StrRack", m.Vhcl2StrRack}, {"Vhcl2StabiBarL", m.Vhcl2StabiBarL},
        {"Vhcl2StabiBarR", m.Vhcl2StabiBarR}, {"StrRod2CarrierL", m.StrRod2CarrierL},
        {"StrRod2CarrierR", m.StrRod2CarrierR}, {"Wishbn2CarrierL", m.Wishbn2CarrierL},
        {"Wishbn2CarrierR", m.Wishbn2CarrierR}, {"Carrier2WheelL", m.Carrier2WheelL},
        {"Carrier2WheelR", m.Carrier2WheelR}, {"Carrier2WishbnL", m.Carrier2WishbnL},
        {"Carrier2WishbnR", m.Carrier2WishbnR}, {"Carrier2StrRodL", m.Carrier2StrRodL},
        {"Carrier2StrRodR", m.Carrier2StrRodR}, {"Carrier2DamperL", m.Carrier2DamperL},
        {"Carrier2DamperR", m.Carrier2DamperR}, {"StBar2StLinkL", m.StBar2StLinkL},
        {"StBar2StLinkR", m.StBar2StLinkR}, {"StLink2StBarL", m.StLink2StBarL},
        {"StLink2StBarR", m.StLink2StBarR}};
    // Vehicle-side points run left then right for each place (FL, FR), wishbone-side points run
    // side by side (FL, RL). The row order is the output's order.
    const NamedPnt forces[] = {
        {"Vhcl2DampL", &m.Vhcl2DampL}, {"Vhcl2DampR", &m.Vhcl2DampR},
        {"Vhcl2WishFL", &m.Vhcl2WishFL}, {"Vhcl2WishFR", &m.Vhcl2WishFR},
        {"Vhcl2WishRL", &m.Vhcl2WishRL}, {"Vhcl2WishRR", &m.Vhcl2WishRR},
        {"Carrier2StLinkL", &m.Carrier2StLinkL}, {"Carrier2StLinkR", &m.Carrier2StLinkR},
        {"Wheel2PlungL", &m.Wheel2PlungL}, {"Wheel2PlungR", &m.Wheel2PlungR},
        {"DampL2Vhcl", &m.DampL2Vhcl}, {"DampR2Vhcl", &m.DampR2Vhcl},
        {"Wishbn2VhclFL", &m.Wishbn2VhclFL}, {"Wishbn2VhclRL", &m.Wishbn2VhclRL},
        {"Wishbn2VhclFR", &m.Wishbn2VhclFR}, {"Wishbn2VhclRR", &m.Wishbn2VhclRR},
        {"StrRack2StrRodL", &m.StrRack2StrRodL}, {"StrRack2StrRodR", &m.StrRack2StrRodR},
        {"StrRod2StrRackL", &m.StrRod2StrRackL}, {"StrRod2StrRackR", &m.StrRod2StrRackR},
        {"StLink2CarrierL", &m.StLink2CarrierL}, {"StLink2CarrierR", &m.StLink2CarrierR},
        {"SpringFrc2DampL", &m.SpringFrc2DampL}, {"SpringFrc2DampR", &m.SpringFrc2DampR},
        {"DampFrc2DampL", &m.DampFrc2DampL}, {"DampFrc2DampR", &m.DampFrc2DampR},
        {"SpringFrc2WCL", &m.SpringFrc2WCL}, {"SpringFrc2WCR", &m.SpringFrc2WCR},
        {"DampFrc2WCL", &m.DampFrc2WCL}, {"DampFrc2WCR", &m.DampFrc2WCR}};
    const NamedBush bushes[] = {
        {"Vhcl2DampL", &m.Bush.Vhcl2DampL}, {"Vhcl2DampR", &m.Bush.Vhcl2DampR},
        {"WishLF2Vhcl", &m.Bush.WishLF2Vhcl}, {"WishRF2Vhcl", &m.Bush.WishRF2Vhcl},
        {"WishLR2Vhcl", &m.Bush.WishLR2Vhcl}, {"WishRR2Vhcl", &m.Bush.WishRR2Vhcl},
        {"StrRodL2Rack", &m.Bush.StrRodL2Rack}, {"StrRodR2Rack", &m.Bush.StrRodR2Rack},
        {"StLinkL2WC", &m.Bush.StLinkL2WC}, {"StLinkR2WC", &m.Bush.StLinkR2WC}};
    printTables(f, bodies, std::size(bodies), joints, std::size(joints), forces, std::size(forces),
                bushes, std::size(bushes));
}

template <> inline void hookPrint<tSuspMBS_McPhersonExtend>(tSuspMBSFrame* f)
{
    // The rack needs no extra step here: it is a body of the record and got its position in
    // sharedGeometry.
    tSuspMBS_McPhersonExtend& m = inst<tSuspMBS_McPhersonExtend>(f)->m;
    const NamedBody bodies[] = {
        {&m.Subframe, "Subframe"}, {&m.CarrierL, "Carrier L"}, {&m.CarrierR, "Carrier R"},
        {&m.DamperL, "Damper L"}, {&m.DamperR, "Damper R"}, {&m.WishboneL, "Wishbone L"},
        {&m.WishboneR, "Wishbone R"}, {&m.SteerBox, "SteerBox"}, {&m.SteerRack, "SteerRack"},
        {&m.SteerRodL, "SteerRod L"}, {&m.SteerRodR, "SteerRod R"}, {&m.StabiBarL, "StabiBar L"},
        {&m.StabiBarR, "StabiBar R"}, {&m.StabiLinkL, "StabiLink L"},
        {&m.StabiLinkR, "StabiLink R"}, {&m.WheelL, "Wheel L"}, {&m.WheelR, "Wheel R"}};
    const NamedVec joints[] = {
        {"Vhcl2Sub", m.Vhcl2Sub}, {"Vhcl2CarrierL", m.Vhcl2CarrierL},
        {"Vhcl2CarrierR", m.Vhcl2CarrierR}, {"Vhcl2StrBox", m.Vhcl2StrBox},
        {"Sub2StabiBarL", m.Sub2StabiBarL}, {"Sub2StabiBarR", m.Sub2StabiBarR},
        {"StrBox2StrRack", m.StrBox2StrRack}, {"StrRod2CarrierL", m.StrRod2CarrierL},
        {"StrRod2CarrierR", m.StrRod2CarrierR}, {"Wishbn2CarrierL", m.Wishbn2CarrierL},
        {"Wishbn2CarrierR", m.Wishbn2CarrierR}, {"Carrier2WheelL", m.Carrier2WheelL},
        {"Carrier2WheelR", m.Carrier2WheelR}, {"Carrier2WishbnL", m.Carrier2WishbnL},
        {"Carrier2WishbnR", m.Carrier2WishbnR}, {"Carrier2StrRodL", m.Carrier2StrRodL},
        {"Carrier2StrRodR", m.Carrier2StrRodR}, {"Carrier2DamperL", m.Carrier2DamperL},
        {"Carrier2DamperR", m.Carrier2DamperR}, {"StBar2StLinkL", m.StBar2StLinkL},
        {"StBar2StLinkR", m.StBar2StLinkR}, {"StLink2StBarL", m.StLink2StBarL},
        {"StLink2StBarR", m.StLink2StBarR}};
    const NamedPnt forces[] = {
        {"SubFL2Vhcl", &m.SubFL2Vhcl}, {"SubRL2Vhcl", &m.SubRL2Vhcl},
        {"SubFR2Vhcl", &m.SubFR2Vhcl}, {"SubRR2Vhcl", &m.SubRR2Vhcl},
        {"Sub2WishFL", &m.Sub2WishFL}, {"Sub2WishFR", &m.Sub2WishFR},
        {"Sub2WishRL", &m.Sub2WishRL}, {"Sub2WishRR", &m.Sub2WishRR},
        {"Sub2StrBoxL", &m.Sub2StrBoxL}, {"Sub2StrBoxR", &m.Sub2StrBoxR},
        {"Vhcl2DampL", &m.Vhcl2DampL}, {"Vhcl2DampR", &m.Vhcl2DampR},
        {"Vhcl2SubFL", &m.Vhcl2SubFL}, {"Vhcl2SubRL", &m.Vhcl2SubRL},
        {"Vhcl2SubFR", &m.Vhcl2SubFR}, {"Vhcl2SubRR", &m.Vhcl2SubRR},
        {"Carrier2StLinkL", &m.Carrier2StLinkL}, {"Carrier2StLinkR", &m.Carrier2StLinkR},
        {"Wheel2PlungL", &m.Wheel2PlungL}, {"Wheel2PlungR", &m.Wheel2PlungR},
        {"DampL2Vhcl", &m.DampL2Vhcl}, {"DampR2Vhcl", &m.DampR2Vhcl},
        {"WishLow2SubFL", &m.WishLow2SubFL}, {"WishLow2SubRL", &m.WishLow2SubRL},
        {"WishLow2SubFR", &m.WishLow2SubFR}, {"WishLow2SubRR", &m.WishLow2SubRR},
        {"StrBox2SubL", &m.StrBox2SubL}, {"StrBox2SubR", &m.StrBox2SubR},
        {"StrRack2StrRodL", &m.StrRack2StrRodL}, {"StrRack2StrRodR", &m.StrRack2StrRodR},
        {"StrRod2StrRackL", &m.StrRod2StrRackL}, {"StrRod2StrRackR", &m.StrRod2StrRackR},
        {"StLink2CarrierL", &m.StLink2CarrierL}, {"StLink2CarrierR", &m.StLink2CarrierR},
        {"SpringFrc2DampL", &m.SpringFrc2DampL}, {"SpringFrc2DampR", &m.SpringFrc2DampR},
        {"DampFrc2DampL", &m.DampFrc2DampL}, {"DampFrc2DampR", &m.DampFrc2DampR},
        {"SpringFrc2WCL", &m.SpringFrc2WCL}, {"SpringFrc2WCR", &m.SpringFrc2WCR},
        {"DampFrc2WCL", &m.DampFrc2WCL}, {"DampFrc2WCR", &m.DampFrc2WCR}};
    // Lists all 16 bushings of the kind: ten of the strut corners and six of the subframe.
    const NamedBush bushes[] = {
        {"SubFL2Vhcl", &m.Bush.SubFL2Vhcl}, {"SubFR2Vhcl", &m.Bush.SubFR2Vhcl},
        {"SubRL2Vhcl", &m.Bush.SubRL2Vhcl}, {"SubRR2Vhcl", &m.Bush.SubRR2Vhcl},
        {"SubL2StrBox", &m.Bush.SubL2StrBox}, {"SubR2StrBox", &m.Bush.SubR2StrBox},
        {"Vhcl2DampL", &m.Bush.Vhcl2DampL}, {"Vhcl2DampR", &m.Bush.Vhcl2DampR},
        {"WishLF2Sub", &m.Bush.WishLF2Sub}, {"WishRF2Sub", &m.Bush.WishRF2Sub},
        {"WishLR2Sub", &m.Bush.WishLR2Sub}, {"WishRR2Sub", &m.Bush.WishRR2Sub},
        {"StrRodL2Rack", &m.Bush.StrRodL2Rack}, {"StrRodR2Rack", &m.Bush.StrRodR2Rack},
        {"StLinkL2WC", &m.Bush.StLinkL2WC}, {"StLinkR2WC", &m.Bush.StLinkR2WC}};
    printTables(f, bodies, std::size(bodies), joints, std::size(joints), forces, std::size(forces),
                bushes, std::size(bushes));
}

/* The subframe, the steering box and the rack take no part. */
template <class M> void hookGenCarrier(tSuspMBSFrame* f, double left[4], double right[4])
{
    // Lumps the parts that move with the wheel into one carrier per side: the carrier and the
    // stabiliser link in full, the strut, rod and wishbone by a share found from their two ends.
    // The wheel and the bar halves are not added.
    Inst<M>* I = inst<M>(f);
    double* out[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(I, s);
        const SideGeo& g = I->g[s];
        // Works on a local copy, so the record's carrier keeps its own mass.
        tMassBody G;
        MassBody_Copy(&G, r.Carrier);
        MassBody_Add(&G, r.Link);
        SuspMBS_AddScaledBody(&G, r.Damper, linkShare(g.DampUpp, g.DampLow));
        SuspMBS_AddScaledBody(&G, r.Rod, linkShare(r.bRod->pos, g.J2StrRod));
        double wm[3];
        // The inner end of the wishbone is the middle of its two bushings, the same point that
        // sideGeometry uses for its centre of mass.
        mid(r.bWF->pos, r.bWR->pos, wm);
        SuspMBS_AddScaledBody(&G, r.Wish, linkShare(wm, g.J2Wish));
        /* about the carrier's centre of mass, where the vehicle keeps its carrier: the
         * parallel-axis terms add to the inertia about the common centre */
        massAbout(G, g.cC, out[s]);
    }
}

template <class M> void hookInit(tSuspMBSFrame* f)
{
    if constexpr (kExt<M>)
        Susp_McPhersonExtend_MV_Init_Calc(&inst<M>(f)->m);
    else
        Susp_McPherson_MV_Init_Calc(&inst<M>(f)->m);
}

/* ---------------- quantities ---------------- */

inline void defVec(tDDictPrefix* p, const char* n, const char* u, double* a, bool dots)
{
    // dots selects between the two dictionary calls, and so the naming of the three components.
    if (dots)
        DDefVecDouble4(p, n, u, a, 0);
    else
        DDefVecDouble4NoDot(p, n, u, a, 0);
}

/* name.t, .v, .a without dots; rotation stem r_<seq> with dots. */
inline void defFree(tDDictPrefix* p, const char* body, double* t, double* v, double* a)
{
    char n[64];
    std::snprintf(n, sizeof n, "%s.t", body), defVec(p, n, "m", t, false);
    std::snprintf(n, sizeof n, "%s.v", body), defVec(p, n, "m/s", v, false);
    std::snprintf(n, sizeof n, "%s.a", body), defVec(p, n, "m/s^2", a, false);
}
inline void defRot3(tDDictPrefix* p, const char* body, const char* seq, double* r, double* rv,
                    double* ra)
{
    char n[64];
    std::snprintf(n, sizeof n, "%s.r_%s", body, seq), defVec(p, n, "rad", r, true);
    std::snprintf(n, sizeof n, "%s.rv_%s", body, seq), defVec(p, n, "rad/s", rv, true);
    std::snprintf(n, sizeof n, "%s.ra_%s", body, seq), defVec(p, n, "rad/s^2", ra, true);
}
/* Two angles a, b of sequence "ab" (angle, rate, acceleration each): .<b> before .<a>. */
inline void defRot2(tDDictPrefix* p, const char* body, const char* seq, double* const a[3],
                    double* const b[3])
{
    // For body "StrBox" and sequence "zx" the first pass defines StrBox.r_zx.x and then
    // StrBox.r_zx.z, followed by the rv and ra pairs. a and b each hold pointers to angle, rate
    // and acceleration in that order.
    static const char* const stem[3] = {"r", "rv", "ra"};
    static const char* const units[3] = {"rad", "rad/s", "rad/s^2"};
    char n[64];
    for (int i = 0; i < 3; i++) {
        std::snprintf(n, sizeof n, "%s.%s_%s.%c", body, stem[i], seq, seq[1]);
        DDefDouble4(p, n, units[i], b[i], 0);
        std::snprintf(n, sizeof n, "%s.%s_%s.%c", body, stem[i], seq, seq[0]);
        DDefDouble4(p, n, units[i], a[i], 0);
    }
}
/* r, rv, ra of one axis under "<body>.<stem>_<axis>". */
inline void defRot1(tDDictPrefix* p, const char* body, const char* axis, double* r, double* rv,
                    double* ra)
{
    char n[64];
    std::snprintf(n, sizeof n, "%s.r_%s", body, axis), DDefDouble4(p, n, "rad", r, 0);
    std::snprintf(n, sizeof n, "%s.rv_%s", body, axis), DDefDouble4(p, n, "rad/s", rv, 0);
    std::snprintf(n, sizeof n, "%s.ra_%s", body, axis), DDefDouble4(p, n, "rad/s^2", ra, 0);
}
/* A bushing's quantities under its group's prefix; the prefix goes back to the kind's. */
inline void defBush(tDDictPrefix* p, const char* S, const char* grp, const char* name,
                    tSuspMBS_Bush* b)
{
    // The prefix object is shared and changed in place. Without the reset at the end, every
    // quantity defined after a bushing would land under that bushing's group.
    DDictPrefixSet(p, "McPherson.%s.%s", S, grp);
    SuspMBS_BushName(p, name, b);
    DDictPrefixSet(p, "McPherson.%s.", S);
}

template <class M> void hookDefQuants(tSuspMBSFrame* f)
{
    Inst<M>* I = inst<M>(f);
    M& m = I->m;
    const char* S = SuspCorner_Name(f->SuspNo);
    // A repeated call keeps the existing prefix instead of creating a second one.
    if (I->pfx == nullptr)
        I->pfx = DDictPrefixNew("McPherson.%s.", S);
    tDDictPrefix* p = I->pfx;
    // From here on addresses inside the instance are registered, not values, so the instance must
    // not move while the dictionary uses them.
    DDefInt(p, "OSRate", "", &f->OSRate, 0);
    defFree(p, "WCL", m.WCL.t, m.WCL.v, m.WCL.a);
    defRot3(p, "WCL", "zxy", m.WCL.r_zxy, m.WCL.rv_zxy, m.WCL.ra_zxy);
    defFree(p, "WCR", m.WCR.t, m.WCR.v, m.WCR.a);
    defRot3(p, "WCR", "zxy", m.WCR.r_zxy, m.WCR.rv_zxy, m.WCR.ra_zxy);
    for (int s = 0; s < 2; s++) {
        auto& d = s ? m.DampR : m.DampL;
        const char* dn = s ? "DampR" : "DampL";
        char n[64];
        std::snprintf(n, sizeof n, "%s.t", dn), DDefDouble4(p, n, "m", &d.t, 0);
        std::snprintf(n, sizeof n, "%s.v", dn), DDefDouble4(p, n, "m/s", &d.v, 0);
        std::snprintf(n, sizeof n, "%s.a", dn), DDefDouble4(p, n, "m/s^2", &d.a, 0);
    }
    if constexpr (kExt<M>) {
        defBush(p, S, "WshbL.", "F2Sub", &m.Bush.WishLF2Sub);
        defBush(p, S, "WshbL.", "R2Sub", &m.Bush.WishLR2Sub);
        defRot3(p, "WshbL", "zyx", m.WshbL.r_zyx, m.WshbL.rv_zyx, m.WshbL.ra_zyx);
        defBush(p, S, "WshbR.", "F2Sub", &m.Bush.WishRF2Sub);
        defBush(p, S, "WshbR.", "R2Sub", &m.Bush.WishRR2Sub);
        defRot3(p, "WshbR", "zyx", m.WshbR.r_zyx, m.WshbR.rv_zyx, m.WshbR.ra_zyx);
        // Same order as the reading in readBodies, with names and bushings again joined by the
        // index.
        static const char* const sub[6] = {"FL2Vhcl", "RL2Vhcl", "FR2Vhcl", "RR2Vhcl", "L2StrBox",
                                           "R2StrBox"};
        tSuspMBS_Bush* sb[6] = {&m.Bush.SubFL2Vhcl, &m.Bush.SubRL2Vhcl, &m.Bush.SubFR2Vhcl,
                                &m.Bush.SubRR2Vhcl, &m.Bush.SubL2StrBox, &m.Bush.SubR2StrBox};
        for (int k = 0; k < 6; k++)
            defBush(p, S, "Subfrm.", sub[k], sb[k]);
        defFree(p, "Subfrm", m.Subfrm.t, m.Subfrm.v, m.Subfrm.a);
        defRot3(p, "Subfrm", "zyx", m.Subfrm.r_zyx, m.Subfrm.rv_zyx, m.Subfrm.ra_zyx);
    }
    DDefDouble4(p, "StrRack.t_y", "m", &m.StrRack.t_y, 0);
    DDefDouble4(p, "StrRack.v_y", "m/s", &m.StrRack.v_y, 0);
    DDefDouble4(p, "StrRack.a_y", "m/s^2", &m.StrRack.a_y, 0);
    if constexpr (kExt<M>) {
        for (int s = 0; s < 2; s++) {
            auto& r = s ? m.StrRodR : m.StrRodL;
            // Here the angles are named members z and x; the plain record keeps them in arrays
            // with z at 0 and x at 1. Both end up under the same quantity names.
            double* const z[3] = {&r.r_zx.z, &r.rv_zx.z, &r.ra_zx.z};
            double* const x[3] = {&r.r_zx.x, &r.rv_zx.x, &r.ra_zx.x};
            defBush(p, S, s ? "StrRodR." : "StrRodL.", "2StrRack", s ? &m.Bush.StrRodR2Rack : &m.Bush.StrRodL2Rack);
            defRot2(p, s ? "StrRodR" : "StrRodL", "zx", z, x);
        }
        defFree(p, "StrBox", m.StrBox.t, m.StrBox.v, m.StrBox.a);
        double* const z[3] = {&m.StrBox.r_zx.z, &m.StrBox.rv_zx.z, &m.StrBox.ra_zx.z};
        double* const x[3] = {&m.StrBox.r_zx.x, &m.StrBox.rv_zx.x, &m.StrBox.ra_zx.x};
        defRot2(p, "StrBox", "zx", z, x);
        DDefDouble4(p, "StabiBar.Trq_y", "Nm", &m.StabiBar.Trq_y, 0);
        defRot1(p, "StbBarL", "y", &m.StbBarL.r_y, &m.StbBarL.rv_y, &m.StbBarL.ra_y);
        defRot1(p, "StbBarR", "y", &m.StbBarR.r_y, &m.StbBarR.rv_y, &m.StbBarR.ra_y);
        for (int s = 0; s < 2; s++) {
            auto& k = s ? m.StbLinkR : m.StbLinkL;
            double* const y[3] = {&k.r_yx.y, &k.rv_yx.y, &k.ra_yx.y};
            double* const x[3] = {&k.r_yx.x, &k.rv_yx.x, &k.ra_yx.x};
            defBush(p, S, s ? "StbLinkR." : "StbLinkL.", "2WC", s ? &m.Bush.StLinkR2WC : &m.Bush.StLinkL2WC);
            defRot2(p, s ? "StbLinkR" : "StbLinkL", "yx", y, x);
        }
        defBush(p, S, "Vhcl.", "2DampL", &m.Bush.Vhcl2DampL);
        defBush(p, S, "Vhcl.", "2DampR", &m.Bush.Vhcl2DampR);
        DDefDouble4(p, "PlungL.Frc2Wheel", "N", &m.PlungL.Frc2Wheel, 0);
        DDefDouble4(p, "PlungR.Frc2Wheel", "N", &m.PlungR.Frc2Wheel, 0);
    } else {
        // The same quantity name as in Extend, although the torque lies directly in the plain
        // record.
        DDefDouble4(p, "StabiBar.Trq_y", "Nm", &m.Trq_y, 0);
        for (int s = 0; s < 2; s++) {
            auto& w = s ? m.WshbR : m.WshbL;
            defRot3(p, s ? "WshbR" : "WshbL", "zyx", w.r_zyx, w.rv_zyx, w.ra_zyx);
            auto& r = s ? m.StrRodR : m.StrRodL;
            double* const rz[3] = {&r.r[0], &r.rv[0], &r.ra[0]};
            double* const rx[3] = {&r.r[1], &r.rv[1], &r.ra[1]};
            defRot2(p, s ? "StrRodR" : "StrRodL", "zx", rz, rx);
            auto& b = s ? m.StbBarR : m.StbBarL;
            defRot1(p, s ? "StbBarR" : "StbBarL", "y", &b.r_y, &b.rv_y, &b.ra_y);
            auto& k = s ? m.StbLinkR : m.StbLinkL;
            // For the link the sequence is y then x, so index 0 is y here, unlike the rod above.
            double* const ky[3] = {&k.r[0], &k.rv[0], &k.ra[0]};
            double* const kx[3] = {&k.r[1], &k.rv[1], &k.ra[1]};
            defRot2(p, s ? "StbLinkR" : "StbLinkL", "yx", ky, kx);
            DDefDouble4(p, s ? "PlungR.Frc2Wheel" : "PlungL.Frc2Wheel", "N",
                        s ? &m.Frc2WheelR : &m.Frc2WheelL, 0);
        }
        /* the bushings under their own prefixes */
        struct { const char* grp; const char* name; tSuspMBS_Bush* b; } bushes[10] = {
            {"WshbL.", "F2Vhcl", &m.Bush.WishLF2Vhcl}, {"WshbL.", "R2Vhcl", &m.Bush.WishLR2Vhcl},
            {"WshbR.", "F2Vhcl", &m.Bush.WishRF2Vhcl}, {"WshbR.", "R2Vhcl", &m.Bush.WishRR2Vhcl},
            {"StrRodL.", "2StrRack", &m.Bush.StrRodL2Rack}, {"StrRodR.", "2StrRack", &m.Bush.StrRodR2Rack},
            {"StbLinkL.", "2WC", &m.Bush.StLinkL2WC}, {"StbLinkR.", "2WC", &m.Bush.StLinkR2WC},
            {"Vhcl.", "2DampL", &m.Bush.Vhcl2DampL}, {"Vhcl.", "2DampR", &m.Bush.Vhcl2DampR}};
        for (const auto& b : bushes)
            defBush(p, S, b.grp, b.name, b.b);
    }
    /* the kind's own name: a McPherson axle in the list does not declare Extend's */
    if (SimParam_IsAddQuant(f->Kind->Name)) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &I->g[0].tzRefWish, 0);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &I->g[1].tzRefWish, 0);
    }
}

template <class M> void hookFreeBushes(tSuspMBSFrame* f)
{
    // Frees the five bushings of each side, and for Extend also the six of the subframe: 10 or 16,
    // each reached once. A bushing added to a record has to be added here too.
    M& m = inst<M>(f)->m;
    for (int s = 0; s < 2; s++) {
        SideRec<M> r = sideRec(inst<M>(f), s);
        for (tSuspMBS_Bush* b : {r.bTop, r.bWF, r.bWR, r.bRod, r.bLink})
            freeBush(b);
    }
    if constexpr (kExt<M>)
        for (tSuspMBS_Bush* b : {&m.Bush.SubL2StrBox, &m.Bush.SubR2StrBox, &m.Bush.SubFL2Vhcl,
                                 &m.Bush.SubRL2Vhcl, &m.Bush.SubFR2Vhcl, &m.Bush.SubRR2Vhcl})
            freeBush(b);
}

template <class M> tSuspMBSKind makeKind(const char* name, int nQ)
{
    // The braces zero the table, so a hook that is not assigned below stays null.
    tSuspMBSKind k {};
    k.Name = name;
    k.LowName = "mcpherson";
    k.nQ = nQ;
    // Taken from the same constant that bounds the loops in hookPreloadBase and hookPreloadF, so
    // the three cannot drift apart.
    k.nPre = kNPre<M>;
    // 10 values from hookKinValues and 12 from hookMapExtras. hookSecSpring reads up to index 19 +
    // 2 = 21, the last of the 22.
    k.nMapVal = 22;
    k.OSRateDefault = 2;
    k.NegateForces = 1;
    // Naming each hook with M instantiates it for this record, so a field missing from the record
    // shows up when the kind is compiled.
    k.Read = hookRead<M>;
    k.SetInputs = hookSetInputs<M>;
    k.Kin = hookKin<M>;
    k.ForceElemGeometry = hookForceElemGeometry<M>;
    k.Forces = hookForces<M>;
    k.Dyn = hookDyn<M>;
    k.KinValues = hookKinValues<M>;
    k.MapExtras = hookMapExtras<M>;
    k.SecSpring = hookSecSpring<M>;
    k.PreloadSet = hookPreloadSet<M>;
    k.PreloadBase = hookPreloadBase<M>;
    k.PreloadF = hookPreloadF<M>;
    k.Print = hookPrint<M>;
    k.GenCarrier = hookGenCarrier<M>;
    k.Init = hookInit<M>;
    k.DefQuants = hookDefQuants<M>;
    k.FreeBushes = hookFreeBushes<M>;
    return k;
}

} // namespace mcph

#endif
