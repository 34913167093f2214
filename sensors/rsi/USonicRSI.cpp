/* The ultrasonic raw-signal sensor (see sensors/rsi/USonicRSI.h). */
#include "sensors/rsi/USonicRSI.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/RSI.h"
#include "sensors/rsi/rsiKind.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/SensorCycle.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/BodySensor.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Reads the ultrasonic sensors at a test-run start, sends their configuration and tables, and
// keeps a time-ordered echo list per sensor from the results. USonicRSI_New fills the private
// table sens, links pub[i].Echo to sens[i].Echo, defines the quantities and then sends the
// configuration, the cross-echo matrix, the thresholds and the sound lobes in that order.
// USonicRSI_ResultIn removes outdated echoes before it inserts new ones. An echo can belong to a
// receiver other than its transmitter, so one result may change the lists of several sensors.
tUSonicRSI* USonicRSI = nullptr;
int USonicRSICount = 0, USonicRSICountMax = 0;

namespace {

const char* const Kind = "USonicRSI";
// The part sizes make both kinds of full message equally long: 16 + 4 * 4091 and 44 + 4 * 4084 are
// both 16380 bytes.
enum { ResultHead = 12, EchoBytes = 20, CrossPart = 4091, LobePart = 4084, LobeHead = 44, CrossHead = 16 };

// Private half of a sensor, at the same index as its public record. Echo is the memory behind that
// record and behind the quantities, so it keeps its size until reset.
struct Sensor {
    std::string Name;
    int nEchoesMax = 0;
    tGPUSensor* Instance = nullptr;
    double RangeMin = 0, RangeMax = 0;
    std::vector<tUSonicRSIEcho> Echo;
    /* read from the parameters */
    tSensorCycle Cycle{};
    tBodySensor Mount{};
    double Rot[3] = {0, 0, 0}, HalfFoV[2] = {0, 0};
    int nRaysVert = 0, Color = 0;
    double Freq = 0, TransTime = 0, EchoSepa = 0;
    std::vector<float> Thres;           /* 2 columns, column after column */
    int ThresRows = 0;
    // This sensor's row of the cross-echo matrix, one value per sensor of the whole run.
    std::vector<float> Cross;
    // 1 for SPA and 0 for 3DFoV, the same coding as mw.Detection, so that the two can be compared
    // directly.
    int LobeType = 0;
    float LobeFoV[2] = {0, 0}, LobeDFoV[2] = {0, 0}, LobeSPA0 = 0;
    std::vector<float> Lobe;
};

/* module-wide values */
struct {
    double Latency[2] = {0, 0};
    int Reflections = 1, Detection = 0, Visualization = 0, Scattering = 0, Quantities = 0, OffsetIgnore = 0;
    double Sensitivity = 0;
    // Stays 1 after a start with Quantities on, so parkQuants also reaches echo quantities that an
    // earlier run defined.
    int stickyQuants = 0;
} mw;

/* where the quantities point while no sensor holds them */
int32_t dummyInt = 0;
double dummyDbl = 0;

// USonicRSI points at this storage and has to be set again after each assign that may move it.
std::vector<tUSonicRSI> pub;
std::vector<Sensor> sens;
// Running number of the table messages; the senders raise it before use, so the first one after a
// reset to 0 carries 1.
uint16_t msgCount = 0;

void reset(void);

// Keeps the list sorted by arrival, TimeFired + TimeOF; an equal arrival goes behind those already
// there. A full list loses its latest echo: with room for 3 and arrivals 1, 2, 4, a new 3 replaces
// the 4, and a new 5 is dropped.
void insertEcho(tUSonicRSI& r, int nMax, const tUSonicRSIEcho& e)
{
    const double at = e.TimeFired + e.TimeOF;
    int pos = 0;
    while (pos < r.nEchoes && r.Echo[pos].TimeFired + r.Echo[pos].TimeOF <= at)
        pos++;
    if (pos >= nMax)
        return;
    // In a full list the shift starts at the last slot, whose old echo is overwritten, so nothing
    // is written past nMax.
    const int last = r.nEchoes < nMax ? r.nEchoes : nMax - 1;
    for (int k = last; k > pos; k--)
        r.Echo[k] = r.Echo[k - 1];
    r.Echo[pos] = e;
    if (r.nEchoes < nMax)
        r.nEchoes++;
}

} // namespace

