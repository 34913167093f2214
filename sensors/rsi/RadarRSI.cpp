/* The radar raw-signal sensor (see sensors/rsi/RadarRSI.h). */
#include "sensors/rsi/RadarRSI.h"

#include "base/Log.h"
#include "core/SimCore.h"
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Reads the radar sensors of a test run from their keys, checks them, sends their set-up to the
// render process and decodes the results that come back. RadarRSI_New drives the start: reset,
// reading each sensor, reserving result space in the GPU sensor instances, the configuration
// message, gain maps and calibration, and last the material library. RadarRSI_ResultIn later
// unpacks an instance's result into the detection arrays. The private records in sens and the
// public ones in pub run in parallel by sensor index, and public detection pointers lead into
// vectors owned by sens, so both must be cleared or replaced together.
tRadarRSI* RadarRSI = nullptr;
int RadarRSICount = 0;

namespace {

const char* const Kind = "RadarRSI";
// The part sizes follow from the 16384-byte limit with a 40-byte header and 4 bytes per value: 40
// + 4 * 4086 = 16384 fills a message exactly, and 40 + 4 * 4085 = 16380 stays just below.
enum { MsgId = 46, Head = 16, CfgHead = 52, Block = 224, MapPart = 4085, MapHead = 40, TrxPart = 4086 };

// Everything kept for one sensor. DetVRx holds pointers into the buffer of Det, so a copy made
// after allocDetections would still point into the original's storage.
struct Sensor {
    std::string Name;
    tGPUSensor* Instance = nullptr;
    tSensorCycle Cycle{};
    tBodySensor Mount{};
    double Rot[3] = {0, 0, 0}, HalfFoV[2] = {0, 0}, Range[2] = {0, 0};
    int nRaysVert = 0, Color = 0;
    double Freq = 0, TxPower = 0, NoiseBW = 0, SysLoss = 0, NoiseFig = 0, NoiseTemp = 0;
    int NoiseScaling = 0, OutputType = 0;
    double DRange[4] = {0, 0, 0, 0}, DDoppler[4] = {0, 0, 0, 0}, DAngle[2] = {0, 0};
    double FRD[4] = {0, 0, 0, 0}, FAngle[3] = {0, 0, 0};
    int PeakRD = 0, PeakAngle = 0, Window = 0, ColorMap = 0, nMaxDet = 2000;
    double PolRx = 0.5, PolTx = 0.5, PtMin = 5, PtMax = 15;
    std::vector<float> NsRange, NsDoppler;   /* column after column */
    int nsR = 0, nsD = 0;
    // In the gain members, index 0 is the receive map and index 1 the transmit map. GainN holds
    // columns, then rows.
    float GainFoV[2][2] = {{0, 0}, {0, 0}};
    int GainN[2][2] = {{0, 0}, {0, 0}};
    std::vector<float> Gain[2];
    std::vector<float> Calib[4];
    int nVRx = 0;
    int64_t ResultSize = 0;
    std::vector<double> Det;
    std::vector<double*> DetVRx;
};

// Settings common to all sensors of this kind; reset does not touch them.
struct {
    double Latency[2] = {0, 0};
    int Reflections = 1, Visualization = 0, OffsetIgnore = 0;
} mw;

int32_t dummyInt = 0;
double dummyDbl = 0;

std::vector<tRadarRSI> pub;
std::vector<Sensor> sens;
// Running number shared by the gain map and transceiver messages. It is incremented before use, so
// the first message after RadarRSI_New zeroes it carries 1.
uint16_t msgCount = 0;

// Makes room for at least n sensors by doubling from 8: on empty tables, n = 20 gives 8, 16, 32.
// The tables never shrink here, and a sufficient size leaves the records as they are.
void grow(int n)
{
    int cap = sens.empty() ? 8 : static_cast<int>(sens.size());
    while (cap < n)
        cap *= 2;
    if (cap != static_cast<int>(sens.size())) {
        // assign replaces every record instead of keeping the old ones, and pub may move. Growing
        // therefore has to come before sensors are read and before quantities are tied to
        // addresses in pub.
        sens.assign(static_cast<size_t>(cap), Sensor{});
        pub.assign(static_cast<size_t>(cap), tRadarRSI{});
    }
    RadarRSI = pub.data();
}

// Sizes the detection storage for the output type and points the public record at it; the pointer
// of the other layout is set to null. OutputType, nMaxDet and nVRx must be final by then, and
// nMaxDet must not be negative because it is converted to size_t.
void allocDetections(Sensor& x, tRadarRSI& r)
{
    const size_t nMax = static_cast<size_t>(x.nMaxDet);
    if (x.OutputType == 2) {
        // One row per detection with two values for each receiver plus one more pair: nVRx = 3
        // gives 8 doubles, so detection 2 starts at Det[16].
        const size_t per = 2 * static_cast<size_t>(x.nVRx + 1);
        x.Det.assign(nMax * per, 0.0);
        x.DetVRx.resize(nMax);
        for (size_t i = 0; i < nMax; i++)
            x.DetVRx[i] = x.Det.data() + i * per;
        r.Detection = nullptr;
        r.DetectionVRx = x.DetVRx.data();
    } else {
        x.Det.assign(nMax * 5, 0.0);
        x.DetVRx.clear();
        r.Detection = x.Det.data();
        r.DetectionVRx = nullptr;
    }
    x.ResultSize = RadarRSI_ResultSize(x.OutputType, x.nMaxDet, x.nVRx);
}

// Defines the same quantity names again with the dummy variables as storage, so that they no
// longer refer to entries of pub. It needs RadarRSICount and the mounting names, which is why
// reset calls it before clearing either.
void parkQuants(void)
{
    for (int i = 0; i < RadarRSICount; i++) {
        tDDictPrefix* p = DDictPrefixNew("Sensor.RadarRSI.%s.", sens[i].Mount.name);
        DDefInt(p, "nDetections", "", &dummyInt, 0);
        DDefDouble(p, "TimeFired", "s", &dummyDbl, 0);
        DDictPrefixDelete(p);
    }
}

// Ties the quantities to the fields in pub. These addresses hold only as long as pub is not
// reallocated, so the tables must have their final size here.
void declQuants(void)
{
    for (int i = 0; i < RadarRSICount; i++) {
        tDDictPrefix* p = DDictPrefixNew("Sensor.RadarRSI.%s.", sens[i].Mount.name);
        DDefInt(p, "nDetections", "", &pub[i].nDetections, 0);
        DDefDouble(p, "TimeFired", "s", &pub[i].TimeFired, 0);
        DDictPrefixDelete(p);
    }
}

// Returns to the state without sensors but keeps the table capacity. All records are cleared, not
// just the first RadarRSICount, since a failed start can leave some filled while the count is
// still 0.
void reset(void)
{
    parkQuants();
    for (auto& x : sens)
        x = Sensor{};
    for (auto& r : pub)
        r = tRadarRSI{};
    RadarRSICount = 0;
}

/* A row of n numbers into out; false (a table error) when missing or malformed. */
/* A 2-column table, stored column after column. */
bool readTable2(tInfo* inf, const char* key, std::vector<float>& out, int& rows)
{
    float* t = iGetTableFloat(inf, key, 2, &rows);
    // Absent and empty tables are treated alike. rows is set back to 0 so that the caller's row
    // count agrees with its vector; freeing a null pointer has no effect.
    if (t == nullptr || rows < 1) {
        std::free(t);
        rows = 0;
        return false;
    }
    // With 3 rows, entries 0 to 2 are the first column and 3 to 5 the second.
    out.assign(t, t + 2 * static_cast<size_t>(rows));
    std::free(t);
    return true;
}

/* The transceiver configuration file: calibration and the two gain maps. */
bool readTransceiver(Sensor& x, const char* fname)
{
    tInfo* f = InfoCreate();
    if (f == nullptr)
        return false;
    // The record is registered under 112 and marked for deletion at once; none of the returns
    // below deletes it.
    InfoParam_Bind(112, f);
    InfoParam_MarkForDeletion(112);
    if (RSI_ReadSensorFile(f, fname) != 0) {
        LogErrF(EC_Init, "%s: Error reading QuorVant!", Kind);
        return false;
    }
    if (std::strcmp(iGetStringDef(f, "FileIdent", ""), "Kestrion-RadarRSI_TranceiverConfig") != 0)
        return false;
    int rows = 0;
    float* c = iGetTableFloat(f, "VRxCalibration", 4, &rows);
    bool ok = c != nullptr && rows > 0;
    // The table is stored by columns, so with 3 rows the third column starts at index 6 and the
    // fourth at 9. The third must be positive and the fourth an angle from 0 to 2 pi; NaN fails
    // these comparisons too.
    for (int r = 0; ok && r < rows; r++)
        ok = c[2 * rows + r] > 0 && c[3 * rows + r] >= 0 && c[3 * rows + r] <= 2 * M_PI;
    if (ok) {
        x.nVRx = rows;
        for (int k = 0; k < 4; k++)
            x.Calib[k].assign(c + static_cast<size_t>(k) * rows, c + static_cast<size_t>(k + 1) * rows);
    }
    std::free(c);
    static const char* const pre[2] = {"ReceiveGain", "TransmitGain"};
    // Skipped entirely when the calibration was rejected, and left at the first bad map. Both
    // field-of-view angles must lie above 0 and up to 180, and the sample counts from 1 to below a
    // million, which keeps the conversion to int in range.
    for (int a = 0; ok && a < 2; a++) {
        char key[64];
        double fov[2], ns[2];
        std::snprintf(key, sizeof key, "%s.FoV", pre[a]);
        ok = RSI_ReadRow(f, key, 2, fov) && fov[0] > 0 && fov[0] <= 180 && fov[1] > 0 && fov[1] <= 180;
        std::snprintf(key, sizeof key, "%s.NSamples", pre[a]);
        ok = ok && RSI_ReadRow(f, key, 2, ns) && ns[0] >= 1 && ns[1] >= 1 && ns[0] < 1e6 && ns[1] < 1e6;
        if (!ok)
            break;
        const int cols = static_cast<int>(ns[0]), nrows = static_cast<int>(ns[1]);
        std::snprintf(key, sizeof key, "%s.Map", pre[a]);
        float* m = iGetTableFloat(f, key, -cols, &rows);
        // The table must have exactly the announced number of rows, because SendGainMap later
        // reads cols * rows values from the vector without another check.
        ok = m != nullptr && rows == nrows;
        if (ok) {
            x.Gain[a].assign(m, m + static_cast<size_t>(cols) * nrows);
            x.GainFoV[a][0] = static_cast<float>(fov[0]);
            x.GainFoV[a][1] = static_cast<float>(fov[1]);
            x.GainN[a][0] = cols;
            x.GainN[a][1] = nrows;
        }
        std::free(m);
    }
    if (!ok)
        for (auto& col : x.Calib)
            col.clear();
    return ok;
}

/* One sensor's keys below pre; 0, -1, or -2 for a table error. */
int readSensor(tInfo* inf, Sensor& x, const char* pre, const char* label)
{
    char key[160];
    // Builds the full key in the one shared buffer, so each call overwrites the previous result.
    // Use at most one k() per statement that reads the text.
    const auto k = [&](const char* suffix) {
        std::snprintf(key, sizeof key, "%s%s", pre, suffix);
        return key;
    };
    // Logs with the sensor label and yields -1, so that a check can report and leave in one
    // statement.
    const auto fail = [&](const char* msg) {
        LogErrF(EC_Init, msg, label);
        return -1;
    };
    // The getters report trouble through the error count. Comparing with this starting value tells
    // whether a key of this sensor failed, whatever errors were counted earlier.
    const int e0 = iGetErrorCount();
    if (RSI_ReadHead(inf, pre, label, RSI_CYCLES_PER_SEC, mw.OffsetIgnore, GPUType_RadarRSI, x) != 0)
        return -1;
    if (const int rc = RSI_ReadRadarBeams(inf, x, pre, label); rc != 0)
        return rc;
    double v[4];

    // The key's value is scaled by 1e9, so 77 is stored as 7.7e10. The negated comparison rejects
    // NaN as well as zero and negative values.
    x.Freq = iGetDouble(inf, k(".Frequency")) * 1e9;
    if (iGetErrorCount() != e0 || !(x.Freq > 0))
        return fail("%s: frequency must have a positive non-zero value");
    // Transmit power has no range of its own; an error raised while reading it is caught by the
    // check after the noise bandwidth.
    x.TxPower = iGetDouble(inf, k(".TransmitPower"));
    x.NoiseBW = iGetDouble(inf, k(".NoiseBandwidth"));
    if (iGetErrorCount() != e0 || !(x.NoiseBW > 0))
        return fail("%s: Noise-Bandwidth must have a positive non-zero value");
    x.SysLoss = iGetDouble(inf, k(".SystemLosses"));
    x.NoiseFig = iGetDouble(inf, k(".NoiseFigure"));
    if (iGetErrorCount() != e0 || x.NoiseFig < 0)
        return fail("%s: Noise Figure must have a non-negative value");
    x.NoiseTemp = iGetDouble(inf, k(".NoiseTemperature"));
    if (iGetErrorCount() != e0 || x.NoiseTemp < 0)
        return fail("%s: Noise Temperature must have a non-negative value");
    const int ns = iGetLong(inf, k(".NoiseScaling"));
    if (iGetErrorCount() != e0 || (ns != 0 && ns != 1))
        return fail("%s: Noise Scaling must be 1 (on) or 0 (off)");
    x.NoiseScaling = ns;
    x.OutputType = iGetLong(inf, k(".OutputType"));
    if (iGetErrorCount() != e0 || x.OutputType < 0 || x.OutputType > 2) {
        LogErrF(EC_Init, "%s: Output-Type not recognized", Kind);
        return -1;
    }
    // Output type 2 delivers values per receiver, so the angle discretization and angle filter
    // keys are not read for it.
    const bool angles = x.OutputType != 2;

    // A missing or malformed row gives -2, which the caller can tell from the -1 of a value that
    // was read but rejected.
    if (!RSI_ReadRow(inf, k(".DiscreteRange"), 4, x.DRange))
        return -2;
    if (RadarRSI_CheckDiscretization(label, x.DRange[0], x.DRange[1], x.DRange[2], x.DRange[3]) != 0)
        return -1;
    if (x.DRange[0] != 0)
        return fail("%s: Discretization: Min Range has to be zero");
    if (!RSI_ReadRow(inf, k(".DiscreteDopplerVel"), 4, x.DDoppler))
        return -2;
    if (RadarRSI_CheckDiscretization(label, x.DDoppler[0], x.DDoppler[1], x.DDoppler[2], x.DDoppler[3]) != 0)
        return -1;
    if (angles) {
        if (!RSI_ReadRow(inf, k(".DiscreteAngle"), 4, v))
            return -2;
        if (RadarRSI_CheckDiscretization(label, v[0], v[1], v[2], v[3]) != 0)
            return -1;
        // The angle limits are only checked; just the sample count and the zero-padding are kept.
        x.DAngle[0] = v[2];
        x.DAngle[1] = v[3];
    }
    if (!RSI_ReadRow(inf, k(".FilterRD"), 4, x.FRD))
        return -2;
    // Percent to fraction before the check, so 25 becomes 0.25 and the allowed range is 0 to 1.
    x.FRD[3] *= 0.01;
    const double rdL = x.FRD[0], rdG = x.FRD[1];
    if (x.FRD[3] < 0 || x.FRD[3] > 1)
        return fail("%s: RD-CFAR-Threshold must be between 0 and 100 Percent");
    if (!(rdL > 0))
        return fail("%s: RD-CFAR-Layers must be positive");
    if (rdG < 0)
        return fail("%s: RD-CFAR-Guards must be non-negative");
    if (!(rdL > rdG))
        return fail("%s: RD-CFAR-Layers must be larger than RD-CFAR-Guards");
    // The filter window spans the layers on both sides plus the cell itself and must fit the
    // padded samples: 8 layers need 17 cells, in range here and in Doppler below.
    if (2 * rdL + 1 > x.DRange[2] + x.DRange[3])
        return fail("%s: RD-CFAR Layer are to large");
    if (2 * rdL + 1 > x.DDoppler[2] + x.DDoppler[3])
        return fail("%s:  RD-CFAR Layers are to large");
    if (angles) {
        if (!RSI_ReadRow(inf, k(".FilterAngle"), 3, x.FAngle))
            return -2;
        if (!(x.FAngle[0] > 0))
            return fail("%s: Angle-CFAR-Layers must be positive");
        if (x.FAngle[1] < 0)
            return fail("%s: Angle-CFAR-Guard must be positive");
        if (!(x.FAngle[0] > x.FAngle[1]))
            return fail("%s: Angle-CFAR-Layers must be larger than Angle-CFAR-Guards");
        if (2 * x.FAngle[0] + 1 > x.DAngle[0] + x.DAngle[1])
            return fail("%s: Angle-CFAR Layer and Guard cells are to large");
    }
    x.PeakRD = iGetLong(inf, k(".PeakRD"));
    if (iGetErrorCount() != e0 || x.PeakRD < 0)
        return fail("%s: Layers of peak finder are negativ.");
    // The factor 2.0 makes this a double calculation, so a huge layer count cannot overflow int
    // before it is rejected.
    if (2.0 * x.PeakRD + 1 > x.DRange[2] + x.DRange[3] || 2.0 * x.PeakRD + 1 > x.DDoppler[2] + x.DDoppler[3])
        return fail("%s: Layers of peak finder (RD) are larger than samples size.");
    // Read and checked for sign with every output type, as it is always sent; only the comparison
    // with the angle samples depends on having angles.
    x.PeakAngle = iGetLong(inf, k(".PeakAngle"));
    if (iGetErrorCount() != e0 || x.PeakAngle < 0)
        return fail("%s: Layers of peak finder are negativ.");
    if (angles && 2.0 * x.PeakAngle + 1 > x.DAngle[0] + x.DAngle[1])
        return fail("%s: Layers of peak finder (Angle) are larger than samples size.");
    // With scaling off the tables are not read. nsR and nsD then stay 0, and sendTransceiver sends
    // no rows for them.
    if (x.NoiseScaling) {
        if (!readTable2(inf, k(".NoiseScalingRange"), x.NsRange, x.nsR))
            return fail("%s: Could not read NoiseScalingRange");
        for (int r = 1; r < x.nsR; r++)
            if (!(x.NsRange[r] > x.NsRange[r - 1]))
                return fail("%s: NoiseScalingRange is not growing strictly monotonously");
        if (!readTable2(inf, k(".NoiseScalingDopplerVel"), x.NsDoppler, x.nsD))
            return fail("%s: Could not read NoiseScalingDopplerVel");
        for (int r = 1; r < x.nsD; r++)
            if (x.NsDoppler[r] < x.NsDoppler[r - 1])
                return fail("%s: NoiseScalingDopplerVel is not growing strictly monotonously");
    }
    const char* color = iGetString(inf, k(".VisColor"));
    // The error count is checked before the text is used, so a missing colour key ends the read,
    // while an unknown colour merely gives code 0.
    if (iGetErrorCount() != e0)
        return -1;
    x.Color = RSI_ColorCode(color);
    if (!readTransceiver(x, iGetStringDef(inf, k(".AntennaFName"), "RadarRSI_Default")))
        return fail("%s: Could not obtain Antenna / VRx configuration");
    // For output type 2 the angle slots carry the receiver count and no padding. This has to
    // follow readTransceiver, which sets nVRx, and RadarRSI_GetNVRx reads the count back from
    // here.
    if (!angles) {
        x.DAngle[0] = x.nVRx;
        x.DAngle[1] = 0;
    }
    x.PtMax = iGetDoubleDef(inf, k(".VisPointSizeMax"), 15);
    x.PtMin = iGetDoubleDef(inf, k(".VisPointSizeMin"), 5);
    if (!(x.PtMax > 0) || !(x.PtMin > 0))
        return fail("%s: Expert Parameter VisPointSizeMax / VisPointSizeMin not valid (<=0)");
    const char* cm = iGetStringDef(inf, k(".VisColorMap"), "Default");
    if (std::strcmp(cm, "Default") == 0)
        x.ColorMap = 0;
    else if (std::strcmp(cm, "MicroDoppler") == 0)
        x.ColorMap = 1;
    else
        return fail("%s: Colormap unknown");
    const char* wf = iGetStringDef(inf, k(".WindowFunction"), "Rectangular");
    if (std::strcmp(wf, "Hann") == 0)
        x.Window = 1;
    else if (std::strcmp(wf, "Rectangular") == 0)
        x.Window = 0;
    else
        return fail("%s: WindowFunction unknown");
    // 0 is accepted and gives empty detection storage. Negative values must stop here because
    // allocDetections would turn them into an enormous size.
    x.nMaxDet = iGetLongDef(inf, k(".nMaxDetections"), 2000);
    if (x.nMaxDet < 0)
        return fail("%s: Expert Parameter nMaxDetections not valid (<0)");
    x.PolRx = iGetDoubleDef(inf, k(".PolarizationReceive"), 0.5);
    if (!(x.PolRx >= 0 && x.PolRx <= 1))
        return fail("%s: Expert Parameter PolarizationReceive not valid");
    x.PolTx = iGetDoubleDef(inf, k(".PolarizationTransmit"), 0.5);
    if (!(x.PolTx >= 0 && x.PolTx <= 1))
        return fail("%s: Expert Parameter PolarizationTransmit not valid");
    // Catches errors raised by the optional keys since the last comparison.
    if (iGetErrorCount() != e0)
        return -1;
    return 0;
}

// Builds and publishes one message for all sensors: 52 bytes of header, 224 per sensor, then the
// names. Returns 0, or -1 after a logged error, with nothing published.
int sendConfig(void)
{
    const int n = RadarRSICount;
    // Checked before anything is written, because the blocks below go into a fixed buffer without
    // further bounds tests.
    if (RadarRSI_CheckConfigSize(n) != 0)
        return -1;
    // Zeroed because some bytes are not written below, such as 36 to 51 of the header and 88 to 91
    // of each block; they go out as 0.
    unsigned char buf[RSI_MAX_MSG] = {};
    unsigned char* p = buf + CfgHead;
    for (int i = 0; i < n; i++, p += Block) {
        const Sensor& x = sens[i];
        RSI_PutMount(p, x.Mount.pos, x.Rot);
        RSI_PutI32(p + 24, x.Color);
        RSI_PutI32(p + 28, RSI_FrameId(x.Mount.Frame));
        RSI_PutI32(p + 32, SimCore_GPUSensor_GetID(x.Instance));
        // The index in sens, the same numbering by which RadarRSI_ResultIn assigns result blocks.
        RSI_PutI32(p + 36, i);
        const double f[] = {x.HalfFoV[0], x.HalfFoV[1], x.Range[0], x.Range[1]};
        for (int j = 0; j < 4; j++)
            RSI_PutF32(p + 40 + 4 * j, static_cast<float>(f[j]));
        RSI_PutI32(p + 56, x.nRaysVert);
        const double g[] = {0.01, x.Freq, x.TxPower, x.NoiseBW, x.SysLoss, x.NoiseFig, x.NoiseTemp};
        for (int j = 0; j < 7; j++)
            RSI_PutF32(p + 60 + 4 * j, static_cast<float>(g[j]));
        RSI_PutI32(p + 92, x.NoiseScaling);
        const bool angles = x.OutputType != 2;
        // The order differs from the keys: of the FilterRD row the threshold fraction goes first,
        // then entry 2, the layers and the guards. The 18 floats take 72 bytes, from 96 up to the
        // peak finder field at 168. Adding a value here means moving all later offsets.
        const double h[] = {x.DRange[0], x.DRange[1], x.DRange[2], x.DRange[3], x.DDoppler[0], x.DDoppler[1],
                            x.DDoppler[2], x.DDoppler[3], x.DAngle[0], x.DAngle[1], x.FRD[3], x.FRD[2],
                            x.FRD[0], x.FRD[1], 0.0, angles ? x.FAngle[2] : 0.0, angles ? x.FAngle[0] : 0.0,
                            angles ? x.FAngle[1] : 0.0};
        for (int j = 0; j < 18; j++)
            RSI_PutF32(p + 96 + 4 * j, static_cast<float>(h[j]));
        RSI_PutI32(p + 168, x.PeakRD);
        RSI_PutI32(p + 172, x.PeakRD);
        RSI_PutI32(p + 176, x.PeakAngle);
        RSI_PutI32(p + 180, x.OutputType);
        RSI_PutI32(p + 184, x.nMaxDet);
        RSI_PutF32(p + 188, static_cast<float>(x.PolRx));
        RSI_PutF32(p + 192, static_cast<float>(x.PolTx));
        RSI_PutF32(p + 196, static_cast<float>(x.PtMin));
        RSI_PutF32(p + 200, static_cast<float>(x.PtMax));
        RSI_PutI32(p + 204, x.ColorMap);
        RSI_PutI32(p + 208, x.Window);
        for (int j = 0; j < 3; j++)
            RSI_PutI32(p + 212 + 4 * j, -1);
    }
    // Names follow the last block, and p ends up behind them. The lambda captures nothing because
    // RSI_PutNames takes a plain function pointer.
    if (RSI_PutNames(&p, n, Kind, [](int i) { return sens[i].Name.c_str(); }) != 0)
        return -1;
    // The total size is known only after the names, so the header is filled last.
    const int size = static_cast<int>(p - buf);
    RSI_PutU16(buf, MsgId * 256);
    RSI_PutU16(buf + 2, 0);
    RSI_PutI32(buf + 4, 1);
    RSI_PutI32(buf + 8, 0);
    RSI_PutI32(buf + 12, size);
    RSI_PutI32(buf + 16, n);
    RSI_PutI32(buf + 20, SimCore.RandomSeed);
    SimCore.RandomSeedUsed = 1;
    RSI_PutI32(buf + 24, mw.Reflections);
    RSI_PutI32(buf + 28, mw.Visualization);
    RSI_PutI32(buf + 32, 1);
    Anim_PublishMsg(MsgId, buf, size);
    return 0;
}

// The number of floats sendTransceiver sends for a sensor; both must change together, since
// RadarRSI_New derives the announced message count from it. With 3 range rows, 2 Doppler rows and
// 4 receivers in output type 2: 2 * (3 + 8 + 2) = 26, that is 16 calibration, 6 range and 4
// Doppler values.
int trxValues(const Sensor& x)
{
    const int V = x.OutputType == 2 ? x.nVRx : 0;
    return 2 * (x.nsR + 2 * V + x.nsD);
}

/* Calibration columns (output type 2 only), the range then the Doppler noise-scaling table. */
int sendTransceiver(int i, int nMsgs)
{
    const Sensor& x = sens[i];
    const int V = x.OutputType == 2 ? x.nVRx : 0;
    std::vector<float> seq;
    seq.reserve(static_cast<size_t>(trxValues(x)));
    for (int c = 0; c < 4 && V > 0; c++)
        seq.insert(seq.end(), x.Calib[c].begin(), x.Calib[c].begin() + V);
    seq.insert(seq.end(), x.NsRange.begin(), x.NsRange.end());
    seq.insert(seq.end(), x.NsDoppler.begin(), x.NsDoppler.end());
    const int total = static_cast<int>(seq.size());
    unsigned char buf[RSI_MAX_MSG];
    // A sensor without values sends nothing, matching the 0 parts that partsOf counts for it. The
    // parts carry no offset, only the running number, so they must be sent in sequence.
    for (int first = 0; first < total; first += TrxPart) {
        const int cnt = std::min<int>(TrxPart, total - first);
        const int size = MapHead + 4 * cnt;
        RSI_PutU16(buf, MsgId * 256);
        RSI_PutU16(buf + 2, ++msgCount);
        RSI_PutI32(buf + 4, nMsgs);
        // Tells the message types apart: 0 is the configuration, 1 and 2 the gain maps, 3 this
        // one.
        RSI_PutI32(buf + 8, 3);
        RSI_PutI32(buf + 12, size);
        RSI_PutI32(buf + 16, RadarRSICount);
        RSI_PutI32(buf + 20, x.nsR);
        RSI_PutI32(buf + 24, x.nsD);
        RSI_PutI32(buf + 28, V);
        RSI_PutI32(buf + 32, i);
        RSI_PutI32(buf + 36, cnt);
        for (int j = 0; j < cnt; j++)
            RSI_PutF32(buf + MapHead + 4 * j, seq[first + j]);
        RSI_SendMsg(1, buf, size);
    }
    return 0;
}

// Division rounded up: 4086 values at 4085 per message give 8170 / 4085 = 2 parts, and 0 values
// give 0.
int partsOf(int64_t values, int per) { return static_cast<int>((values + per - 1) / per); }

} // namespace

