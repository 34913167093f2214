/*
 * The multibody suspension kind "McPhersonExtend": the steered strut axle of the McPherson kind
 * whose lower wishbones, stabiliser bar and steering box sit on an elastically mounted subframe
 * (four bushings to the vehicle, two to the steering box); on the frame of SuspMBSFrame.h, with
 * its equations in vehicle/generated/Susp_McPhersonExtend.cpp.
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its record and its
 * scratch. No locks.
 */
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBS_McPhersonExtend.h"

#include "core/Log.h"
#include "core/Model.h"
#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/generated/Susp_McPhersonExtend.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr double kDeg = 0.017453292;
constexpr int kAnimBytes = 316;
constexpr int kNPre = 39;

/* Design points of one side, vehicle axes (m). */
struct SideGeo {
    double WC[3];            /* wheel centre with the reference offset */
    double J2Wish[3], J2StrRod[3];
    double SpringUpp[3], SpringLow[3], DampUpp[3], DampLow[3];
    double BarPivot[3];      /* the bar half's bearing on the subframe */
    double BarJoint[3];      /* the link's joint on the bar half */
    double cC[3], cD[3], cS[3], cR[3], cL[3];   /* centres of mass */
    double lever;            /* stabiliser lever, m */
    double springAxis[3], dampAxis[3];
    double tzRefWish;        /* m, result value */
};

struct McPhXInst {
    tSuspMBSFrame fr;        /* first: the frame's view of the instance */
    tSuspMBS_McPhersonExtend m;
    SideGeo g[2];
    double rack[3], sub[3], box[3];   /* centres of mass of rack, subframe, steering box */
    double ref[3];           /* "RefPointInputSystem" */
    unsigned char anim[kAnimBytes];
    tDDictPrefix* pfx;
};

McPhXInst* inst(tSuspMBSFrame* f) { return reinterpret_cast<McPhXInst*>(f); }

void sub(const double* a, const double* b, double* o)
{
    for (int k = 0; k < 3; k++)
        o[k] = a[k] - b[k];
}
void mid(const double* a, const double* b, double* o)
{
    for (int k = 0; k < 3; k++)
        o[k] = 0.5 * (a[k] + b[k]);
}
void copy3(double* o, const double* a) { std::memcpy(o, a, 3 * sizeof(double)); }
double norm(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
void cross(const double* a, const double* b, double* o)
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}
void unit(double* v)
{
    const double n = norm(v);
    if (n > 0)
        for (int k = 0; k < 3; k++)
            v[k] /= n;
}

int readPoint(tInfo* inf, const char* key, double* p)
{
    int rows = 0;
    double buf[3] = {};
    if (iGetTableBuf(inf, key, buf, 3, 3, &rows) != 0)
        return -1;
    std::memcpy(p, buf, sizeof buf);
    return 0;
}

/* Bushing reads go on after a failure; the frame fails New once all are read. */
void readBush(McPhXInst* I, tInfo* inf, const char* body, const char* name, tSuspMBS_Bush* b)
{
    if (SuspMBS_ReadBush(inf, body, name, b) != 0 || SuspMBS_BushIncomplete(b))
        I->fr.BushReadFailed = 1;
}

int readBody(tInfo* inf, const char* name, tMassBody* b)
{
    return SuspMBS_ReadBody(inf, name, b);
}

/* The strut's axes from its axis a: columns x, y = a, z. */
void damperFrame(const double* a, double* C)
{
    const double ex[3] = {1, 0, 0};
    double z[3], x[3];
    cross(ex, a, z);
    unit(z);
    cross(a, z, x);
    unit(x);
    for (int r = 0; r < 3; r++) {
        C[3 * r] = x[r];
        C[3 * r + 1] = a[r];
        C[3 * r + 2] = z[r];
    }
}

/* The record's fields of one side. */
struct SideRec {
    tMassBody *Wheel, *Carrier, *Damper, *Wish, *Rod, *Bar, *Link;
    double *Vhcl2Carrier, *Carrier2Wheel, *Carrier2Wishbn, *Carrier2StrRod, *Carrier2Damper,
        *Wishbn2Carrier, *StrRod2Carrier, *Sub2StabiBar, *StBar2StLink, *StLink2StBar,
        *DampFrame, *toe, *camber;
    tSuspMBS_Pnt *Vhcl2Damp, *Damp2Vhcl, *StrRod2StrRack, *StrRack2StrRod, *StLink2Carrier,
        *Carrier2StLink, *WishLow2SubF, *Sub2WishF, *WishLow2SubR, *Sub2WishR, *DampFrc2Damp,
        *DampFrc2WC, *SpringFrc2Damp, *SpringFrc2WC, *Wheel2Plung;
    tSuspMBS_Bush *bTop, *bWF, *bWR, *bRod, *bLink;
    tSuspMcPhX_Wheel* Whl;
    tSuspMcPhX_StbBar* BarHalf;
    double *SpringFrc, *DamperFrc, *Frc2Wheel;
};