int USonicRSI_Init(void)
{
    pub.assign(8, tUSonicRSI{});
    sens.assign(8, Sensor{});
    USonicRSI = pub.data();
    USonicRSICount = 0;
    USonicRSICountMax = 8;
    return 0;
}

// reset comes first because it moves the quantities to the dummies before the echo memory is
// freed.
int USonicRSI_Cleanup(void)
{
    reset();
    pub.clear();
    sens.clear();
    USonicRSI = nullptr;
    USonicRSICount = USonicRSICountMax = 0;
    return 0;
}

// Replaces the whole table with n sensors; n = 0 with a null s just empties it. The capacity
// doubles until n fits and never shrinks: 9 sensors in 8 slots give 16.
int USonicRSI_SetUp(const tUSonicRSISetup* s, int n)
{
    if (n < 0 || (n > 0 && s == nullptr))
        return -1;
    int cap = USonicRSICountMax > 0 ? USonicRSICountMax : 8;
    while (cap < n)
        cap *= 2;
    sens.assign(static_cast<size_t>(cap), Sensor{});
    pub.assign(static_cast<size_t>(cap), tUSonicRSI{});
    for (int i = 0; i < n; i++) {
        Sensor& x = sens[i];
        x.Name = s[i].Name ? s[i].Name : "";
        // At least one slot, so that Echo.data() points to real memory.
        x.nEchoesMax = s[i].nEchoesMax > 0 ? s[i].nEchoesMax : 1;
        x.Instance = s[i].Instance;
        x.RangeMax = s[i].RangeMax;
        x.Echo.assign(static_cast<size_t>(x.nEchoesMax), tUSonicRSIEcho{});
        pub[i].Echo = x.Echo.data();
    }
    USonicRSI = pub.data();
    USonicRSICountMax = cap;
    USonicRSICount = n;
    return 0;
}