int RadarRSI_Init(void)
{
    RSI_InitTables(sens, pub, RadarRSICount, grow);
    return 0;
}

int RadarRSI_Cleanup(void)
{
    RSI_CleanupTables(sens, pub, RadarRSI, RadarRSICount, reset);
    return 0;
}

// Largest size in bytes of a sensor's result block, with its 16-byte header. Values travel as
// 4-byte floats: 2000 detections take 2000 * 20 + 16 = 40016 bytes, or 2000 * 5 * 8 + 16 = 80016
// in output type 2 with 4 receivers. Widening the first factor keeps the product out of int
// overflow.
int64_t RadarRSI_ResultSize(int outputType, int nMaxDetections, int nVRx)
{
    if (outputType == 2)
        return static_cast<int64_t>(nMaxDetections) * (nVRx + 1) * 8 + 16;
    return static_cast<int64_t>(nMaxDetections) * 20 + 16;
}

// Fills sensors directly from given values instead of keys. Negative limits are raised to 0, and
// allocDetections comes last because it sizes the storage from the three fields set before it.
int RadarRSI_SetUp(const tRadarRSISetup* s, int n)
{
    return RSI_SetUpKind(sens, RadarRSICount, s, n, reset, grow, [](Sensor& x, const tRadarRSISetup& r, int i) {
        x.OutputType = r.OutputType;
        x.nMaxDet = std::max(0, r.nMaxDetections);
        x.nVRx = std::max(0, r.nVRx);
        allocDetections(x, pub[i]);
    });
}

