/*
 * Body sensors (see BodySensor.h): mount reading from a parameter object, attaching to a frame
 * and the per-cycle kinematics of the sensor point.
 *
 * A mount names its frame in short form ("Fr1A", "Fr2RL", "FrCab", ...) relative to the body of
 * the parameter object it is read from (the vehicle or one of the trailers), or in full; the
 * position is given relative to a reference point of that body (the input reference point, a
 * joint or a wheel carrier) and shifted to the frame origin here, without rotation.
 */
#include "vehicle/BodySensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "vehicle/BodyFrame.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr double Gravity = 9.806;         /* m/s^2 */
constexpr double DegToRad = 0.017453292;  /* the mounts' own conversion, kept as given */

struct tFrameRef {
    std::string_view short_;   /* mounting text */
    std::string_view frame;    /* frame-name suffix after the body prefix */
    const char* refKey;        /* reference point of the position */
};

constexpr tFrameRef FrameRefs[] = {
    {"Fr1A", "Fr1A", "RefPointInputSystem"},
    {"Fr1", "Fr1A", "RefPointInputSystem"},
    {"Fr1B", "Fr1B", "RefPointInputSystem"},
    {"FrCab", "FrCab", "Cab.Joint.pos"},
    {"FrPlf", "FrPlf", "Plf.Joint.pos"},
    {"FrEng", "FrEng", "Eng.Joint.pos"},
    {"Fr2FL", "Fr2FL", "WheelCarrier.fl.pos"},
    {"Fr2FR", "Fr2FR", "WheelCarrier.fr.pos"},
    {"Fr2RL", "Fr2RL", "WheelCarrier.rl.pos"},
    {"Fr2RR", "Fr2RR", "WheelCarrier.rr.pos"},
    {"Fr2RL2", "Fr2RL2", "WheelCarrier.rl2.pos"},
    {"Fr2RR2", "Fr2RR2", "WheelCarrier.rr2.pos"},
    {"Fr2FL2", "Fr2FL2", "WheelCarrier.fl2.pos"},
    {"Fr2FR2", "Fr2FR2", "WheelCarrier.fr2.pos"},
    {"Fr2ML", "Fr2ML", "WheelCarrier.ml.pos"},
    {"Fr2MR", "Fr2MR", "WheelCarrier.mr.pos"},
};

/* Elastically mounted bodies: mounted rigidly (kind missing or "Rigid") they are part of the
 * body frame. */
struct tMountedBody {
    std::string_view short_;
    const char* kindKey;
    const char* rigidFrame;
};
constexpr tMountedBody MountedBodies[] = {
    {"FrCab", "Cab.Kind", "Fr1A"},
    {"FrPlf", "Plf.Kind", "Fr1B"},
    {"FrEng", "Eng.Kind", "Fr1A"},
};

const char* bodyPrefix(tInfo* inf)
{
    if (inf != nullptr && SimCore.nTrailer >= 1 && inf == SimCore.TrailerInf[0])
        return "Trailer_";
    if (inf != nullptr && SimCore.nTrailer >= 2 && inf == SimCore.TrailerInf[1])
        return "Trailer2_";
    return "Vehicle_";
}

/* Frame name and reference key of a mounting text. */
void resolveMounting(tInfo* inf, std::string mounting, const std::string& prefix,
                     std::string& frame, const char*& refKey)
{
    for (int pass = 0; pass < 2; ++pass) {
        if (mounting.starts_with(prefix)) {
            const size_t at = mounting.find("_Fr");
            if (at != std::string::npos)
                mounting.erase(0, at + 1);
        }
        const tMountedBody* body = nullptr;
        for (const auto& b : MountedBodies)
            if (mounting == b.short_)
                body = &b;
        if (body != nullptr && pass == 0) {
            const char* kind = iGetStringDef(inf, body->kindKey, nullptr);
            if (kind == nullptr || std::strcmp(kind, "Rigid") == 0) {
                mounting = body->rigidFrame;
                continue;
            }
        }
        for (const auto& r : FrameRefs) {
            if (mounting == r.short_) {
                frame = prefix + std::string(r.frame);
                refKey = r.refKey;
                return;
            }
        }
        frame = mounting;
        refKey = "RefPointInputSystem";
        return;
    }
}

