/*
 * FSpace Plus: a free-space sensor whose segments a GPU sensor process renders. At New each such
 * sensor is assigned an instance, raises the instance's sizes by its result block and is
 * described to the render processes (message 44); every update sends the current quantity
 * values as the job's data vector and starts the job; FSpaceSensor_Result turns the instance's
 * result blocks (one per sensor, little-endian as the host writes them) into segment outputs.
 *
 * A result block is trusted only as far as it checks out: its header and records must lie
 * within the received bytes, and its index must name a sensor that this very instance serves
 * as FSpace Plus (a valid index of another sensor would be parsed with that sensor's sizes and
 * overwrite its outputs).
 */
#include "comm/Yux.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/Vec3.h"
#include "params/InfoAccess.h"
#include "sensors/Anim.h"
#include "sensors/GPUSensorLink.h"
#include "sensors/fspaceInt.h"
#include "traffic/Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace fspace {
// Runs the GPU-rendered free-space sensors from set-up to outputs. FSpaceSensor_ReadPlusParams
// takes an instance and works out the sensor's block size, PlusNew adds these sizes up per
// instance and publishes the sensor list, PlusUpdate starts jobs, and FSpaceSensor_Result copies
// the returned blocks into the segments. resultSize ties them together: it comes from recordSize,
// sizes the instance's buffers and is the parser's step, so the fields read per segment must match
// it. Data is sent through this pointer, which can be set to another function.
int (*SendClientData)(int client, double t) = YuxsMtSendClientData;
}

