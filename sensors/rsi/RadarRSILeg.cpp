/* The legacy radar raw-signal sensor (see sensors/rsi/RadarRSILeg.h). */
#include "sensors/rsi/RadarRSILeg.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/RSI.h"
#include "sensors/rsi/rsiKind.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/BodySensor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Sets up the legacy radar sensors at a test-run start, paces their updates and decodes what the
// render process returns. RadarRSILeg_New reads the parameters into the private table sens,
// defines the quantities and sends the configuration; RadarRSILeg_Calc then counts cycles per
// sensor and asks the sensor's instance for work; RadarRSILeg_ResultIn fills the public records.
// sens and pub share one index, and pub[i].Chan points into sens[i].Chan, so the quantities must
// be parked by reset before that memory goes away.
tRadarRSILeg* RadarRSILeg = nullptr;
int RadarRSILegCount = 0;

namespace {

const char* const Kind = "RadarRSILeg";
// A result is ResultHead bytes plus ChanBytes per channel, where 52 is the sum of the arrays
// ResultIn cuts out: 4 + 4 + 16 + 8 + 8 + 8 + 4.
enum { MsgId = 55, CfgHead = 32, Block = 100, ResultHead = 8, ChanBytes = 52 };
constexpr double InvLightSpeed = 3.3356409519815204e-9;

// Owns the channel memory that the public record and the quantities point into, so Chan must keep
// its size from the set-up until reset.
struct Sensor {
    std::string Name;
    tGPUSensor* Instance = nullptr;
    tBodySensor Mount{};
    // Countdown runs upwards to nCycles despite its name; OffsetCount climbs once to nCycleOffset
    // and then stays there.
    int CycleTime = 0, nCycleOffset = 0, nCycles = 0, Countdown = 0, OffsetCount = 0;
    double Rot[3] = {0, 0, 0}, HalfFoV[2] = {0, 0}, Range[2] = {0, 0};
    int nRaysVert = 0, Color = 0, nChansMax = 0;
    double Freq = 0, SepaDist = 0, SepaAzim = 0, SepaElev = 0, SepaSpeed = 0;
    float RayLengthMin = 0.01f, RayRangeFactor = 2.0f;
    std::vector<tRadarRSILegChan> Chan;
};

struct {
    double Latency[2] = {0, 0};
    int Reflections = 1, Scattering = 0, Visualization = 0, Quantities = 0, OffsetIgnore = 0;
    double Sensitivity = 1;
    // Set by a start with Quantities on and not cleared by reset, so that channel quantities
    // defined in an earlier run are still parked later.
    int stickyQuants = 0;
} mw;

int32_t dummyInt = 0;
double dummyDbl = 0;

std::vector<tRadarRSILeg> pub;
std::vector<Sensor> sens;

// Doubles the capacity from 8, or from the present size, until n fits: 20 sensors in an empty
// table give 32 slots. A change of size discards the old contents, so this must run before sensors
// are read, and the public pointer is taken anew because the storage may have moved.
void grow(int n)
{
    int cap = sens.empty() ? 8 : static_cast<int>(sens.size());
    while (cap < n)
        cap *= 2;
    if (cap != static_cast<int>(sens.size())) {
        sens.assign(static_cast<size_t>(cap), Sensor{});
        pub.assign(static_cast<size_t>(cap), tRadarRSILeg{});
    }
    RadarRSILeg = pub.data();
}

// Same order as the address list d in defQuants; entries 4 to 7 are the angles and get the unit
// rad.
const char* const ChanDbl[] = {"e_hh", "e_hv", "e_vh", "e_vv", "Dir_Tx_azi", "Dir_Tx_ele", "Dir_Rx_azi", "Dir_Rx_ele",
                               "dshift"};

// Defines each sensor's quantities, on the live records or, with park set, on the dummies. Names
// and channel counts come from sens, so it has to run while RadarRSILegCount and the sensors are
// still valid.
void defQuants(bool park)
{
    for (int i = 0; i < RadarRSILegCount; i++) {
        Sensor& x = sens[i];
        tDDictPrefix* p = DDictPrefixNew("Sensor.RadarRSILeg.%s.", x.Mount.name);
        DDefInt(p, "nChans", "", park ? &dummyInt : &pub[i].nChans, 0);
        DDefDouble(p, "TimeFired", "s", park ? &dummyDbl : &pub[i].TimeFired, 0);
        // Parking goes by stickyQuants, because mw.Quantities only tells whether the latest start
        // wanted the channel quantities.
        if (park ? mw.stickyQuants : mw.Quantities)
            for (int j = 0; j < x.nChansMax; j++) {
                tRadarRSILegChan& c = x.Chan[j];
                DDictPrefixSet(p, "Sensor.RadarRSILeg.%s.Chan.%d.", x.Mount.name, j);
                DDefDouble4(p, "TimeOF", "s", park ? &dummyDbl : &c.TimeOF, 0);
                DDefDouble4(p, "LengthOF", "m", park ? &dummyDbl : &c.LengthOF, 0);
                double* d[] = {&c.e_hh, &c.e_hv, &c.e_vh, &c.e_vv, &c.Dir_Tx_azi, &c.Dir_Tx_ele, &c.Dir_Rx_azi,
                               &c.Dir_Rx_ele, &c.dshift};
                for (int k = 0; k < 9; k++)
                    DDefDouble4(p, ChanDbl[k], k >= 4 && k < 8 ? "rad" : "", park ? &dummyDbl : d[k], 0);
                DDefInt(p, "nRefl", "", park ? &dummyInt : &c.nRefl, 0);
            }
        DDictPrefixDelete(p);
    }
}

// Parks first: clearing a Sensor frees its Chan, and a quantity still pointing there would dangle.
// The count drops to 0 last, since defQuants loops over it. The tables keep their capacity.
void reset(void)
{
    defQuants(true);
    for (auto& x : sens)
        x = Sensor{};
    for (auto& r : pub)
        r = tRadarRSILeg{};
    RadarRSILegCount = 0;
}

/* One sensor's keys below pre; 0, -1, or -2 for a table error. */
int readSensor(tInfo* inf, Sensor& x, const char* pre, const char* label)
{
    // One buffer serves each key, so the pointer k returns holds only until the next call of k.
    char key[160];
    const auto k = [&](const char* suffix) {
        std::snprintf(key, sizeof key, "%s%s", pre, suffix);
        return key;
    };
    const auto fail = [&](const char* msg) {
        LogErrF(EC_Init, msg, label);
        return -1;
    };
    // Errors are found by comparing the running error count with this start value; any read that
    // raised it ends the sensor.
    const int e0 = iGetErrorCount();
    /* no cycle record: the legacy kind counts its own cycles, without cycle control */
    tRSISensorHead head{};
    if (RSI_ReadSensorHead(inf, pre, label, RSI_CYCLES_PER_SEC, nullptr, 0, GPUType_RadarRSILeg, &x.Mount, &head) != 0)
        return -1;
    x.CycleTime = head.CycleTime;
    x.nCycles = head.nCycles;
    // One short of the period, so the first count after the offset is already an update.
    x.Countdown = x.nCycles - 1;
    x.OffsetCount = 0;
    x.nCycleOffset = head.nCycleOffset;
    x.Instance = head.Instance;
    x.Name = x.Mount.name;
    if (const int rc = RSI_ReadRadarBeams(inf, x, pre, label); rc != 0)
        return rc;
    x.nChansMax = static_cast<int16_t>(iGetLong(inf, k(".nChansMax")));
    if (iGetErrorCount() != e0)
        return -1;
    if (x.nChansMax < 1)
        return fail("%s: max. echos must be at least 1");
    x.Chan.assign(static_cast<size_t>(x.nChansMax), tRadarRSILegChan{});
    // GHz to Hz, so 77 becomes 7.7e10. The negated comparison below also rejects a NaN.
    x.Freq = iGetDouble(inf, k(".Frequency")) * 1e9;
    if (iGetErrorCount() != e0 || !(x.Freq > 0))
        return fail("%s: frequency must have a positive non-zero value");
    x.SepaDist = iGetDouble(inf, k(".SepaDist"));
    if (iGetErrorCount() != e0 || x.SepaDist < 0)
        return fail("%s: Separability Distance must have a positive value");
    // Degrees to radians; zero is accepted here, as it is for the other separabilities.
    x.SepaAzim = iGetDouble(inf, k(".SepaAzim")) * 0.017453292;
    if (iGetErrorCount() != e0 || x.SepaAzim < 0)
        return fail("%s: Separability Azimuth must have a positive value");
    x.SepaElev = iGetDouble(inf, k(".SepaElev")) * 0.017453292;
    if (iGetErrorCount() != e0 || x.SepaElev < 0)
        return fail("%s: Separability Elevation must have a positive value");
    // km/h to m/s: 36 becomes 10.
    x.SepaSpeed = iGetDouble(inf, k(".SepaSpeed")) / 3.6;
    if (iGetErrorCount() != e0 || x.SepaSpeed < 0)
        return fail("%s: Separability Speed must have a positive value");
    const char* color = iGetString(inf, k(".VisColor"));
    if (iGetErrorCount() != e0)
        return -1;
    x.Color = RSI_ColorCode(color);
    x.RayLengthMin = static_cast<float>(iGetDoubleDef(inf, k(".RayLengthMin"), 0.01f));
    if (!(x.RayLengthMin > 0))
        return fail("%s: Ray min. length must have a positive non-zero \t\tvalue");
    x.RayRangeFactor = static_cast<float>(iGetDoubleDef(inf, k(".RayRangeFactor"), 2));
    if (!(x.RayRangeFactor > 0))
        return fail("%s: Ray range factor must have a positive non-zero \t\tvalue");
    return iGetErrorCount() != e0 ? -1 : 0;
}

// Builds the configuration in one stack buffer: the head, one 100-byte block per sensor, then the
// names. The size check has to come first, as the writes below do not test for the end of the
// buffer.
int sendConfig(void)
{
    const int n = RadarRSILegCount;
    if (RadarRSILeg_CheckConfigSize(n) != 0)
        return -1;
    // Zeroed because the blocks have gaps: offsets 52 and 88 are not written below and go out as
    // 0.
    unsigned char buf[RSI_MAX_MSG] = {};
    RSI_PutConfigHead(buf, MsgId, n);
    SimCore.RandomSeedUsed = 1;
    RSI_PutI32(buf + 12, mw.Reflections);
    RSI_PutI32(buf + 20, mw.Visualization);
    RSI_PutI32(buf + 24, mw.Scattering);
    RSI_PutF32(buf + 28, static_cast<float>(mw.Sensitivity));
    unsigned char* p = buf + CfgHead;
    for (int i = 0; i < n; i++, p += Block) {
        const Sensor& x = sens[i];
        RSI_PutMount(p, x.Mount.pos, x.Rot);
        const double f[] = {x.HalfFoV[0], x.HalfFoV[1], x.Range[0], x.Range[1]};
        for (int j = 0; j < 4; j++)
            RSI_PutF32(p + 24 + 4 * j, static_cast<float>(f[j]));
        RSI_PutI32(p + 40, x.nRaysVert);
        RSI_PutI32(p + 44, x.nChansMax);
        RSI_PutF32(p + 48, static_cast<float>(x.Freq));
        RSI_PutF32(p + 56, static_cast<float>(x.SepaDist));
        RSI_PutF32(p + 60, static_cast<float>(x.SepaAzim));
        RSI_PutF32(p + 64, static_cast<float>(x.SepaElev));
        RSI_PutF32(p + 68, static_cast<float>(x.SepaSpeed));
        RSI_PutI32(p + 72, x.Color);
        RSI_PutI32(p + 76, RSI_FrameId(x.Mount.Frame));
        RSI_PutI32(p + 80, SimCore_GPUSensor_GetID(x.Instance));
        // The sensor's table index; ResultIn accepts receiver numbers from the same range, 0 to
        // count - 1.
        RSI_PutI32(p + 84, i);
        RSI_PutF32(p + 92, x.RayLengthMin);
        RSI_PutF32(p + 96, x.RayRangeFactor);
    }
    // Moves p past the names, so that p - buf below is the full message length.
    if (RSI_PutNames(&p, n, Kind, [](int i) { return sens[i].Name.c_str(); }) != 0)
        return -1;
    Anim_PublishMsg(MsgId, buf, static_cast<int>(p - buf));
    return 0;
}

} // namespace

