/*
 * The multibody suspension kind "McPherson": a steered strut axle (carrier, strut, lower
 * wishbone, tie rod and stabiliser link per side; rack and a bar in two halves) on the frame of
 * SuspMBSFrame.h, with its equations in vehicle/generated/Susp_McPherson.cpp.
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its scratch. No
 * locks.
 */
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBS_McPherson.h"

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

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr double kDeg = 0.017453292;
constexpr int kAnimBytes = 316;

/* Design points of one side, vehicle axes (m). */
struct SideGeo {
    double WC[3];            /* wheel centre with the reference offset */
    double J2Wish[3], J2StrRod[3];
    double SpringUpp[3], SpringLow[3], DampUpp[3], DampLow[3];
    double BarPivot[3], BarJoint[3];
    double cC[3], cD[3], cS[3], cR[3], cL[3];   /* centres of mass */
    double lever;            /* stabiliser lever, m */
    double springAxis[3], dampAxis[3];
    double tzRefWish;        /* m, result value */
};

struct McPhInst {
    tSuspMBSFrame fr;        /* first: the frame's view of the instance */
    tSuspMBS_McPherson m;
    SideGeo g[2];
    double rack[3];
    double ref[3];           /* "RefPointInputSystem" */
    unsigned char anim[kAnimBytes];
    tMassBody rackBody;
    tDDictPrefix* pfx;
};

McPhInst* inst(tSuspMBSFrame* f) { return reinterpret_cast<McPhInst*>(f); }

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
void readBush(McPhInst* I, tInfo* inf, const char* body, const char* name, tSuspMBS_Bush* b)
{
    if (SuspMBS_ReadBush(inf, body, name, b) != 0 || SuspMBS_BushIncomplete(b))
        I->fr.BushReadFailed = 1;
}

int readBody(tInfo* inf, const char* name, tMassBody* b)
{
    return SuspMBS_ReadBody(inf, name, b);
}

tSuspMBS_Bush* bushWF(McPhInst* I, int s) { return s ? &I->m.Bush.WishRF2Vhcl : &I->m.Bush.WishLF2Vhcl; }
tSuspMBS_Bush* bushWR(McPhInst* I, int s) { return s ? &I->m.Bush.WishRR2Vhcl : &I->m.Bush.WishLR2Vhcl; }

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
    double *Vhcl2Carrier, *Vhcl2StabiBar, *Carrier2Wheel, *Carrier2Wishbn, *Carrier2StrRod,
        *Carrier2Damper, *Wishbn2Carrier, *StrRod2Carrier, *StBar2StLink, *StLink2StBar,
        *DampFrame, *toe, *camber;
    tSuspMBS_Pnt *Vhcl2Damp, *Damp2Vhcl, *StrRod2StrRack, *StrRack2StrRod, *StLink2Carrier,
        *Carrier2StLink, *Wishbn2VhclF, *Vhcl2WishF, *Wishbn2VhclR, *Vhcl2WishR, *DampFrc2Damp,
        *DampFrc2WC, *SpringFrc2Damp, *SpringFrc2WC, *Wheel2Plung;
    tSuspMBS_Bush *bTop, *bWF, *bWR, *bRod, *bLink;
    tSuspMcPh_Wheel* Whl;
    tSuspMcPh_BarHalf* BarHalf;
    double *SpringFrc, *DamperFrc, *Frc2Wheel;
};

