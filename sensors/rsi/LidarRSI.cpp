/* The lidar raw-signal sensor and the raw-signal camera's reservation (see sensors/rsi/LidarRSI.h). */
#include "sensors/rsi/LidarRSI.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/SensorCycle.h"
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

// Reads the lidar sensors from the parameters at test-run start, describes them to the render
// process in messages, and later unpacks the scan points that come back. Two vectors of equal
// length run in parallel: sens holds the private set-up and owns the point storage, pub is what
// outside code sees, its Point borrowed from sens. LidarRSI_New empties both, fills them,
// registers the quantities, then sends configuration, beams, gain tables and materials in that
// order. LidarRSI_ResultIn sorts arriving points by sensor index. Replacing the vectors moves pub,
// so reset has to park the quantities beforehand.
tLidarRSI* LidarRSI = nullptr;
int LidarRSICount = 0, LidarRSICountMax = 0;
uint16_t GlobalMsgCount = 0;

namespace {

const char* const Kind = "LidarRSI";
// Byte sizes of the message layouts. A full beam part takes 40 + 680 * 24 = 16360 bytes, which has
// to fit in RSI_MAX_MSG. PointBytes is the sum of the result arrays: seven of 4 bytes per point
// and one of 12.
enum { MsgId = 47, CfgHead = 24, Block = 104, BeamPart = 680, BeamHead = 40, ResultHead = 8, PointBytes = 40 };
constexpr double NsPerMetre = 3.3356409519815204;

// Private half of a sensor. Rot is in radians, Range is minimum then maximum, and ReceptionArea
// and Threshold are kept already scaled from their file values. Beams holds 6 floats per beam.
// Assigning a fresh Sensor{} frees the tables and the points, so pointers into Point end there.
struct Sensor {
    std::string Name;
    tGPUSensor* Instance = nullptr;
    tSensorCycle Cycle{};
    tBodySensor Mount{};
    int ExtMotion = 0;
    double Rot[3] = {0, 0, 0}, Range[2] = {0, 0};
    double Wavelength = 0, TxPower = 0, SepaDist = 0;
    float ReceptionArea = 0, Threshold = 0;
    int Color = 0;
    std::vector<float> Gain;   /* 2 columns, column after column */
    int GainRows = 0;
    float BeamWidth[2] = {0, 0};
    int BeamRays[2] = {0, 0};
    int nBeams = 0;
    std::vector<float> Beams;
    int PointCap = 0;
    std::vector<tLidarRSIPoint> Point;
};

// Settings shared by all lidar sensors. reset() leaves them alone; LidarRSI_New reads them again
// before the sensors, since readSensor needs OffsetIgnore.
struct {
    double Latency[2] = {0, 0};
    int Visualization = 0, OffsetIgnore = 0;
    float PointSize = 1, Sensitivity = 0;
    double SleepTime = 0.01;
} mw;

// Parking targets for the quantities while no sensor stands behind them. All parked quantities
// share these two, so the values mean nothing.
int32_t dummyInt = 0;
double dummyDbl = 0;

std::vector<tLidarRSI> pub;
std::vector<Sensor> sens;

// Makes room for at least n sensors by doubling: from 8, a request for 20 gives 32. A change of
// size rebuilds both vectors with empty entries and moves pub, so nothing set up earlier survives
// and the quantities must be parked by then. With an unchanged size the entries stay as they are.
void grow(int n)
{
    int cap = LidarRSICountMax > 0 ? LidarRSICountMax : 8;
    while (cap < n)
        cap *= 2;
    if (cap != static_cast<int>(sens.size())) {
        sens.assign(static_cast<size_t>(cap), Sensor{});
        pub.assign(static_cast<size_t>(cap), tLidarRSI{});
    }
    LidarRSI = pub.data();
    LidarRSICountMax = cap;
}

// Defines the quantities of the first LidarRSICount sensors, either on their pub entries or, with
// park set, on the dummies. Parking works by defining the same names again, so the count and the
// mount names must still be the ones used at registration.
void defQuants(bool park)
{
    for (int i = 0; i < LidarRSICount; i++) {
        tLidarRSI& r = pub[i];
        tDDictPrefix* p = DDictPrefixNew("Sensor.LidarRSI.%s.", sens[i].Mount.name);
        DDefInt(p, "nScanPoints", "", park ? &dummyInt : &r.nScanPoints, 0);
        DDefInt(p, "ScanNumber", "", park ? &dummyInt : &r.ScanNumber, 0);
        DDefDouble(p, "ScanTime", "s", park ? &dummyDbl : &r.ScanTime, 0);
        if (sens[i].ExtMotion) {
            double* v[6] = {&r.tx_ext, &r.ty_ext, &r.tz_ext, &r.rx_ext, &r.ry_ext, &r.rz_ext};
            static const char* const n[6] = {"tx_ext", "ty_ext", "tz_ext", "rx_ext", "ry_ext", "rz_ext"};
            // The external-motion values are writable from outside only while they are live;
            // parked ones lose the DVA_IO_Out flag.
            for (int k = 0; k < 6; k++)
                DDefDouble4(p, n[k], k < 3 ? "m" : "rad", park ? &dummyDbl : v[k], park ? 0 : DVA_IO_Out);
        }
        DDictPrefixDelete(p);
    }
}

// Back to no sensors while keeping the vectors' length, so LidarRSI stays valid. The quantities
// are parked first because that step needs the old count and names, which the following lines
// wipe.
void reset(void)
{
    defQuants(true);
    for (auto& x : sens)
        x = Sensor{};
    for (auto& r : pub)
        r = tLidarRSI{};
    LidarRSICount = 0;
}

/* The beams file; false after its messages. */
bool readBeams(Sensor& x, const char* fname, const char* label)
{
    // Logs the particular message if there is one, then the general one, and gives false so that
    // callers can return it directly.
    const auto fail = [&](const char* msg) {
        if (msg)
            LogErrF(EC_Init, msg, label);
        LogErrF(EC_Init, "%s: couldn't read beams file!", label);
        return false;
    };
    tInfo* f = InfoCreate();
    if (f == nullptr)
        return fail(nullptr);
    // The handle goes to parameter slot 111 and is marked for deletion there; none of the returns
    // below frees it.
    InfoParam_Bind(111, f);
    InfoParam_MarkForDeletion(111);
    if (RSI_ReadSensorFile(f, fname) != 0)
        return fail("%s: Error reading beams file!");
    if (std::strcmp(iGetStringDef(f, "FileIdent", ""), "Kestrion-LidarRSIBeams") != 0)
        return fail("%s: Wrong file type for ray file");
    const char* w = iGetStringDef(f, "Beam.Width", "");
    if (*w == '\0')
        return fail("%s: Missing Beam.Width parameters!");
    double wd[2];
    char tail = 0;
    // The extra %c catches trailing text: "0.1 0.2" converts 2 items and passes, "0.1 0.2 x"
    // converts 3 and is refused. Beam.Rays is checked the same way.
    if (std::sscanf(w, "%lg %lg %c", &wd[0], &wd[1], &tail) != 2)
        return fail("%s: Wrong Beam.Width parameters!");
    // Written as a negated comparison so that a NaN, which %lg accepts, is refused too.
    if (!(wd[0] >= 1e-9) || !(wd[1] >= 1e-9))
        return fail("%s: Beam.Width parameters have to be greater than 0.0!");
    const char* r = iGetStringDef(f, "Beam.Rays", "");
    if (*r == '\0')
        return fail("%s: Missing Beam.Sampling parameters!");
    int rays[2];
    if (std::sscanf(r, "%d %d %c", &rays[0], &rays[1], &tail) != 2)
        return fail("%s: Wrong Beam.Sampling parameters!");
    if (rays[0] <= 0 || rays[1] <= 0)
        return fail("%s: Beam.Sampling parameters have to be greater than 0!");
    int rows = 0;
    float* b = iGetTableFloat(f, "Beams", -6, &rows);
    if (b == nullptr || rows < 1) {
        std::free(b);
        LogErrF(EC_Init, "%s: Can't get beams data, %d rows, key '%s'", label, 0, "Beams");
        return fail(nullptr);
    }
    // The sensor is written only from here on, after the checks, so a failed read leaves no
    // partial beam table in it.
    x.Beams.assign(b, b + 6 * static_cast<size_t>(rows));
    std::free(b);
    x.nBeams = rows;
    x.BeamWidth[0] = static_cast<float>(wd[0]);
    x.BeamWidth[1] = static_cast<float>(wd[1]);
    x.BeamRays[0] = rays[0];
    x.BeamRays[1] = rays[1];
    return true;
}

// Reads one sensor whose keys start with pre. Returns 0, -2 when the rotation or range row can't
// be read, or -1 for other failures; LidarRSI_New passes the code on. The error count taken at the
// start is compared after the reads, so a bad value shows up even when the number returned looks
// usable.
int readSensor(tInfo* inf, Sensor& x, const char* pre, const char* label)
{
    char key[160];
    // Builds the key in one shared buffer; the returned pointer holds only until the next call.
    const auto k = [&](const char* suffix) {
        std::snprintf(key, sizeof key, "%s%s", pre, suffix);
        return key;
    };
    const auto fail = [&](const char* msg) {
        LogErrF(EC_Init, msg, label);
        return -1;
    };
    const int e0 = iGetErrorCount();
    if (RSI_ReadHead(inf, pre, label, RSI_CYCLES_BY_DT, mw.OffsetIgnore, GPUType_LidarRSI, x) != 0)
        return -1;
    x.ExtMotion = iGetBool(inf, k(".ExtMotion")) != 0;
    if (iGetErrorCount() != e0)
        return -1;
    double v[3];
    if (!RSI_ReadRow(inf, k(".rot"), 3, v))
        return -2;
    // Degrees to radians: 90 becomes about 1.5708.
    for (int i = 0; i < 3; i++)
        x.Rot[i] = v[i] * 0.017453292;
    if (!RSI_ReadRow(inf, k(".Range"), 2, x.Range))
        return -2;
    if (x.Range[0] < 0)
        return fail("%s: min. range must be positive");
    if (!(x.Range[1] > 0))
        return fail("%s: max. range must be positive non-zero");
    if (!(x.Range[0] < x.Range[1]))
        return fail("%s: max. range must be greater than min. range");
    x.Wavelength = iGetDouble(inf, k(".Wavelength"));
    if (iGetErrorCount() != e0 || !(x.Wavelength > 0))
        return fail("%s: wavelength must have a positive non-zero value");
    x.TxPower = iGetDouble(inf, k(".TransmitPower"));
    if (iGetErrorCount() != e0 || !(x.TxPower > 0))
        return fail("%s: transmitted power must have a positive non-zero value");
    x.SepaDist = iGetDouble(inf, k(".SepaDist"));
    if (iGetErrorCount() != e0 || x.SepaDist < 0)
        return fail("%s: separability distance must have a positive value");
    // Scaled for the message: 25 in the file is stored as 0.0025. Threshold below is scaled by
    // 0.001, so 5 becomes 0.005.
    x.ReceptionArea = static_cast<float>(iGetDouble(inf, k(".ReceptionArea")) * 1e-4);
    if (iGetErrorCount() != e0 || !(x.ReceptionArea > 0))
        return fail("%s: reception area must have a positive non-zero value");
    x.Threshold = static_cast<float>(iGetDouble(inf, k(".Threshold")) * 0.001);
    if (iGetErrorCount() != e0 || x.Threshold < 0)
        return fail("%s: threshold must have a non-negative value");
    const char* color = iGetString(inf, k(".VisColor"));
    if (iGetErrorCount() != e0)
        return -1;
    x.Color = RSI_ColorCode(color);
    int rows = 0;
    float* t = iGetTableFloat(inf, k(".IntensityGain"), 2, &rows);
    if (t == nullptr || rows < 1) {
        std::free(t);
        return fail("%s: Could not read Intensity Gain Map");
    }
    x.GainRows = rows;
    x.Gain.assign(t, t + 2 * static_cast<size_t>(rows));
    std::free(t);
    const char* bf = iGetStringDef(inf, k(".BeamsFName"), "");
    if (*bf == '\0')
        return fail("%s: missing beams file!");
    // Must run before the point capacity is worked out, which needs the number of beams and the
    // rays per beam.
    if (!readBeams(x, bf, label))
        return -1;
    const int64_t cap = LidarRSI_PointCapacity(x.SepaDist, x.nBeams, x.BeamRays);
    // The limit is 268435456 points, tested in 64 bits before the value is narrowed to int. It
    // also stops the INT64_MAX that LidarRSI_PointCapacity gives for an overflowing product.
    if (cap > (int64_t{1} << 28)) {
        LogErrF(EC_Init, "%s: Echoes memory allocation failed.", Kind);
        return -1;
    }
    x.PointCap = static_cast<int>(cap);
    x.Point.assign(static_cast<size_t>(cap), tLidarRSIPoint{});
    return 0;
}

// Builds and publishes the configuration: a 24-byte head, one 104-byte block per sensor, then the
// names packed one after another. The size is checked before anything is written because the fill
// loop itself has no bound. One sensor named "Top" gives 24 + 104 + 4 = 132 bytes.
int sendConfig(void)
{
    const int n = LidarRSICount;
    if (LidarRSI_CheckConfigSize(n) != 0)
        return -1;
    unsigned char buf[RSI_MAX_MSG] = {};
    RSI_PutConfigHead(buf, MsgId, n);
    // The head just written carries the random seed, so the run is marked as depending on it.
    SimCore.RandomSeedUsed = 1;
    RSI_PutI32(buf + 12, mw.Visualization);
    RSI_PutF32(buf + 16, mw.PointSize);
    RSI_PutF32(buf + 20, static_cast<float>(Env.VisRangeInFog));
    /* the render processes read one external-motion switch: the first sensor's */
    const int ext = n > 0 ? sens[0].ExtMotion : 0;
    unsigned char* p = buf + CfgHead;
    for (int i = 0; i < n; i++, p += Block) {
        const Sensor& x = sens[i];
        RSI_PutMount(p, x.Mount.pos, x.Rot);
        RSI_PutF32(p + 24, -1.0f);
        RSI_PutF32(p + 28, -1.0f);
        RSI_PutF32(p + 32, static_cast<float>(x.Range[0]));
        RSI_PutF32(p + 36, static_cast<float>(x.Range[1]));
        RSI_PutI32(p + 40, x.nBeams);
        RSI_PutI32(p + 44, x.PointCap);
        RSI_PutF32(p + 48, static_cast<float>(x.Wavelength));
        RSI_PutF32(p + 52, static_cast<float>(x.TxPower));
        RSI_PutF32(p + 56, static_cast<float>(x.SepaDist));
        RSI_PutF32(p + 60, x.ReceptionArea);
        RSI_PutI32(p + 64, x.Color);
        RSI_PutI32(p + 68, RSI_FrameId(x.Mount.Frame));
        RSI_PutI32(p + 72, SimCore_GPUSensor_GetID(x.Instance));
        // The position in sens; LidarRSI_New passes the same number to LidarRSI_SendBeams, which
        // ties a beam table to its block.
        RSI_PutI32(p + 76, i);
        RSI_PutF32(p + 80, mw.Sensitivity);
        RSI_PutF32(p + 84, 0.01f);
        RSI_PutF32(p + 88, -1.0f);
        RSI_PutF32(p + 92, x.Threshold);
        RSI_PutF32(p + 96, -1.0f);
        RSI_PutI32(p + 100, ext);
    }
    // The lambda captures nothing because RSI_PutNames takes a plain function pointer; it reaches
    // sens as a file-level variable.
    if (RSI_PutNames(&p, n, Kind, [](int i) { return sens[i].Name.c_str(); }) != 0)
        return -1;
    Anim_PublishMsg(MsgId, buf, static_cast<int>(p - buf));
    return 0;
}

// Sends one gain table per sensor. A table of 3 rows takes 20 + 8 * 3 = 44 bytes. The message
// holds the number of sensors but no index, so the sending order is the only link between table
// and sensor; keep it the order of sens.
void sendIntensityGain(void)
{
    unsigned char buf[RSI_MAX_MSG];
    for (int i = 0; i < LidarRSICount; i++) {
        const Sensor& x = sens[i];
        const int64_t size = 20 + 8 * static_cast<int64_t>(x.GainRows);
        if (size > RSI_MAX_MSG) {
            LogErrF(EC_Init, "%s: maximal Intensity Gain Map msg. size is greater \t\t    than allowed (%d > %d)", Kind,
                    static_cast<int>(size), RSI_MAX_MSG);
            return;
        }
        RSI_PutU16(buf, MsgId * 256);
        // Incremented before use, so the first message after a restart of the counter carries 1.
        // The 16-bit counter wraps from 65535 to 0.
        RSI_PutU16(buf + 2, ++GlobalMsgCount);
        RSI_PutI32(buf + 4, static_cast<int32_t>(size));
        RSI_PutI32(buf + 8, 1);
        RSI_PutI32(buf + 12, LidarRSICount);
        RSI_PutI32(buf + 16, x.GainRows);
        for (int j = 0; j < 2 * x.GainRows; j++)
            RSI_PutF32(buf + 20 + 4 * j, x.Gain[j]);
        RSI_SendMsg(1, buf, static_cast<int>(size));
        /* the render process takes the tables at its own pace */
        if (mw.SleepTime > 0)
            SysSleep(mw.SleepTime);
    }
}

} // namespace