#define MCPHX_SIDE(S)                                                                            \
    SideRec {&m.Wheel##S, &m.Carrier##S, &m.Damper##S, &m.Wishbone##S, &m.SteerRod##S,           \
             &m.StabiBar##S, &m.StabiLink##S, m.Vhcl2Carrier##S, m.Carrier2Wheel##S,             \
             m.Carrier2Wishbn##S, m.Carrier2StrRod##S, m.Carrier2Damper##S, m.Wishbn2Carrier##S, \
             m.StrRod2Carrier##S, m.Sub2StabiBar##S, m.StBar2StLink##S, m.StLink2StBar##S,       \
             m.DampFrame##S, &m.StaticToe##S, &m.StaticCamber##S, &m.Vhcl2Damp##S,               \
             &m.Damp##S##2Vhcl, &m.StrRod2StrRack##S, &m.StrRack2StrRod##S,                      \
             &m.StLink2Carrier##S, &m.Carrier2StLink##S, &m.WishLow2SubF##S, &m.Sub2WishF##S,    \
             &m.WishLow2SubR##S, &m.Sub2WishR##S, &m.DampFrc2Damp##S, &m.DampFrc2WC##S,          \
             &m.SpringFrc2Damp##S, &m.SpringFrc2WC##S, &m.Wheel2Plung##S, &m.Bush.Vhcl2Damp##S,  \
             &m.Bush.Wish##S##F2Sub, &m.Bush.Wish##S##R2Sub, &m.Bush.StrRod##S##2Rack,           \
             &m.Bush.StLink##S##2WC, &m.Whl##S, &m.StbBar##S, m.SpringFrc##S, m.DamperFrc##S,     \
             &m.Plung##S.Frc2Wheel}

SideRec sideRec(McPhXInst* I, int s)
{
    tSuspMBS_McPhersonExtend& m = I->m;
    return s == 0 ? MCPHX_SIDE(L) : MCPHX_SIDE(R);
}

/* The four subframe mounts in the order FL, RL, FR, RR, with their point pairs. */
struct Mount {
    tSuspMBS_Bush* b;
    tSuspMBS_Pnt *onSub, *onVhcl;
};
void mounts(tSuspMBS_McPhersonExtend& m, Mount out[4])
{
    out[0] = {&m.Bush.SubFL2Vhcl, &m.SubFL2Vhcl, &m.Vhcl2SubFL};
    out[1] = {&m.Bush.SubRL2Vhcl, &m.SubRL2Vhcl, &m.Vhcl2SubRL};
    out[2] = {&m.Bush.SubFR2Vhcl, &m.SubFR2Vhcl, &m.Vhcl2SubFR};
    out[3] = {&m.Bush.SubRR2Vhcl, &m.SubRR2Vhcl, &m.Vhcl2SubRR};
}

/* Reads one side's carrier, strut, wishbone, tie rod and link with their bushings. */
int readSide(McPhXInst* I, tInfo* inf, int s)
{
    const char S = s ? 'R' : 'L';
    SideRec r = sideRec(I, s);
    SideGeo& g = I->g[s];
    char k[96], b[32];
    std::snprintf(k, sizeof k, "Carrier%c", S);
    if (readBody(inf, k, r.Carrier) != 0)
        return -1;
    std::snprintf(k, sizeof k, "Carrier%c.Joint2StrRod.pos", S);
    if (readPoint(inf, k, g.J2StrRod) != 0)
        return -1;
    std::snprintf(k, sizeof k, "Carrier%c.Joint2Wish.pos", S);
    if (readPoint(inf, k, g.J2Wish) != 0)
        return -1;
    /* the left wheel's angles are the mirror of what the key gives */
    const double sg = s ? 1.0 : -1.0;
    std::snprintf(k, sizeof k, "Carrier%c.StaticCamber", S);
    *r.camber = sg * iGetDoubleDef(inf, k, 0.0) * kDeg;
    std::snprintf(k, sizeof k, "Carrier%c.StaticToe", S);
    *r.toe = sg * iGetDoubleDef(inf, k, 0.0) * kDeg / 60.0;

    std::snprintf(k, sizeof k, "Damper%c", S);
    if (readBody(inf, k, r.Damper) != 0)
        return -1;
    struct { const char* fmt; double* p; } pts[4] = {{"SpringFrc%c_Upp.pos", g.SpringUpp},
        {"SpringFrc%c_Low.pos", g.SpringLow}, {"DamperFrc%c_Upp.pos", g.DampUpp},
        {"DamperFrc%c_Low.pos", g.DampLow}};
    for (auto& p : pts) {
        std::snprintf(k, sizeof k, p.fmt, S);
        if (readPoint(inf, k, p.p) != 0)
            return -1;
    }
    std::snprintf(b, sizeof b, "WishLow%c", S);
    readBush(I, inf, b, "F2Sub", r.bWF);
    readBush(I, inf, b, "R2Sub", r.bWR);
    if (readBody(inf, b, r.Wish) != 0)
        return -1;
    std::snprintf(b, sizeof b, "SteerRod%c", S);
    readBush(I, inf, b, "2StrRack", r.bRod);
    if (readBody(inf, b, r.Rod) != 0)
        return -1;
    std::snprintf(k, sizeof k, "StabiBar%c.Joint2StLink.pos", S);
    if (readPoint(inf, k, g.BarJoint) != 0)
        return -1;
    std::snprintf(b, sizeof b, "StabiLink%c", S);
    readBush(I, inf, b, "2WC", r.bLink);
    if (readBody(inf, b, r.Link) != 0)
        return -1;
    return 0;
}

/* Centres of mass, joint and force vectors, strut frame and levers of one side. */
void sideGeometry(McPhXInst* I, int s)
{
    SideRec r = sideRec(I, s);
    SideGeo& g = I->g[s];
    const double* pWF = r.bWF->pos;
    const double* pWR = r.bWR->pos;
    const double* pRod = r.bRod->pos;
    const double* pLink = r.bLink->pos;
    const double* pTop = r.bTop->pos;

    g.cC[0] = g.WC[0], g.cC[1] = 0.5 * (g.WC[1] + g.J2Wish[1]), g.cC[2] = g.WC[2];
    mid(g.DampUpp, g.DampLow, g.cD);
    double wm[3];
    mid(pWF, pWR, wm);
    mid(g.J2Wish, wm, g.cS);
    mid(pRod, g.J2StrRod, g.cR);
    mid(pLink, g.BarJoint, g.cL);

    copy3(r.Carrier->pos, g.cC);
    copy3(r.Damper->pos, g.cD);
    copy3(r.Wish->pos, g.cS);
    copy3(r.Rod->pos, g.cR);
    copy3(r.Link->pos, g.cL);
    copy3(r.Bar->pos, g.BarPivot);

    copy3(r.Vhcl2Carrier, g.cC);
    sub(g.WC, g.cC, r.Carrier2Wheel);
    sub(g.J2Wish, g.cC, r.Carrier2Wishbn);
    sub(g.J2StrRod, g.cC, r.Carrier2StrRod);
    sub(g.cD, g.cC, r.Carrier2Damper);
    sub(g.J2Wish, g.cS, r.Wishbn2Carrier);
    sub(g.J2StrRod, g.cR, r.StrRod2Carrier);
    sub(g.BarPivot, I->sub, r.Sub2StabiBar);
    sub(g.BarJoint, g.BarPivot, r.StBar2StLink);
    sub(g.BarJoint, g.cL, r.StLink2StBar);

    double a[3];
    sub(g.DampUpp, g.DampLow, a);
    unit(a);
    damperFrame(a, r.DampFrame);

    /* both attachment points of every bushing at its position: undeflected at design */
    copy3(r.Vhcl2Damp->pDesign, pTop);
    sub(pTop, g.cD, r.Damp2Vhcl->pDesign);
    sub(pRod, g.cR, r.StrRod2StrRack->pDesign);
    sub(pRod, I->rack, r.StrRack2StrRod->pDesign);
    sub(pLink, g.cL, r.StLink2Carrier->pDesign);
    sub(pLink, g.cC, r.Carrier2StLink->pDesign);
    sub(pWF, g.cS, r.WishLow2SubF->pDesign);
    sub(pWF, I->sub, r.Sub2WishF->pDesign);
    sub(pWR, g.cS, r.WishLow2SubR->pDesign);
    sub(pWR, I->sub, r.Sub2WishR->pDesign);
    sub(g.DampUpp, g.cD, r.DampFrc2Damp->pDesign);
    sub(g.DampLow, g.cC, r.DampFrc2WC->pDesign);
    sub(g.SpringUpp, g.cD, r.SpringFrc2Damp->pDesign);
    sub(g.SpringLow, g.cC, r.SpringFrc2WC->pDesign);
    const double plung[3] = {0, 0, -I->fr.Tire[s].RimRadius};
    copy3(r.Wheel2Plung->pDesign, plung);
    g.lever = g.BarPivot[0] - g.BarJoint[0];
}

/* The subframe, the steering box and the rack, from their bushings' positions. */
void sharedGeometry(McPhXInst* I)
{
    tSuspMBS_McPhersonExtend& m = I->m;
    Mount mt[4];
    mounts(m, mt);
    for (int k = 0; k < 3; k++)
        I->sub[k] = 0.25 * (mt[0].b->pos[k] + mt[1].b->pos[k] + mt[2].b->pos[k] + mt[3].b->pos[k]);
    mid(m.Bush.SubL2StrBox.pos, m.Bush.SubR2StrBox.pos, I->box);
    mid(m.Bush.StrRodL2Rack.pos, m.Bush.StrRodR2Rack.pos, I->rack);
    copy3(m.Subframe.pos, I->sub);
    copy3(m.SteerBox.pos, I->box);
    copy3(m.SteerRack.pos, I->rack);
    copy3(m.Vhcl2Sub, I->sub);
    copy3(m.Vhcl2StrBox, I->box);
    sub(I->rack, I->box, m.StrBox2StrRack);
    for (const Mount& x : mt) {
        sub(x.b->pos, I->sub, x.onSub->pDesign);
        copy3(x.onVhcl->pDesign, x.b->pos);
    }
    sub(m.Bush.SubL2StrBox.pos, I->sub, m.Sub2StrBoxL.pDesign);
    sub(m.Bush.SubR2StrBox.pos, I->sub, m.Sub2StrBoxR.pDesign);
    sub(m.Bush.SubL2StrBox.pos, I->box, m.StrBox2SubL.pDesign);
    sub(m.Bush.SubR2StrBox.pos, I->box, m.StrBox2SubR.pDesign);
}

/* Roll, pitch, yaw of an axis frame R (row-major, columns the axes): R = Rz Ry Rx. */
void frameAngles(const double* R, float out[3])
{
    auto e = [R](int i, int j) { return R[3 * i + j]; };
    const double psi = std::atan2(e(1, 0), e(0, 0));
    const double th = std::atan2(-e(2, 0), e(0, 0) * std::cos(psi) + e(1, 0) * std::sin(psi));
    const double phi = std::atan2((e(1, 1) * std::sin(psi) + e(0, 1) * std::cos(psi)) * std::sin(th)
                                      + e(2, 1) * std::cos(th),
                                  e(2, 2) * std::cos(th)
                                      + (e(0, 2) * std::cos(psi) + e(1, 2) * std::sin(psi)) * std::sin(th));
    out[0] = static_cast<float>(phi);
    out[1] = static_cast<float>(th);
    out[2] = static_cast<float>(psi);
}

void putBE16(unsigned char* p, int v)
{
    p[0] = static_cast<unsigned char>((v >> 8) & 0xff);
    p[1] = static_cast<unsigned char>(v & 0xff);
}
void putBEf(unsigned char* p, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int k = 0; k < 4; k++)
        p[k] = static_cast<unsigned char>(u >> (24 - 8 * k));
}

