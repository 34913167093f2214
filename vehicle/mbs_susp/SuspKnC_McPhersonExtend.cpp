/*
 * The multibody suspension kind "McPhersonExtend": the steered strut axle of the McPherson kind
 * whose lower wishbones, stabiliser bar and steering box sit on an elastically mounted subframe
 * (four bushings to the vehicle, two to the steering box); on the frame of SuspMBSFrame.h, with
 * its equations in vehicle/generated/Susp_McPhersonExtend.cpp. The hooks are shared with
 * McPherson (SuspMcPhersonImpl.h); the quantities keep McPherson's prefix and the animation
 * message is McPherson's.
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its record and its
 * scratch. No locks.
 */
#include "vehicle/mbs_susp/SuspMcPhersonImpl.h"

namespace {

using McPhXInst = mcph::Inst<tSuspMBS_McPhersonExtend>;

const tSuspMBSKind kMcPhersonExtend = mcph::makeKind<tSuspMBS_McPhersonExtend>("McPhersonExtend", SUSP_MCPHEXT_NQ);

} // namespace

void* SuspKnC_McPhersonExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    return suspmbs::newInst<McPhXInst>(&kMcPhersonExtend, inf, cfg);
}

int SuspKnC_McPhersonExtend_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return suspmbs::calcInst(p, main, opp, dt);
}

void SuspKnC_McPhersonExtend_Delete(void* p) { suspmbs::deleteInst<McPhXInst>(p); }

void SuspKnC_McPhersonExtend_SendAnim(void* p, int, int) { suspmbs::sendAnim<McPhXInst>(p, 40); }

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

int SuspKnC_McPhersonExtend_Register(void)
{
    return suspmbs::registerKind("McPhersonExtend", &SuspKnC_McPhersonExtend_New,
                                 &SuspKnC_McPhersonExtend_Calc, &SuspKnC_McPhersonExtend_Delete,
                                 &SuspKnC_McPhersonExtend_SendAnim);
}