// Dropping the vectors and zeroing the maximum first makes grow build 8 empty entries whatever was
// there before.
int LidarRSI_Init(void)
{
    sens.clear();
    pub.clear();
    LidarRSICountMax = 0;
    grow(8);
    LidarRSICount = 0;
    return 0;
}

int LidarRSI_Cleanup(void)
{
    // Has to come before the vectors are cleared: it moves the quantities off pub, whose storage
    // is about to go.
    reset();
    pub.clear();
    sens.clear();
    LidarRSI = nullptr;
    LidarRSICount = LidarRSICountMax = 0;
    return 0;
}

int64_t LidarRSI_PointCapacity(double sepaDist, int nBeams, const int rays[2])
{
    // A distance below 1e-9 counts as none. For 1000 beams of 4 x 4 rays the room is 3000 points
    // with a distance and 16000 without.
    if (sepaDist >= 1e-9)
        return static_cast<int64_t>(nBeams) * 3;
    /* each beam's rays fit; their sum over the beams may not (the caller bounds it) */
    const int64_t perBeam = static_cast<int64_t>(rays[0]) * rays[1];
    if (nBeams > 0 && perBeam > INT64_MAX / nBeams)
        return INT64_MAX;
    return nBeams * perBeam;
}

int LidarRSI_CheckConfigSize(int n)
{
    // Upper bound of the message that sendConfig builds: 16 bytes per name cover 15 characters and
    // the terminating zero, the longest RSI_PutNames accepts. Two sensors give 232 + 32 = 264.
    const int size = std::max(n * Block + CfgHead, 128) + 16 * n;
    if (size > RSI_MAX_MSG) {
        LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t(%d > %d)", Kind, size, RSI_MAX_MSG);
        return -1;
    }
    return 0;
}