/* McPherson's layout; the subframe and the box bring no points of their own. */
void buildAnim(McPhXInst* I)
{
    putBE16(I->anim, 40);
    putBE16(I->anim + 2, I->fr.SuspNo);
    for (int s = 0; s < 2; s++) {
        SideRec r = sideRec(I, s);
        const SideGeo& g = I->g[s];
        double pivot[3];
        for (int k = 0; k < 3; k++)
            pivot[k] = I->sub[k] + r.Sub2StabiBar[k];
        const double* pts[11] = {r.bTop->pos, r.bWF->pos, r.bWR->pos, I->rack, pivot,
                                 r.bRod->pos, g.DampLow, g.J2Wish, g.J2StrRod, r.bLink->pos,
                                 g.BarJoint};
        float v[39];
        for (int p = 0; p < 11; p++)
            for (int k = 0; k < 3; k++)
                v[3 * p + k] = static_cast<float>(pts[p][k] - g.WC[k]);
        frameAngles(r.bWF->TrFrBush2Bdy, v + 33);
        frameAngles(r.bWR->TrFrBush2Bdy, v + 36);
        for (int i = 0; i < 39; i++)
            putBEf(I->anim + 4 + 156 * s + 4 * i, v[i]);
    }
}

/* ---------------- the kind's hooks ---------------- */