namespace {

// Redirects the quantities of the present sensors to the dummies. It takes the names and echo
// counts from sens, so it must run before those are cleared.
void parkQuants(void)
{
    for (int i = 0; i < USonicRSICount; i++) {
        const Sensor& x = sens[i];
        tDDictPrefix* p = DDictPrefixNew("Sensor.USonicRSI.%s.", x.Mount.name);
        DDefInt(p, "nEchoes", "", &dummyInt, 0);
        if (mw.stickyQuants)
            for (int j = 0; j < x.nEchoesMax; j++) {
                DDictPrefixSet(p, "Sensor.USonicRSI.%s.Echo.%d.", x.Mount.name, j);
                for (const char* n : {"TimeOF", "LengthOF", "SPA", "SPL"})
                    DDefDouble4(p, n, "", &dummyDbl, 0);
                DDefInt(p, "nRefl", "", &dummyInt, 0);
                DDefInt(p, "Tx", "", &dummyInt, 0);
                DDefDouble(p, "TimeFired", "s", &dummyDbl, 0);
            }
        DDictPrefixDelete(p);
    }
}

// Binds the quantities to addresses inside pub and the Echo vectors; neither may be reallocated
// until parkQuants has run. The echo quantities are only defined when the parameters ask for them.
void declQuants(void)
{
    for (int i = 0; i < USonicRSICount; i++) {
        Sensor& x = sens[i];
        tDDictPrefix* p = DDictPrefixNew("Sensor.USonicRSI.%s.", x.Mount.name);
        DDefInt(p, "nEchoes", "", &pub[i].nEchoes, 0);
        if (mw.Quantities)
            for (int j = 0; j < x.nEchoesMax; j++) {
                tUSonicRSIEcho& e = x.Echo[j];
                DDictPrefixSet(p, "Sensor.USonicRSI.%s.Echo.%d.", x.Mount.name, j);
                DDefDouble4(p, "TimeOF", "s", &e.TimeOF, 0);
                DDefDouble4(p, "LengthOF", "m", &e.LengthOF, 0);
                DDefDouble4(p, "SPA", "Pa", &e.SPA, 0);
                DDefDouble4(p, "SPL", "dB//1muPa", &e.SPL, 0);
                DDefInt(p, "nRefl", "", &e.nRefl, 0);
                DDefInt(p, "Tx", "", &e.Tx, 0);
                DDefDouble(p, "TimeFired", "s", &e.TimeFired, 0);
            }
        DDictPrefixDelete(p);
    }
}

// The order matters: park while names and counts still exist, then clear both tables, and set the
// count to 0 last because parkQuants loops over it.
void reset(void)
{
    parkQuants();
    for (auto& x : sens)
        x = Sensor{};
    for (auto& r : pub)
        r = tUSonicRSI{};
    USonicRSICount = 0;
}

/* One sensor's keys below pre; 0, -1, or -2 for a table error. */
int readSensor(tInfo* inf, Sensor& x, const char* pre, const char* label, int nTotal)
{
    // Shared by each call of k, so a returned key is only good until the next one.
    char key[160];
    const auto k = [&](const char* suffix) {
        std::snprintf(key, sizeof key, "%s%s", pre, suffix);
        return key;
    };
    // Later checks compare against this count, so an error raised by any read since then ends the
    // sensor.
    const int e0 = iGetErrorCount();
    if (RSI_ReadHead(inf, pre, label, RSI_CYCLES_PER_SEC, mw.OffsetIgnore, GPUType_USonicRSI, x) != 0)
        return -1;
    int rows = 0;
    float* t = iGetTableFloat(inf, k(".rot"), -3, &rows);
    if (t == nullptr || rows != 1) {
        std::free(t);
        return -2;
    }
    for (int i = 0; i < 3; i++)
        x.Rot[i] = t[i] * 0.017453292;
    std::free(t);
    t = iGetTableFloat(inf, k(".FoV"), -2, &rows);
    if (t == nullptr || rows != 1) {
        std::free(t);
        return -2;
    }
    const char* axis[2] = {"horizontal", "vertical"};
    const char* Axis[2] = {"Horizontal", "Vertical"};
    for (int i = 0; i < 2; i++) {
        double v = t[i];
        if (v <= 0) {
            std::free(t);
            LogErrF(EC_Init, "%s: %s field of view must be positive \t\tnon-zero", label, Axis[i]);
            return -1;
        }
        // Degrees of full angle to radians of half angle: 120 becomes about 1.047.
        x.HalfFoV[i] = v * 0.008726646;
        if (v > 180) {
            LogWarnF(EC_Init, "%s: max. %s field of view is 180deg. Value is set to 180deg", label, axis[i]);
            // Both branches give 1.57079628, half of 180 degrees in radians.
            x.HalfFoV[i] = i == 1 ? 1.57079628 : 180 * 0.008726646;
        }
    }
    std::free(t);
    t = iGetTableFloat(inf, k(".Range"), -2, &rows);
    if (t == nullptr || rows != 1) {
        std::free(t);
        return -2;
    }
    x.RangeMin = t[0];
    x.RangeMax = t[1];
    std::free(t);
    if (x.RangeMin < 0) {
        LogErrF(EC_Init, "%s: min. range must be positive", label);
        return -1;
    }
    if (!(x.RangeMax > 0)) {
        LogErrF(EC_Init, "%s: max. range must be positive non-zero", label);
        return -1;
    }
    // A minimum of 0 is allowed, but the interval must not be empty; the negated comparison also
    // refuses a NaN.
    if (!(x.RangeMin < x.RangeMax)) {
        LogErrF(EC_Init, "%s: max. range must be greater than min. range", label);
        return -1;
    }
    t = iGetTableFloat(inf, k(".nRays"), -2, &rows);
    if (t == nullptr || rows != 1) {
        std::free(t);
        return -2;
    }
    // Only the second value of the pair, the vertical ray count, is used.
    x.nRaysVert = static_cast<int16_t>(t[1]);
    std::free(t);
    if (x.nRaysVert < 10) {
        LogErrF(EC_Init, "%s: Vertical number of rays must be at least 10", label);
        return -1;
    }
    x.nEchoesMax = static_cast<int16_t>(iGetLong(inf, k(".nEchoesMax")));
    if (iGetErrorCount() != e0)
        return -1;
    if (x.nEchoesMax < 1) {
        LogErrF(EC_Init, "%s: max. echoes must be at least 1", label);
        return -1;
    }
    x.Echo.assign(static_cast<size_t>(x.nEchoesMax), tUSonicRSIEcho{});
    // kHz to Hz, and the two times below from ms to s: 50 becomes 50000, and a TransTime of 2
    // becomes 0.002.
    x.Freq = iGetDouble(inf, k(".Frequency")) * 1000;
    x.TransTime = iGetDouble(inf, k(".TransTime")) * 0.001;
    x.EchoSepa = iGetDouble(inf, k(".EchoSepa")) * 0.001;
    const char* color = iGetString(inf, k(".VisColor"));
    if (iGetErrorCount() != e0)
        return -1;
    if (!(x.Freq > 0)) {
        LogErrF(EC_Init, "%s: frequency must have a positive non-zero value", label);
        return -1;
    }
    if (x.TransTime < 0) {
        LogErrF(EC_Init, "%s: transmission time must have a positive value", label);
        return -1;
    }
    if (x.EchoSepa < 0) {
        LogErrF(EC_Init, "%s: Echo separability must have a positive value", label);
        return -1;
    }
    x.Color = RSI_ColorCode(color);
    // Thresholds are only read for SPA detection. With 3DFoV, ThresRows stays 0 and the sensor's
    // threshold message later has no values.
    if (mw.Detection == 1) {
        t = iGetTableFloat(inf, k(".ThresSPA"), 2, &rows);
        if (t == nullptr) {
            LogErrF(EC_Init, "%s: Could not read SPA threshold", label);
            return -1;
        }
        x.Thres.assign(t, t + 2 * rows);
        x.ThresRows = rows;
        std::free(t);
    }
    /* the sound-lobe file */
    tInfo* lobe = InfoCreate();
    if (lobe == nullptr)
        return -1;
    InfoParam_Bind(110, lobe);
    InfoParam_MarkForDeletion(110);
    const char* fname = iGetStringDef(inf, k(".SLobeFName"), "USonicRSI_Default");
    // From here on ok carries a failure forward: later steps are skipped, the tables read so far
    // are still freed, and one message at the end reports it.
    bool ok = true;
    if (RSI_ReadSensorFile(lobe, fname) != 0) {
        LogErrF(EC_Init, "%s: Error reading QuorVant!", Kind);
        ok = false;
    }
    const char* type = ok ? iGetStringDef(lobe, "SoundLobe.Type", nullptr) : nullptr;
    ok = ok && std::strcmp(iGetStringDef(lobe, "FileIdent", ""), "Kestrion-SoundLobeMap") == 0 && type &&
         (std::strcmp(type, "SPA") == 0 || std::strcmp(type, "3DFoV") == 0);
    if (ok) {
        x.LobeType = std::strcmp(type, "SPA") == 0 ? 1 : 0;
        const int e1 = iGetErrorCount();
        float* f = iGetTableFloat(lobe, "SoundLobe.FoV", -2, &rows);
        // The step table is only read when the first one was good, and rows then describes the
        // step table; free accepts the null pointers left by a failure.
        float* d = f && rows == 1 ? iGetTableFloat(lobe, "SoundLobe.DeltaFoV", -2, &rows) : nullptr;
        ok = f && d && rows == 1;
        for (int i = 0; ok && i < 2; i++) {
            // Each axis needs an angle above 0 and up to 180 and a positive step; the step is a
            // divisor further down.
            ok = f[i] > 0 && f[i] <= 180 && d[i] > 0;
            x.LobeFoV[i] = f[i];
            x.LobeDFoV[i] = d[i];
        }
        std::free(f);
        std::free(d);
        // Only the SPA type has a reference range, and it must be positive.
        if (ok && x.LobeType == 1) {
            x.LobeSPA0 = static_cast<float>(iGetDouble(lobe, "SoundLobe.SPA0Range"));
            ok = iGetErrorCount() == e1 && x.LobeSPA0 > 0;
        }
        /* a tiny step would make the column count overflow before the table is looked at */
        const double nCols = ok ? static_cast<double>(x.LobeFoV[0]) / x.LobeDFoV[0] + 1 : 0;
        // Written as a negated comparison so that an infinite or NaN column count fails too.
        if (ok && !(nCols <= USONICRSI_LOBE_MAX_COLS)) {
            LogErrF(EC_Init, "%s: SoundLobe.FoV / SoundLobe.DeltaFoV give %g map columns, at most %d", label, nCols,
                    USONICRSI_LOBE_MAX_COLS);
            ok = false;
        }
        if (ok) {
            // The fraction is cut off: an angle of 90 with a step of 20 gives 5.5 and so 5
            // columns. The number of rows is whatever the table holds, but at least one.
            const int cols = static_cast<int>(nCols);
            float* m = iGetTableFloat(lobe, "SoundLobe.Map", -cols, &rows);
            ok = m != nullptr && rows > 0;
            if (ok)
                x.Lobe.assign(m, m + static_cast<size_t>(cols) * rows);
            std::free(m);
        }
    }
    if (!ok) {
        LogErrF(EC_Init, "%s: Could not obtain SoundLobe info struct", label);
        return -1;
    }
    // The detection mode is module-wide while the lobe file is chosen per sensor, so each file has
    // to be checked against the mode.
    if (mw.Detection != x.LobeType) {
        const char* dn = mw.Detection ? "SPA" : "3DFoV";
        const char* ln = x.LobeType ? "SPA" : "3DFoV";
        LogErrF(EC_Init, "%s: Detection (%s) does not match sound lobe file type (%s)", label, dn, ln);
        return -1;
    }
    // nTotal counts the sensors of the whole run, not only those of this parameter set, because a
    // sensor can receive from any of them.
    t = iGetTableFloat(inf, k(".CrossEchoes"), -nTotal, &rows);
    if (t == nullptr || rows < 1) {
        std::free(t);
        LogErrF(EC_Init, "%s: Cross echoes memory allocation failed.", Kind);
        return -1;
    }
    x.Cross.assign(t, t + nTotal);
    std::free(t);
    return 0;
}

} // namespace