#define MCPH_SIDE(S)                                                                             \
    SideRec {&m.Wheel##S, &m.Carrier##S, &m.Damper##S, &m.WishLow##S, &m.SteerRod##S,            \
             &m.StabiBar##S, &m.StabiLink##S, m.Vhcl2Carrier##S, m.Vhcl2StabiBar##S,             \
             m.Carrier2Wheel##S, m.Carrier2Wishbn##S, m.Carrier2StrRod##S, m.Carrier2Damper##S,  \
             m.Wishbn2Carrier##S, m.StrRod2Carrier##S, m.StBar2StLink##S, m.StLink2StBar##S,     \
             m.DampFrame##S, &m.StaticToe##S, &m.StaticCamber##S, &m.Vhcl2Damp##S,               \
             &m.Damp##S##2Vhcl, &m.StrRod2StrRack##S, &m.StrRack2StrRod##S,                      \
             &m.StLink2Carrier##S, &m.Carrier2StLink##S, &m.Wishbn2VhclF##S, &m.Vhcl2WishF##S,   \
             &m.Wishbn2VhclR##S, &m.Vhcl2WishR##S, &m.DampFrc2Damp##S, &m.DampFrc2WC##S,         \
             &m.SpringFrc2Damp##S, &m.SpringFrc2WC##S, &m.Wheel2Plung##S, &m.Bush.Vhcl2Damp##S,  \
             &m.Bush.Wish##S##F2Vhcl, &m.Bush.Wish##S##R2Vhcl, &m.Bush.StrRod##S##2Rack,         \
             &m.Bush.StLink##S##2WC, &m.Whl##S, &m.StbBar##S, m.SpringFrc##S, m.DamperFrc##S,     \
             &m.Frc2Wheel##S}

SideRec sideRec(McPhInst* I, int s)
{
    tSuspMBS_McPherson& m = I->m;
    return s == 0 ? MCPH_SIDE(L) : MCPH_SIDE(R);
}

/* Reads one side's carrier and strut: bodies, joints, camber, toe and force points. */
int readCarrierSide(McPhInst* I, tInfo* inf, int s)
{
    const char S = s ? 'R' : 'L';
    SideRec r = sideRec(I, s);
    SideGeo& g = I->g[s];
    char k[96];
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
    return 0;
}

int readStrutSide(McPhInst* I, tInfo* inf, int s)
{
    const char S = s ? 'R' : 'L';
    SideRec r = sideRec(I, s);
    SideGeo& g = I->g[s];
    char k[96];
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
    return 0;
}

/* Centres of mass, joint and force vectors, strut frame and levers of one side. */
void sideGeometry(McPhInst* I, int s)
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

    std::memcpy(r.Carrier->pos, g.cC, sizeof g.cC);
    std::memcpy(r.Damper->pos, g.cD, sizeof g.cD);
    std::memcpy(r.Wish->pos, g.cS, sizeof g.cS);
    std::memcpy(r.Rod->pos, g.cR, sizeof g.cR);
    std::memcpy(r.Link->pos, g.cL, sizeof g.cL);
    std::memcpy(r.Bar->pos, g.BarPivot, sizeof g.cL);

    std::memcpy(r.Vhcl2Carrier, g.cC, sizeof g.cC);
    std::memcpy(r.Vhcl2StabiBar, g.BarPivot, sizeof g.cC);
    sub(g.WC, g.cC, r.Carrier2Wheel);
    sub(g.J2Wish, g.cC, r.Carrier2Wishbn);
    sub(g.J2StrRod, g.cC, r.Carrier2StrRod);
    sub(g.cD, g.cC, r.Carrier2Damper);
    sub(g.J2Wish, g.cS, r.Wishbn2Carrier);
    sub(g.J2StrRod, g.cR, r.StrRod2Carrier);
    sub(g.BarJoint, g.BarPivot, r.StBar2StLink);
    sub(g.BarJoint, g.cL, r.StLink2StBar);

    double a[3];
    sub(g.DampUpp, g.DampLow, a);
    unit(a);
    damperFrame(a, r.DampFrame);

    std::memcpy(r.Vhcl2Damp->pDesign, pTop, sizeof a);
    sub(pTop, g.cD, r.Damp2Vhcl->pDesign);
    sub(pRod, g.cR, r.StrRod2StrRack->pDesign);
    sub(pRod, I->rack, r.StrRack2StrRod->pDesign);
    sub(pLink, g.cL, r.StLink2Carrier->pDesign);
    sub(pLink, g.cC, r.Carrier2StLink->pDesign);
    sub(pWF, g.cS, r.Wishbn2VhclF->pDesign);
    std::memcpy(r.Vhcl2WishF->pDesign, pWF, sizeof a);
    sub(pWR, g.cS, r.Wishbn2VhclR->pDesign);
    std::memcpy(r.Vhcl2WishR->pDesign, pWR, sizeof a);
    sub(g.DampUpp, g.cD, r.DampFrc2Damp->pDesign);
    sub(g.DampLow, g.cC, r.DampFrc2WC->pDesign);
    sub(g.SpringUpp, g.cD, r.SpringFrc2Damp->pDesign);
    sub(g.SpringLow, g.cC, r.SpringFrc2WC->pDesign);
    const double plung[3] = {0, 0, -I->fr.Tire[s].RimRadius};
    std::memcpy(r.Wheel2Plung->pDesign, plung, sizeof plung);
    g.lever = g.BarPivot[0] - g.BarJoint[0];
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

void buildAnim(McPhInst* I)
{
    putBE16(I->anim, 40);
    putBE16(I->anim + 2, I->fr.SuspNo);
    for (int s = 0; s < 2; s++) {
        SideRec r = sideRec(I, s);
        const SideGeo& g = I->g[s];
        const double* pts[11] = {r.bTop->pos, r.bWF->pos, r.bWR->pos, I->rack, g.BarPivot,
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

int mcphRead(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    McPhInst* I = inst(f);
    tSuspMBS_McPherson& m = I->m;
    m.IntegMode = 1;
    m.theta = 1.0;
    cfg->Use_qSteer = 1;

    int rows = 0;
    double ref[3] = {0, 0, 0};
    if (iGetTableBufOpt(inf, "RefPointInputSystem", ref, 3, 3, &rows) < 0)
        return -1;
    std::memcpy(I->ref, ref, sizeof ref);

    if (cfg->TireInf == nullptr || cfg->TireInfOpp == nullptr || cfg->WheelBdy == nullptr
        || cfg->WheelBdyOpp == nullptr) {
        LogErrF(EC_Init, "McPherson: suspension module %d has no wheel or tire of its own",
                cfg->SuspNo);
        return -1;
    }
    SuspMBS_ReadTireDims(&f->Tire[0], cfg->TireInf);
    SuspMBS_ReadTireDims(&f->Tire[1], cfg->TireInfOpp);

    readBush(I, inf, "Vehicle", "2DampL", &m.Bush.Vhcl2DampL);
    readBush(I, inf, "Vehicle", "2DampR", &m.Bush.Vhcl2DampR);
    if (readPoint(inf, "Vehicle.Joint2StBarL.pos", I->g[0].BarPivot) != 0
        || readPoint(inf, "Vehicle.Joint2StBarR.pos", I->g[1].BarPivot) != 0)
        return -1;

    MassBody_Copy(&m.WheelL, cfg->WheelBdy);
    MassBody_Copy(&m.WheelR, cfg->WheelBdyOpp);
    for (int k = 0; k < 3; k++) {
        m.WheelL.pos[k] += ref[k];
        m.WheelR.pos[k] += ref[k];
    }
    std::memcpy(I->g[0].WC, m.WheelL.pos, sizeof ref);
    std::memcpy(I->g[1].WC, m.WheelR.pos, sizeof ref);

    if (readCarrierSide(I, inf, 0) != 0 || readCarrierSide(I, inf, 1) != 0)
        return -1;
    if (readStrutSide(I, inf, 0) != 0 || readStrutSide(I, inf, 1) != 0)
        return -1;
    readBush(I, inf, "WishLowL", "F2Sub", &m.Bush.WishLF2Vhcl);
    readBush(I, inf, "WishLowL", "R2Sub", &m.Bush.WishLR2Vhcl);
    if (readBody(inf, "WishLowL", &m.WishLowL) != 0)
        return -1;
    readBush(I, inf, "WishLowR", "F2Sub", &m.Bush.WishRF2Vhcl);
    readBush(I, inf, "WishLowR", "R2Sub", &m.Bush.WishRR2Vhcl);
    if (readBody(inf, "WishLowR", &m.WishLowR) != 0)
        return -1;
    if (readBody(inf, "SteerRack", &I->rackBody) != 0)
        return -1;
    readBush(I, inf, "SteerRodL", "2StrRack", &m.Bush.StrRodL2Rack);
    if (readBody(inf, "SteerRodL", &m.SteerRodL) != 0)
        return -1;
    readBush(I, inf, "SteerRodR", "2StrRack", &m.Bush.StrRodR2Rack);
    if (readBody(inf, "SteerRodR", &m.SteerRodR) != 0)
        return -1;
    if (readBody(inf, "StabiBar", &m.StabiBarL) != 0)
        return -1;
    m.StabiBarL.mass *= 0.5;
    m.StabiBarL.weight *= 0.5;
    for (int k = 0; k < 3; k++)
        m.StabiBarL.I[k][k] *= 0.5;
    MassBody_Copy(&m.StabiBarR, &m.StabiBarL);
    if (readPoint(inf, "StabiBarL.Joint2StLink.pos", I->g[0].BarJoint) != 0
        || readPoint(inf, "StabiBarR.Joint2StLink.pos", I->g[1].BarJoint) != 0)
        return -1;
    readBush(I, inf, "StabiLinkL", "2WC", &m.Bush.StLinkL2WC);
    if (readBody(inf, "StabiLinkL", &m.StabiLinkL) != 0)
        return -1;
    readBush(I, inf, "StabiLinkR", "2WC", &m.Bush.StLinkR2WC);
    if (readBody(inf, "StabiLinkR", &m.StabiLinkR) != 0)
        return -1;
    if (f->BushReadFailed)
        return 0;

    mid(m.Bush.StrRodL2Rack.pos, m.Bush.StrRodR2Rack.pos, I->rack);
    std::memcpy(m.Vhcl2StrRack, I->rack, sizeof I->rack);
    sideGeometry(I, 0);
    sideGeometry(I, 1);
    if (Susp_McPherson_Bind(&m) != 0)
        return -1;
    f->qRef = m.qRef;
    f->qpRef = m.qpRef;
    f->qppRef = m.qppRef;
    f->B = m.B;
    f->Mbs = &m.Mbs;
    buildAnim(I);
    return 0;
}

void mcphSetInputs(tSuspMBSFrame* f, const tSuspKnCIF* main, const tSuspKnCIF* opp)
{
    tSuspMBS_McPherson& m = inst(f)->m;
    /* the vertical load enters through the tire link, never as a force */
    m.WhlL.Frc2WC[0] = main->Frc2WC[0], m.WhlL.Frc2WC[1] = main->Frc2WC[1];
    m.WhlR.Frc2WC[0] = opp->Frc2WC[0], m.WhlR.Frc2WC[1] = opp->Frc2WC[1];
    for (int k = 0; k < 3; k++) {
        m.WhlL.Trq2WC[k] = main->Trq2WC[k];
        m.WhlR.Trq2WC[k] = opp->Trq2WC[k];
    }
    m.StrRack.t_y = main->qSteer;
    m.StrRack.v_y = main->qpSteer;
    m.StrRack.a_y = main->qppSteer;
}

void mcphKin(tSuspMBSFrame* f) { Susp_McPherson_MV_Kin_Calc(&inst(f)->m); }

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

void mcphForceElemGeometry(tSuspMBSFrame* f)
{
    McPhInst* I = inst(f);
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

void mcphForces(tSuspMBSFrame* f, double h)
{
    McPhInst* I = inst(f);
    tSuspMBS_McPherson& m = I->m;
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
    m.Trq_y = f->TrqStabi;
    SuspMBS_BushFrc(&m.Bush.Vhcl2DampL, &m.Vhcl2DampL, &m.DampL2Vhcl, h);
    SuspMBS_BushFrc(&m.Bush.Vhcl2DampR, &m.Vhcl2DampR, &m.DampR2Vhcl, h);
    SuspMBS_BushFrc(&m.Bush.WishLF2Vhcl, &m.Wishbn2VhclFL, &m.Vhcl2WishFL, h);
    SuspMBS_BushFrc(&m.Bush.WishLR2Vhcl, &m.Wishbn2VhclRL, &m.Vhcl2WishRL, h);
    SuspMBS_BushFrc(&m.Bush.WishRF2Vhcl, &m.Wishbn2VhclFR, &m.Vhcl2WishFR, h);
    SuspMBS_BushFrc(&m.Bush.WishRR2Vhcl, &m.Wishbn2VhclRR, &m.Vhcl2WishRR, h);
    SuspMBS_BushFrc(&m.Bush.StrRodL2Rack, &m.StrRod2StrRackL, &m.StrRack2StrRodL, h);
    SuspMBS_BushFrc(&m.Bush.StrRodR2Rack, &m.StrRod2StrRackR, &m.StrRack2StrRodR, h);
    SuspMBS_BushFrc(&m.Bush.StLinkL2WC, &m.StLink2CarrierL, &m.Carrier2StLinkL, h);
    SuspMBS_BushFrc(&m.Bush.StLinkR2WC, &m.StLink2CarrierR, &m.Carrier2StLinkR, h);
}

void mcphDyn(tSuspMBSFrame* f, double h, double w)
{
    Susp_McPherson_MV_Dyn_Calc(&inst(f)->m, h, w);
}

void mcphKinValues(tSuspMBSFrame* f, tSuspKnCIF* left, tSuspKnCIF* right)
{
    McPhInst* I = inst(f);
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

void mcphMapExtras(tSuspMBSFrame* f, int s, double* v)
{
    McPhInst* I = inst(f);
    const tSuspMBS_Bush* F = bushWF(I, s);
    const tSuspMBS_Bush* R = bushWR(I, s);
    for (int k = 0; k < 3; k++) {
        v[k] = F->r[k];
        v[3 + k] = R->r[k];
        v[6 + k] = F->t[k];
        v[9 + k] = R->t[k];
    }
}

double mcphSecSpring(tSuspMBSFrame* f, int s, int set, const double* v, const double* d)
{
    McPhInst* I = inst(f);
    tSuspMBS_Bush* F = bushWF(I, s);
    tSuspMBS_Bush* R = bushWR(I, s);
    return SuspMBS_RotFromAngles(F, set, v + 10, d + 10) + SuspMBS_RotFromAngles(R, set, v + 13, d + 13)
           + SuspMBS_BushSetState(F, set, v + 16, d + 16) + SuspMBS_BushSetState(R, set, v + 19, d + 19);
}

void mcphPreloadBase(tSuspMBSFrame* f, double* base)
{
    McPhInst* I = inst(f);
    for (int i = 0; i < 30; i++)
        base[i] = 0.0;
    base[0] = I->g[0].WC[2] - f->Tire[0].NomRadius;
    base[1] = I->g[1].WC[2] - f->Tire[1].NomRadius;
}

void setLength0(tSuspMBS_Bush* b, double x, double y, double z)
{
    b->Length0[0] = x, b->Length0[1] = y, b->Length0[2] = z;
    SuspMBS_BushTransform(b);
}

void mcphPreloadSet(tSuspMBSFrame* f, const double* p)
{
    tSuspMBS_McPherson& m = inst(f)->m;
    f->Tire[0].tz0 = p[0];
    f->Tire[1].tz0 = p[1];
    setLength0(&m.Bush.WishLF2Vhcl, p[2], p[3], p[4]);
    setLength0(&m.Bush.WishLR2Vhcl, p[2], p[5], p[6]);
    setLength0(&m.Bush.WishRF2Vhcl, p[7], p[8], p[9]);
    setLength0(&m.Bush.WishRR2Vhcl, p[7], p[10], p[11]);
    setLength0(&m.Bush.Vhcl2DampL, p[12], p[13], p[14]);
    setLength0(&m.Bush.Vhcl2DampR, p[15], p[16], p[17]);
    setLength0(&m.Bush.StrRodL2Rack, p[18], p[19], p[20]);
    setLength0(&m.Bush.StrRodR2Rack, p[21], p[22], p[23]);
    setLength0(&m.Bush.StLinkL2WC, p[24], p[25], p[26]);
    setLength0(&m.Bush.StLinkR2WC, p[27], p[28], p[29]);
}

void mcphPreloadF(tSuspMBSFrame* f, double* out)
{
    static const int order[30] = {0,  4,  1,  2,  3,  17, 18, 16, 5,  6,  7,  28, 29, 27, 10,
                                  9,  8,  21, 20, 19, 12, 11, 23, 22, 15, 14, 13, 26, 25, 24};
    for (int i = 0; i < 30; i++)
        out[i] = *f->qppRef[order[i]];
}

void printVec(const char* name, const double* v)
{
    char label[32];
    std::snprintf(label, sizeof label, "%s:", name);
    Log("%-17s %12g %12g %12g m\n", label, v[0], v[1], v[2]);
}

void mcphPrint(tSuspMBSFrame* f)
{
    McPhInst* I = inst(f);
    tSuspMBS_McPherson& m = I->m;
    Log("McPherson Axle Model Parameters\n");
    Log("\n---- Bodies: --------------------------------------\n");
    tMassBody& rack = I->rackBody;
    std::memcpy(rack.pos, I->rack, sizeof I->rack);
    const struct { const tMassBody* b; const char* n; } bodies[15] = {
        {&m.WheelL, "Wheel L"}, {&m.WheelR, "Wheel R"}, {&m.CarrierL, "Carrier L"},
        {&m.CarrierR, "Carrier R"}, {&m.DamperL, "Damper L"}, {&m.DamperR, "Damper R"},
        {&m.WishLowL, "Wishbone L"}, {&m.WishLowR, "Wishbone R"}, {&rack, "SteerRack"},
        {&m.SteerRodL, "SteerRod L"}, {&m.SteerRodR, "SteerRod R"}, {&m.StabiBarL, "StabiBar L"},
        {&m.StabiBarR, "StabiBar R"}, {&m.StabiLinkL, "StabiLink L"}, {&m.StabiLinkR, "StabiLink R"}};
    for (const auto& b : bodies)
        MassBody_Print(b.b, b.n);
    Log("\n---- CoG to Joints: -------------------------------\n");
    const struct { const char* n; const double* v; } joints[] = {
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
    for (const auto& j : joints)
        printVec(j.n, j.v);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    const struct { const char* n; const tSuspMBS_Pnt* p; } forces[] = {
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
    for (const auto& p : forces)
        printVec(p.n, p.p->pDesign);
    Log("\n---- Bushing: -------------------------------------\n");
    SuspMBS_PrintBush("Vhcl2DampL", &m.Bush.Vhcl2DampL);
    SuspMBS_PrintBush("Vhcl2DampR", &m.Bush.Vhcl2DampR);
    SuspMBS_PrintBush("WishLF2Vhcl", &m.Bush.WishLF2Vhcl);
    SuspMBS_PrintBush("WishRF2Vhcl", &m.Bush.WishRF2Vhcl);
    SuspMBS_PrintBush("WishLR2Vhcl", &m.Bush.WishLR2Vhcl);
    SuspMBS_PrintBush("WishRR2Vhcl", &m.Bush.WishRR2Vhcl);
    SuspMBS_PrintBush("StrRodL2Rack", &m.Bush.StrRodL2Rack);
    SuspMBS_PrintBush("StrRodR2Rack", &m.Bush.StrRodR2Rack);
    SuspMBS_PrintBush("StLinkL2WC", &m.Bush.StLinkL2WC);
    SuspMBS_PrintBush("StLinkR2WC", &m.Bush.StLinkR2WC);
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

void mcphGenCarrier(tSuspMBSFrame* f, double left[4], double right[4])
{
    McPhInst* I = inst(f);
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
        /* about the carrier's centre of mass, where the vehicle keeps its carrier: the
         * parallel-axis terms add to the inertia about the common centre */
        double o[3];
        sub(g.cC, G.pos, o);
        const double mG = G.mass;
        out[s][0] = mG;
        out[s][1] = G.I[0][0] + mG * (o[1] * o[1] + o[2] * o[2]);
        out[s][2] = G.I[1][1] + mG * (o[0] * o[0] + o[2] * o[2]);
        out[s][3] = G.I[2][2] + mG * (o[0] * o[0] + o[1] * o[1]);
    }
}

void mcphInit(tSuspMBSFrame* f) { Susp_McPherson_MV_Init_Calc(&inst(f)->m); }

void defVec(tDDictPrefix* p, const char* n, const char* u, double* a, bool dots)
{
    if (dots)
        DDefVecDouble4(p, n, u, a, 0);
    else
        DDefVecDouble4NoDot(p, n, u, a, 0);
}

void mcphDefQuants(tSuspMBSFrame* f)
{
    McPhInst* I = inst(f);
    tSuspMBS_McPherson& m = I->m;
    const char* S = SuspCorner_Name(f->SuspNo);
    if (I->pfx == nullptr)
        I->pfx = DDictPrefixNew("McPherson.%s.", S);
    tDDictPrefix* p = I->pfx;
    DDefInt(p, "OSRate", "", &f->OSRate, 0);
    for (int s = 0; s < 2; s++) {
        tSuspMcPh_Carrier& c = s ? m.WCR : m.WCL;
        const char* wc = s ? "WCR" : "WCL";
        char n[64];
        std::snprintf(n, sizeof n, "%s.t", wc), defVec(p, n, "m", c.t, false);
        std::snprintf(n, sizeof n, "%s.v", wc), defVec(p, n, "m/s", c.v, false);
        std::snprintf(n, sizeof n, "%s.a", wc), defVec(p, n, "m/s^2", c.a, false);
        std::snprintf(n, sizeof n, "%s.r_zxy", wc), defVec(p, n, "rad", c.r_zxy, true);
        std::snprintf(n, sizeof n, "%s.rv_zxy", wc), defVec(p, n, "rad/s", c.rv_zxy, true);
        std::snprintf(n, sizeof n, "%s.ra_zxy", wc), defVec(p, n, "rad/s^2", c.ra_zxy, true);
    }
    for (int s = 0; s < 2; s++) {
        tSuspMcPh_Damper& d = s ? m.DampR : m.DampL;
        const char* dn = s ? "DampR" : "DampL";
        char n[64];
        std::snprintf(n, sizeof n, "%s.t", dn), DDefDouble4(p, n, "m", &d.t, 0);
        std::snprintf(n, sizeof n, "%s.v", dn), DDefDouble4(p, n, "m/s", &d.v, 0);
        std::snprintf(n, sizeof n, "%s.a", dn), DDefDouble4(p, n, "m/s^2", &d.a, 0);
    }
    DDefDouble4(p, "StrRack.t_y", "m", &m.StrRack.t_y, 0);
    DDefDouble4(p, "StrRack.v_y", "m/s", &m.StrRack.v_y, 0);
    DDefDouble4(p, "StrRack.a_y", "m/s^2", &m.StrRack.a_y, 0);
    DDefDouble4(p, "StabiBar.Trq_y", "Nm", &m.Trq_y, 0);
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        char n[64];
        tSuspMcPh_Wishbone& w = s ? m.WshbR : m.WshbL;
        std::snprintf(n, sizeof n, "Wshb%c.r_zyx", L), defVec(p, n, "rad", w.r_zyx, true);
        std::snprintf(n, sizeof n, "Wshb%c.rv_zyx", L), defVec(p, n, "rad/s", w.rv_zyx, true);
        std::snprintf(n, sizeof n, "Wshb%c.ra_zyx", L), defVec(p, n, "rad/s^2", w.ra_zyx, true);
        tSuspMcPh_TwoAngles& r = s ? m.StrRodR : m.StrRodL;
        const struct { const char* q; const char* u; double* a; } rod[6] = {
            {"r_zx.x", "rad", &r.r[1]}, {"r_zx.z", "rad", &r.r[0]},
            {"rv_zx.x", "rad/s", &r.rv[1]}, {"rv_zx.z", "rad/s", &r.rv[0]},
            {"ra_zx.x", "rad/s^2", &r.ra[1]}, {"ra_zx.z", "rad/s^2", &r.ra[0]}};
        for (const auto& q : rod) {
            std::snprintf(n, sizeof n, "StrRod%c.%s", L, q.q);
            DDefDouble4(p, n, q.u, q.a, 0);
        }
        tSuspMcPh_BarHalf& b = s ? m.StbBarR : m.StbBarL;
        std::snprintf(n, sizeof n, "StbBar%c.r_y", L), DDefDouble4(p, n, "rad", &b.r_y, 0);
        std::snprintf(n, sizeof n, "StbBar%c.rv_y", L), DDefDouble4(p, n, "rad/s", &b.rv_y, 0);
        std::snprintf(n, sizeof n, "StbBar%c.ra_y", L), DDefDouble4(p, n, "rad/s^2", &b.ra_y, 0);
        tSuspMcPh_TwoAngles& k = s ? m.StbLinkR : m.StbLinkL;
        const struct { const char* q; const char* u; double* a; } link[6] = {
            {"r_yx.x", "rad", &k.r[1]}, {"r_yx.y", "rad", &k.r[0]},
            {"rv_yx.x", "rad/s", &k.rv[1]}, {"rv_yx.y", "rad/s", &k.rv[0]},
            {"ra_yx.x", "rad/s^2", &k.ra[1]}, {"ra_yx.y", "rad/s^2", &k.ra[0]}};
        for (const auto& q : link) {
            std::snprintf(n, sizeof n, "StbLink%c.%s", L, q.q);
            DDefDouble4(p, n, q.u, q.a, 0);
        }
        std::snprintf(n, sizeof n, "Plung%c.Frc2Wheel", L);
        DDefDouble4(p, n, "N", s ? &m.Frc2WheelR : &m.Frc2WheelL, 0);
    }
    /* the bushings under their own prefixes */
    struct { const char* grp; const char* name; tSuspMBS_Bush* b; } bushes[10] = {
        {"WshbL.", "F2Vhcl", &m.Bush.WishLF2Vhcl}, {"WshbL.", "R2Vhcl", &m.Bush.WishLR2Vhcl},
        {"WshbR.", "F2Vhcl", &m.Bush.WishRF2Vhcl}, {"WshbR.", "R2Vhcl", &m.Bush.WishRR2Vhcl},
        {"StrRodL.", "2StrRack", &m.Bush.StrRodL2Rack}, {"StrRodR.", "2StrRack", &m.Bush.StrRodR2Rack},
        {"StbLinkL.", "2WC", &m.Bush.StLinkL2WC}, {"StbLinkR.", "2WC", &m.Bush.StLinkR2WC},
        {"Vhcl.", "2DampL", &m.Bush.Vhcl2DampL}, {"Vhcl.", "2DampR", &m.Bush.Vhcl2DampR}};
    for (const auto& b : bushes) {
        DDictPrefixSet(p, "McPherson.%s.%s", S, b.grp);
        SuspMBS_BushName(p, b.name, b.b);
    }
    DDictPrefixSet(p, "McPherson.%s.", S);
    if (SimParam_IsAddQuant("McPherson")) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &I->g[0].tzRefWish, 0);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &I->g[1].tzRefWish, 0);
    }
}

void mcphFreeBushes(tSuspMBSFrame* f)
{
    tSuspMBS_McPherson& m = inst(f)->m;
    for (tSuspMBS_Bush* b : {&m.Bush.Vhcl2DampL, &m.Bush.WishLF2Vhcl, &m.Bush.WishLR2Vhcl,
                             &m.Bush.StrRodL2Rack, &m.Bush.StLinkL2WC, &m.Bush.Vhcl2DampR,
                             &m.Bush.WishRF2Vhcl, &m.Bush.WishRR2Vhcl, &m.Bush.StrRodR2Rack,
                             &m.Bush.StLinkR2WC}) {
        SuspMBS_FreeBushMaps(b);
        for (auto& d : b->Dir)
            d.Map = nullptr;
    }
}

const tSuspMBSKind kMcPherson = {
    "McPherson", "mcpherson", SUSP_MCPHERSON_NQ, 30, 22, 2, 1,
    mcphRead, mcphSetInputs, mcphKin, mcphForceElemGeometry, mcphForces, mcphDyn,
    mcphKinValues, mcphMapExtras, mcphSecSpring, mcphPreloadSet, mcphPreloadBase, mcphPreloadF,
    mcphPrint, mcphGenCarrier, mcphInit, mcphDefQuants, mcphFreeBushes, 0, 0, 0, nullptr, 0,
};

} // namespace

void* SuspKnC_McPherson_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    auto I = std::make_unique<McPhInst>();
    if (SuspMBS_FrameNew(&I->fr, &kMcPherson, inf, cfg) != 0) {
        SuspKnC_McPherson_Delete(I.release());
        return nullptr;
    }
    return I.release();
}

int SuspKnC_McPherson_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return SuspMBS_FrameCalc(&static_cast<McPhInst*>(p)->fr, main, opp, dt);
}

void SuspKnC_McPherson_Delete(void* p)
{
    if (p == nullptr)
        return;
    std::unique_ptr<McPhInst> I(static_cast<McPhInst*>(p));
    SuspMBS_ParkQuants(I.get(), sizeof *I);
    SuspMBS_FrameFree(&I->fr);
    if (I->pfx != nullptr)
        DDictPrefixDelete(I->pfx);
}

void SuspKnC_McPherson_SendAnim(void* p, int, int)
{
    if (p != nullptr)
        Anim_PublishMsg(40, static_cast<McPhInst*>(p)->anim, kAnimBytes);
}

void SuspKnC_McPherson_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_McPherson_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_McPherson* SuspKnC_McPherson_Model(void* p) { return &static_cast<McPhInst*>(p)->m; }
tSuspMBSFrame* SuspKnC_McPherson_Frame(void* p) { return &static_cast<McPhInst*>(p)->fr; }

int SuspKnC_McPherson_Register(void)
{
    tModelClassDescr d {};
    d.Version = 1;
    d.CompatVersion = 0;
    Model_SetSlot(&d, MODEL_SLOT_NEW, &SuspKnC_McPherson_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &SuspKnC_McPherson_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &SuspKnC_McPherson_Delete);
    Model_SetSlot(&d, SUSPKNC_SLOT_ANIM, &SuspKnC_McPherson_SendAnim);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC, "McPherson", &d);
}