int mpxRead(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    McPhXInst* I = inst(f);
    tSuspMBS_McPhersonExtend& m = I->m;
    m.IntegMode = 1;
    m.theta = 1.0;
    cfg->Use_qSteer = 1;

    int rows = 0;
    double ref[3] = {0, 0, 0};
    if (iGetTableBufOpt(inf, "RefPointInputSystem", ref, 3, 3, &rows) < 0)
        return -1;
    copy3(I->ref, ref);

    if (cfg->TireInf == nullptr || cfg->TireInfOpp == nullptr || cfg->WheelBdy == nullptr
        || cfg->WheelBdyOpp == nullptr) {
        LogErrF(EC_Init, "McPhersonExtend: suspension module %d has no wheel or tire of its own",
                cfg->SuspNo);
        return -1;
    }
    SuspMBS_ReadTireDims(&f->Tire[0], cfg->TireInf);
    SuspMBS_ReadTireDims(&f->Tire[1], cfg->TireInfOpp);

    MassBody_Copy(&m.WheelL, cfg->WheelBdy);
    MassBody_Copy(&m.WheelR, cfg->WheelBdyOpp);
    for (int k = 0; k < 3; k++) {
        m.WheelL.pos[k] += ref[k];
        m.WheelR.pos[k] += ref[k];
    }
    copy3(I->g[0].WC, m.WheelL.pos);
    copy3(I->g[1].WC, m.WheelR.pos);

    /* the subframe with its mounts, the bar bearings and the steering box */
    if (readBody(inf, "Subframe", &m.Subframe) != 0)
        return -1;
    readBush(I, inf, "Subframe", "FL2Vhcl", &m.Bush.SubFL2Vhcl);
    readBush(I, inf, "Subframe", "RL2Vhcl", &m.Bush.SubRL2Vhcl);
    readBush(I, inf, "Subframe", "FR2Vhcl", &m.Bush.SubFR2Vhcl);
    readBush(I, inf, "Subframe", "RR2Vhcl", &m.Bush.SubRR2Vhcl);
    readBush(I, inf, "Subframe", "L2StrBox", &m.Bush.SubL2StrBox);
    readBush(I, inf, "Subframe", "R2StrBox", &m.Bush.SubR2StrBox);
    if (readPoint(inf, "Subframe.Joint2StBarL.pos", I->g[0].BarPivot) != 0
        || readPoint(inf, "Subframe.Joint2StBarR.pos", I->g[1].BarPivot) != 0)
        return -1;
    if (readBody(inf, "SteerBox", &m.SteerBox) != 0 || readBody(inf, "SteerRack", &m.SteerRack) != 0)
        return -1;
    readBush(I, inf, "Vehicle", "2DampL", &m.Bush.Vhcl2DampL);
    readBush(I, inf, "Vehicle", "2DampR", &m.Bush.Vhcl2DampR);

    if (readSide(I, inf, 0) != 0 || readSide(I, inf, 1) != 0)
        return -1;
    /* one bar, two halves: half the mass and the diagonal inertia each, the products kept */
    if (readBody(inf, "StabiBar", &m.StabiBarL) != 0)
        return -1;
    m.StabiBarL.mass *= 0.5;
    m.StabiBarL.weight *= 0.5;
    for (int k = 0; k < 3; k++)
        m.StabiBarL.I[k][k] *= 0.5;
    MassBody_Copy(&m.StabiBarR, &m.StabiBarL);
    if (f->BushReadFailed)
        return 0;

    sharedGeometry(I);
    sideGeometry(I, 0);
    sideGeometry(I, 1);
    if (Susp_McPhersonExtend_Bind(&m) != 0)
        return -1;
    f->qRef = m.qTab + 2 * SUSP_MCPHEXT_NQ;
    f->qpRef = m.qTab + SUSP_MCPHEXT_NQ;
    f->qppRef = m.qTab;
    f->B = m.B;
    f->Mbs = &m.Mbs;
    buildAnim(I);
    return 0;
}

void mpxSetInputs(tSuspMBSFrame* f, const tSuspKnCIF* main, const tSuspKnCIF* opp)
{
    tSuspMBS_McPhersonExtend& m = inst(f)->m;
    /* the vertical load enters through the tire link, never as a force */
    m.WhlL.Frc[0] = main->Frc2WC[0], m.WhlL.Frc[1] = main->Frc2WC[1];
    m.WhlR.Frc[0] = opp->Frc2WC[0], m.WhlR.Frc[1] = opp->Frc2WC[1];
    for (int k = 0; k < 3; k++) {
        m.WhlL.Trq[k] = main->Trq2WC[k];
        m.WhlR.Trq[k] = opp->Trq2WC[k];
    }
    m.StrRack.t_y = main->qSteer;
    m.StrRack.v_y = main->qpSteer;
    m.StrRack.a_y = main->qppSteer;
}

void mpxKin(tSuspMBSFrame* f) { Susp_McPhersonExtend_MV_Kin_Calc(&inst(f)->m); }

/* Signed length (negative when the upper point lies below the lower) and unit axis. */
double elemGeo(const double* upp, const double* low, double* axis)
{
    double d[3];
    sub(upp, low, d);
    const double n = norm(d);
    for (int k = 0; k < 3; k++)
        axis[k] = n > 0 ? d[k] / n : 0.0;
    return d[2] < 0 ? -n : n;
}

void mpxForceElemGeometry(tSuspMBSFrame* f)
{
    McPhXInst* I = inst(f);
    for (int s = 0; s < 2; s++) {
        SideRec r = sideRec(I, s);
        SideGeo& g = I->g[s];
        f->lSpring[s] = elemGeo(r.SpringFrc2Damp->t_0, r.SpringFrc2WC->t_0, g.springAxis);
        f->lDamp[s] = elemGeo(r.DampFrc2Damp->t_0, r.DampFrc2WC->t_0, g.dampAxis);
        f->lBuf[s] = f->lDamp[s];
        f->sStabi[s] = g.lever * std::sin(r.BarHalf->r_y);
        f->StabiLever[s] = g.lever * std::cos(r.BarHalf->r_y);
    }
}

