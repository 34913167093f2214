/*
 * Small helpers the multibody suspension kinds share inside vehicle/mbs_susp: three-vectors of
 * design points, reading a point key, the tire links and the wheel alignment, a bushing block
 * that flags its failure to the frame, the force-element geometry, the mass shares of the
 * generalised carrier, the big-endian fields of the animation messages, and what every kind's
 * template does alike: an instance's life (New, Delete), reading before the geometry, the calls
 * of the equation set, the tire loads of a side and the kind's registration. Internal to the
 * kinds' files.
 *
 * Threads: no state of its own; each helper works on what its caller passes.
 */
#ifndef KS_VEHICLE_MBS_SUSP_SUSPMBSKINDUTIL_H
#define KS_VEHICLE_MBS_SUSP_SUSPMBSKINDUTIL_H

#include "vehicle/mbs_susp/SuspMBSFrame.h"

#include "comm/AnimPublish.h"
#include "base/Log.h"
#include "base/Model.h"
#include "numerics/MassBody.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/SuspMBSMap.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

namespace suspmbs {

inline void sub(const double* a, const double* b, double* o)
{
    for (int k = 0; k < 3; k++)
        o[k] = a[k] - b[k];
}
inline void mid(const double* a, const double* b, double* o)
{
    for (int k = 0; k < 3; k++)
        o[k] = 0.5 * (a[k] + b[k]);
}
inline void cpy(double* d, const double* s) { std::memcpy(d, s, 3 * sizeof(double)); }
inline double norm(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

/* A point key of exactly three numbers; -1 after the getter's message. */
inline int readPoint(tInfo* inf, const char* key, double* p)
{
    int rows = 0;
    double buf[3] = {};
    if (iGetTableBuf(inf, key, buf, 3, 3, &rows) != 0)
        return -1;
    cpy(p, buf);
    return 0;
}

/* A joint's torsional stiffness or damping: three numbers, none of those that act (from the
 * first acting one on) negative: a negative one feeds energy into the joint, and the run ended
 * as an instability naming nothing. -1 after a message naming key, value and file. */
inline int readJointSpring(tInfo* inf, const char* key, double* p, int firstActing = 0)
{
    if (readPoint(inf, key, p) != 0)
        return -1;
    for (int k = firstActing; k < 3; k++)
        if (!(p[k] >= 0)) {
            LogErrF(EC_Init, "Negative value %g is set for '%s', file '%s'", p[k], key, InfoGetFileName(inf));
            return -1;
        }
    return 0;
}

/* A faulty bushing block is reported by the reader and reading goes on; the frame then ends
 * New, since a characteristic that failed to read has no map to evaluate. */
inline void readBush(tSuspMBSFrame* f, tInfo* inf, const char* body, const char* name,
                     tSuspMBS_Bush* b)
{
    if (SuspMBS_ReadBush(inf, body, name, b) != 0 || SuspMBS_BushIncomplete(b))
        f->BushReadFailed = 1;
}

/* "RefPointInputSystem" (optional, m) and the tire links of both sides; the kind needs a
 * wheel and a tire of its own on each side. 0, or -1 after a message. */
inline int readRefAndTires(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg, double ref[3])
{
    int rows = 0;
    ref[0] = ref[1] = ref[2] = 0.0;
    if (iGetTableBufOpt(inf, "RefPointInputSystem", ref, 3, 3, &rows) < 0)
        return -1;
    if (cfg->TireInf == nullptr || cfg->TireInfOpp == nullptr || cfg->WheelBdy == nullptr
        || cfg->WheelBdyOpp == nullptr) {
        LogErrF(EC_Init, "%s: suspension module %d has no wheel or tire of its own",
                f->Kind->Name, cfg->SuspNo);
        return -1;
    }
    SuspMBS_ReadTireDims(&f->Tire[0], cfg->TireInf);
    SuspMBS_ReadTireDims(&f->Tire[1], cfg->TireInfOpp);
    return 0;
}

/* The static camber (degrees) and toe (minutes of arc) of a side's wheel in rad; the left
 * wheel's angles are the mirror of what the keys give. */
inline void readAlignment(tInfo* inf, int side, double* camber, double* toe)
{
    constexpr double kDeg = 0.017453292;
    const char L = side ? 'R' : 'L';
    const double sg = side ? 1.0 : -1.0;
    char k[48];
    std::snprintf(k, sizeof k, "Carrier%c.StaticCamber", L);
    *camber = sg * iGetDoubleDef(inf, k, 0.0) * kDeg;
    std::snprintf(k, sizeof k, "Carrier%c.StaticToe", L);
    *toe = sg * iGetDoubleDef(inf, k, 0.0) * kDeg / 60.0;
}

inline void setPnt(tSuspMBS_Pnt* p, const double* v, const double* R)
{
    cpy(p->pDesign, v);
    p->Tr2Fr0 = R;
}

/* Signed length (negative when the upper point lies below the lower) and unit axis (0 when the
 * points coincide). */
inline double elemGeo(const double* upp, const double* low, double* axis)
{
    double d[3];
    sub(upp, low, d);
    const double n = norm(d);
    for (int k = 0; k < 3; k++)
        axis[k] = n > 0 ? d[k] / n : 0.0;
    return d[2] < 0 ? -n : n;
}

/* The share of a link that moves with the carrier, by its slope from the carrier joint. */
inline double linkShare(const double* farEnd, const double* joint)
{
    double d[3];
    sub(farEnd, joint, d);
    const double n = norm(d);
    const double a = n > 0 ? std::asin(std::fmax(-1.0, std::fmin(1.0, d[2] / n))) : 0.0;
    return SuspMBS_CosBlend(a);
}

/* A lower point's share: 1 at the joint, falling linearly to 0 at the reference's distance. */
inline double lowerShare(const double* low, const double* joint, const double* ref)
{
    double a[3], b[3];
    sub(low, joint, a);
    sub(ref, joint, b);
    const double nb = norm(b);
    if (nb <= 0)
        return 1.0;
    return std::fmax(0.0, std::fmin(1.0, 1.0 - norm(a) / nb));
}

/* One half of a stabiliser bar: mass, weight and the inertia's diagonal halved, the products of
 * inertia kept. */
inline void halveBar(tMassBody* b)
{
    b->mass *= 0.5;
    b->weight *= 0.5;
    for (int k = 0; k < 3; k++)
        b->I[k][k] *= 0.5;
}

/* Mass and the inertia's diagonal of G about the point c, where the vehicle keeps its carrier. */
inline void massAbout(const tMassBody& G, const double* c, double out[4])
{
    double o[3];
    sub(c, G.pos, o);
    const double m = G.mass;
    out[0] = m;
    out[1] = G.I[0][0] + m * (o[1] * o[1] + o[2] * o[2]);
    out[2] = G.I[1][1] + m * (o[0] * o[0] + o[2] * o[2]);
    out[3] = G.I[2][2] + m * (o[0] * o[0] + o[1] * o[1]);
}

/* Frees a bushing's characteristics once and forgets them. */
inline void freeBush(tSuspMBS_Bush* b)
{
    SuspMBS_FreeBushMaps(b);
    for (auto& d : b->Dir)
        d.Map = nullptr;
}

inline void putBE16(unsigned char* p, int v)
{
    p[0] = static_cast<unsigned char>((v >> 8) & 0xff);
    p[1] = static_cast<unsigned char>(v & 0xff);
}
inline void putBEf(unsigned char* p, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int k = 0; k < 4; k++)
        p[k] = static_cast<unsigned char>(u >> (24 - 8 * k));
}

/* Angles about x, y, z (roll, pitch, yaw) of R = Rz Ry Rx, row-major. */
inline void frameAngles(const double* R, float out[3])
{
    auto e = [R](int i, int j) { return R[3 * i + j]; };
    const double g = std::atan2(e(1, 0), e(0, 0));
    const double b = std::atan2(-e(2, 0), e(0, 0) * std::cos(g) + e(1, 0) * std::sin(g));
    const double a = std::atan2((e(1, 1) * std::sin(g) + e(0, 1) * std::cos(g)) * std::sin(b)
                                    + e(2, 1) * std::cos(b),
                                e(2, 2) * std::cos(b)
                                    + (e(0, 2) * std::cos(g) + e(1, 2) * std::sin(g)) * std::sin(b));
    out[0] = static_cast<float>(a);
    out[1] = static_cast<float>(b);
    out[2] = static_cast<float>(g);
}

/* The frame's reading, then the geometry from the coordinate table. A bushing that failed to
 * read leaves the geometry out (New then ends). 0, or -1 after a message. */
template <class Read, class Geometry>
int readThenGeometry(tSuspMBSFrame* f, tInfo* inf, tSuspKnCCfg* cfg, Read read, Geometry geometry)
{
    if (read(f, inf, cfg) != 0)
        return -1;
    if (f->BushReadFailed)
        return 0;
    if (geometry(f) != 0) {
        LogErrF(EC_General, "%s: coordinate table does not match the model", f->Kind->Name);
        return -1;
    }
    return 0;
}

/* Kinematics, dynamics and the one-time terms of an instance I whose kind takes its equations
 * from its equation set eq (where the tests install their doubles). */
template <class I> void eqKin(tSuspMBSFrame* f)
{
    I* in = reinterpret_cast<I*>(f);
    in->eq->Kin(&in->m);
}
template <class I> void eqDyn(tSuspMBSFrame* f, double h, double w)
{
    I* in = reinterpret_cast<I*>(f);
    in->eq->Dyn(&in->m, h, w);
}
template <class I> void eqInit(tSuspMBSFrame* f)
{
    I* in = reinterpret_cast<I*>(f);
    in->eq->Init(&in->m);
}

/* The tire's longitudinal and lateral forces and its torques on both carriers (Main left, Opp
 * right); the vertical load enters through the tire link. */
template <class Core> void wheelLoads(Core& C, const tSuspKnCIF* main, const tSuspKnCIF* opp)
{
    const tSuspKnCIF* side[2] = {main, opp};
    for (int s = 0; s < 2; s++) {
        C.S[s].Whl.Frc2WC[0] = side[s]->Frc2WC[0];
        C.S[s].Whl.Frc2WC[1] = side[s]->Frc2WC[1];
        for (int k = 0; k < 3; k++)
            C.S[s].Whl.Trq2WC[k] = side[s]->Trq2WC[k];
    }
}

/* Frees an instance I of a kind's template (the frame first as fr, the quantities' prefix pfx):
 * the quantities that still point into it are parked first. */
template <class I> void deleteInst(void* p)
{
    if (p == nullptr)
        return;
    std::unique_ptr<I> in(static_cast<I*>(p));
    SuspMBS_ParkQuants(in.get(), sizeof *in);
    SuspMBS_FrameFree(&in->fr);
    if (in->pfx != nullptr)
        DDictPrefixDelete(in->pfx);
}

/* A new instance I on the kind's frame, with the equation set eq where the kind has one (it is
 * set before the frame reads); NULL after the frame's message. */
template <class I, class Eq = std::nullptr_t>
void* newInst(const tSuspMBSKind* kind, tInfo* inf, tSuspKnCCfg* cfg, Eq eq = nullptr)
{
    auto in = std::make_unique<I>();
    if constexpr (!std::is_null_pointer_v<Eq>)
        in->eq = eq;
    if (SuspMBS_FrameNew(&in->fr, kind, inf, cfg) != 0) {
        deleteInst<I>(in.release());
        return nullptr;
    }
    return in.release();
}

/* The frame's cycle of an instance: the kinds' Calc. */
inline int calcInst(void* p, tSuspKnCIF* main, tSuspKnCIF* opp, double dt)
{
    return SuspMBS_FrameCalc(SuspMBS_InstFrame(p), main, opp, dt);
}

/* The animation message of an instance I (none without one) under the kind's id. */
template <class I> void sendAnim(void* p, int id)
{
    if (p != nullptr) {
        const I* in = static_cast<const I*>(p);
        Anim_PublishMsg(id, in->anim, static_cast<int>(sizeof in->anim));
    }
}

/* Registers a kind of the suspension class: New, Calc, Delete and the animation operation; its
 * parameters are never checked for a change. */
inline int registerKind(const char* name, tSuspKnCNewFunc newFn, tSuspKnCCalcFunc calc,
                        tSuspKnCDeleteFunc del, tSuspKnCAnimFunc anim)
{
    tModelClassDescr d {};
    d.Version = 1;
    d.CompatVersion = 0;
    Model_SetSlot(&d, MODEL_SLOT_NEW, newFn);
    Model_SetSlot(&d, MODEL_SLOT_CALC, calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, del);
    Model_SetSlot(&d, SUSPKNC_SLOT_ANIM, anim);
    Model_SetSlot(&d, 8, &ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(ModelClass_SuspKnC, name, &d);
}

} // namespace suspmbs

#endif
