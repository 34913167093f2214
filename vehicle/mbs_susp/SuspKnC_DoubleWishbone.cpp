/*
 * The multibody suspension kind "DoubleWishbone": per side a carrier guided by a lower and an
 * upper wishbone (two bushings each), a steering rod to a common rack, spring and damper on
 * the carrier or the lower wishbone, a stabiliser bar in two halves with a link per side, on the
 * frame of SuspMBSFrame.h. "WithSteering" picks the form of the kinematics maps: over
 * compression and steering (the frame's steered sweep), or over both compressions (the
 * coupled sweep) with the rack held at its design position.
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its scratch; the
 * equation set is written only by tests before New. No locks.
 */
#include "vehicle/mbs_susp/SuspMBS_DoubleWishbone.h"
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBSKindUtil.h"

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

using namespace suspmbs;
using MDW = tSuspMBS_DoubleWishbone;

constexpr int kAnimBytes = 516;

/* Design points of one side, vehicle axes (m). */
struct SideGeo {
    double WC[3];
    double J2WishLow[3], J2WishUpp[3], J2StrRod[3];
    double SpringUpp[3], SpringLow[3], DampUpp[3], DampLow[3];
    double BarPivot[3], BarJoint[3];
    double cC[3], cWL[3], cWU[3], cSR[3], cSL[3];
    double lever;
    double springAxis[3], dampAxis[3];
};

struct Inst {
    tSuspMBSFrame fr;          /* first: the frame's view of the instance */
    MDW m;
    SideGeo g[2];
    double ref[3];
    unsigned char anim[kAnimBytes];
    tDDictPrefix* pfx;
};

Inst* inst(tSuspMBSFrame* f) { return reinterpret_cast<Inst*>(f); }

tSuspDW_Eqns gEqns = {Susp_DoubleWishbone_MV_Kin_Calc, Susp_DoubleWishbone_MV_Dyn_Calc,
                      Susp_DoubleWishbone_MV_Init_Calc};





int dwRead(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    Inst* I = inst(f);
    MDW& m = I->m;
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
    for (int k = 0; k < 9; k++)
        m.Vehicle_Tr2Fr0[k] = k % 4 == 0 ? 1.0 : 0.0;

    double ref[3];
    if (readRefAndTires(f, inf, cfg, ref) != 0)
        return -1;
    cpy(I->ref, ref);

    if (readPoint(inf, "Vehicle.Joint2StBarL.pos", I->g[0].BarPivot) != 0
        || readPoint(inf, "Vehicle.Joint2StBarR.pos", I->g[1].BarPivot) != 0)
        return -1;
    m.SpringFrcOnWC = iGetIntDef(inf, "Vehicle.SpringFrcOnWC", 0);
    m.DamperFrcOnWC = iGetIntDef(inf, "Vehicle.DamperFrcOnWC", 0);
    char k[96];
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        SideGeo& g = I->g[s];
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
        tSuspDW_Side& S = m.S[s];
        MassBody_Copy(&S.Wheel, s ? cfg->WheelBdyOpp : cfg->WheelBdy);
        for (int i = 0; i < 3; i++)
            S.Wheel.pos[i] += ref[i];
        cpy(I->g[s].WC, S.Wheel.pos);
        S.SpringFrcOnWC = m.SpringFrcOnWC;
        S.DamperFrcOnWC = m.DamperFrcOnWC;
    }
    for (int s = 0; s < 2; s++) {
        const char L = s ? 'R' : 'L';
        tSuspDW_Side& S = m.S[s];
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
    static const char* const wish[4] = {"WishLowL", "WishLowR", "WishUppL", "WishUppR"};
    for (int w = 0; w < 4; w++) {
        tSuspDW_Side& S = m.S[w % 2];
        const int b0 = w < 2 ? DW_BUSH_LOWF : DW_BUSH_UPPF;
        readBush(f, inf, wish[w], "F2Vhcl", &S.Bush[b0]);
        readBush(f, inf, wish[w], "R2Vhcl", &S.Bush[b0 + 1]);
        if (SuspMBS_ReadBody(inf, wish[w], w < 2 ? &S.WishLow : &S.WishUpp) != 0)
            return -1;
    }
    if (SuspMBS_ReadBody(inf, "SteerRack", &m.SteerRack) != 0)
        return -1;
    for (int s = 0; s < 2; s++) {
        std::snprintf(k, sizeof k, "SteerRod%c", s ? 'R' : 'L');
        readBush(f, inf, k, "2StrRack", &m.S[s].Bush[DW_BUSH_ROD]);
        if (SuspMBS_ReadBody(inf, k, &m.S[s].SteerRod) != 0)
            return -1;
    }
    /* the bar in two halves: mass and the diagonal halved, the products of inertia kept */
    if (SuspMBS_ReadBody(inf, "StabiBar", &m.S[0].StabiBar) != 0)
        return -1;
    halveBar(&m.S[0].StabiBar);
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
    m.S[0].BushFrcOnWC = m.S[1].BushFrcOnWC = bushOnWC;
    for (const char* b : {"DamperL", "DamperR", "SpringL", "SpringR"}) {
        tSuspDW_Side& S = m.S[b[6] == 'R' ? 1 : 0];
        if (SuspMBS_ReadBody(inf, b, b[0] == 'D' ? &S.Damper : &S.Spring) != 0)
            return -1;
    }
    return 0;
}