int RadarRSILeg_Init(void)
{
    RSI_InitTables(sens, pub, RadarRSILegCount, grow);
    return 0;
}

int RadarRSILeg_Cleanup(void)
{
    RSI_CleanupTables(sens, pub, RadarRSILeg, RadarRSILegCount, reset);
    return 0;
}

int RadarRSILeg_CheckConfigSize(int n)
{
    // The floor of 132 is the head plus one block and only matters for n = 0. Names count 16 bytes
    // each: 10 sensors need 1032 + 160 = 1192 bytes.
    const int size = std::max(n * Block + CfgHead, 132) + 16 * n;
    if (size > RSI_MAX_MSG) {
        LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t(%d > %d)", Kind, size, RSI_MAX_MSG);
        return -1;
    }
    return 0;
}

// Gives each sensor room for at least one channel, even if the caller asks for 0 or less, and
// links the public record to that memory.
int RadarRSILeg_SetUp(const tRadarRSILegSetup* s, int n)
{
    return RSI_SetUpKind(sens, RadarRSILegCount, s, n, reset, grow, [](Sensor& x, const tRadarRSILegSetup& r, int i) {
        x.nChansMax = std::max(1, r.nChansMax);
        x.Chan.assign(static_cast<size_t>(x.nChansMax), tRadarRSILegChan{});
        pub[i].Chan = x.Chan.data();
    });
}