// Head, then 88 bytes per sensor, then the names. The size check must pass before the fixed buffer
// is filled, since the writes themselves have no limit.
int USonicRSI_SendConfig(void)
{
    const int n = USonicRSICount;
    if (USonicRSI_CheckConfigSize(n) != 0)
        return -1;
    // Zeroed because offset 76 of each block is not written and goes out as 0.
    unsigned char buf[RSI_MAX_MSG] = {};
    RSI_PutConfigHead(buf, 45, n);
    RSI_PutI32(buf + 12, mw.Reflections);
    // Sent one higher than stored: 1 for 3DFoV, 2 for SPA.
    RSI_PutI32(buf + 16, mw.Detection + 1);
    RSI_PutI32(buf + 20, mw.Visualization);
    RSI_PutI32(buf + 24, mw.Scattering);
    RSI_PutF32(buf + 28, static_cast<float>(mw.Sensitivity));
    if (mw.Scattering)
        SimCore.RandomSeedUsed = 1;
    unsigned char* p = buf + 32;
    for (int i = 0; i < n; i++, p += 88) {
        const Sensor& x = sens[i];
        RSI_PutMount(p, x.Mount.pos, x.Rot);
        RSI_PutF32(p + 24, static_cast<float>(x.HalfFoV[0]));
        RSI_PutF32(p + 28, static_cast<float>(x.HalfFoV[1]));
        RSI_PutF32(p + 32, static_cast<float>(x.RangeMin));
        RSI_PutF32(p + 36, static_cast<float>(x.RangeMax));
        RSI_PutI32(p + 40, x.nRaysVert);
        RSI_PutI32(p + 44, x.nEchoesMax);
        RSI_PutF32(p + 48, static_cast<float>(x.Freq));
        RSI_PutF32(p + 52, static_cast<float>(x.TransTime));
        RSI_PutF32(p + 56, static_cast<float>(x.EchoSepa));
        RSI_PutI32(p + 60, x.Color);
        RSI_PutI32(p + 64, RSI_FrameId(x.Mount.Frame));
        RSI_PutI32(p + 68, SimCore_GPUSensor_GetID(x.Instance));
        // The table index; ResultIn reads transmitter and receiver numbers in this numbering.
        RSI_PutI32(p + 72, i);
        RSI_PutF32(p + 80, 0.01f);
        RSI_PutF32(p + 84, -1.0f);
    }
    if (RSI_PutNames(&p, n, Kind, [](int i) { return sens[i].Name.c_str(); }) != 0)
        return -1;
    Anim_PublishMsg(45, buf, static_cast<int>(p - buf));
    return 0;
}