/* Step 5: centres of mass, vectors, points, levers and the coordinate table. */
int dwGeometry(tSuspMBSFrame* f)
{
    Inst* I = inst(f);
    MDW& m = I->m;
    const double* vehR = m.Vehicle_Tr2Fr0;
    double rack[3];
    mid(m.S[0].Bush[DW_BUSH_ROD].pos, m.S[1].Bush[DW_BUSH_ROD].pos, rack);
    cpy(m.SteerRack.pos, rack);
    cpy(m.Vhcl2StrRack, rack);
    for (int k = 0; k < 9; k++)
        m.Rack.Tr2Fr0[k] = vehR[k];
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = m.S[s];
        SideGeo& g = I->g[s];
        const double* pLF = S.Bush[DW_BUSH_LOWF].pos;
        const double* pLR = S.Bush[DW_BUSH_LOWR].pos;
        const double* pUF = S.Bush[DW_BUSH_UPPF].pos;
        const double* pUR = S.Bush[DW_BUSH_UPPR].pos;
        const double* pSR = S.Bush[DW_BUSH_ROD].pos;
        const double* pSL = S.BushStabiLink.pos;
        g.cC[0] = g.WC[0];
        g.cC[1] = 0.5 * (g.WC[1] + 0.5 * (g.J2WishLow[1] + g.J2WishUpp[1]));
        g.cC[2] = g.WC[2];
        double mL[3], mU[3];
        mid(pLF, pLR, mL);
        mid(pUF, pUR, mU);
        mid(g.J2WishLow, mL, g.cWL);
        mid(g.J2WishUpp, mU, g.cWU);
        mid(pSR, g.J2StrRod, g.cSR);
        mid(pSL, g.BarJoint, g.cSL);
        cpy(S.Carrier.pos, g.cC);
        cpy(S.WishLow.pos, g.cWL);
        cpy(S.WishUpp.pos, g.cWU);
        cpy(S.SteerRod.pos, g.cSR);
        cpy(S.StabiLink.pos, g.cSL);
        cpy(S.StabiBar.pos, g.BarPivot);
        mid(g.DampUpp, g.DampLow, S.Damper.pos);
        mid(g.SpringUpp, g.SpringLow, S.Spring.pos);

        cpy(S.Vhcl2Carrier, g.cC);
        cpy(S.Vhcl2StabiBar, g.BarPivot);
        cpy(S.Vhcl2WishLowF, pLF);
        cpy(S.Vhcl2WishLowR, pLR);
        cpy(S.Vhcl2WishUppF, pUF);
        cpy(S.Vhcl2WishUppR, pUR);
        cpy(S.Vhcl2Spring, g.SpringUpp);
        cpy(S.Vhcl2Damper, g.DampUpp);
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
        sub(pLF, g.cWL, S.WishLow2VhclF);
        sub(pLR, g.cWL, S.WishLow2VhclR);
        sub(pUF, g.cWU, S.WishUpp2VhclF);
        sub(pUR, g.cWU, S.WishUpp2VhclR);
        sub(pSL, g.cWL, S.WishLow2StLink);
        sub(g.SpringLow, g.cWL, S.WishLow2Spring);
        sub(g.DampLow, g.cWL, S.WishLow2Damper);
        sub(pSR, rack, S.StrRack2StrRod);
        sub(pSR, g.cSR, S.StrRod2StrRack);
        sub(g.BarJoint, g.BarPivot, S.StBar2StLink);
        sub(g.BarJoint, g.cSL, S.StLink2StBar);
        sub(pSL, g.cSL, S.StLink2Carrier);
        const double plung[3] = {0, 0, -f->Tire[s].RimRadius};
        cpy(S.Wheel2Plung, plung);
        S.Tire = &f->Tire[s];
        g.lever = g.BarPivot[0] - g.BarJoint[0];

        setPnt(&S.WishLow2VhclFP, S.WishLow2VhclF, S.WishLowS.Tr2Fr0);
        setPnt(&S.WishLow2VhclRP, S.WishLow2VhclR, S.WishLowS.Tr2Fr0);
        setPnt(&S.WishUpp2VhclFP, S.WishUpp2VhclF, S.WishUppS.Tr2Fr0);
        setPnt(&S.WishUpp2VhclRP, S.WishUpp2VhclR, S.WishUppS.Tr2Fr0);
        setPnt(&S.Vhcl2WishLowFP, pLF, vehR);
        setPnt(&S.Vhcl2WishLowRP, pLR, vehR);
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
        for (tSuspDW_State* st : {&S.WC, &S.WishLowS, &S.WishUppS, &S.StrRodS, &S.StbBarS, &S.StbLinkS})
            for (int k = 0; k < 9; k++)
                st->Tr2Fr0[k] = vehR[k];
        cpy(S.Whl.t, g.WC);
        for (int k = 0; k < 9; k++)
            S.Whl.Tr2Fr0[k] = vehR[k];
    }

    /* the coordinate table */
    int n = 0;
    auto put = [&](double* q, double* qp, double* qpp) {
        m.qRef[n] = q, m.qpRef[n] = qp, m.qppRef[n] = qpp;
        n++;
    };
    auto putT = [&](tSuspDW_State& st, int k) { put(&st.t[k], &st.v[k], &st.a[k]); };
    auto putR = [&](tSuspDW_State& st, int k) { put(&st.r[k], &st.rv[k], &st.ra[k]); };
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 3; k++)
            putT(m.S[s].WC, k);
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = m.S[s];
        putR(S.WishLowS, 2), putR(S.WishLowS, 1), putR(S.WishLowS, 0);
        putR(S.WishUppS, 2), putR(S.WishUppS, 1), putR(S.WishUppS, 0);
        putR(S.StrRodS, 2), putR(S.StrRodS, 0);
        putR(S.StbLinkS, 1), putR(S.StbLinkS, 0);
        putR(S.StbBarS, 1);
        putR(S.WC, 2), putR(S.WC, 0), putR(S.WC, 1);
    }
    f->qRef = m.qRef;
    f->qpRef = m.qpRef;
    f->qppRef = m.qppRef;
    f->B = m.B;
    f->Mbs = &m.Mbs;
    return n == f->Kind->nQ ? 0 : -1;
}