void mpxForces(tSuspMBSFrame* f, double h)
{
    McPhXInst* I = inst(f);
    tSuspMBS_McPhersonExtend& m = I->m;
    for (int s = 0; s < 2; s++) {
        SideRec r = sideRec(I, s);
        const SideGeo& g = I->g[s];
        for (int k = 0; k < 3; k++) {
            r.SpringFrc[k] = g.springAxis[k] * f->FrcSpring[s];
            r.DamperFrc[k] = g.dampAxis[k] * (f->FrcDamp[s] + f->FrcBuf[s]);
        }
        SuspMBS_LinkFrc(&f->Tire[s], r.Wheel2Plung);
        *r.Frc2Wheel = f->Tire[s].Frc;
    }
    m.StabiBar.Trq_y = f->TrqStabi;
    SuspMBS_BushFrc(&m.Bush.Vhcl2DampL, &m.Vhcl2DampL, &m.DampL2Vhcl, h);
    SuspMBS_BushFrc(&m.Bush.Vhcl2DampR, &m.Vhcl2DampR, &m.DampR2Vhcl, h);
    SuspMBS_BushFrc(&m.Bush.WishLF2Sub, &m.WishLow2SubFL, &m.Sub2WishFL, h);
    SuspMBS_BushFrc(&m.Bush.WishLR2Sub, &m.WishLow2SubRL, &m.Sub2WishRL, h);
    SuspMBS_BushFrc(&m.Bush.WishRF2Sub, &m.WishLow2SubFR, &m.Sub2WishFR, h);
    SuspMBS_BushFrc(&m.Bush.WishRR2Sub, &m.WishLow2SubRR, &m.Sub2WishRR, h);
    SuspMBS_BushFrc(&m.Bush.SubFL2Vhcl, &m.SubFL2Vhcl, &m.Vhcl2SubFL, h);
    SuspMBS_BushFrc(&m.Bush.SubFR2Vhcl, &m.SubFR2Vhcl, &m.Vhcl2SubFR, h);
    SuspMBS_BushFrc(&m.Bush.SubRL2Vhcl, &m.SubRL2Vhcl, &m.Vhcl2SubRL, h);
    SuspMBS_BushFrc(&m.Bush.SubRR2Vhcl, &m.SubRR2Vhcl, &m.Vhcl2SubRR, h);
    SuspMBS_BushFrc(&m.Bush.SubL2StrBox, &m.Sub2StrBoxL, &m.StrBox2SubL, h);
    SuspMBS_BushFrc(&m.Bush.SubR2StrBox, &m.Sub2StrBoxR, &m.StrBox2SubR, h);
    SuspMBS_BushFrc(&m.Bush.StrRodL2Rack, &m.StrRod2StrRackL, &m.StrRack2StrRodL, h);
    SuspMBS_BushFrc(&m.Bush.StrRodR2Rack, &m.StrRod2StrRackR, &m.StrRack2StrRodR, h);
    SuspMBS_BushFrc(&m.Bush.StLinkL2WC, &m.StLink2CarrierL, &m.Carrier2StLinkL, h);
    SuspMBS_BushFrc(&m.Bush.StLinkR2WC, &m.StLink2CarrierR, &m.Carrier2StLinkR, h);
}

void mpxDyn(tSuspMBSFrame* f, double h, double w)
{
    Susp_McPhersonExtend_MV_Dyn_Calc(&inst(f)->m, h, w);
}

void mpxKinValues(tSuspMBSFrame* f, tSuspKnCIF* left, tSuspKnCIF* right)
{
    McPhXInst* I = inst(f);
    tSuspKnCIF* side[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        SideRec r = sideRec(I, s);
        SideGeo& g = I->g[s];
        double* K = side[s]->Kin;
        sub(r.Whl->t, g.WC, K);
        SuspMBS_AnglesZXY(r.Whl->Tr2Fr0, K + 3);
        K[6] = f->lSpring[s];
        K[7] = f->lDamp[s];
        K[8] = f->lBuf[s];
        K[9] = f->sStabi[s];
        g.tzRefWish = r.Whl->t[2] - r.bWF->pos[2];
    }
}

void mpxMapExtras(tSuspMBSFrame* f, int s, double* v)
{
    SideRec r = sideRec(inst(f), s);
    for (int k = 0; k < 3; k++) {
        v[k] = r.bWF->r[k];
        v[3 + k] = r.bWR->r[k];
        v[6 + k] = r.bWF->t[k];
        v[9 + k] = r.bWR->t[k];
    }
}

double mpxSecSpring(tSuspMBSFrame* f, int s, int set, const double* v, const double* d)
{
    SideRec r = sideRec(inst(f), s);
    return SuspMBS_RotFromAngles(r.bWF, set, v + 10, d + 10)
           + SuspMBS_RotFromAngles(r.bWR, set, v + 13, d + 13)
           + SuspMBS_BushSetState(r.bWF, set, v + 16, d + 16)
           + SuspMBS_BushSetState(r.bWR, set, v + 19, d + 19);
}

void mpxPreloadBase(tSuspMBSFrame* f, double* base)
{
    McPhXInst* I = inst(f);
    for (int i = 0; i < kNPre; i++)
        base[i] = 0.0;
    base[0] = I->g[0].WC[2] - f->Tire[0].NomRadius;
    base[1] = I->g[1].WC[2] - f->Tire[1].NomRadius;
}

void setLength0(tSuspMBS_Bush* b, double x, double y, double z)
{
    b->Length0[0] = x, b->Length0[1] = y, b->Length0[2] = z;
    SuspMBS_BushTransform(b);
}

/* The offsets in vehicle axes; shared unknowns go into every bushing that shares them. */
void mpxPreloadSet(tSuspMBSFrame* f, const double* p)
{
    tSuspMBS_McPhersonExtend& m = inst(f)->m;
    f->Tire[0].tz0 = p[0];
    f->Tire[1].tz0 = p[1];
    setLength0(&m.Bush.WishLF2Sub, p[2], p[3], p[4]);
    setLength0(&m.Bush.WishLR2Sub, p[2], p[5], p[6]);
    setLength0(&m.Bush.WishRF2Sub, p[7], p[8], p[9]);
    setLength0(&m.Bush.WishRR2Sub, p[7], p[10], p[11]);
    setLength0(&m.Bush.Vhcl2DampL, p[12], p[13], p[14]);
    setLength0(&m.Bush.Vhcl2DampR, p[15], p[16], p[17]);
    setLength0(&m.Bush.StrRodL2Rack, p[18], p[19], p[20]);
    setLength0(&m.Bush.StrRodR2Rack, p[21], p[22], p[23]);
    setLength0(&m.Bush.StLinkL2WC, p[24], p[25], p[26]);
    setLength0(&m.Bush.StLinkR2WC, p[27], p[28], p[29]);
    setLength0(&m.Bush.SubL2StrBox, p[30], p[31], p[32]);
    setLength0(&m.Bush.SubR2StrBox, p[33], p[31], p[34]);
    setLength0(&m.Bush.SubFL2Vhcl, p[35], p[36], p[37]);
    setLength0(&m.Bush.SubFR2Vhcl, p[35], p[36], p[37]);
    setLength0(&m.Bush.SubRL2Vhcl, p[35], p[36], p[38]);
    setLength0(&m.Bush.SubRR2Vhcl, p[35], p[36], p[38]);
}