int RadarRSILeg_GetCounters(int i, tRadarRSILegCounters* out)
{
    // Returns -1 and leaves out untouched for an index outside the table or a null out.
    if (i < 0 || i >= RadarRSILegCount || out == nullptr)
        return -1;
    const Sensor& x = sens[i];
    *out = {x.Countdown, x.OffsetCount, x.nCycles, x.nCycleOffset, x.SepaSpeed, x.RayLengthMin};
    return 0;
}

// Clears the last run, then reads the module-wide keys, then the sensors, and only then defines
// quantities and sends. RadarRSILegCount stays 0 until the sensors have been read, so an early
// return leaves no sensor active.
int RadarRSILeg_New(void)
{
    reset();
    tRSINewStart st;
    const int n = RSI_NewStart(Kind, st, mw.Latency, grow);
    if (n <= 0)
        return n;
    tInfo* inf = st.inf;
    char* label = st.label;
    const int e0 = st.e0;
    if (!RSI_ReadReflections(inf, Kind, label, e0, &mw.Reflections))
        return -1;
    mw.Sensitivity = iGetDouble(inf, "Sensor.RadarRSILeg.Sensitivity");
    // Exactly 1 passes; values below 1 and NaN do not.
    if (iGetErrorCount() != e0 || !(mw.Sensitivity >= 1)) {
        LogErrF(EC_Init, "%s: Sensitivity must be greater than 1.0", label);
        return -1;
    }
    mw.Visualization = iGetBool(inf, "Sensor.RadarRSILeg.Visualization") != 0;
    mw.Scattering = iGetBool(inf, "Sensor.RadarRSILeg.Scattering") != 0;
    mw.Quantities = iGetBool(inf, "Sensor.RadarRSILeg.Quantities") != 0;
    mw.OffsetIgnore = iGetBool(inf, "Sensor.RadarRSILeg.CycleOffsetIgnore") != 0;
    if (iGetErrorCount() != e0)
        return -1;
    if (mw.Quantities)
        mw.stickyQuants = 1;
    const int rc = RSI_ReadSensors(Kind, st.sets, st.nPer, label, sizeof st.label,
                                   [&](tInfo* set, int idx, const char* pre, const char* lbl) {
                                       const int r = readSensor(set, sens[idx], pre, lbl);
                                       // A failed sensor also discards those read before it, so no
                                       // half-read table stays behind. On success the channel
                                       // pointer is taken here because readSensor has just
                                       // allocated Chan.
                                       if (r != 0)
                                           for (int j = 0; j <= idx; j++)
                                               sens[j] = Sensor{};
                                       else
                                           pub[idx].Chan = sens[idx].Chan.data();
                                       return r;
                                   });
    if (rc != 0)
        return rc;
    RadarRSILegCount = n;   /* for the builders; 0 again on failure */
    defQuants(false);
    // Room for the result: 100 channels ask for 9604 bytes, while ResultIn needs 8 + 52 * 100 =
    // 5208.
    RSI_AddBufferSizes(sens.data(), n, [](const Sensor& x) { return static_cast<size_t>(x.nChansMax) * 96 + 4; });
    // The count and the quantities are already live here, so a failure has to go through reset and
    // not just return.
    if (sendConfig() != 0 || RSI_ReadMaterialLib() != 0) {
        reset();
        return -1;
    }
    return 0;
}