/* The design geometry the viewer draws: the same at every call, so built once in New. */
void buildAnim(Inst* I)
{
    unsigned char* a = I->anim;
    MDW& m = I->m;
    std::memset(a, 0, kAnimBytes);
    putBE16(a, 43);
    putBE16(a + 2, I->fr.SuspNo);
    const int sw[4] = {m.WithSteering, m.SpringFrcOnWC, m.DamperFrcOnWC, m.S[0].BushFrcOnWC};
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = m.S[s];
        const SideGeo& g = I->g[s];
        unsigned char* head = a + 4 + 256 * s;
        for (int i = 0; i < 4; i++)
            head[i] = static_cast<unsigned char>(sw[i] & 0xff);
        const double* pts[16] = {S.Bush[DW_BUSH_LOWF].pos, S.Bush[DW_BUSH_LOWR].pos,
                                 S.Bush[DW_BUSH_UPPF].pos, S.Bush[DW_BUSH_UPPR].pos, g.DampUpp,
                                 g.SpringUpp, m.SteerRack.pos, g.BarPivot,
                                 S.Bush[DW_BUSH_ROD].pos, g.J2WishLow, g.J2WishUpp, g.J2StrRod,
                                 g.DampLow, g.SpringLow, S.BushStabiLink.pos, g.BarJoint};
        float v[63];
        for (int p = 0; p < 16; p++)
            for (int k = 0; k < 3; k++)
                v[3 * p + k] = static_cast<float>(pts[p][k] - g.WC[k]);
        for (int b = 0; b < DW_BUSH_NMAP; b++)
            frameAngles(S.Bush[b].TrFrBush2Bdy, v + 48 + 3 * b);
        for (int i = 0; i < 63; i++)
            putBEf(head + 4 + 4 * i, v[i]);
    }
}

int dwHookRead(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg)
{
    if (dwRead(f, inf, cfg) != 0)
        return -1;
    if (f->BushReadFailed)
        return 0;
    if (dwGeometry(f) != 0) {
        LogErrF(EC_General, "%s: coordinate table does not match the model", f->Kind->Name);
        return -1;
    }
    buildAnim(inst(f));
    return 0;
}

void dwSetInputs(tSuspMBSFrame* f, const tSuspKnCIF* main, const tSuspKnCIF* opp)
{
    MDW& m = inst(f)->m;
    const tSuspKnCIF* side[2] = {main, opp};
    for (int s = 0; s < 2; s++) {
        m.S[s].Whl.Frc2WC[0] = side[s]->Frc2WC[0];
        m.S[s].Whl.Frc2WC[1] = side[s]->Frc2WC[1];
        m.S[s].Whl.Frc2WC[2] = 0.0;
        for (int k = 0; k < 3; k++)
            m.S[s].Whl.Trq2WC[k] = side[s]->Trq2WC[k];
    }
    /* the rack follows the Main record's steering; without steering it stays put */
    const bool steer = m.WithSteering != 0;
    m.Rack.t[1] = steer ? main->qSteer : 0.0;
    m.Rack.v[1] = steer ? main->qpSteer : 0.0;
    m.Rack.a[1] = steer ? main->qppSteer : 0.0;
}

