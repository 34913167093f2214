/*
 * The multibody suspension kind "TwistBeamExtend": the twist-beam axle of SuspKnC_TwistBeam.cpp with
 * each trailing arm held to the beam by a bushing instead of a joint (six coordinates per arm),
 * on the frame of SuspMBSFrame.h. The hooks are shared with TwistBeam (SuspTwistBeamImpl.h).
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its scratch and its
 * one-time terms; the equation set is written only by tests before New. No locks.
 */
#include "vehicle/mbs_susp/SuspTwistBeamImpl.h"

namespace {

using MT = tSuspMBS_TwistBeamExtend;
using InstT = twistbeam::Inst<MT>;

tSuspTB_Eqns<MT> gEqns = {Susp_TwistBeamExtend_MV_Kin_Calc, Susp_TwistBeamExtend_MV_Dyn_Calc,
                          Susp_TwistBeamExtend_MV_Init_Calc};
constexpr tSuspMBSKind kKind = twistbeam::makeKind<MT>("TwistBeamExtend", SUSP_TWISTBEAMEXT_NQ, 20, 22);

} // namespace

tSuspTB_Eqns<tSuspMBS_TwistBeamExtend>* SuspKnC_TwistBeamExtend_Eqns(void) { return &gEqns; }

void* SuspKnC_TwistBeamExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    return suspmbs::newInst<InstT>(&kKind, inf, cfg, &gEqns);
}

int SuspKnC_TwistBeamExtend_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return suspmbs::calcInst(p, main, opp, dt);
}

void SuspKnC_TwistBeamExtend_Delete(void* p) { suspmbs::deleteInst<InstT>(p); }

void SuspKnC_TwistBeamExtend_SendAnim(void* p, int, int) { suspmbs::sendAnim<InstT>(p, 42); }

void SuspKnC_TwistBeamExtend_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_TwistBeamExtend_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_TwistBeamExtend* SuspKnC_TwistBeamExtend_Model(void* p) { return &static_cast<InstT*>(p)->m; }
const unsigned char* SuspKnC_TwistBeamExtend_AnimMsg(void* p) { return static_cast<InstT*>(p)->anim; }

int SuspKnC_TwistBeamExtend_Register(void)
{
    return suspmbs::registerKind("TwistBeamExtend", &SuspKnC_TwistBeamExtend_New,
                                 &SuspKnC_TwistBeamExtend_Calc, &SuspKnC_TwistBeamExtend_Delete,
                                 &SuspKnC_TwistBeamExtend_SendAnim);
}