// Reports only the first violated rule, returning -1, or 0 when all hold. Counts may be off an
// integer by up to 1e-4, so 255.99995 passes. The negated comparisons let NaN fail, and equal
// limits are rejected like reversed ones.
int RadarRSI_CheckDiscretization(const char* label, double min, double max, double samples, double zeroPad)
{
    const char* msg = nullptr;
    if (!(samples >= 0))
        msg = "%s: Discretization: Sample Number has to be non-negative";
    else if (std::fabs(samples - std::round(samples)) > 1e-4)
        msg = "%s: Discretization: Sample Number has to be an integer";
    else if (!(std::fabs(zeroPad - std::round(zeroPad)) <= 1e-4))
        msg = "%s: Discretization: Zero-Padding has to be an integer";
    else if (samples < 4)
        msg = "%s: Discretization: At least 4 Samples have to be evaluated";
    else if (zeroPad < 0)
        msg = "%s: Discretization: Zero-Padding has to be non-negative";
    else if (!(min < max))
        msg = "%s: Discretization: Limits are not valid (Max < Min)";
    if (msg == nullptr)
        return 0;
    LogErrF(EC_Init, msg, label);
    return -1;
}

int RadarRSI_CheckConfigSize(int n)
{
    // An upper bound that allows each name 15 characters and its NUL. 68 sensors need 68 * 224 +
    // 52 + 68 * 16 = 16372 bytes and fit; 69 need 16612 and do not.
    int size = std::max(n * Block + CfgHead, 276) + 16 * n;
    if (size > RSI_MAX_MSG) {
        LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t(%d > %d)", Kind, size, RSI_MAX_MSG);
        return -1;
    }
    return 0;
}