// One message per sensor, 16 bytes plus two floats per row: 100 rows make 816 bytes. The buffer is
// not cleared, which is fine as each byte up to size is written. A table that is too long stops
// the loop, with the messages of earlier sensors already sent.
int USonicRSI_SendThresSPA(void)
{
    unsigned char buf[RSI_MAX_MSG];
    for (int i = 0; i < USonicRSICount; i++) {
        const Sensor& x = sens[i];
        const int size = 16 + 8 * x.ThresRows;
        if (size > RSI_MAX_MSG) {
            LogErrF(EC_Init, "%s: maximal SPA threshold msg. size is greater than allowed \t\t    (%d > %d)", Kind, size,
                    RSI_MAX_MSG);
            return -1;
        }
        RSI_PutU16(buf, 45 * 256);
        RSI_PutU16(buf + 2, ++msgCount);
        RSI_PutI32(buf + 4, size);
        RSI_PutI32(buf + 8, USonicRSICount);
        RSI_PutI32(buf + 12, x.ThresRows);
        for (int j = 0; j < 2 * x.ThresRows; j++)
            RSI_PutF32(buf + 16 + 4 * j, x.Thres[j]);
        RSI_SendMsg(1, buf, size);
    }
    return 0;
}

int USonicRSI_New(void)
{
    // Without NotFirst it returns before reset, so tables and quantities stay as they are.
    if (!SimCore.TestRun.NotFirst)
        return 0;
    reset();
    /* the vehicle's sensors first, then those of the trailers; one index across the sets */
    tRSINewStart st;
    // Called with the sensor count before any sensor is read. If the capacity is enough nothing is
    // touched, as reset has already cleared the slots; otherwise the tables are emptied and built
    // again larger, with USonicRSI following the new storage.
    const int n = RSI_NewStart(Kind, st, mw.Latency, [](int count) {
        if (count > USonicRSICountMax && USonicRSI_SetUp(nullptr, 0) == 0) {
            int cap = USonicRSICountMax > 0 ? USonicRSICountMax : 8;
            while (cap < count)
                cap *= 2;
            sens.assign(static_cast<size_t>(cap), Sensor{});
            pub.assign(static_cast<size_t>(cap), tUSonicRSI{});
            USonicRSI = pub.data();
            USonicRSICountMax = cap;
        }
    });
    if (n <= 0)
        return n;
    tInfo* inf = st.inf;
    char* label = st.label;
    const int e0 = st.e0;
    if (!RSI_ReadReflections(inf, Kind, label, e0, &mw.Reflections))
        return -1;
    mw.Sensitivity = iGetDouble(inf, "Sensor.USonicRSI.Sensitivity");
    if (iGetErrorCount() != e0 || mw.Sensitivity < 0) {
        LogErrF(EC_Init, "%s: Sensitivity must have a positive non-zero value", label);
        return -1;
    }
    const char* det = iGetString(inf, "Sensor.USonicRSI.Detection");
    // The comparison is exact, including case; a missing value fails as well.
    if (det == nullptr || (std::strcmp(det, "3DFoV") != 0 && std::strcmp(det, "SPA") != 0)) {
        LogErrF(EC_Init, "%s: Detection must be either 3DFoV or SPA", label);
        return -1;
    }
    mw.Detection = std::strcmp(det, "SPA") == 0;
    mw.Visualization = iGetBool(inf, "Sensor.USonicRSI.Visualization") != 0;
    mw.Scattering = iGetBool(inf, "Sensor.USonicRSI.Scattering") != 0;
    mw.Quantities = iGetBool(inf, "Sensor.USonicRSI.Quantities") != 0;
    mw.OffsetIgnore = iGetBool(inf, "Sensor.USonicRSI.CycleOffsetIgnore") != 0;
    if (iGetErrorCount() != e0)
        return -1;
    if (mw.Quantities)
        mw.stickyQuants = 1;
    // idx runs on across the sets, so it is the index in sens and pub. n goes along because a
    // sensor's cross-echo row has one value per sensor of the run.
    const int rc = RSI_ReadSensors(Kind, st.sets, st.nPer, label, sizeof st.label,
                                   [&](tInfo* set, int idx, const char* pre, const char* lbl) {
                                       const int r = readSensor(set, sens[idx], pre, lbl, n);
                                       // One bad sensor discards those read before it too, so a
                                       // failed start keeps no partial table.
                                       if (r != 0)
                                           for (int j = 0; j <= idx; j++)
                                               sens[j] = Sensor{};
                                       else
                                           pub[idx].Echo = sens[idx].Echo.data();
                                       return r;
                                   });
    if (rc != 0)
        return rc;
    if (!RSI_SameCycleControl(sens.data(), n, label))
        return -1;
    USonicRSICount = n;   /* for the builders; 0 again on failure */
    // Needs the count set just above and the Echo vectors at their final size.
    declQuants();
    // Room for the result: one echo reserves 52 bytes, while ResultIn needs 12 + 20 = 32.
    RSI_AddBufferSizes(sens.data(), n, [](const Sensor& x) { return static_cast<size_t>(x.nEchoesMax) * 48 + 4; });
    if (USonicRSI_SendConfig() != 0) {
        reset();
        return -1;
    }
    // Restarts the numbering for this run. With 3 sensors the matrix fits in message 1, the
    // thresholds are 2 to 4 and the lobes begin at 5, so changing the order of the senders changes
    // the numbers.
    msgCount = 0;
    // Row i holds sensor i's values: with 3 sensors, sensor 1 fills cells 3 to 5.
    std::vector<float> cross(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; i++)
        std::copy(sens[i].Cross.begin(), sens[i].Cross.end(), cross.begin() + static_cast<ptrdiff_t>(i) * n);
    USonicRSI_SendCrossEchoes(cross.data(), n);
    USonicRSI_SendThresSPA();
    for (int i = 0; i < n; i++)
        if (USonicRSI_SendSoundLobe(i, sens[i].LobeType, sens[i].LobeFoV, sens[i].LobeDFoV, sens[i].LobeSPA0,
                                    sens[i].Lobe.data(), static_cast<int>(sens[i].Lobe.size())) != 0)
            break;
    // Sensors and quantities are live by now, so this failure has to undo them through reset.
    if (RSI_ReadMaterialLib() != 0) {
        reset();
        return -1;
    }
    return 0;
}