int readMount(tInfo* inf, const char* prefix, tBodySensor* bs, bool readName, const char* defFrame)
{
    const std::string pre = prefix;
    char name[BODYSENSOR_NAME_MAX + 1] = "";
    double pos[3] = {0, 0, 0};
    double rot[3] = {0, 0, 0};
    double ref[3] = {0, 0, 0};
    std::string frameName;
    const char* refKey = nullptr;
    tBodyFrame* frame = nullptr;
    int rows = 0;

    if (readName) {
        const std::string key = pre + ".name";
        const char* s = iGetString(inf, key.c_str());
        if (s == nullptr)
            goto fail;
        if (std::strlen(s) > BODYSENSOR_NAME_MAX) {
            LogErrF(EC_Init, "Sensor name '%s' too long. Only %d characters are allowed.",
                    key.c_str(), (int)BODYSENSOR_NAME_MAX);
            goto fail;
        }
        std::strcpy(name, s);
    }

    if (iGetTableBufOpt(inf, (pre + ".pos").c_str(), pos, 3, 1, &rows) != 0 || rows != 3)
        goto fail;
    if (iGetTableBufOpt(inf, (pre + ".rot").c_str(), rot, 3, 1, &rows) != 0)
        rot[0] = rot[1] = rot[2] = 0;
    for (double& r : rot)
        r *= DegToRad;

    {
        const char* m = iGetStringDef(inf, (pre + ".Mounting").c_str(), nullptr);
        resolveMounting(inf, m != nullptr ? m : defFrame, bodyPrefix(inf), frameName, refKey);
    }
    if (iGetTableBufOpt(inf, refKey, ref, 3, 1, &rows) != 0)
        ref[0] = ref[1] = ref[2] = 0;
    for (int i = 0; i < 3; ++i)
        pos[i] -= ref[i];

    frame = BodyFrame_Find(frameName.c_str(), 1, 1);
    if (frame == nullptr)
        goto fail;

    frame->Used = 1;
    BodySensor_Clear(bs);
    for (int i = 0; i < 3; ++i) {
        bs->pos[i] = bs->MountPos[i] = pos[i];
        bs->rot[i] = rot[i];
    }
    bs->Frame = frame;
    std::memcpy(bs->name, name, sizeof bs->name);
    return 0;

fail:
    LogErrF(EC_Init, "Can't get parameters for body sensor '%s'", prefix);
    BodySensor_Clear(bs);
    return -1;
}

/* x := T^T x with T = Rz Ry Rx of the sensor's mounting angles, for each vector given. The
 * angles stay as mounted in a run, so their sines and cosines are taken once; a write to rot
 * (any bit, a sign of zero too) makes T again. */
void unrotate(tBodySensor* bs, double* const* vecs, int n)
{
    const double* rot = bs->rot;
    if (!bs->RotValid || std::memcmp(bs->RotOf, rot, sizeof bs->RotOf) != 0) {
        const double sx = std::sin(rot[0]), cx = std::cos(rot[0]);
        const double sy = std::sin(rot[1]), cy = std::cos(rot[1]);
        const double sz = std::sin(rot[2]), cz = std::cos(rot[2]);
        const double M[9] = {
            cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,
            sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,
            -sy,     cy * sx,                cy * cx,
        };
        std::memcpy(bs->RotT, M, sizeof M);
        std::memcpy(bs->RotOf, rot, sizeof bs->RotOf);
        bs->RotValid = 1;
    }
    const double* T = bs->RotT;
    for (int k = 0; k < n; ++k) {
        double* x = vecs[k];
        const double y[3] = {T[0] * x[0] + T[3] * x[1] + T[6] * x[2],
                             T[1] * x[0] + T[4] * x[1] + T[7] * x[2],
                             T[2] * x[0] + T[5] * x[1] + T[8] * x[2]};
        x[0] = y[0];
        x[1] = y[1];
        x[2] = y[2];
    }
}

} // namespace

void BodySensor_Clear(tBodySensor* bs)
{
    *bs = tBodySensor{};
}

void BodySensor_ClearKin(tBodySensor* bs)
{
    for (double* v : {bs->Vel_B, bs->Vel_0, bs->Acc_B, bs->Acc_0, bs->Omega_B, bs->Omega_0,
                      bs->Alpha_B, bs->Alpha_0})
        v[0] = v[1] = v[2] = 0;
}

int BodySensor_Attach(tBodySensor* bs, const double pos[3], const double rot[3],
                      const char* sensorName, const char* frameName)
{
    tBodyFrame* frame = BodyFrame_Find(frameName, 1, 1);
    if (frame == nullptr)
        return -1;
    frame->Used = 1;
    BodySensor_Clear(bs);
    for (int i = 0; i < 3; ++i) {
        bs->pos[i] = bs->MountPos[i] = pos[i];
        bs->rot[i] = rot[i];
    }
    bs->Frame = frame;
    if (std::strlen(sensorName) > BODYSENSOR_NAME_MAX) {
        LogErrF(EC_Init, "Body sensor initialization failed. Sensor name is too long");
        return -1;
    }
    std::strcpy(bs->name, sensorName);
    return 0;
}

int BodySensor_ReadMount(tInfo* inf, const char* prefix, tBodySensor* bs)
{
    return readMount(inf, prefix, bs, false, "Fr1A");
}

int BodySensor_ReadMountNamed(tInfo* inf, const char* prefix, tBodySensor* bs)
{
    return readMount(inf, prefix, bs, true, "Fr1A");
}

int BodySensor_ReadMountDef(tInfo* inf, const char* prefix, tBodySensor* bs, const char* defFrame)
{
    return readMount(inf, prefix, bs, false, defFrame);
}