// Sends one map in parts of at most 4085 values, each repeating the map's dimensions: 100 by 100
// samples go as 4085, 4085 and 1830. map must hold cols * rows floats, and nMsgs is the number of
// messages of this kind over all sensors.
int RadarRSI_SendGainMap(int sensor, int kind, const float fov[2], int cols, int rows, const float* map, int nMsgs)
{
    if (kind != 1 && kind != 2) {
        LogErrF(EC_Init, "%s: Tranceiver Type not recognized \t\t\t%d", Kind, kind - 1);
        return -1;
    }
    // Each dimension may approach a million, so the product needs 64 bits.
    const int64_t total = static_cast<int64_t>(cols) * rows;
    unsigned char buf[RSI_MAX_MSG];
    for (int64_t first = 0; first < total; first += MapPart) {
        const int cnt = static_cast<int>(std::min<int64_t>(MapPart, total - first));
        const int size = MapHead + 4 * cnt;
        RSI_PutU16(buf, MsgId * 256);
        RSI_PutU16(buf + 2, ++msgCount);
        RSI_PutI32(buf + 4, nMsgs);
        RSI_PutI32(buf + 8, kind);
        RSI_PutI32(buf + 12, size);
        RSI_PutI32(buf + 16, sensor);
        RSI_PutF32(buf + 20, fov[0]);
        RSI_PutF32(buf + 24, fov[1]);
        RSI_PutI32(buf + 28, cols);
        RSI_PutI32(buf + 32, rows);
        RSI_PutI32(buf + 36, cnt);
        for (int j = 0; j < cnt; j++)
            RSI_PutF32(buf + MapHead + 4 * j, map[first + j]);
        RSI_SendMsg(1, buf, size);
    }
    return 0;
}