// With nCycles 40 and an offset of 5, calls 1 to 5 use up the offset, call 6 takes Countdown from
// 39 to 40 and updates, and the next update is call 46.
int RadarRSILeg_Calc(double)
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    for (int i = 0; i < RadarRSILegCount; i++) {
        Sensor& x = sens[i];
        if (!mw.OffsetIgnore && x.OffsetCount < x.nCycleOffset) {
            x.OffsetCount++;
            continue;
        }
        if (++x.Countdown != x.nCycles)
            continue;
        x.Countdown = 0;
        BodySensor_CalcKinSim(&x.Mount);
        // A sensor whose instance is not ready loses this update; Countdown has already restarted,
        // so the next try comes a full period later.
        if (x.Instance && SimCore_GPUSensor_GetState(x.Instance) == GPUState_Ready && SimCore.Time > 0) {
            double t = 0;
            // The latencies are factors of the period, cut to whole cycles: 0.5 with 25 cycles
            // gives 12.
            RSI_SendDataVector(x.Instance, &t, static_cast<int>(x.nCycles * mw.Latency[0]),
                               static_cast<int>(mw.Latency[1] * x.nCycles));
        }
    }
    return 0;
}

int RadarRSILeg_FindByName(const char* name)
{
    return RSI_FindByName(sens.data(), RadarRSILegCount, name);
}