int LidarRSI_SendBeams(int sensor, const float width[2], const int rays[2], const float* beams, int nBeams)
{
    // Rounds up: 1500 beams make 3 parts of 680, 680 and 140 beams, the last one 40 + 24 * 140 =
    // 3400 bytes long. With no beams there are no parts and nothing is sent.
    const int parts = (nBeams + BeamPart - 1) / BeamPart;
    unsigned char buf[RSI_MAX_MSG];
    for (int p = 0; p < parts; p++) {
        const int first = p * BeamPart;
        const int cnt = std::min<int>(BeamPart, nBeams - first);
        const int size = BeamHead + 24 * cnt;
        RSI_PutU16(buf, MsgId * 256);
        RSI_PutU16(buf + 2, ++GlobalMsgCount);
        RSI_PutI32(buf + 4, sensor);
        RSI_PutI32(buf + 8, size);
        RSI_PutI32(buf + 12, 0);
        // Each part repeats the total number of parts along with width and rays. It doesn't carry
        // its own position, so the parts must go out in beam order, with the message counter
        // rising.
        RSI_PutI32(buf + 16, parts);
        RSI_PutI32(buf + 20, cnt);
        RSI_PutF32(buf + 24, width[0]);
        RSI_PutF32(buf + 28, width[1]);
        RSI_PutI32(buf + 32, rays[0]);
        RSI_PutI32(buf + 36, rays[1]);
        for (int j = 0; j < 6 * cnt; j++)
            RSI_PutF32(buf + BeamHead + 4 * j, beams[6 * static_cast<size_t>(first) + j]);
        RSI_SendMsg(1, buf, size);
    }
    return 0;
}