// Does nothing unless NotFirst is set. A failure returns a negative value with RadarRSICount at 0;
// a test run without sensors leaves early through the result of RSI_NewStart.
int RadarRSI_New(void)
{
    if (!SimCore.TestRun.NotFirst)
        return 0;
    // Must precede RSI_NewStart, which is given grow: the quantities have to be off pub before it
    // can be reallocated.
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
    mw.Visualization = iGetBool(inf, "Sensor.RadarRSI.Visualization") != 0;
    mw.OffsetIgnore = iGetBool(inf, "Sensor.RadarRSI.CycleOffsetIgnore") != 0;
    if (iGetErrorCount() != e0)
        return -1;
    const int rc = RSI_ReadSensors(Kind, st.sets, st.nPer, label, sizeof st.label,
                                   [&](tInfo* set, int idx, const char* pre, const char* lbl) {
                                       // Storage is allocated only for a sensor that was read
                                       // completely. On failure the records up to and including
                                       // this one are cleared, since the count is not yet set and
                                       // earlier sensors may already hold detection buffers.
                                       const int r = readSensor(set, sens[idx], pre, lbl);
                                       if (r == 0)
                                           allocDetections(sens[idx], pub[idx]);
                                       else
                                           for (int j = 0; j <= idx; j++) {
                                               sens[j] = Sensor{};
                                               pub[j] = tRadarRSI{};
                                           }
                                       return r;
                                   });
    if (rc != 0)
        return rc;
    if (!RSI_SameCycleControl(sens.data(), n, label)) {
        reset();
        return -1;
    }
    RadarRSICount = n;   /* for the builders; 0 again on failure */
    // Done once all sensors are read and the tables no longer move, and after the count is set,
    // which the loop inside depends on.
    declQuants();
    for (int i = 0; i < n; i++) {
        tGPUSensor* g = sens[i].Instance;
        // Sensors can share an instance. A data size of 0 marks the first one, which adds the
        // 16-byte message header once; each sensor then adds its own block. Two sensors of 40016
        // bytes on a fresh instance give a data size of 16 + 80032 = 80048.
        if (SimCore_GPUSensor_GetDataSize(g) == 0) {
            SimCore_GPUSensor_SetDataSize(g, Head);
            SimCore_GPUSensor_SetResultSize(g, SimCore_GPUSensor_GetResultSize(g) + Head);
        }
        const size_t rs = static_cast<size_t>(sens[i].ResultSize);
        SimCore_GPUSensor_SetDataSize(g, SimCore_GPUSensor_GetDataSize(g) + rs);
        SimCore_GPUSensor_SetResultSize(g, SimCore_GPUSensor_GetResultSize(g) + rs);
    }
    if (sendConfig() != 0) {
        reset();
        return -1;
    }
    msgCount = 0;
    // Each message announces the total for its type, so all sensors are counted in a first pass
    // before any part is sent.
    int nMaps[2] = {0, 0}, nTrx = 0;
    for (int i = 0; i < n; i++) {
        for (int a = 0; a < 2; a++)
            nMaps[a] += partsOf(static_cast<int64_t>(sens[i].Gain[a].size()), MapPart);
        nTrx += partsOf(trxValues(sens[i]), TrxPart);
    }
    for (int i = 0; i < n; i++) {
        const Sensor& x = sens[i];
        // a + 1 gives 1 for receive and 2 for transmit, the two kinds RadarRSI_SendGainMap
        // accepts, so its error return cannot occur here.
        for (int a = 0; a < 2; a++)
            RadarRSI_SendGainMap(i, a + 1, x.GainFoV[a], x.GainN[a][0], x.GainN[a][1], x.Gain[a].data(), nMaps[a]);
        sendTransceiver(i, nTrx);
    }
    if (RSI_ReadMaterialLib() != 0) {
        reset();
        return -1;
    }
    return 0;
}

