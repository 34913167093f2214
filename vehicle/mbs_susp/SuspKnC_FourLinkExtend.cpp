/*
 * The multibody suspension kind "FourLinkExtend": the four-link axle of SuspKnC_FourLink.cpp
 * mounted on a subframe held by four bushings; the wishbones, the steer rods and the bar pivots
 * sit on the subframe, the trailing arms, springs and dampers on the vehicle body. 44
 * coordinates; the quantities keep FourLink's prefix and the animation message is FourLink's.
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its scratch; the
 * equation set is written only by tests before New. No locks.
 */
#include "vehicle/mbs_susp/SuspFourLinkImpl.h"

namespace {

using MX = tSuspMBS_FourLinkExtend;
using InstX = fourlink::Inst<MX>;

tSuspFL_Eqns<MX> gEqns = {Susp_FourLinkExtend_MV_Kin_Calc, Susp_FourLinkExtend_MV_Dyn_Calc,
                          Susp_FourLinkExtend_MV_Init_Calc};
const tSuspMBSKind kFourLinkExt = fourlink::makeKind<MX>("FourLinkExtend", SUSP_FOURLINKEXT_NQ, 42);

} // namespace

tSuspFL_Eqns<tSuspMBS_FourLinkExtend>* SuspKnC_FourLinkExtend_Eqns(void) { return &gEqns; }

void* SuspKnC_FourLinkExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    return suspmbs::newInst<InstX>(&kFourLinkExt, inf, cfg, &gEqns);
}

int SuspKnC_FourLinkExtend_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return suspmbs::calcInst(p, main, opp, dt);
}

void SuspKnC_FourLinkExtend_Delete(void* p) { suspmbs::deleteInst<InstX>(p); }

void SuspKnC_FourLinkExtend_SendAnim(void* p, int, int) { suspmbs::sendAnim<InstX>(p, 41); }

void SuspKnC_FourLinkExtend_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_FourLinkExtend_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_FourLinkExtend* SuspKnC_FourLinkExtend_Model(void* p) { return &static_cast<InstX*>(p)->m; }
const unsigned char* SuspKnC_FourLinkExtend_AnimMsg(void* p) { return static_cast<InstX*>(p)->anim; }

int SuspKnC_FourLinkExtend_Register(void)
{
    return suspmbs::registerKind("FourLinkExtend", &SuspKnC_FourLinkExtend_New,
                                 &SuspKnC_FourLinkExtend_Calc, &SuspKnC_FourLinkExtend_Delete,
                                 &SuspKnC_FourLinkExtend_SendAnim);
}