// A negative point room is taken as 0. The lambda sets the borrowed Point after sizing the vector,
// since assign may move the storage.
int LidarRSI_SetUp(const tLidarRSISetup* s, int n)
{
    return RSI_SetUpKind(sens, LidarRSICount, s, n, reset, grow, [](Sensor& x, const tLidarRSISetup& r, int i) {
        x.PointCap = std::max(0, r.PointCap);
        x.Point.assign(static_cast<size_t>(x.PointCap), tLidarRSIPoint{});
        pub[i].Point = x.Point.data();
    });
}

int LidarRSI_GetInfo(int i, tLidarRSIInfo* out)
{
    if (i < 0 || i >= LidarRSICount || out == nullptr)
        return -1;
    *out = {sens[i].nBeams, sens[i].PointCap, sens[i].ReceptionArea};
    return 0;
}

int LidarRSI_New(void)
{
    // Without this flag the call does nothing at all; sensors from an earlier run stay in place.
    if (!SimCore.TestRun.NotFirst)
        return 0;
    // Must precede RSI_NewStart, which is handed grow: growing replaces pub while quantities may
    // still point into it.
    reset();
    tRSINewStart st;
    const int n = RSI_NewStart(Kind, st, mw.Latency, grow);
    if (n <= 0)
        return n;
    tInfo* inf = st.inf;
    char* label = st.label;
    const int e0 = st.e0;
    mw.Visualization = iGetLong(inf, "Sensor.LidarRSI.Visualization") != 0;
    mw.Sensitivity = static_cast<float>(iGetDouble(inf, "Sensor.LidarRSI.Sensitivity"));
    if (iGetErrorCount() != e0 || mw.Sensitivity < 0) {
        LogErrF(EC_Init, "%s: Sensitivity must have a positive non-zero value", label);
        return -1;
    }
    mw.OffsetIgnore = iGetBool(inf, "Sensor.LidarRSI.CycleOffsetIgnore") != 0;
    if (iGetErrorCount() != e0)
        return -1;
    mw.PointSize = static_cast<float>(iGetDoubleDef(inf, "Sensor.LidarRSI.VisPointSize", 1));
    // The negated test refuses NaN as well. A SleepTime of 0 is allowed further down and turns off
    // the pauses between the gain tables.
    if (!(mw.PointSize > 0)) {
        LogErrF(EC_Init, "%s: Vis. point size must have a positive non-zero                 value", label);
        return -1;
    }
    mw.SleepTime = static_cast<float>(iGetDoubleDef(inf, "Sensor.LidarRSI.SleepTime", 0.01f));
    if (!(mw.SleepTime >= 0)) {
        LogErrF(EC_Init, "%s: SleepTime must have a positive value", label);
        return -1;
    }
    // Reads each sensor into its own slot. LidarRSICount is still 0 here, so on failure the lambda
    // itself empties the slots filled so far, which releases their beams, gain tables and points.
    const int rc = RSI_ReadSensors(Kind, st.sets, st.nPer, label, sizeof st.label,
                                   [&](tInfo* set, int idx, const char* pre, const char* lbl) {
                                       const int r = readSensor(set, sens[idx], pre, lbl);
                                       if (r != 0)
                                           for (int j = 0; j <= idx; j++)
                                               sens[j] = Sensor{};
                                       else
                                           pub[idx].Point = sens[idx].Point.data();
                                       return r;
                                   });
    if (rc != 0)
        return rc;
    if (!RSI_SameCycleControl(sens.data(), n, label)) {
        for (int k = 0; k < n; k++)
            sens[k] = Sensor{};
        return -1;
    }
    LidarRSICount = n;   /* for the builders; 0 again on failure */
    // Needs LidarRSICount, set just above, and the mount names from reading.
    defQuants(false);
    // Buffer need per sensor: room for 3000 points asks for 3000 * 72 + 4 = 216004 bytes.
    RSI_AddBufferSizes(sens.data(), n, [](const Sensor& x) { return static_cast<size_t>(x.PointCap) * 72 + 4; });
    if (sendConfig() != 0) {
        reset();
        return -1;
    }
    // Restarted once, after the configuration, and then shared by both kinds of follow-up message.
    // Two sensors with 700 beams each send 2 parts apiece, numbered 1 to 4, and their gain tables
    // get 5 and 6.
    GlobalMsgCount = 0;
    for (int i = 0; i < n; i++)
        LidarRSI_SendBeams(i, sens[i].BeamWidth, sens[i].BeamRays, sens[i].Beams.data(), sens[i].nBeams);
    sendIntensityGain();
    if (RSI_ReadMaterialLib() != 0) {
        reset();
        return -1;
    }
    return 0;
}