void dwKin(tSuspMBSFrame* f) { gEqns.Kin(&inst(f)->m); }


void dwForceElemGeometry(tSuspMBSFrame* f)
{
    Inst* I = inst(f);
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = I->m.S[s];
        SideGeo& g = I->g[s];
        const tSuspMBS_Pnt& sl = S.SpringFrcOnWC ? S.SpringLowWCP : S.SpringLowWLP;
        const tSuspMBS_Pnt& dl = S.DamperFrcOnWC ? S.DampLowWCP : S.DampLowWLP;
        f->lSpring[s] = elemGeo(S.SpringUppP.t_0, sl.t_0, g.springAxis);
        f->lDamp[s] = elemGeo(S.DampUppP.t_0, dl.t_0, g.dampAxis);
        f->lBuf[s] = f->lDamp[s];
        f->sStabi[s] = g.lever * std::sin(S.StbBarS.r[1]);
        f->StabiLever[s] = g.lever * std::cos(S.StbBarS.r[1]);
    }
}

void dwForces(tSuspMBSFrame* f, double h)
{
    Inst* I = inst(f);
    MDW& m = I->m;
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = m.S[s];
        const SideGeo& g = I->g[s];
        const double fd = f->FrcDamp[s] + f->FrcBuf[s];
        for (int k = 0; k < 3; k++) {
            S.SpringFrc[k] = g.springAxis[k] * f->FrcSpring[s];
            S.DamperFrc[k] = g.dampAxis[k] * fd;
            /* the reaction on the body that carries the lower point; the other keeps its last */
            (S.SpringFrcOnWC ? S.SpringFrcWC : S.SpringFrcWL)[k] = -S.SpringFrc[k];
            (S.DamperFrcOnWC ? S.DamperFrcWC : S.DamperFrcWL)[k] = -S.DamperFrc[k];
        }
        SuspMBS_LinkFrc(&f->Tire[s], &S.Wheel2PlungP);
        S.Frc2Wheel = f->Tire[s].Frc;
    }
    m.Trq_y = f->TrqStabi;
    /* lower wishbones, upper wishbones, each left front, rear, right front, rear */
    for (int b0 : {DW_BUSH_LOWF, DW_BUSH_UPPF})
        for (int s = 0; s < 2; s++) {
            tSuspDW_Side& S = m.S[s];
            const bool low = b0 == DW_BUSH_LOWF;
            SuspMBS_BushFrc(&S.Bush[b0], low ? &S.WishLow2VhclFP : &S.WishUpp2VhclFP,
                            low ? &S.Vhcl2WishLowFP : &S.Vhcl2WishUppFP, h);
            SuspMBS_BushFrc(&S.Bush[b0 + 1], low ? &S.WishLow2VhclRP : &S.WishUpp2VhclRP,
                            low ? &S.Vhcl2WishLowRP : &S.Vhcl2WishUppRP, h);
        }
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = m.S[s];
        SuspMBS_BushFrc(&S.Bush[DW_BUSH_ROD], &S.StrRod2StrRackP, &S.StrRack2StrRodP, h);
    }
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = m.S[s];
        const bool onWC = S.BushFrcOnWC != 0;
        SuspMBS_BushFrc(&S.BushStabiLink, &S.StLinkP, onWC ? &S.Carrier2StLinkP : &S.WishLow2StLinkP, h);
        for (int k = 0; k < 3; k++) {
            (onWC ? S.StLinkFrcWC : S.StLinkFrcWL)[k] = S.BushStabiLink.Frc[k];
            (onWC ? S.StLinkTrqWC : S.StLinkTrqWL)[k] = S.BushStabiLink.Trq[k];
            S.StLinkFrc_0[k] = -S.BushStabiLink.Frc_0[k];
            S.StLinkTrq_0[k] = -S.BushStabiLink.Trq_0[k];
        }
    }
}

void dwDyn(tSuspMBSFrame* f, double h, double w) { gEqns.Dyn(&inst(f)->m, h, w); }

void dwKinValues(tSuspMBSFrame* f, tSuspKnCIF* left, tSuspKnCIF* right)
{
    Inst* I = inst(f);
    tSuspKnCIF* side[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = I->m.S[s];
        double* K = side[s]->Kin;
        sub(S.Whl.t, I->g[s].WC, K);
        SuspMBS_AnglesZXY(S.Whl.Tr2Fr0, K + 3);
        K[6] = f->lSpring[s];
        K[7] = f->lDamp[s];
        K[8] = f->lBuf[s];
        K[9] = f->sStabi[s];
        S.tz_RefWheel2WishLow = S.Whl.t[2] - S.Bush[DW_BUSH_LOWF].pos[2];
    }
}

