/*
 * The multibody suspension kind "FourLink": a non-steered four-link axle (carrier, lower and
 * upper wishbone, steer rod, trailing arm and stabiliser link per side; a bar in two halves) on
 * the frame of SuspMBSFrame.h, with its sides coupled through the stabiliser: each side's map
 * runs over its own and the opposite compression. The hooks are shared with FourLinkExtend
 * (SuspFourLinkImpl.h).
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its scratch; the
 * equation set is written only by tests before New. No locks.
 */
#include "vehicle/mbs_susp/SuspFourLinkImpl.h"

namespace {

using M4 = tSuspMBS_FourLink;
using Inst4 = fourlink::Inst<M4>;

tSuspFL_Eqns<M4> gEqns = {Susp_FourLink_MV_Kin_Calc, Susp_FourLink_MV_Dyn_Calc,
                          Susp_FourLink_MV_Init_Calc};
const tSuspMBSKind kFourLink = fourlink::makeKind<M4>("FourLink", SUSP_FOURLINK_NQ, 38);

} // namespace

tSuspFL_Eqns<tSuspMBS_FourLink>* SuspKnC_FourLink_Eqns(void) { return &gEqns; }

void* SuspKnC_FourLink_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    return suspmbs::newInst<Inst4>(&kFourLink, inf, cfg, &gEqns);
}

int SuspKnC_FourLink_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return suspmbs::calcInst(p, main, opp, dt);
}

void SuspKnC_FourLink_Delete(void* p) { suspmbs::deleteInst<Inst4>(p); }

void SuspKnC_FourLink_SendAnim(void* p, int, int) { suspmbs::sendAnim<Inst4>(p, 41); }

void SuspKnC_FourLink_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_FourLink_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_FourLink* SuspKnC_FourLink_Model(void* p) { return &static_cast<Inst4*>(p)->m; }
const unsigned char* SuspKnC_FourLink_AnimMsg(void* p) { return static_cast<Inst4*>(p)->anim; }

int SuspKnC_FourLink_Register(void)
{
    return suspmbs::registerKind("FourLink", &SuspKnC_FourLink_New, &SuspKnC_FourLink_Calc,
                                 &SuspKnC_FourLink_Delete, &SuspKnC_FourLink_SendAnim);
}