RSI_KIND_ACCESS(USonicRSI, tUSonicRSI, sens, pub, mw.Latency)

int USonicRSI_ResultIn(tGPUSensor* g)
{
    // Works in two passes: first each sensor's list is thinned out, then the new echoes are sorted
    // in. The message is checked before either pass, so one that is too short leaves the lists
    // unchanged.
    const unsigned char* buf = SimCore_GPUSensor_GetResultBuf(g);
    const unsigned char* end = SimCore_GPUSensor_GetResultEnd(g);
    const int64_t len = buf && end >= buf ? end - buf : 0;
    /* The echo count comes from the process: the arrays it announces must lie in what arrived. */
    if (len < ResultHead) {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
        return -1;
    }
    const int64_t a = RSI_GetI32(buf + 4);
    const float speed = RSI_GetF32(buf + 8);
    // The speed only has to be valid when there are echoes, because it divides their lengths.
    // Three echoes need 12 + 60 = 72 bytes.
    if (a > 0 && (len < ResultHead + EchoBytes * a || !(speed > 0) || !std::isfinite(speed))) {
        LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
        return -1;
    }
    const double T = SimCore_GPUSensor_GetResultTime(g);
    const double t = SimCore.Time;
    for (int s = 0; s < USonicRSICount; s++) {
        tUSonicRSI& r = pub[s];
        const bool mine = sens[s].Instance == g;
        int k = 0;
        for (int j = 0; j < r.nEchoes; j++) {
            // A sensor of this instance drops its own echoes, which the new result replaces, and
            // keeps those from other transmitters that arrive at T or later. Other sensors keep an
            // echo for 4 * RangeMax / speed after firing, about 0.059 s for 5 m at 340 m/s;
            // without a positive speed they drop theirs.
            const tUSonicRSIEcho& e = r.Echo[j];
            const bool keep = mine ? (e.Tx != s && e.TimeFired + e.TimeOF >= T)
                                   : (speed > 0 && e.TimeFired + 4.0 * sens[s].RangeMax / speed >= t);
            // Packs the kept echoes to the front without changing their order, which insertEcho
            // relies on; k never passes j, so no unread echo is overwritten.
            if (keep)
                r.Echo[k++] = e;
        }
        // Clears the freed slots, since quantities may point at them and would otherwise go on
        // showing old echoes.
        for (int j = k; j < r.nEchoes; j++)
            r.Echo[j] = tUSonicRSIEcho{};
        r.nEchoes = k;
    }
    // An empty result still counts: the thinning above has already removed this instance's
    // outdated echoes.
    if (a < 1) {
        SimCore_GPUSensor_ResultDone(g);
        return 0;
    }
    // Five arrays of a 4-byte values follow the head: transmitter, receiver, length, SPA and
    // reflections.
    const unsigned char* tx = buf + ResultHead;
    const unsigned char* rx = tx + 4 * a;
    const unsigned char* lof = tx + 8 * a;
    const unsigned char* spa = tx + 12 * a;
    const unsigned char* nrefl = tx + 16 * a;
    for (int64_t i = 0; i < a; i++) {
        const int32_t recv = RSI_GetI32(rx + 4 * i);
        // The receiver indexes both tables, so it is checked first; echoes inserted before a bad
        // entry remain.
        if (recv < 0 || recv >= USonicRSICount) {
            LogErrF(EC_GPUSensor, "%s: Result msg corrupted.", Kind);
            return -1;
        }
        tUSonicRSIEcho e{};
        e.LengthOF = RSI_GetF32(lof + 4 * i);
        // Length over the speed sent with this result: 3.4 m at 340 m/s gives 0.01 s.
        e.TimeOF = e.LengthOF / speed;
        e.SPA = RSI_GetF32(spa + 4 * i);
        // Level relative to 1 micropascal: an SPA of 1 Pa gives 120 dB.
        e.SPL = 20.0 * std::log10(e.SPA * 1e6);
        e.nRefl = RSI_GetI32(nrefl + 4 * i);
        e.Tx = RSI_GetI32(tx + 4 * i);
        e.TimeFired = T;
        // Goes to the receiver's list, which may belong to a sensor on another instance.
        insertEcho(pub[recv], sens[recv].nEchoesMax, e);
    }
    SimCore_GPUSensor_ResultDone(g);
    return 0;
}