void dwMapExtras(tSuspMBSFrame* f, int s, double* v)
{
    const tSuspDW_Side& S = inst(f)->m.S[s];
    for (int b = 0; b < DW_BUSH_NMAP; b++)
        for (int k = 0; k < 3; k++) {
            v[3 * b + k] = S.Bush[b].r[k];
            v[15 + 3 * b + k] = S.Bush[b].t[k];
        }
}

double dwSecSpring(tSuspMBSFrame* f, int s, int set, const double* v, const double* d)
{
    tSuspDW_Side& S = inst(f)->m.S[s];
    double sum = 0.0;
    for (int b = 0; b < DW_BUSH_NMAP; b++)
        sum += SuspMBS_RotFromAngles(&S.Bush[b], set, v + 10 + 3 * b, d + 10 + 3 * b);
    for (int b = 0; b < DW_BUSH_NMAP; b++)
        sum += SuspMBS_BushSetState(&S.Bush[b], set, v + 25 + 3 * b, d + 25 + 3 * b);
    return sum;
}

void dwPreloadBase(tSuspMBSFrame* f, double* base)
{
    Inst* I = inst(f);
    for (int i = 0; i < f->Kind->nPre; i++)
        base[i] = 0.0;
    base[0] = I->g[0].WC[2] - f->Tire[0].NomRadius;
    base[1] = I->g[1].WC[2] - f->Tire[1].NomRadius;
}

void dwPreloadSet(tSuspMBSFrame* f, const double* p)
{
    MDW& m = inst(f)->m;
    f->Tire[0].tz0 = p[0];
    f->Tire[1].tz0 = p[1];
    /* per wishbone one x for its front and rear bushing, then y, z of each */
    int i = 2;
    for (int b0 : {DW_BUSH_LOWF, DW_BUSH_UPPF})
        for (int s = 0; s < 2; s++) {
            tSuspMBS_Bush& F = m.S[s].Bush[b0];
            tSuspMBS_Bush& R = m.S[s].Bush[b0 + 1];
            F.Length0[0] = R.Length0[0] = p[i];
            F.Length0[1] = p[i + 1], F.Length0[2] = p[i + 2];
            R.Length0[1] = p[i + 3], R.Length0[2] = p[i + 4];
            i += 5;
        }
    for (tSuspMBS_Bush* b : {&m.S[0].Bush[DW_BUSH_ROD], &m.S[1].Bush[DW_BUSH_ROD],
                             &m.S[0].BushStabiLink, &m.S[1].BushStabiLink}) {
        b->Length0[0] = p[i], b->Length0[1] = p[i + 1], b->Length0[2] = p[i + 2];
        i += 3;
    }
    for (auto& S : m.S) {
        for (auto& b : S.Bush)
            SuspMBS_BushTransform(&b);
        SuspMBS_BushTransform(&S.BushStabiLink);
    }
}

void dwPreloadF(tSuspMBSFrame* f, double* out)
{
    MDW& m = inst(f)->m;
    int i = 0;
    auto a3 = [&](const double* a) { out[i++] = a[0], out[i++] = a[1], out[i++] = a[2]; };
    a3(m.S[0].WC.a), a3(m.S[0].WC.ra), a3(m.S[1].WC.a), a3(m.S[1].WC.ra);
    a3(m.S[0].WishLowS.ra), a3(m.S[1].WishLowS.ra), a3(m.S[0].WishUppS.ra), a3(m.S[1].WishUppS.ra);
    for (int s = 0; s < 2; s++)
        out[i++] = m.S[s].StrRodS.ra[0], out[i++] = m.S[s].StrRodS.ra[2];
    for (int s = 0; s < 2; s++) {
        out[i++] = m.S[s].StbBarS.ra[1];
        out[i++] = m.S[s].StbLinkS.ra[0], out[i++] = m.S[s].StbLinkS.ra[1];
    }
}

void printVec(const char* name, const double* v, int width)
{
    char label[64];   /* names up to 60 characters and the colon */
    std::snprintf(label, sizeof label, "%s:", name);
    Log("%-*s %12g %12g %12g m\n", width, label, v[0], v[1], v[2]);
}