int BodySensor_SetCalcFlags(tBodySensor* bs, int flags)
{
    if ((flags & (BODYSENSOR_CALC_FR0 | BODYSENSOR_CALC_BODY)) == 0)
        flags |= BODYSENSOR_CALC_FR0 | BODYSENSOR_CALC_BODY;
    bs->CalcFlags = flags;
    if (flags & BODYSENSOR_CALC_BODY) {
        /* what an accelerometer reads at rest until the first calculation */
        bs->Acc_B[0] = 0;
        bs->Acc_B[1] = 0;
        bs->Acc_B[2] = Gravity;
    }
    return 0;
}

namespace {

/* The sensor-axis outputs turned into the sensor's own axes. */
int turnSensorAxes(tBodySensor* bs)
{
    double* const vecs[] = {bs->Vel_B, bs->Acc_B, bs->Omega_B, bs->Alpha_B};
    unrotate(bs, vecs, 4);
    return 0;
}

/* Velocity and acceleration of the point at lever arm r on a body with origin velocity v,
 * acceleration a, angular velocity w and acceleration matrix A, all in one set of axes:
 * v + w x r and a + A r. */
struct tPointKin {
    double vel[3], acc[3];
};

inline tPointKin pointKin(const double* v, const double* a, const double* w, const double* A,
                          const double r[3])
{
    tPointKin k;
    k.vel[0] = v[0] + (w[1] * r[2] - w[2] * r[1]);
    k.vel[1] = v[1] + (w[2] * r[0] - w[0] * r[2]);
    k.vel[2] = v[2] + (w[0] * r[1] - w[1] * r[0]);
    for (int i = 0; i < 3; i++)
        k.acc[i] = a[i] + (A[3 * i] * r[0] + A[3 * i + 1] * r[1] + A[3 * i + 2] * r[2]);
    return k;
}

/* The kinematics of the sensor point from its frame's derived values of this cycle. Everything
 * is formed from the frame before the sensor is written. */
int pointOnFrame(tBodySensor* bs, const tBodyFrame& F)
{
    const double p[3] = {bs->MountPos[0], bs->MountPos[1], bs->MountPos[2]};
    const int flags = bs->CalcFlags;

    if (flags & BODYSENSOR_CALC_FR0) {
        const double* T = F.Tr2Fr0;
        double r[3], x[3], w[3], al[3];
        for (int i = 0; i < 3; i++) {
            r[i] = T[3 * i] * p[0] + T[3 * i + 1] * p[1] + T[3 * i + 2] * p[2];
            x[i] = F.t_0[i] + r[i];
            w[i] = F.omega_0[i];
            al[i] = F.alpha_0[i];
        }
        const tPointKin k = pointKin(F.v_0, F.a_0, F.omega_0, F.AccMat_0, r);
        for (int i = 0; i < 3; i++) {
            bs->MountPos_0[i] = r[i];
            bs->Pos_0[i] = x[i];
            bs->Vel_0[i] = k.vel[i];
            bs->Acc_0[i] = k.acc[i];
            bs->Omega_0[i] = w[i];
            bs->Alpha_0[i] = al[i];
        }
    }
    if (flags & BODYSENSOR_CALC_BODY) {
        const double gravity = (flags & BODYSENSOR_CALC_NOG) ? 0.0 : 1.0;
        const tPointKin k = pointKin(F.v_1, F.a_1, F.omega_1, F.AccMat_1, p);
        double acc[3], w[3], al[3];
        for (int i = 0; i < 3; i++) {
            acc[i] = k.acc[i] - gravity * F.g_1[i];
            w[i] = F.omega_1[i];
            al[i] = F.alpha_1[i];
        }
        for (int i = 0; i < 3; i++) {
            bs->Vel_B[i] = k.vel[i];
            bs->Acc_B[i] = acc[i];
            bs->Omega_B[i] = w[i];
            bs->Alpha_B[i] = al[i];
        }
        /* any angle other than a zero of either sign, a NaN too: x != 0 as one test of the bits */
        const uint64_t turned = std::bit_cast<uint64_t>(bs->rot[0]) | std::bit_cast<uint64_t>(bs->rot[1])
                                | std::bit_cast<uint64_t>(bs->rot[2]);
        if ((turned << 1) != 0) [[unlikely]]
            return turnSensorAxes(bs);
    }
    return 0;
}

} // namespace

int BodySensor_CalcKin(tBodySensor* bs)
{
    tBodyFrame* fr = bs->Frame;
    if (fr == nullptr)   /* a head whose reading failed: nothing to measure */
        return 0;
    /* the main thread counts on while a test-run start places the sensors */
    /* a frame not yet derived in this cycle is derived first */
    if (fr->CycleNo != (int32_t)std::atomic_ref<uint32_t>(SimCore.CycleNo).load(std::memory_order_relaxed)) [[unlikely]]
        BodyFrame_Update(fr);
    return pointOnFrame(bs, *fr);
}

int BodySensor_CalcKinSim(tBodySensor* bs)
{
    if (SimCore.State < SCState_StartLastCycle || SimCore.State > SCState_EndIdleSet)
        return 1;
    return BodySensor_CalcKin(bs);
}