/* 39 accelerations; the subframe's about x and z (40, 38) stay free. */
void mpxPreloadF(tSuspMBSFrame* f, double* out)
{
    static const int order[kNPre] = {0,  4,  1,  2,  3,  23, 24, 22, 5,  6,  7,  34, 35,
                                     33, 16, 15, 14, 27, 26, 25, 18, 17, 29, 28, 21, 20,
                                     19, 32, 31, 30, 8,  9,  10, 37, 36, 11, 12, 13, 39};
    for (int i = 0; i < kNPre; i++)
        out[i] = *f->qppRef[order[i]];
}

void printVec(const char* name, const double* v)
{
    char label[32];
    std::snprintf(label, sizeof label, "%s:", name);
    Log("%-17s %12g %12g %12g m\n", label, v[0], v[1], v[2]);
}

void mpxPrint(tSuspMBSFrame* f)
{
    McPhXInst* I = inst(f);
    tSuspMBS_McPhersonExtend& m = I->m;
    Log("McPhersonExtend Axle Model Parameters\n");
    Log("\n---- Bodies: --------------------------------------\n");
    const struct { const tMassBody* b; const char* n; } bodies[17] = {
        {&m.Subframe, "Subframe"}, {&m.CarrierL, "Carrier L"}, {&m.CarrierR, "Carrier R"},
        {&m.DamperL, "Damper L"}, {&m.DamperR, "Damper R"}, {&m.WishboneL, "Wishbone L"},
        {&m.WishboneR, "Wishbone R"}, {&m.SteerBox, "SteerBox"}, {&m.SteerRack, "SteerRack"},
        {&m.SteerRodL, "SteerRod L"}, {&m.SteerRodR, "SteerRod R"}, {&m.StabiBarL, "StabiBar L"},
        {&m.StabiBarR, "StabiBar R"}, {&m.StabiLinkL, "StabiLink L"},
        {&m.StabiLinkR, "StabiLink R"}, {&m.WheelL, "Wheel L"}, {&m.WheelR, "Wheel R"}};
    for (const auto& b : bodies)
        MassBody_Print(b.b, b.n);
    Log("\n---- CoG to Joints: -------------------------------\n");
    const struct { const char* n; const double* v; } joints[] = {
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
    for (const auto& j : joints)
        printVec(j.n, j.v);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    const struct { const char* n; const tSuspMBS_Pnt* p; } forces[] = {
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
    for (const auto& p : forces)
        printVec(p.n, p.p->pDesign);
    Log("\n---- Bushing: -------------------------------------\n");
    const struct { const char* n; const tSuspMBS_Bush* b; } bushes[16] = {
        {"SubFL2Vhcl", &m.Bush.SubFL2Vhcl}, {"SubFR2Vhcl", &m.Bush.SubFR2Vhcl},
        {"SubRL2Vhcl", &m.Bush.SubRL2Vhcl}, {"SubRR2Vhcl", &m.Bush.SubRR2Vhcl},
        {"SubL2StrBox", &m.Bush.SubL2StrBox}, {"SubR2StrBox", &m.Bush.SubR2StrBox},
        {"Vhcl2DampL", &m.Bush.Vhcl2DampL}, {"Vhcl2DampR", &m.Bush.Vhcl2DampR},
        {"WishLF2Sub", &m.Bush.WishLF2Sub}, {"WishRF2Sub", &m.Bush.WishRF2Sub},
        {"WishLR2Sub", &m.Bush.WishLR2Sub}, {"WishRR2Sub", &m.Bush.WishRR2Sub},
        {"StrRodL2Rack", &m.Bush.StrRodL2Rack}, {"StrRodR2Rack", &m.Bush.StrRodR2Rack},
        {"StLinkL2WC", &m.Bush.StLinkL2WC}, {"StLinkR2WC", &m.Bush.StLinkR2WC}};
    for (const auto& b : bushes)
        SuspMBS_PrintBush(b.n, b.b);
    Log("\n---- Tire l0/tz0: ------------------------------\n");
    Log("TireL l0:       %12g\n", f->Tire[0].l0);
    Log("TireR l0:       %12g\n", f->Tire[1].l0);
    Log("TireL tz0:      %12g\n", f->Tire[0].tz0);
    Log("TireR tz0:      %12g\n", f->Tire[1].tz0);
    Log("\n");
}

/* Share of a link in the generalised carrier from its direction carrier end to far end. */
void addLinkShare(tMassBody* G, const tMassBody* body, const double* farEnd, const double* nearEnd)
{
    double d[3];
    sub(farEnd, nearEnd, d);
    const double n = norm(d);
    const double a = n > 0 ? std::asin(std::fmax(-1.0, std::fmin(1.0, d[2] / n))) : 0.0;
    SuspMBS_AddScaledBody(G, body, SuspMBS_CosBlend(a));
}

/* The subframe, the steering box and the rack take no part. */
void mpxGenCarrier(tSuspMBSFrame* f, double left[4], double right[4])
{
    McPhXInst* I = inst(f);
    double* out[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        SideRec r = sideRec(I, s);
        const SideGeo& g = I->g[s];
        tMassBody G;
        MassBody_Copy(&G, r.Carrier);
        MassBody_Add(&G, r.Link);
        addLinkShare(&G, r.Damper, g.DampUpp, g.DampLow);
        addLinkShare(&G, r.Rod, r.bRod->pos, g.J2StrRod);
        double wm[3];
        mid(r.bWF->pos, r.bWR->pos, wm);
        addLinkShare(&G, r.Wish, wm, g.J2Wish);
        /* about the carrier's centre of mass, where the vehicle keeps its carrier */
        double o[3];
        sub(g.cC, G.pos, o);
        const double mG = G.mass;
        out[s][0] = mG;
        out[s][1] = G.I[0][0] + mG * (o[1] * o[1] + o[2] * o[2]);
        out[s][2] = G.I[1][1] + mG * (o[0] * o[0] + o[2] * o[2]);
        out[s][3] = G.I[2][2] + mG * (o[0] * o[0] + o[1] * o[1]);
    }
}

void mpxInit(tSuspMBSFrame* f) { Susp_McPhersonExtend_MV_Init_Calc(&inst(f)->m); }

void defVec(tDDictPrefix* p, const char* n, const char* u, double* a, bool dots)
{
    if (dots)
        DDefVecDouble4(p, n, u, a, 0);
    else
        DDefVecDouble4NoDot(p, n, u, a, 0);
}

/* name.t, .v, .a without dots; rotation stem r_<seq> with dots. */
void defFree(tDDictPrefix* p, const char* body, double* t, double* v, double* a)
{
    char n[64];
    std::snprintf(n, sizeof n, "%s.t", body), defVec(p, n, "m", t, false);
    std::snprintf(n, sizeof n, "%s.v", body), defVec(p, n, "m/s", v, false);
    std::snprintf(n, sizeof n, "%s.a", body), defVec(p, n, "m/s^2", a, false);
}
void defRot3(tDDictPrefix* p, const char* body, const char* seq, double* r, double* rv, double* ra)
{
    char n[64];
    std::snprintf(n, sizeof n, "%s.r_%s", body, seq), defVec(p, n, "rad", r, true);
    std::snprintf(n, sizeof n, "%s.rv_%s", body, seq), defVec(p, n, "rad/s", rv, true);
    std::snprintf(n, sizeof n, "%s.ra_%s", body, seq), defVec(p, n, "rad/s^2", ra, true);
}
/* Two angles a, b of sequence "ab": declared as .<b> before .<a>, like the McPherson kind. */
template <class T>
void defRot2(tDDictPrefix* p, const char* body, const char* seq, T& r, T& rv, T& ra, double T::*first,
             double T::*second)
{
    char n[64];
    const char c1 = seq[0], c2 = seq[1];
    const struct { const char* s; const char* u; T* v; } rows[3] = {
        {"r", "rad", &r}, {"rv", "rad/s", &rv}, {"ra", "rad/s^2", &ra}};
    for (const auto& q : rows) {
        std::snprintf(n, sizeof n, "%s.%s_%s.%c", body, q.s, seq, c2);
        DDefDouble4(p, n, q.u, &(q.v->*second), 0);
        std::snprintf(n, sizeof n, "%s.%s_%s.%c", body, q.s, seq, c1);
        DDefDouble4(p, n, q.u, &(q.v->*first), 0);
    }
}

void defBush(tDDictPrefix* p, const char* S, const char* grp, const char* name, tSuspMBS_Bush* b)
{
    DDictPrefixSet(p, "McPherson.%s.%s", S, grp);
    SuspMBS_BushName(p, name, b);
    DDictPrefixSet(p, "McPherson.%s.", S);
}

void mpxDefQuants(tSuspMBSFrame* f)
{
    McPhXInst* I = inst(f);
    tSuspMBS_McPhersonExtend& m = I->m;
    const char* S = SuspCorner_Name(f->SuspNo);
    if (I->pfx == nullptr)
        I->pfx = DDictPrefixNew("McPherson.%s.", S);
    tDDictPrefix* p = I->pfx;
    DDefInt(p, "OSRate", "", &f->OSRate, 0);
    defFree(p, "WCL", m.WCL.t, m.WCL.v, m.WCL.a);
    defRot3(p, "WCL", "zxy", m.WCL.r_zxy, m.WCL.rv_zxy, m.WCL.ra_zxy);
    defFree(p, "WCR", m.WCR.t, m.WCR.v, m.WCR.a);
    defRot3(p, "WCR", "zxy", m.WCR.r_zxy, m.WCR.rv_zxy, m.WCR.ra_zxy);
    for (int s = 0; s < 2; s++) {
        tSuspMcPhX_Damper& d = s ? m.DampR : m.DampL;
        const char* dn = s ? "DampR" : "DampL";
        char n[64];
        std::snprintf(n, sizeof n, "%s.t", dn), DDefDouble4(p, n, "m", &d.t, 0);
        std::snprintf(n, sizeof n, "%s.v", dn), DDefDouble4(p, n, "m/s", &d.v, 0);
        std::snprintf(n, sizeof n, "%s.a", dn), DDefDouble4(p, n, "m/s^2", &d.a, 0);
    }
    defBush(p, S, "WshbL.", "F2Sub", &m.Bush.WishLF2Sub);
    defBush(p, S, "WshbL.", "R2Sub", &m.Bush.WishLR2Sub);
    defRot3(p, "WshbL", "zyx", m.WshbL.r_zyx, m.WshbL.rv_zyx, m.WshbL.ra_zyx);
    defBush(p, S, "WshbR.", "F2Sub", &m.Bush.WishRF2Sub);
    defBush(p, S, "WshbR.", "R2Sub", &m.Bush.WishRR2Sub);
    defRot3(p, "WshbR", "zyx", m.WshbR.r_zyx, m.WshbR.rv_zyx, m.WshbR.ra_zyx);
    defBush(p, S, "Subfrm.", "FL2Vhcl", &m.Bush.SubFL2Vhcl);
    defBush(p, S, "Subfrm.", "RL2Vhcl", &m.Bush.SubRL2Vhcl);
    defBush(p, S, "Subfrm.", "FR2Vhcl", &m.Bush.SubFR2Vhcl);
    defBush(p, S, "Subfrm.", "RR2Vhcl", &m.Bush.SubRR2Vhcl);
    defBush(p, S, "Subfrm.", "L2StrBox", &m.Bush.SubL2StrBox);
    defBush(p, S, "Subfrm.", "R2StrBox", &m.Bush.SubR2StrBox);
    defFree(p, "Subfrm", m.Subfrm.t, m.Subfrm.v, m.Subfrm.a);
    defRot3(p, "Subfrm", "zyx", m.Subfrm.r_zyx, m.Subfrm.rv_zyx, m.Subfrm.ra_zyx);
    DDefDouble4(p, "StrRack.t_y", "m", &m.StrRack.t_y, 0);
    DDefDouble4(p, "StrRack.v_y", "m/s", &m.StrRack.v_y, 0);
    DDefDouble4(p, "StrRack.a_y", "m/s^2", &m.StrRack.a_y, 0);
    defBush(p, S, "StrRodL.", "2StrRack", &m.Bush.StrRodL2Rack);
    defRot2(p, "StrRodL", "zx", m.StrRodL.r_zx, m.StrRodL.rv_zx, m.StrRodL.ra_zx,
            &tSuspMcPhX_ZX::z, &tSuspMcPhX_ZX::x);
    defBush(p, S, "StrRodR.", "2StrRack", &m.Bush.StrRodR2Rack);
    defRot2(p, "StrRodR", "zx", m.StrRodR.r_zx, m.StrRodR.rv_zx, m.StrRodR.ra_zx,
            &tSuspMcPhX_ZX::z, &tSuspMcPhX_ZX::x);
    defFree(p, "StrBox", m.StrBox.t, m.StrBox.v, m.StrBox.a);
    defRot2(p, "StrBox", "zx", m.StrBox.r_zx, m.StrBox.rv_zx, m.StrBox.ra_zx, &tSuspMcPhX_ZX::z,
            &tSuspMcPhX_ZX::x);
    DDefDouble4(p, "StabiBar.Trq_y", "Nm", &m.StabiBar.Trq_y, 0);
    for (int s = 0; s < 2; s++) {
        tSuspMcPhX_StbBar& b = s ? m.StbBarR : m.StbBarL;
        const char L = s ? 'R' : 'L';
        char n[64];
        std::snprintf(n, sizeof n, "StbBar%c.r_y", L), DDefDouble4(p, n, "rad", &b.r_y, 0);
        std::snprintf(n, sizeof n, "StbBar%c.rv_y", L), DDefDouble4(p, n, "rad/s", &b.rv_y, 0);
        std::snprintf(n, sizeof n, "StbBar%c.ra_y", L), DDefDouble4(p, n, "rad/s^2", &b.ra_y, 0);
    }
    defBush(p, S, "StbLinkL.", "2WC", &m.Bush.StLinkL2WC);
    defRot2(p, "StbLinkL", "yx", m.StbLinkL.r_yx, m.StbLinkL.rv_yx, m.StbLinkL.ra_yx,
            &tSuspMcPhX_YX::y, &tSuspMcPhX_YX::x);
    defBush(p, S, "StbLinkR.", "2WC", &m.Bush.StLinkR2WC);
    defRot2(p, "StbLinkR", "yx", m.StbLinkR.r_yx, m.StbLinkR.rv_yx, m.StbLinkR.ra_yx,
            &tSuspMcPhX_YX::y, &tSuspMcPhX_YX::x);
    defBush(p, S, "Vhcl.", "2DampL", &m.Bush.Vhcl2DampL);
    defBush(p, S, "Vhcl.", "2DampR", &m.Bush.Vhcl2DampR);
    DDefDouble4(p, "PlungL.Frc2Wheel", "N", &m.PlungL.Frc2Wheel, 0);
    DDefDouble4(p, "PlungR.Frc2Wheel", "N", &m.PlungR.Frc2Wheel, 0);
    /* the kind's own name: a McPherson axle in the list does not declare them here */
    if (SimParam_IsAddQuant("McPhersonExtend")) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &I->g[0].tzRefWish, 0);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &I->g[1].tzRefWish, 0);
    }
}