void dwPrint(tSuspMBSFrame* f)
{
    Inst* I = inst(f);
    MDW& m = I->m;
    tSuspDW_Side &L = m.S[0], &R = m.S[1];
    Log("DoubleWishbone Axle Model Parameters\n");
    Log("\n---- Bodies: --------------------------------------\n");
    const struct { const tMassBody* b; const char* n; } bodies[] = {
        {&L.Carrier, "Carrier L"}, {&R.Carrier, "Carrier R"}, {&L.WishLow, "WishLow L"},
        {&R.WishLow, "WishLow R"}, {&L.WishUpp, "WishUpp L"}, {&R.WishUpp, "WishUpp R"},
        {&m.SteerRack, "SteerRack"}, {&L.SteerRod, "SteerRod L"}, {&R.SteerRod, "SteerRod R"},
        {&L.StabiBar, "StabiBar L"}, {&R.StabiBar, "StabiBar R"}, {&L.StabiLink, "StabiLink L"},
        {&R.StabiLink, "StabiLink R"}, {&L.Wheel, "Wheel L"}, {&R.Wheel, "Wheel R"}};
    for (const auto& b : bodies)
        MassBody_Print(b.b, b.n);
    Log("\n---- CoG to Joints: -------------------------------\n");
    printVec("Vhcl2CarrierL", L.Vhcl2Carrier, 18);
    printVec("Vhcl2CarrierR", R.Vhcl2Carrier, 18);
    printVec("Vhcl2StrRack", m.Vhcl2StrRack, 18);
    const struct { const char* n; const double* l; const double* r; } joints[] = {
        {"Vhcl2StabiBar", L.Vhcl2StabiBar, R.Vhcl2StabiBar},
        {"StrRod2Carrier", L.StrRod2Carrier, R.StrRod2Carrier},
        {"WishLow2Carrier", L.WishLow2Carrier, R.WishLow2Carrier},
        {"WishUpp2Carrier", L.WishUpp2Carrier, R.WishUpp2Carrier},
        {"Carrier2Wheel", L.Carrier2Wheel, R.Carrier2Wheel},
        {"Carrier2WishLow", L.Carrier2WishLow, R.Carrier2WishLow},
        {"Carrier2WishUpp", L.Carrier2WishUpp, R.Carrier2WishUpp},
        {"Carrier2StrRod", L.Carrier2StrRod, R.Carrier2StrRod},
        {"StBar2StLink", L.StBar2StLink, R.StBar2StLink},
        {"StLink2StBar", L.StLink2StBar, R.StLink2StBar}};
    char n[48];
    for (const auto& j : joints) {
        std::snprintf(n, sizeof n, "%sL", j.n), printVec(n, j.l, 18);
        std::snprintf(n, sizeof n, "%sR", j.n), printVec(n, j.r, 18);
    }
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    /* front and rear bushings: F or R, then the side */
    const struct { const char* n; const double* v[4]; } bushes[] = {
        {"Vhcl2WishLow", {L.Vhcl2WishLowF, R.Vhcl2WishLowF, L.Vhcl2WishLowR, R.Vhcl2WishLowR}},
        {"Vhcl2WishUpp", {L.Vhcl2WishUppF, R.Vhcl2WishUppF, L.Vhcl2WishUppR, R.Vhcl2WishUppR}}};
    static const char* const fr[4] = {"FL", "FR", "RL", "RR"};
    for (const auto& b : bushes)
        for (int k = 0; k < 4; k++) {
            std::snprintf(n, sizeof n, "%s%s", b.n, fr[k]);
            printVec(n, b.v[k], 17);
        }
    const struct { const char* n; const double* l; const double* r; } forces[] = {
        {"Vhcl2Spring", L.Vhcl2Spring, R.Vhcl2Spring}, {"Vhcl2Damper", L.Vhcl2Damper, R.Vhcl2Damper},
        {"Carrier2StLink", L.Carrier2StLink, R.Carrier2StLink},
        {"Carrier2Spring", L.Carrier2Spring, R.Carrier2Spring},
        {"Carrier2Damper", L.Carrier2Damper, R.Carrier2Damper},
        {"WishLow2StLink", L.WishLow2StLink, R.WishLow2StLink},
        {"WishLow2Spring", L.WishLow2Spring, R.WishLow2Spring},
        {"WishLow2Damper", L.WishLow2Damper, R.WishLow2Damper}};
    for (const auto& j : forces) {
        std::snprintf(n, sizeof n, "%sL", j.n), printVec(n, j.l, 17);
        std::snprintf(n, sizeof n, "%sR", j.n), printVec(n, j.r, 17);
    }
    const struct { const char* n; const double* v[4]; } ends[] = {
        {"WishLow2Vhcl", {L.WishLow2VhclF, R.WishLow2VhclF, L.WishLow2VhclR, R.WishLow2VhclR}},
        {"WishUpp2Vhcl", {L.WishUpp2VhclF, R.WishUpp2VhclF, L.WishUpp2VhclR, R.WishUpp2VhclR}}};
    for (const auto& b : ends)
        for (int k = 0; k < 4; k++) {
            std::snprintf(n, sizeof n, "%s%s", b.n, fr[k]);
            printVec(n, b.v[k], 17);
        }
    const struct { const char* n; const double* l; const double* r; } rest[] = {
        {"StrRack2StrRod", L.StrRack2StrRod, R.StrRack2StrRod},
        {"StrRod2StrRack", L.StrRod2StrRack, R.StrRod2StrRack},
        {"StLink2Carrier", L.StLink2Carrier, R.StLink2Carrier},
        {"SpringFrc2WC", L.Carrier2Spring, R.Carrier2Spring},
        {"DamperFrc2WC", L.Carrier2Damper, R.Carrier2Damper},
        {"Wheel2Plung", L.Wheel2Plung, R.Wheel2Plung}};
    for (const auto& j : rest) {
        std::snprintf(n, sizeof n, "%sL", j.n), printVec(n, j.l, 17);
        std::snprintf(n, sizeof n, "%sR", j.n), printVec(n, j.r, 17);
    }
    Log("\n---- Bushing: -------------------------------------\n");
    SuspMBS_PrintBush("WishLow2VhclFL", &L.Bush[DW_BUSH_LOWF]);
    SuspMBS_PrintBush("WishLow2VhclFR", &R.Bush[DW_BUSH_LOWF]);
    SuspMBS_PrintBush("WishLow2VhclRL", &L.Bush[DW_BUSH_LOWR]);
    SuspMBS_PrintBush("WishLow2VhclRR", &R.Bush[DW_BUSH_LOWR]);
    SuspMBS_PrintBush("WishUpp2VhclFL", &L.Bush[DW_BUSH_UPPF]);
    SuspMBS_PrintBush("WishUpp2VhclFR", &R.Bush[DW_BUSH_UPPF]);
    SuspMBS_PrintBush("WishUpp2VhclRL", &L.Bush[DW_BUSH_UPPR]);
    SuspMBS_PrintBush("WishUpp2VhclRR", &R.Bush[DW_BUSH_UPPR]);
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


void dwGenCarrier(tSuspMBSFrame* f, double left[4], double right[4])
{
    Inst* I = inst(f);
    double* out[2] = {left, right};
    for (int s = 0; s < 2; s++) {
        tSuspDW_Side& S = I->m.S[s];
        const SideGeo& g = I->g[s];
        tMassBody G;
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
        massAbout(G, g.cC, out[s]);
    }
}

void dwInit(tSuspMBSFrame* f) { gEqns.Init(&inst(f)->m); }

void defState(tDDictPrefix* p, const char* grp, const char* ang, tSuspDW_State& st, bool trans)
{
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

/* Two angles of a body by axis letter, with their rates and accelerations. */
void defAngles(tDDictPrefix* p, const char* grp, const char* seq, tSuspDW_State& st, const char* axes)
{
    char n[96];
    const struct { const char* q; const char* u; double* v; } kinds[3] = {
        {"r", "rad", st.r}, {"rv", "rad/s", st.rv}, {"ra", "rad/s^2", st.ra}};
    for (const auto& k : kinds)
        for (const char* a = axes; *a != '\0'; a++) {
            std::snprintf(n, sizeof n, "%s.%s_%s.%c", grp, k.q, seq, *a);
            DDefDouble4(p, n, k.u, &k.v[*a - 'x'], 0);
        }
}

void dwDefQuants(tSuspMBSFrame* f)
{
    Inst* I = inst(f);
    MDW& m = I->m;
    const char* SN = SuspCorner_Name(f->SuspNo);
    if (I->pfx == nullptr)
        I->pfx = DDictPrefixNew("DoubleWishbone.%s.", SN);
    tDDictPrefix* p = I->pfx;
    DDictPrefixSet(p, "DoubleWishbone.%s.", SN);
    DDefInt(p, "OSRate", "", &f->OSRate, 0);
    defState(p, "WCL", "zxy", m.S[0].WC, true);
    defState(p, "WCR", "zxy", m.S[1].WC, true);
    auto bush = [&](const char* grp, const char* name, tSuspMBS_Bush* b) {
        DDictPrefixSet(p, "DoubleWishbone.%s.%s.", SN, grp);
        SuspMBS_BushName(p, name, b);
        DDictPrefixSet(p, "DoubleWishbone.%s.", SN);
    };
    static const char* const wish[4] = {"WishLowL", "WishLowR", "WishUppL", "WishUppR"};
    for (int w = 0; w < 4; w++) {
        tSuspDW_Side& S = m.S[w % 2];
        const int b0 = w < 2 ? DW_BUSH_LOWF : DW_BUSH_UPPF;
        bush(wish[w], "F2Vhcl", &S.Bush[b0]);
        bush(wish[w], "R2Vhcl", &S.Bush[b0 + 1]);
        defState(p, wish[w], "zyx", w < 2 ? S.WishLowS : S.WishUppS, false);
    }
    DDefDouble4(p, "StrRack.t_y", "m", &m.Rack.t[1], 0);
    DDefDouble4(p, "StrRack.v_y", "m/s", &m.Rack.v[1], 0);
    DDefDouble4(p, "StrRack.a_y", "m/s^2", &m.Rack.a[1], 0);
    for (int s = 0; s < 2; s++) {
        const char* grp = s ? "StrRodR" : "StrRodL";
        bush(grp, "2StrRack", &m.S[s].Bush[DW_BUSH_ROD]);
        defAngles(p, grp, "zx", m.S[s].StrRodS, "xz");
    }
    DDefDouble4(p, "StabiBar.Trq_y", "Nm", &m.Trq_y, 0);
    for (int s = 0; s < 2; s++) {
        tSuspDW_State& st = m.S[s].StbBarS;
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
    if (SimParam_IsAddQuant("DoubleWishbone")) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &m.S[0].tz_RefWheel2WishLow, 0);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &m.S[1].tz_RefWheel2WishLow, 0);
    }
}