RSI_KIND_ACCESS(RadarRSI, tRadarRSI, sens, pub, mw.Latency)

int RadarRSI_GetNVRx(int i)
{
    // -1 stands both for an index out of range and for an output type without values per receiver.
    if (i < 0 || i >= RadarRSICount)
        return -1;
    return sens[i].OutputType == 2 ? static_cast<int>(sens[i].DAngle[0]) : -1;
}
// In these three getters -1 means an index out of range; 0 remains a valid detection limit and
// output type.
int RadarRSI_GetMaxDetections(int i) { return i >= 0 && i < RadarRSICount ? sens[i].nMaxDet : -1; }
int RadarRSI_GetCycleTime(int i) { return i >= 0 && i < RadarRSICount ? sens[i].Cycle.CycleTime : -1; }
int RadarRSI_GetOutputType(int i) { return i >= 0 && i < RadarRSICount ? sens[i].OutputType : -1; }

// Unpacks one result message, which may hold blocks for several sensors of the instance. Returns
// 0, or -1 after two logged messages; ResultDone is reached only when every block and the size
// total agree.
int RadarRSI_ResultIn(tGPUSensor* g)
{
    const unsigned char* buf = SimCore_GPUSensor_GetResultBuf(g);
    const unsigned char* end = SimCore_GPUSensor_GetResultEnd(g);
    // A missing buffer or an end before the start counts as length 0 and is then rejected as too
    // short.
    const int64_t len = buf && end >= buf ? end - buf : 0;
    const double T = SimCore_GPUSensor_GetResultTime(g);
    // Clearing first ensures that a rejected message does not leave old detections under the new
    // time. Blocks decoded before a later one fails do keep their new values.
    for (int s = 0; s < RadarRSICount; s++)
        if (sens[s].Instance == g) {
            pub[s].nDetections = 0;
            pub[s].TimeFired = T;
            std::fill(sens[s].Det.begin(), sens[s].Det.end(), 0.0);
        }
    const auto corrupt = [](const char* msg) {
        LogErrF(EC_GPUSensor, msg, Kind);
        LogErrF(EC_GPUSensor, "%s: Result-Message could not be retrieved", Kind);
        return -1;
    };
    /* Counts and sizes come from the process: every block must lie in what arrived. */
    if (len < Head)
        return corrupt("%s: Output-Transfer failed. Msg-Size not consistent.");
    const int32_t nBlocks = RSI_GetI32(buf + 4);
    // The announced total covers the blocks without the message header, which is why sum starts at
    // 0 while at starts behind the header.
    const int64_t total = RSI_GetI32(buf + 12);
    int64_t at = Head, sum = 0;
    for (int32_t b = 0; b < nBlocks; b++) {
        // The block header itself must have arrived before its fields are read.
        if (len - at < 16)
            return corrupt("%s: Output-Transfer failed. Msg-Size not consistent.");
        const unsigned char* p = buf + at;
        const int32_t idx = RSI_GetI32(p + 12);
        if (idx < 0 || idx >= RadarRSICount)
            return corrupt("%s: Result msg corrupted - nSensors.");
        Sensor& x = sens[idx];
        tRadarRSI& r = pub[idx];
        int64_t n = 0, per = 0;
        // Which words are used depends on the output type: types 0 and 1 have the detection count
        // in the first word and -1 in the third, type 2 has -1 in the first, the count in the
        // second and the receivers in the third. A mismatch means the block does not fit the
        // sensor's configuration.
        if (x.OutputType == 0 || x.OutputType == 1) {
            n = RSI_GetI32(p);
            if (RSI_GetI32(p + 8) != -1 || n < 0 || n > x.nMaxDet)
                return corrupt("%s: Result msg corrupted - nDetections.");
            per = 5;
        } else if (x.OutputType == 2) {
            n = RSI_GetI32(p + 4);
            const int64_t h = RSI_GetI32(p + 8);
            if (RSI_GetI32(p) != -1 || n < 0 || n > x.nMaxDet)
                return corrupt("%s: Result msg corrupted - nDetections.");
            /* a receiver count beyond the sensor's would overrun its detection blocks */
            if (h <= 0 || h > x.nVRx)
                return corrupt("%s: Result msg corrupted - MsgBlockSize.");
            // Floats per detection as sent, which can be fewer than a stored row: with 3 receivers
            // sent and 4 configured, 8 of the 10 entries are filled and the rest keep the zeros
            // from the clearing above.
            per = 2 * (h + 1);
        } else {
            return corrupt("%s: Output-Transfer failed. Unknown Output-Type.");
        }
        // In 64 bits, so large counts cannot wrap round the length test: 10 detections of 8 floats
        // make 16 + 4 * 8 * 10 = 336 bytes.
        const int64_t bytes = 16 + 4 * per * n;
        if (len - at < bytes)
            return corrupt("%s: Result msg corrupted -DataBlockSize.");
        const unsigned char* v = p + 16;
        // Copied row by row through DetVRx because the message packs rows by the sent receiver
        // count, while the storage spaces them by the configured one. The other types use 5 values
        // on both sides and can be copied straight through.
        if (x.OutputType == 2) {
            for (int64_t d = 0; d < n; d++)
                for (int64_t j = 0; j < per; j++)
                    x.DetVRx[d][j] = RSI_GetF32(v + 4 * (d * per + j));
        } else {
            for (int64_t j = 0; j < per * n; j++)
                x.Det[j] = RSI_GetF32(v + 4 * j);
        }
        r.nDetections = static_cast<int32_t>(n);
        at += bytes;
        sum += bytes;
    }
    // An empty result, with no blocks and a total of 0, passes here and leaves the counts at 0.
    if (sum != total)
        return corrupt("%s: Output-Transfer failed. Msg-Size not consistent.");
    SimCore_GPUSensor_ResultDone(g);
    return 0;
}