void mpxFreeBushes(tSuspMBSFrame* f)
{
    tSuspMBS_McPhersonExtend& m = inst(f)->m;
    auto& B = m.Bush;
    for (tSuspMBS_Bush* b : {&B.WishLF2Sub, &B.WishLR2Sub, &B.WishRF2Sub, &B.WishRR2Sub,
                             &B.StrRodL2Rack, &B.StrRodR2Rack, &B.StLinkL2WC, &B.StLinkR2WC,
                             &B.SubL2StrBox, &B.SubR2StrBox, &B.SubFL2Vhcl, &B.SubRL2Vhcl,
                             &B.SubFR2Vhcl, &B.SubRR2Vhcl, &B.Vhcl2DampL, &B.Vhcl2DampR}) {
        SuspMBS_FreeBushMaps(b);
        for (auto& d : b->Dir)
            d.Map = nullptr;
    }
}

const tSuspMBSKind kMcPhersonExtend = {
    "McPhersonExtend", "mcpherson", SUSP_MCPHEXT_NQ, kNPre, 22, 2, 1,
    mpxRead, mpxSetInputs, mpxKin, mpxForceElemGeometry, mpxForces, mpxDyn,
    mpxKinValues, mpxMapExtras, mpxSecSpring, mpxPreloadSet, mpxPreloadBase, mpxPreloadF,
    mpxPrint, mpxGenCarrier, mpxInit, mpxDefQuants, mpxFreeBushes, 0, 0, 0, nullptr, 0,
};

} // namespace