// Decodes one result of instance g, which may serve several sensors; each channel names its
// receiver, and the channels are dealt out in the order they arrive.
int RadarRSILeg_ResultIn(tGPUSensor* g)
{
    const unsigned char* buf = SimCore_GPUSensor_GetResultBuf(g);
    const unsigned char* end = SimCore_GPUSensor_GetResultEnd(g);
    const int64_t len = buf && end >= buf ? end - buf : 0;
    const double T = SimCore_GPUSensor_GetResultTime(g);
    // Runs before the message is checked, so a corrupted result leaves these sensors empty and not
    // with the channels of the previous one.
    for (int s = 0; s < RadarRSILegCount; s++)
        if (sens[s].Instance == g) {
            pub[s].nChans = 0;
            pub[s].TimeFired = T;
            std::fill(sens[s].Chan.begin(), sens[s].Chan.end(), tRadarRSILegChan{});
        }
    /* The channel count comes from the process: the arrays it announces must lie in what arrived. */
    if (len < ResultHead) {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
        return -1;
    }
    // Kept in 64 bits so that the size product below cannot overflow for a large count.
    const int64_t a = RSI_GetI32(buf + 4);
    if (a <= 0) {
        SimCore_GPUSensor_ResultDone(g);
        return 0;
    }
    if (len < ResultHead + ChanBytes * a) {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
        return -1;
    }
    // The channels come as seven arrays one after the other, not as records. With 3 channels the
    // amplitudes start at byte 8 + 24 = 32, and the last array ends at 8 + 156 = 164.
    const unsigned char* rx = buf + ResultHead;
    const unsigned char* lof = rx + 4 * a;
    const unsigned char* amp = rx + 8 * a;
    const unsigned char* dtx = rx + 24 * a;
    const unsigned char* drx = rx + 32 * a;
    const unsigned char* dsh = rx + 40 * a;
    const unsigned char* nrf = rx + 48 * a;
    for (int64_t i = 0; i < a; i++) {
        const int32_t r = RSI_GetI32(rx + 4 * i);
        // Checks the receiver before it is used as an index, and the room before a slot is taken.
        // Channels stored before a bad entry stay in the records.
        if (r < 0 || r >= RadarRSILegCount || pub[r].nChans >= sens[r].nChansMax) {
            LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
            return -1;
        }
        tRadarRSILegChan& c = sens[r].Chan[pub[r].nChans++];
        c.LengthOF = RSI_GetF32(lof + 4 * i);
        c.TimeOF = c.LengthOF * InvLightSpeed;
        c.e_hh = RSI_GetF32(amp + 16 * i);
        c.e_hv = RSI_GetF32(amp + 16 * i + 4);
        c.e_vh = RSI_GetF32(amp + 16 * i + 8);
        c.e_vv = RSI_GetF32(amp + 16 * i + 12);
        c.Dir_Tx_azi = RSI_GetF32(dtx + 8 * i);
        c.Dir_Tx_ele = RSI_GetF32(dtx + 8 * i + 4);
        c.Dir_Rx_azi = RSI_GetF32(drx + 8 * i);
        c.Dir_Rx_ele = RSI_GetF32(drx + 8 * i + 4);
        // Joins two 32-bit words, low word first, into the bits of a double. The casts to unsigned
        // keep a low word with its top bit set from filling the high word with ones.
        uint64_t u = static_cast<uint32_t>(RSI_GetI32(dsh + 8 * i)) |
                     static_cast<uint64_t>(static_cast<uint32_t>(RSI_GetI32(dsh + 8 * i + 4))) << 32;
        std::memcpy(&c.dshift, &u, 8);
        c.nRefl = RSI_GetI32(nrf + 4 * i);
    }
    SimCore_GPUSensor_ResultDone(g);
    return 0;
}