RSI_KIND_ACCESS(LidarRSI, tLidarRSI, sens, pub, mw.Latency)

int LidarRSI_ResultIn(tGPUSensor* g)
{
    const unsigned char* buf = SimCore_GPUSensor_GetResultBuf(g);
    const unsigned char* end = SimCore_GPUSensor_GetResultEnd(g);
    // A missing buffer or an end before the start counts as length 0 and fails the head check
    // below.
    const int64_t len = buf && end >= buf ? end - buf : 0;
    const double T = SimCore_GPUSensor_GetResultTime(g);
    // Sensors on this GPU sensor are emptied and given the new scan number and time before the
    // message is checked, so a corrupted result shows as a new scan and not as stale points.
    for (int s = 0; s < LidarRSICount; s++)
        if (sens[s].Instance == g) {
            pub[s].nScanPoints = 0;
            std::fill(sens[s].Point.begin(), sens[s].Point.end(), tLidarRSIPoint{});
            pub[s].ScanNumber++;
            pub[s].ScanTime = T;
        }
    /* The point count comes from the process: the arrays it announces must lie in what arrived. */
    if (len < ResultHead) {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
        return -1;
    }
    // Widened to 64 bits so that 40 times the count can't overflow. 100 points need at least 8 +
    // 4000 bytes.
    const int64_t a = RSI_GetI32(buf + 4);
    if (a > 0 && len < ResultHead + PointBytes * a) {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
        return -1;
    }
    // A scan without echoes is a valid result. ResultDone is called only on the paths that return
    // 0.
    if (a < 1) {
        SimCore_GPUSensor_ResultDone(g);
        return 0;
    }
    // The payload is one array after another, not one record per point, so each start depends on
    // the count. With 100 points, E begins 2000 bytes after si and F at 3200, because E holds
    // three floats per point.
    const unsigned char* si = buf + ResultHead;
    const unsigned char* A = si + 4 * a;
    const unsigned char* B = si + 8 * a;
    const unsigned char* C = si + 12 * a;
    const unsigned char* D = si + 16 * a;
    const unsigned char* E = si + 20 * a;
    const unsigned char* F = si + 32 * a;
    const unsigned char* G = si + 36 * a;
    for (int64_t i = 0; i < a; i++) {
        const int32_t s = RSI_GetI32(si + 4 * i);
        // Index and fill level are both checked before the write, as both are driven by the
        // message. Points accepted before a bad one stay in the scan.
        if (s < 0 || s >= LidarRSICount) {
            LogErrF(EC_GPUSensor, "%s: Result msg corrupted - nSensors.", Kind);
            return -1;
        }
        tLidarRSI& r = pub[s];
        if (r.nScanPoints >= sens[s].PointCap) {
            LogErrF(EC_GPUSensor, "%s: Result msg corrupted - nScanPoints.", Kind);
            return -1;
        }
        tLidarRSIPoint& p = sens[s].Point[r.nScanPoints++];
        p.BeamID = RSI_GetI32(A + 4 * i);
        p.EchoWord = static_cast<uint32_t>(RSI_GetI32(B + 4 * i));
        p.LengthOF = RSI_GetF32(C + 4 * i);
        // The time follows from the length: 30 m gives about 100.07 ns.
        p.TimeOF = p.LengthOF * NsPerMetre;
        for (int k = 0; k < 3; k++)
            p.Origin[k] = RSI_GetF32(E + 12 * i + 4 * k);
        p.Intensity = RSI_GetF32(D + 4 * i) * 1000.0;
        p.PulseTime = RSI_GetF32(F + 4 * i) * NsPerMetre;
        p.nRefl = RSI_GetI32(G + 4 * i);
    }
    SimCore_GPUSensor_ResultDone(g);
    return 0;
}

int CameraRSI_New(void)
{
    /* the trailer sets are read even without trailers; an absent set counts 0 */
    tInfo* sets[3] = {SimCore.VehicleInf, SimCore.TrailerInf[0], SimCore.TrailerInf[1]};
    int n = 0;
    // Adds up the sets that exist, with a negative entry counting as 0: 2 for the vehicle and 1
    // for one trailer reserve 3 processes.
    for (tInfo* s : sets)
        if (s)
            n += std::max(0, iGetIntDef(s, "Sensor.CameraRSI.nProcesses", 0));
    for (int i = 0; i < n; i++)
        SimCore_GPUSensor_Assign(0, 0, GPUType_VDS);
    return 0;
}