void dwFreeBushes(tSuspMBSFrame* f)
{
    MDW& m = inst(f)->m;
    for (auto& S : m.S) {
        for (auto& b : S.Bush)
            freeBush(&b);
        freeBush(&S.BushStabiLink);
    }
}

constexpr tSuspMBSKind makeKind(bool steered)
{
    tSuspMBSKind k {};
    k.Name = "DoubleWishbone";
    /* the steered sweep's messages name the kind in lower case */
    k.LowName = "doublewishbone";
    k.StepName = "DoubleWishbone";
    k.nQ = SUSP_DOUBLEWISHBONE_NQ;
    k.nPre = 34;
    k.nMapVal = 40;
    k.OSRateDefault = 1;
    k.NegateForces = 0;
    k.Read = dwHookRead;
    k.SetInputs = dwSetInputs;
    k.Kin = dwKin;
    k.ForceElemGeometry = dwForceElemGeometry;
    k.Forces = dwForces;
    k.Dyn = dwDyn;
    k.KinValues = dwKinValues;
    k.MapExtras = dwMapExtras;
    k.SecSpring = dwSecSpring;
    k.PreloadSet = dwPreloadSet;
    k.PreloadBase = dwPreloadBase;
    k.PreloadF = dwPreloadF;
    k.Print = dwPrint;
    k.GenCarrier = dwGenCarrier;
    k.Init = dwInit;
    k.DefQuants = dwDefQuants;
    k.FreeBushes = dwFreeBushes;
    k.Coupled = steered ? 0 : 1;
    k.SteerFromOpp = steered ? 1 : 0;
    return k;
}

