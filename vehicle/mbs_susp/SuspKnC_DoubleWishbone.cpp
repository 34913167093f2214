/*
 * The multibody suspension kind "DoubleWishbone": per side a carrier guided by a lower and an
 * upper wishbone (two bushings each), a steering rod to a common rack, spring and damper on
 * the carrier or the lower wishbone, a stabiliser bar in two halves with a link per side, on the
 * frame of SuspMBSFrame.h. "WithSteering" picks the form of the kinematics maps: over
 * compression and steering (the frame's steered sweep), or over both compressions (the
 * coupled sweep) with the rack held at its design position. The hooks are shared with
 * DoubleWishboneExtend (SuspDoubleWishboneImpl.h).
 *
 * Threads: New (start thread) builds the instance; Calc, the animation operation and Delete
 * run in the main thread and alone write it afterwards. Each instance owns its scratch; the
 * equation set is written only by tests before New. No locks.
 */
#include "vehicle/mbs_susp/SuspDoubleWishboneImpl.h"

namespace {

using MDW = tSuspMBS_DoubleWishbone;
using InstDW = dwish::Inst<MDW>;

tSuspDW_Eqns gEqns = {Susp_DoubleWishbone_MV_Kin_Calc, Susp_DoubleWishbone_MV_Dyn_Calc,
                      Susp_DoubleWishbone_MV_Init_Calc};

constexpr tSuspMBSKind makeKind(bool steered)
{
    tSuspMBSKind k = dwish::makeKind<MDW>("DoubleWishbone", SUSP_DOUBLEWISHBONE_NQ, 34);
    k.Coupled = steered ? 0 : 1;
    k.SteerFromOpp = steered ? 1 : 0;
    return k;
}

constexpr tSuspMBSKind kSteered = makeKind(true);
constexpr tSuspMBSKind kCoupled = makeKind(false);

} // namespace

tSuspDW_Eqns* SuspKnC_DoubleWishbone_Eqns(void) { return &gEqns; }

void SuspKnC_DoubleWishbone_Delete(void* p) { suspmbs::deleteInst<InstDW>(p); }

void* SuspKnC_DoubleWishbone_New(tInfo* inf, tSuspKnCCfg* cfg, const char*, const char*)
{
    auto I = std::make_unique<InstDW>();
    I->eq = &gEqns;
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
    return suspmbs::calcInst(p, main, opp, dt);
}

void SuspKnC_DoubleWishbone_SendAnim(void* p, int, int) { suspmbs::sendAnim<InstDW>(p, 43); }

void SuspKnC_DoubleWishbone_EquilResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FrameEquilResidual(x, f, ctx);
}

void SuspKnC_DoubleWishbone_PreloadResidual(const double* x, double* f, void* ctx)
{
    SuspMBS_FramePreloadResidual(x, f, ctx);
}

tSuspMBS_DoubleWishbone* SuspKnC_DoubleWishbone_Model(void* p) { return &static_cast<InstDW*>(p)->m; }
const unsigned char* SuspKnC_DoubleWishbone_AnimMsg(void* p) { return static_cast<InstDW*>(p)->anim; }

int SuspKnC_DoubleWishbone_Register(void)
{
    return suspmbs::registerKind("DoubleWishbone", &SuspKnC_DoubleWishbone_New,
                                 &SuspKnC_DoubleWishbone_Calc, &SuspKnC_DoubleWishbone_Delete,
                                 &SuspKnC_DoubleWishbone_SendAnim);
}
