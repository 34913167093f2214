/*
 * The multibody suspension kind "DoubleWishboneExtend": the steered double-wishbone axle of the
 * DoubleWishbone kind whose lower wishbones, stabiliser bar and steering box sit on an
 * elastically mounted subframe (four bushings to the vehicle, two to the steering box), on the
 * frame of SuspMBSFrame.h. The maps always run over compression and steering; the axle lives
 * in the left corner's instance. The hooks are shared with DoubleWishbone
 * (SuspDoubleWishboneImpl.h).
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its record and its
 * solver scratch (so two axles never share it); the equation set is written only by tests
 * before New. No locks.
 */
#include "vehicle/mbs_susp/SuspDoubleWishboneImpl.h"

namespace {

using MDX = tSuspMBS_DoubleWishboneExtend;
using InstX = dwish::Inst<MDX>;

tSuspDWX_Eqns gEqns = {Susp_DoubleWishboneExtend_MV_Kin_Calc, Susp_DoubleWishboneExtend_MV_Dyn_Calc,
                       Susp_DoubleWishboneExtend_MV_Init_Calc};

constexpr tSuspMBSKind makeKind()
{
    tSuspMBSKind k = dwish::makeKind<MDX>("DoubleWishboneExtend", SUSP_DWX_NQ, SUSP_DWX_NPRE);
    k.Coupled = 0;
    k.SteerFromOpp = 1;
    return k;
}

constexpr tSuspMBSKind kKindDescr = makeKind();

} // namespace

tSuspDWX_Eqns* SuspKnC_DoubleWishboneExtend_Eqns(void) { return &gEqns; }

void SuspKnC_DoubleWishboneExtend_Delete(void* p) { suspmbs::deleteInst<InstX>(p); }

void* SuspKnC_DoubleWishboneExtend_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    auto I = std::make_unique<InstX>();
    I->eq = &gEqns;
    I->m.CornerIdx = cfg->SuspNo;
    I->fr.SuspNo = cfg->SuspNo;
    cfg->DoubleSided = 1;
    cfg->FrcFrame = 2;
    /* before any other key: the axle has no form without its steering */
    I->m.WithSteering = iGetIntDef(inf, "WithSteering", 1);
    if (I->m.WithSteering == 0) {
        LogErrF(EC_Init, "Double Wishbone Extended without Steering System not possible!");
        return nullptr;
    }
    cfg->Use_qSteer = 1;
    cfg->Use_qCompOpp = 0;
    /* the axle lives in the left corner's instance */
    if (cfg->SuspNo % 2 != 0)
        return I.release();
    if (SuspMBS_FrameNew(&I->fr, &kKindDescr, inf, cfg) != 0) {
        SuspKnC_DoubleWishboneExtend_Delete(I.release());
        return nullptr;
    }
    I->m.WithSteering = 1;
    dwish::buildAnim(I.get());
    return I.release();
}

int SuspKnC_DoubleWishboneExtend_Calc(void* p, tSuspKnCIF* left, tSuspKnCIF* right, double dt)
{
    InstX* I = static_cast<InstX*>(p);
    /* a right corner's bare record has no model: the left corner's instance steps the axle */
    if (I->fr.Kind == nullptr)
        return 0;
    return SuspMBS_FrameCalc(&I->fr, left, right, dt);
}

void SuspKnC_DoubleWishboneExtend_Eval(void* p, tSuspKnCIF* left, tSuspKnCIF* right, double h,
                                       int withOutputs)
{
    tSuspMBSFrame* f = &static_cast<InstX*>(p)->fr;
    SuspMBS_FrameEval(f, left, right, h);
    if (withOutputs)
        f->Kind->KinValues(f, left, right);
}

void SuspKnC_DoubleWishboneExtend_StaticResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_DoubleWishboneExtend_StartResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

void SuspKnC_DoubleWishboneExtend_IterReport(int nIter, int n, const double* x, const double* fv)
{
    if (SimCore.LogVerbose <= 3)
        return;
    char xs[912] = "x:", fs[912] = "f:";
    size_t lx = 2, lf = 2;
    for (int i = 0; i < n; i++) {
        /* a full buffer drops the rest of the line rather than overrun */
        if (lx + 14 < sizeof xs)
            lx += std::snprintf(xs + lx, sizeof xs - lx, " %12g", x[i]);
        if (lf + 14 < sizeof fs)
            lf += std::snprintf(fs + lf, sizeof fs - lf, " %12g", fv[i]);
    }
    Log("%3d: %s   %s\n", nIter, xs, fs);
}

void SuspKnC_DoubleWishboneExtend_DefQuants(void* p) { dwish::hookDefQuants<MDX>(&static_cast<InstX*>(p)->fr); }

void SuspKnC_DoubleWishboneExtend_Anim(void* p, int, int)
{
    if (p == nullptr)
        return;
    InstX* I = static_cast<InstX*>(p);
    /* a right corner's bare record draws nothing: its axle is the left corner's */
    if (I->fr.Kind == nullptr)
        return;
    dwish::buildAnim(I);
    Anim_PublishMsg(43, I->anim, dwish::kAnimBytes);
}

tSuspMBS_DoubleWishboneExtend* SuspKnC_DoubleWishboneExtend_Model(void* p)
{
    return &static_cast<InstX*>(p)->m;
}
const unsigned char* SuspKnC_DoubleWishboneExtend_AnimMsg(void* p)
{
    return static_cast<InstX*>(p)->anim;
}

int SuspKnC_DoubleWishboneExtend_Register(void)
{
    return suspmbs::registerKind("DoubleWishboneExtend", &SuspKnC_DoubleWishboneExtend_New,
                                 &SuspKnC_DoubleWishboneExtend_Calc,
                                 &SuspKnC_DoubleWishboneExtend_Delete,
                                 &SuspKnC_DoubleWishboneExtend_Anim);
}
