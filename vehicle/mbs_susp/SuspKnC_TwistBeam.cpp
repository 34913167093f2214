/*
 * The multibody suspension kind "TwistBeam": a non-steered twist-beam axle (torsion beam, a trailing
 * arm per side joined to the beam by a joint with three torsion springs, a carrier on each
 * arm turning about z against a torsion spring) on the frame of SuspMBSFrame.h. The sides are
 * coupled through the beam: each side's map runs over its own and the opposite compression.
 * The hooks are shared with TwistBeamExtend (SuspTwistBeamImpl.h).
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its scratch and its
 * one-time terms; the equation set is written only by tests before New. No locks.
 */
#include "vehicle/mbs_susp/SuspTwistBeamImpl.h"

namespace {

using MT = tSuspMBS_TwistBeam;
using InstT = twistbeam::Inst<MT>;

tSuspTB_Eqns<MT> gEqns = {Susp_TwistBeam_MV_Kin_Calc, Susp_TwistBeam_MV_Dyn_Calc,
                          Susp_TwistBeam_MV_Init_Calc};
constexpr tSuspMBSKind kKind = twistbeam::makeKind<MT>("TwistBeam", SUSP_TWISTBEAM_NQ, 14, 19);

} // namespace

tSuspTB_Eqns<tSuspMBS_TwistBeam>* SuspKnC_TwistBeam_Eqns(void) { return &gEqns; }

void* SuspKnC_TwistBeam_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    return suspmbs::newInst<InstT>(&kKind, inf, cfg, &gEqns);
}

int SuspKnC_TwistBeam_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return suspmbs::calcInst(p, main, opp, dt);
}

void SuspKnC_TwistBeam_Delete(void* p) { suspmbs::deleteInst<InstT>(p); }

void SuspKnC_TwistBeam_SendAnim(void* p, int, int) { suspmbs::sendAnim<InstT>(p, 42); }

void SuspKnC_TwistBeam_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_TwistBeam_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_TwistBeam* SuspKnC_TwistBeam_Model(void* p) { return &static_cast<InstT*>(p)->m; }
const unsigned char* SuspKnC_TwistBeam_AnimMsg(void* p) { return static_cast<InstT*>(p)->anim; }

int SuspKnC_TwistBeam_Register(void)
{
    return suspmbs::registerKind("TwistBeam", &SuspKnC_TwistBeam_New, &SuspKnC_TwistBeam_Calc,
                                 &SuspKnC_TwistBeam_Delete, &SuspKnC_TwistBeam_SendAnim);
}