constexpr tSuspMBSKind kSteered = makeKind(true);
constexpr tSuspMBSKind kCoupled = makeKind(false);

} // namespace

tSuspDW_Eqns* SuspKnC_DoubleWishbone_Eqns(void) { return &gEqns; }

void SuspKnC_DoubleWishbone_Delete(void* p)
{
    if (p == nullptr)
        return;
    std::unique_ptr<Inst> I(static_cast<Inst*>(p));
    SuspMBS_ParkQuants(I.get(), sizeof *I);
    SuspMBS_FrameFree(&I->fr);
    if (I->pfx != nullptr)
        DDictPrefixDelete(I->pfx);
}

void* SuspKnC_DoubleWishbone_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    auto I = std::make_unique<Inst>();
    /* read before everything: it decides the form of the maps */
    const int ws = iGetIntDef(inf, "WithSteering", 1);
    I->m.WithSteering = ws;
    cfg->Use_qSteer = ws != 0 ? 1 : 0;
    cfg->Use_qCompOpp = ws != 0 ? 0 : 1;
    if (SuspMBS_FrameNew(&I->fr, ws != 0 ? &kSteered : &kCoupled, inf, cfg) != 0) {
        SuspKnC_DoubleWishbone_Delete(I.release());
        return nullptr;
    }
    return I.release();
}

int SuspKnC_DoubleWishbone_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return SuspMBS_FrameCalc(&static_cast<Inst*>(p)->fr, main, opp, dt);
}

void SuspKnC_DoubleWishbone_SendAnim(void* p, int, int)
{
    if (p != nullptr)
        Anim_PublishMsg(43, static_cast<Inst*>(p)->anim, kAnimBytes);
}

void SuspKnC_DoubleWishbone_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_DoubleWishbone_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_DoubleWishbone* SuspKnC_DoubleWishbone_Model(void* p) { return &static_cast<Inst*>(p)->m; }
tSuspMBSFrame* SuspKnC_DoubleWishbone_Frame(void* p) { return &static_cast<Inst*>(p)->fr; }
const unsigned char* SuspKnC_DoubleWishbone_AnimMsg(void* p) { return static_cast<Inst*>(p)->anim; }

void SuspKnC_DoubleWishbone_GenCarrier(void* p, double left[4], double right[4])
{
    dwGenCarrier(&static_cast<Inst*>(p)->fr, left, right);
}

int SuspKnC_DoubleWishbone_Register(void)
{
    tModelClassDescr d {};
    d.Version = 1;
    d.CompatVersion = 0;
    Model_SetSlot(&d, MODEL_SLOT_NEW, &SuspKnC_DoubleWishbone_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &SuspKnC_DoubleWishbone_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &SuspKnC_DoubleWishbone_Delete);
    Model_SetSlot(&d, SUSPKNC_SLOT_ANIM, &SuspKnC_DoubleWishbone_SendAnim);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC, "DoubleWishbone", &d);
}