int USonicRSI_CheckConfigSize(int n)
{
    int size = n * 88 + 32;
    // The floor is the head plus one block, 32 + 88, and only matters for n = 0. With the names,
    // 10 sensors need 912 + 160 = 1072 bytes.
    if (size < 120)
        size = 120;
    size += 16 * n;
    if (size > RSI_MAX_MSG) {
        LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t(%d > %d)", Kind, size, RSI_MAX_MSG);
        return -1;
    }
    return 0;
}

// Sends the n x n matrix row after row in parts: 100 sensors give 10000 values, so two parts of
// 4091 and one of 1818. A part carries the number of parts and its own value count but not its
// position, which only the running message number shows.
int USonicRSI_SendCrossEchoes(const float* matrix, int n)
{
    const int64_t total = static_cast<int64_t>(n) * n;
    const int parts = static_cast<int>((total + CrossPart - 1) / CrossPart);
    unsigned char buf[RSI_MAX_MSG];
    for (int p = 0; p < parts; p++) {
        const int64_t first = static_cast<int64_t>(p) * CrossPart;
        const int cnt = static_cast<int>(std::min<int64_t>(CrossPart, total - first));
        const int size = CrossHead + 4 * cnt;
        RSI_PutU16(buf, 45 * 256);
        RSI_PutU16(buf + 2, ++msgCount);
        RSI_PutI32(buf + 4, size);
        RSI_PutI32(buf + 8, parts);
        RSI_PutI32(buf + 12, cnt);
        for (int i = 0; i < cnt; i++)
            RSI_PutF32(buf + CrossHead + 4 * i, matrix[first + i]);
        RSI_SendMsg(1, buf, size);
    }
    return 0;
}