void* SuspKnC_McPhersonExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    auto I = std::make_unique<McPhXInst>();
    if (SuspMBS_FrameNew(&I->fr, &kMcPhersonExtend, inf, cfg) != 0) {
        SuspKnC_McPhersonExtend_Delete(I.release());
        return nullptr;
    }
    return I.release();
}

int SuspKnC_McPhersonExtend_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return SuspMBS_FrameCalc(&static_cast<McPhXInst*>(p)->fr, main, opp, dt);
}

void SuspKnC_McPhersonExtend_Delete(void* p)
{
    if (p == nullptr)
        return;
    std::unique_ptr<McPhXInst> I(static_cast<McPhXInst*>(p));
    SuspMBS_ParkQuants(I.get(), sizeof *I);
    SuspMBS_FrameFree(&I->fr);
    if (I->pfx != nullptr)
        DDictPrefixDelete(I->pfx);
}

void SuspKnC_McPhersonExtend_SendAnim(void* p, int, int)
{
    if (p != nullptr)
        Anim_PublishMsg(40, static_cast<McPhXInst*>(p)->anim, kAnimBytes);
}

void SuspKnC_McPhersonExtend_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_McPhersonExtend_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_McPhersonExtend* SuspKnC_McPhersonExtend_Model(void* p)
{
    return &static_cast<McPhXInst*>(p)->m;
}
tSuspMBSFrame* SuspKnC_McPhersonExtend_Frame(void* p) { return &static_cast<McPhXInst*>(p)->fr; }

int SuspKnC_McPhersonExtend_Register(void)
{
    tModelClassDescr d {};
    d.Version = 1;
    d.CompatVersion = 0;
    Model_SetSlot(&d, MODEL_SLOT_NEW, &SuspKnC_McPhersonExtend_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &SuspKnC_McPhersonExtend_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &SuspKnC_McPhersonExtend_Delete);
    Model_SetSlot(&d, SUSPKNC_SLOT_ANIM, &SuspKnC_McPhersonExtend_SendAnim);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC, "McPhersonExtend", &d);
}