namespace {

constexpr const char* Module = "FSpaceSensor";
constexpr int MsgMaxSize = 16384;
// Byte 2 of a block holds the sensor index and bytes 3 to 10 the time stamp, a double; the records
// start at byte 11.
constexpr int BlockHeader = 11;

using vec3::dot;
using vec3::mulMV;
using vec3::mulMtV;
using vec3::cross;

// Each value takes 4 bytes. The object id is sent once for ObjectId or RadialVel, because the
// radial velocity is worked out here from the object's motion. MaterialId with RadialVel gives 4 *
// (1 + 1 + 1 + 0) = 12. The flags must be 0 or 1, as they are added up.
int recordSize(const tFSpaceSensorPriv& p)
{
    return 4 * (1 + p.MaterialId + (p.ObjectId || p.RadialVel ? 1 : 0) + p.CosIncid);
}

template <typename T> T readLE(const unsigned char* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

int FSpaceSensor_ReadPlusParams(tInfo* inf, tFSpaceSensor* fs, tFSpaceSensorPriv* p, const char* prefix,
                                const char* mname)
{
    const std::string k(prefix);
    auto key = [&](const char* s) { return k + s; };
    p->gpu = SimCore_GPUSensor_Assign(p->nCycle, p->nCycleOffset, GPUSensorType_FSpace);
    if (!p->gpu) {
        LogErrF(EC_Init, "%s Plus: Not enough free GPUSensors available: a GPU sensor render process must run and be set up "
                "in the start-up file (GPU.Sensor.N, GPU.Sensor.<i>.*; the demo's is 'StartupUSonic')", mname);
        return -1;
    }
    fs->nSegmResHor = iGetIntDef(inf, key(".Plus.nSegmResHor").c_str(), 6);
    fs->nSegmResVer = iGetIntDef(inf, key(".Plus.nSegmResVer").c_str(), 6);
    fs->range_min = iGetDoubleDef(inf, key(".Plus.range_min").c_str(), 0.1);
    // Errors counted during the reads from here on make the final return -1, even where the code
    // carries on.
    const int errs = iGetErrorCount();
    double lat[2] = {0, 0};
    int rows = 0;
    if (iGetTableBuf(inf, "Sensor.FSpace.Plus.Latency", lat, 2, 1, &rows) != 0)
        return -1;   /* the reader logged it */
    if (rows < 2) {
        LogErrF(EC_Init, "%s: 'Sensor.FSpace.Plus.Latency' needs two values", mname);
        return -1;
    }
    if (lat[0] < 0 || lat[1] < 0) {
        LogErrF(EC_Init, "%s: Latency must have a positive non-zero value", mname);
        return -1;
    }
    fs->Latency[0] = lat[0];
    fs->Latency[1] = lat[1];
    fs->PlusQuantities = iGetBool(inf, "Sensor.FSpace.Plus.Quantities") != 0;
    if (fs->PlusQuantities)
        fspace::PlusQuantsEver = true;
    const char* filt = iGetStringDef(inf, key(".Plus.Filter").c_str(), "nearest");
    fs->PlusFilter = std::strcmp(filt, "nearest") == 0 ? 1 : 0;
    std::istringstream words(iGetStringDef(inf, key(".Plus.AddQuants").c_str(), ""));
    for (std::string w; words >> w;) {
        if (w == "RadialVel")
            p->RadialVel = 1;
        else if (w == "MaterialId")
            p->MaterialId = 1;
        else if (w == "ObjectId")
            p->ObjectId = 1;
        else if (w == "CosIncid")
            p->CosIncid = 1;
    }

    const int nH = fs->nHorSegm, nV = fs->nVerSegm;
    for (int i = 0; i < nV; i++)
        for (int j = 0; j < nH && i * nH + j < p->view.nCells; j++) {
            // Row 0 is the topmost and column 0 has the largest azimuth. el counts downwards,
            // hence the sign changes below: nV = 4 and theta = 0.2 give el = -0.15 for row 0,
            // stored as centreEl = 0.15 with an upward z part.
            const double el = -fs->theta + (i + 0.5) * 2 * fs->theta / nV;
            const double az = fs->alpha - (j + 0.5) * 2 * fs->alpha / nH;
            tSensorViewCell& c = p->view.cells[i * nH + j];
            c.centreAz = az;
            c.centreEl = -el;
            c.centreDir[0] = std::cos(el) * std::cos(az);
            c.centreDir[1] = std::cos(el) * std::sin(az);
            c.centreDir[2] = -std::sin(el);
        }
    // Worked out in 64 bits, since the product can pass the int32 range before the limit is
    // checked; below the limit it fits resultSize.
    const long long size = static_cast<long long>(fs->nSegm) * recordSize(*p) + BlockHeader;
    if (size > 1073741824LL) {
        LogErrF(EC_Init, "%s Plus: Result Msg huge (> 1 GB).", mname);
        return -1;
    }
    p->resultSize = static_cast<int32_t>(size);
    fs->CycleOffsetIgnore = iGetBool(inf, "Sensor.FSpace.Plus.CycleOffsetIgnore") != 0;
    return iGetErrorCount() != errs ? -1 : 0;
}

void fspace::PlusNew(void)
{
    int l = 0;
    int first = -1;
    for (int i = 0; i < FSpaceSensorCount; i++) {
        tFSpaceSensorPriv* p = FSpaceSensor_GetPrivByIdx(i);
        if (!FSpaceSensor[i].PlusActive || !p->gpu)
            continue;
        if (first < 0)
            first = i;
        l++;
        const size_t rs = static_cast<size_t>(p->resultSize);
        // Sensors can share an instance: its data size must hold the largest block, its result
        // size all of them. Blocks of 12011 and 4011 bytes bring the first to at least 12011 and
        // raise the second by 16022.
        if (SimCore_GPUSensor_GetDataSize(p->gpu) < rs)
            SimCore_GPUSensor_SetDataSize(p->gpu, rs);
        SimCore_GPUSensor_SetResultSize(p->gpu, SimCore_GPUSensor_GetResultSize(p->gpu) + rs);
        const int who = SimCore_GPUSensor_GetYuxID(p->gpu);
        AnmWait_MarkAsBusyRel(who, 1.0f);
        if (simCore.LogAnmWait)
            Log("AnmWait: SyncAtStart who=%02d initial wait default\n", who);
    }
    if (l < 1)
        return;
    // This is 36 * l + 8 bytes, more than the 16 * l + 8 sent at the end: two sensors give 80 and
    // 40.
    const int size = 20 * l + 16 * (l - 1) + 24;
    if (size > MsgMaxSize) {
        LogErrF(EC_Init, "%s Plus: Maximal MsgSize is greater than allowed (%d > %d)", Module, size, MsgMaxSize);
        return;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(size), 0);
    buf[1] = 44;
    buf[3] = static_cast<uint8_t>(l);
    buf[4] = static_cast<uint8_t>(FSpaceSensor[first].PlusQuantities);
    size_t at = 8;
    for (int i = 0; i < FSpaceSensorCount; i++) {
        const tFSpaceSensor& fs = FSpaceSensor[i];
        const tFSpaceSensorPriv* p = FSpaceSensor_GetPrivByIdx(i);
        // Must stay the same test as in the first loop, since l sized the buffer and each sensor
        // written here takes 16 bytes.
        if (!fs.PlusActive || !p->gpu)
            continue;
        const float f = static_cast<float>(fs.range_min);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        // Numbers in this message go out high byte first, unlike those in the result blocks.
        for (int b = 3; b >= 0; b--)
            buf[at++] = static_cast<uint8_t>(u >> (8 * b));
        for (int v : {SimCore_GPUSensor_GetID(p->gpu), fs.nSegmResHor, fs.nSegmResVer}) {
            buf[at++] = static_cast<uint8_t>(v >> 8);
            buf[at++] = static_cast<uint8_t>(v);
        }
        buf[at++] = static_cast<uint8_t>(fs.PlusFilter);
        buf[at++] = static_cast<uint8_t>(p->MaterialId);
        buf[at++] = static_cast<uint8_t>(p->ObjectId || p->RadialVel ? 1 : 0);
        buf[at++] = static_cast<uint8_t>(p->CosIncid);
        buf[at++] = static_cast<uint8_t>(i);
        buf[at++] = 0;
    }
    Anim_PublishMsg(44, buf.data(), 16 * l + 8);
}

void fspace::PlusUpdate(tFSpaceSensor& fs, tFSpaceSensorPriv& p)
{
    (void)fs;
    if (SimCore_GPUSensor_GetState(p.gpu) != GPUSensorState_Ready || !(SimCore.Time > 0))
        return;
    const int client = SimCore_GPUSensor_GetYuxID(p.gpu);
    const int rv = SendClientData(client, SimCore.AppTime);
    // Zero is only logged and the job still starts; a negative value disables the instance and no
    // job follows.
    if (rv == 0) {
        Log("Unable to send data vector to GPUSensor %s.%d (id=%d, status=%02x)\n", SimCore_GPUSensor_GetName(p.gpu),
            SimCore_GPUSensor_GetID(p.gpu), client, YuxsMtClientStatus(client));
    } else if (rv < 0) {
        char text[128];
        std::snprintf(text, sizeof text, "Connection problem: %s", yuxStrError(rv));
        SimCore_GPUSensor_Disable(p.gpu, text);
        return;
    }
    // The latencies are in units of the sensor's cycle, and the products are cut to whole numbers:
    // nCycle = 100 with 0.5 and 1.25 gives 50 and 125.
    SimCore_GPUSensor_JobStart(p.gpu, static_cast<int>(p.nCycle * fs.Latency[0]),
                               static_cast<int>(p.nCycle * fs.Latency[1]));
}

int FSpaceSensor_Result(tGPUSensor* g)
{
    const unsigned char* at = SimCore_GPUSensor_GetResultBuf(g);
    const unsigned char* end = SimCore_GPUSensor_GetResultEnd(g);
    // When a block fails, those before it have already been stored, and
    // SimCore_GPUSensor_ResultDone is not reached.
    auto corrupted = [] {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Module);
        return -1;
    };
    if (!at || !end || end < at)
        return corrupted();
    while (at != end) {
        if (end - at < BlockHeader)
            return corrupted();
        const int idx = at[2];
        tFSpaceSensorPriv* p = FSpaceSensor_GetPrivByIdx(idx);
        // p must be known to be non-null before its fields are read. The size check also means
        // that at can reach end but not pass it, which the loop's test for equality relies on.
        if (!p || !FSpaceSensor[idx].PlusActive || p->gpu != g || end - at < p->resultSize)
            return corrupted();
        tFSpaceSensor& fs = FSpaceSensor[idx];
        fs.TimeStamp = readLE<double>(at + 3);
        const unsigned char* r = at + BlockHeader;
        const bool hasObj = p->ObjectId || p->RadialVel;
        const tSensorView& view = p->view;
        for (int j = 0; j < fs.nSegm; j++) {
            tFSpaceSegm& s = fs.segm[j];
            s.ds = readLE<float>(r);
            r += 4;
            if (hasObj) {
                s.ObjId = readLE<int32_t>(r);
                r += 4;
            }
            if (p->MaterialId) {
                s.MatId = readLE<int32_t>(r);
                r += 4;
            }
            if (p->CosIncid) {
                s.CosIncid = readLE<float>(r);
                r += 4;
            }
            // The record has been read by now, so skipping the geometry of a segment without a
            // view cell keeps r in step.
            if (j >= view.nCells)
                continue;
            const tSensorViewCell& c = view.cells[j];
            double dirG[3], rel[3], vp[3] = {0, 0, 0}, w[3], a2[3];
            mulMV(view.rot, c.centreDir, dirG);
            s.alpha = c.centreAz;
            s.theta = c.centreEl;
            for (int k = 0; k < 3; k++) {
                s.dsv[k] = s.ds * c.centreDir[k];
                rel[k] = s.ds * dirG[k];
                s.point[k] = view.pos[k] + rel[k];
            }
            // The hit point moves with the object's velocity plus omega x lever. Without an id or
            // a matching object vp stays zero, and the point counts as standing still.
            if (const tTrafficObj* t = hasObj ? Traffic_GetByObjId(s.ObjId) : nullptr) {
                double lever[3], a1[3];
                for (int k = 0; k < 3; k++)
                    lever[k] = s.point[k] - t->t[k];
                cross(t->omega_0, lever, a1);
                for (int k = 0; k < 3; k++)
                    vp[k] = t->v_0[k] + a1[k];
            }
            // Takes off the sensor's own motion, including its turning, at the hit point. dv is
            // the rest along the ray, negative when closing: driving at 20 m/s straight at a
            // standing wall gives -20.
            cross(fs.mount.Omega_0, rel, a2);
            for (int k = 0; k < 3; k++)
                w[k] = vp[k] - fs.mount.Vel_0[k] - a2[k];
            s.dv = dot(dirG, w);
            mulMtV(view.rot, w, s.dvv);
        }
        at += p->resultSize;
    }
    SimCore_GPUSensor_ResultDone(g);
    return 0;
}
