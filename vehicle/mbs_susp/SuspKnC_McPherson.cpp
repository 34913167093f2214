/*
 * The multibody suspension kind "McPherson": a steered strut axle (carrier, strut, lower
 * wishbone, tie rod and stabiliser link per side; rack and a bar in two halves) on the frame of
 * SuspMBSFrame.h, with its equations in vehicle/generated/Susp_McPherson.cpp. The hooks are
 * shared with McPhersonExtend (SuspMcPhersonImpl.h).
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its scratch. No
 * locks.
 */
#include "vehicle/mbs_susp/SuspMcPhersonImpl.h"

namespace {

using McPhInst = mcph::Inst<tSuspMBS_McPherson>;

const tSuspMBSKind kMcPherson = mcph::makeKind<tSuspMBS_McPherson>("McPherson", SUSP_MCPHERSON_NQ);

} // namespace

void* SuspKnC_McPherson_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    return suspmbs::newInst<McPhInst>(&kMcPherson, inf, cfg);
}

int SuspKnC_McPherson_Calc(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return suspmbs::calcInst(p, main, opp, dt);
}

void SuspKnC_McPherson_Delete(void* p) { suspmbs::deleteInst<McPhInst>(p); }

void SuspKnC_McPherson_SendAnim(void* p, int, int) { suspmbs::sendAnim<McPhInst>(p, 40); }

void SuspKnC_McPherson_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_McPherson_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_McPherson* SuspKnC_McPherson_Model(void* p) { return &static_cast<McPhInst*>(p)->m; }

int SuspKnC_McPherson_Register(void)
{
    return suspmbs::registerKind("McPherson", &SuspKnC_McPherson_New, &SuspKnC_McPherson_Calc,
                                 &SuspKnC_McPherson_Delete, &SuspKnC_McPherson_SendAnim);
}