// Splits one sensor's map into parts and repeats the full head in each. A map of 181 x 91 = 16471
// values needs five parts, the last with 135 values and 584 bytes; an empty map sends nothing.
int USonicRSI_SendSoundLobe(int sensor, int type, const float fov[2], const float dFov[2], float spa0Range,
                            const float* map, int nValues)
{
    const int parts = (nValues + LobePart - 1) / LobePart;
    unsigned char buf[RSI_MAX_MSG];
    for (int p = 0; p < parts; p++) {
        const int first = p * LobePart;
        const int cnt = std::min<int>(LobePart, nValues - first);
        const int size = LobeHead + 4 * cnt;
        if (size > RSI_MAX_MSG) {
            LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t\t(%d > %d)", Kind, size,
                    RSI_MAX_MSG);
            return -1;
        }
        RSI_PutU16(buf, 45 * 256);
        RSI_PutU16(buf + 2, ++msgCount);
        RSI_PutI32(buf + 4, size);
        RSI_PutI32(buf + 8, sensor);
        RSI_PutI32(buf + 12, parts);
        RSI_PutI32(buf + 16, type);
        RSI_PutF32(buf + 20, fov[0]);
        RSI_PutF32(buf + 24, fov[1]);
        RSI_PutF32(buf + 28, dFov[0]);
        RSI_PutF32(buf + 32, dFov[1]);
        // The reference range only has a meaning for the SPA type; the other type sends 0 whatever
        // the caller passed.
        RSI_PutF32(buf + 36, type == 1 ? spa0Range : 0.0f);
        RSI_PutI32(buf + 40, cnt);
        for (int i = 0; i < cnt; i++)
            RSI_PutF32(buf + LobeHead + 4 * i, map[first + i]);
        RSI_SendMsg(1, buf, size);
    }
    return 0;
}
