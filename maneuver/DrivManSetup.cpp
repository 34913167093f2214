/*
 * The manoeuvre test-run set-up: the initial state of the run (DrivMan_ReadInit), the manoeuvre
 * list with its kinds, commands, labels and start manoeuvres of a measurement, the controller,
 * gearbox and shift settings, laps and marker followers, and the driver models
 * (UserDriver_New); UserDriver_Delete frees it all again.
 *
 * Everything here runs in the test-run start and end threads while no model cycle runs. The
 * records are filled so that the step only reads them: angles in rad, speeds in m/s, engine
 * speeds in rad/s, times in s, and the output pointers of the lateral and pedal ramps point into
 * DrivMan.
 *
 * Set-up readers take a baseline of the missing-key count plus the logged errors and fail when it
 * grew; a manoeuvre that fails to read is left out of the list.
 */
#include "maneuver/DrivMan.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "driver/Driver.h"
#include "maneuver/Env.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/ExtInp.h"
#include "quantities/RTExpr.h"
#include "road/Road.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Both limits start at DBL_MAX, which stands for no limit. resetRun puts them back for each run,
// and readManeuvers reads "Snapshot.TimeLimit" and "Snapshot.DistLimit" from the test run when
// SimCore.Snapshot is set.
tDrivManSnapshot drivManSnapshot{DBL_MAX, DBL_MAX};

namespace {

constexpr double DegToRad = 0.017453292;
constexpr double KmhToMs = 0.2777777777777778;
constexpr double RpmToRadS = 0.104719755;
constexpr double Unlimited = DBL_MAX;
constexpr double TwoPi = 2.0 * M_PI;
constexpr int    MaxGears = 42;
constexpr int    UserDriverFileId = 67;         /* parameter-file id of the user driver model */
constexpr int    LabelFirstRoom = 7;
constexpr double StartOffVelDefault = 15.0;     /* km/h */
constexpr double VelControlMaxKmh = 1500;  /* km/h, above the land speed record */
constexpr double ClutchPressedUpTo = 4.166666666666667;   /* m/s, 15 km/h */

enum { GB_None = 0, GB_Manual = 1, GB_AutoWithManual = 2, GB_AutoNoManual = 3 };
// Zero has to stay the value for "no kind" here and in the longitudinal list below. A manoeuvre
// record starts out zeroed, readDyn writes 0 after a text it can't parse, and the listing and the
// steering set-up test the kind against zero.
enum { Lat_None = 0, Lat_Driver, Lat_Step, Lat_Sinus, Lat_SinusSweep, Lat_SteerControl };
enum { Long_None = 0, Long_Driver, Long_VelExtInput, Long_Stop, Long_Backward, Long_Manual, Long_VelControl };
enum { Sweep_Lin = 1, Sweep_Exp = 2, Sweep_Cos = 3 };

using tShiftLimit = std::remove_reference_t<decltype(drivMan.GearBox.LimitF[0])>;

// Callers keep the sum from their start and compare it later, so an error logged anywhere below
// them counts even when the function in between returned success. A refused label fails the start
// in just this way.
int errorCount()
{
    return iGetErrorCount() + Log_nError.load();
}

// A road alone isn't enough: a negative ObjId means no start route. Laps, SteerControl and the
// driver model all depend on this test.
bool hasStartRoute()
{
    return Env.Road != nullptr && Env.Route.ObjId >= 0;
}

bool manualGearBox()
{
    return Vehicle.GBKind == GB_Manual;
}

bool debugMan()
{
    return (drivMan.List.DebugMask & DMDebug_Man) != 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Runs of blanks and tabs count as one separator, so no empty word is produced and a text of
// blanks alone gives an empty list. Callers test for that before they look at word 0. Other
// characters, commas for instance, stay part of the word.
std::vector<std::string> splitWords(std::string_view s)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i]))
            i++;
        const size_t b = i;
        while (i < s.size() && !isBlank(s[i]))
            i++;
        if (i > b)
            w.emplace_back(s.substr(b, i - b));
    }
    return w;
}

/* A number filling the whole word. */
bool number(const std::string& w, double* v)
{
    char* end = nullptr;
    const double x = std::strtod(w.c_str(), &end);
    // strtod stops at the first character it can't use, so "12x" is refused by the end test. It
    // also accepts "inf" and "nan" and turns an overflow such as 1e999 into infinity, which the
    // finite test keeps out. On refusal *v isn't written, so a default the caller put there
    // survives.
    if (end == w.c_str() || *end != '\0' || !std::isfinite(x))
        return false;
    *v = x;
    return true;
}

/* The leading numbers of words[from..], at most max; stops at the first word that is none. */
std::vector<double> leadingNumbers(const std::vector<std::string>& w, size_t from, size_t max)
{
    std::vector<double> v;
    double x;
    // Callers compare the size of the result with the word count to find words left over. "Stop 2
    // x" gives one number from three words, and "Stop 1 2 3" with a maximum of two gives two
    // numbers from four words; both are then syntax errors.
    for (size_t i = from; i < w.size() && v.size() < max && number(w[i], &x); i++)
        v.push_back(x);
    return v;
}

/* The file a key was read from, for the messages that refuse its value. */
const char* fileOf(tInfo* inf)
{
    return InfoGetFileName(inf);
}

std::string joinWords(const std::vector<std::string>& w)
{
    std::string s;
    for (const auto& x : w)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

std::string str(tInfo* inf, const std::string& key, const char* def)
{
    // The default may itself lead to a null pointer, and building a std::string from null is
    // undefined, so null becomes the empty text.
    const char* v = iGetStringDef(inf, key.c_str(), def);
    return v ? v : "";
}

/* A text key (or a string key as one line) compiled or handed on; NULL when missing. */
struct tLines {
    // Owns the array for the life of the object and frees it with a single free. Copying is
    // deleted because two owners would free the same array twice. A null tInfo is allowed and
    // gives a null L, which callers must test before use.
    const char** L = nullptr;
    tLines(tInfo* inf, const std::string& key) : L(inf ? iGetTextOpt(inf, key.c_str()) : nullptr) {}
    ~tLines() { std::free(L); }
    tLines(const tLines&) = delete;
    tLines& operator=(const tLines&) = delete;
};

// Releases what a manoeuvre holds beside its own record: commands, compiled end condition and, for
// SteerControl, the road handle. It's used for a manoeuvre that failed to read as well as for
// those in the list, so it has to cope with a half-filled record. The pointers it clears here
// can't be released a second time.
void freeManeuver(tDrivManManeuver* man)
{
    DrivMan_FreeCmds(man);
    UDF_Delete(man->EndCondition);
    man->EndCondition = nullptr;
    if (man->LatKind == Lat_SteerControl) {
        RoadDeleteEvalHandle(man->Lat.SteerControl.RoadEval);
        man->Lat.SteerControl.RoadEval = nullptr;
    }
}

/* ---------------- lateral kinds ---------------- */

/* Result of a kind reader: read, refused after its own message, or not understood. */
enum tReadResult { RR_Ok = 0, RR_Failed = -1, RR_Syntax = -2 };

// Value is stored in the unit of the output it drives, so the caller converts degrees first and
// passes a torque unchanged. With t0 = 1 and dt = 0.5 the ramp ends at T1 = 1.5 with Rate 2 per
// second. With dt = 0, T1 equals T0 and Rate becomes 1e10.
void setLatRamp(tDrivManLatRamp& r, double value, double t0, double dt, bool offset, bool smooth,
                double* val, double* rate, double* acc)
{
    r.Active = 1;
    r.Smooth = smooth ? 1 : 0;
    r.Offset = offset ? 1 : 0;
    r.Value = value;
    r.T0 = t0;
    r.T1 = t0 + std::max(dt, 0.0);
    /* a ramp shorter than one cycle (or of no length at all) is a step */
    r.Rate = (dt < SimCore.DeltaT || dt <= 0) ? 1e10 : 1.0 / dt;
    // The smooth form runs on half the rate: for dt = 0.5 it stores 1 instead of 2. T1 stays the
    // same, so Smooth and Rate belong together and can't be changed one without the other.
    if (smooth)
        r.Rate *= 0.5;
    r.Out[0] = val;
    r.Out[1] = rate;
    r.Out[2] = acc;
}

/* "A t0 dt [offset [s]]" from words[from..]. */
bool parseRamp(const std::vector<std::string>& w, size_t from, double* a, double* t0, double* dt,
               bool* offset, bool* smooth)
{
    // For a steering step "from" is 1, so "Step 30 1 0.5 offset 1" gives a = 30, t0 = 1, dt = 0.5,
    // offset on and smooth on. The three numbers are required. A fourth word other than "offset",
    // such as "abs", means absolute, and a missing fifth word means not smooth.
    if (w.size() < from + 3 || !number(w[from], a) || !number(w[from + 1], t0) || !number(w[from + 2], dt))
        return false;
    *offset = w.size() > from + 3 && w[from + 3] == "offset";
    double s = 0;
    if (w.size() > from + 4 && !number(w[from + 4], &s))
        return false;
    *smooth = s != 0;
    return true;
}

int latStep(tInfo* inf, const std::string& pre, tDrivManManeuver* man, const std::vector<std::string>& w)
{
    double a, t0, dt;
    bool offset, smooth;
    if (!parseRamp(w, 1, &a, &t0, &dt, &offset, &smooth))
        return RR_Syntax;
    if (dt < 0)   /* the ramp runs from t0 to t0 + max(dt, 0): a step at t0 */
        LogWarnNoteF(EC_Init, "Man %d: Negative duration %g in '%sLatDyn' = '%s', file '%s': the ramp takes no time, a "
                 "step at %g s", man->No, dt, pre.c_str(), joinWords(w).c_str(), fileOf(inf), t0);
    auto& st = man->Lat.Step;
    // SteerMode must already be set when this runs, because it decides both unit and target. By
    // angle, the value is converted to rad and drives angle, velocity and acceleration. By torque,
    // it's taken as given, and the two derivative pointers lead to DummySink so that they remain
    // valid to write through.
    const bool angle = man->SteerMode != 2;
    if (angle)
        setLatRamp(st.Steer, a * DegToRad, t0, dt, offset, smooth, &DrivMan.Steer.Ang, &DrivMan.Steer.AngVel,
                   &DrivMan.Steer.AngAcc);
    else
        setLatRamp(st.Steer, a, t0, dt, offset, smooth, &DrivMan.Steer.Trq, &drivMan.DummySink, &drivMan.DummySink);
    // Taken from the steering ramp now, because the rider text below is parsed into the same local
    // variables and overwrites offset.
    man->LatOffset = offset ? 1 : 0;

    /* the rider's lean comes the same way; its first word only names it */
    const std::string rider = str(inf, pre + "Rider", "");
    const auto rw = splitWords(rider);
    if (!rw.empty()) {
        if (!parseRamp(rw, 1, &a, &t0, &dt, &offset, &smooth)) {
            LogErrF(EC_Init, "Man %d: Unknown LatDyn '%s'", man->No, rider.c_str());
            return RR_Failed;
        }
        if (dt < 0)
            LogWarnNoteF(EC_Init, "Man %d: Negative duration %g in '%sRider' = '%s', file '%s': the ramp takes no time, a "
                     "step at %g s", man->No, dt, pre.c_str(), rider.c_str(), fileOf(inf), t0);
        setLatRamp(st.Rider, a * DegToRad, t0, dt, offset, smooth, &DrivMan.Rider.RollAng, &DrivMan.Rider.RollVel,
                   &drivMan.DummySink);
    }
    man->LatKind = Lat_Step;
    return RR_Ok;
}

// The sine kinds choose their outputs by the same rule as the step. All three pointers are filled
// in either mode; in torque mode velocity and acceleration share the sink.
void setLatOutputs(const tDrivManManeuver* man, double** out)
{
    if (man->SteerMode != 2) {
        out[0] = &DrivMan.Steer.Ang;
        out[1] = &DrivMan.Steer.AngVel;
        out[2] = &DrivMan.Steer.AngAcc;
    } else {
        out[0] = &DrivMan.Steer.Trq;
        out[1] = out[2] = &drivMan.DummySink;
    }
}

// Word order is amplitude, "freq" or another word, x, t0, n, then optionally "offset", smooth
// (default 1), phase in degrees and end flag. "Sinus 20 freq 0.5 1 3" by angle gives an amplitude
// of 0.349 rad, a period of 2 s, a start at 1 s and 3 periods. Without "freq", x is the period
// itself. All numbers are parsed before the record is written, so a syntax error leaves it as it
// was.
int latSinus(tDrivManManeuver* man, const std::vector<std::string>& w)
{
    double a, x, t0, n;
    if (w.size() < 6 || !number(w[1], &a) || !number(w[3], &x) || !number(w[4], &t0) || !number(w[5], &n))
        return RR_Syntax;
    const bool freq = w[2] == "freq";
    double smooth = 1, phase = 0, end = 0;
    if ((w.size() > 7 && !number(w[7], &smooth)) || (w.size() > 8 && !number(w[8], &phase)) ||
        (w.size() > 9 && !number(w[9], &end)))
        return RR_Syntax;

    auto& s = man->Lat.Sinus;
    const int no = man->No;
    int rv = RR_Ok;
    man->LatKind = Lat_Sinus;
    man->LatOffset = w.size() > 6 && w[6] == "offset";
    s.Amplitude = man->SteerMode != 2 ? a * DegToRad : a;
    if (freq) {
        if (x < 0) {
            LogErrF(EC_Init, "DrivMan %d: Frequency has to be >= 0.0", no);
            x = 1;
            rv = RR_Failed;
        }
        s.Period = 1.0 / x;
    } else {
        if (x <= 0) {
            LogErrF(EC_Init, "DrivMan %d: Period time must be > 0.0", no);
            x = 1;
            rv = RR_Failed;
        }
        s.Period = x;
    }
    s.Smooth = smooth != 0;
    s.Phase = phase * DegToRad;
    if (s.Smooth && s.Phase != 0)
        LogWarnF(EC_Init, "DM%d Sinus: PhaseOffset and Smooth not possible in combination", no);
    s.EndFlag = end != 0;
    s.T0 = t0;
    s.nPeriods = n;
    setLatOutputs(man, s.Out);
    return rv;
}

// "SinusSweep 10 20 freq 0.5 2 1 5 offset" has two amplitudes, so the "freq" word is word 3, and
// the four numbers after it are x0 = 0.5, x1 = 2, t0 = 1 and n = 5. That puts rest at 8, the index
// of "offset"; the mode would be word 9 and the end flag word 10.
int latSinusSweep(tDrivManManeuver* man, const std::vector<std::string>& w)
{
    /* A0 [A1] w x0 [x1] t0 n: the optional values show in the count of numbers */
    const std::vector<double> amp = leadingNumbers(w, 1, 2);
    if (amp.empty() || w.size() <= 1 + amp.size())
        return RR_Syntax;
    const size_t iw = 1 + amp.size();
    const bool freq = w[iw] == "freq";
    const std::vector<double> xs = leadingNumbers(w, iw + 1, 4);
    if (xs.size() < 3)
        return RR_Syntax;
    // Three numbers mean x0, t0, n with a constant frequency, so x1 repeats x0. Four mean x0, x1,
    // t0, n. This is why t0 and n are picked by index from the count.
    const bool both = xs.size() == 4;
    double x0 = xs[0], x1 = both ? xs[1] : xs[0];
    const double t0 = xs[both ? 2 : 1], n = xs[both ? 3 : 2];
    const size_t rest = iw + 1 + xs.size();
    double end = 0;
    if (w.size() > rest + 2 && !number(w[rest + 2], &end))
        return RR_Syntax;

    auto& s = man->Lat.SinusSweep;
    const int no = man->No;
    int rv = RR_Ok;
    man->LatKind = Lat_SinusSweep;
    man->LatOffset = w.size() > rest && w[rest] == "offset";
    const double scale = man->SteerMode != 2 ? DegToRad : 1.0;
    s.Amp0 = amp[0] * scale;
    s.Amp1 = (amp.size() > 1 ? amp[1] : amp[0]) * scale;

    double f0 = x0, f1 = x1;
    if (!freq) {
        if (x0 <= 0 || x1 <= 0) {
            LogErrF(EC_Init, "DrivMan %d: Period times has to be > 0.0", no);
            x0 = x1 = 1;
            rv = RR_Failed;
        }
        f0 = 1.0 / x0;
        f1 = 1.0 / x1;
    } else if (f0 < 0 || f1 < 0) {
        LogErrF(EC_Init, "DrivMan %d: Frequency has to be >= 0.0", no);
        f0 = f1 = 1;
        rv = RR_Failed;
    }

    s.Mode = Sweep_Lin;
    if (w.size() > rest + 1) {
        const std::string& m = w[rest + 1];
        if (m == "exp")
            s.Mode = Sweep_Exp;
        else if (m == "cos")
            s.Mode = Sweep_Cos;
        else if (m != "lin")
            LogWarnF(EC_Init, "DrivMan %d: Sinus Mode %s doesn't exist.", no, m.c_str());
    }
    // Equal frequencies would make the exponential formula below 0/0. The linear one gives the
    // same constant-frequency sweep, with T = n / f. Because this comes first, the replacement of
    // a zero frequency below applies when just one of the two is zero.
    if (s.Mode == Sweep_Exp && f0 == f1)
        s.Mode = Sweep_Lin;
    if (s.Mode == Sweep_Exp && (f0 == 0 || f1 == 0)) {
        LogWarnF(EC_Init, "DrivMan %d: Frequency 0.0 changed to 1e-6 because of exponential mode.", no);
        f0 = std::max(f0, 1e-6);
        f1 = std::max(f1, 1e-6);
    }

    // The duration is n divided by the mean frequency of the sweep: (f0 + f1) / 2 for linear and
    // cosine, (f1 - f0) / ln(f1 / f0) for exponential. From 0.5 to 2 Hz with 5 periods this gives
    // 4 s linear and about 4.62 s exponential.
    double T = s.Mode == Sweep_Exp ? n * std::log(f1 / f0) / (f1 - f0) : 2.0 * n / (f0 + f1);
    if (std::isnan(T))
        T = 0;   /* no periods at no frequency: nothing to sweep */
    s.Omega0 = TwoPi * f0;
    s.Omega1 = TwoPi * f1;
    s.T0 = t0;
    s.TEnd = t0 + T;
    // For the linear example of 4 s this is 0.25, so an amplitude going from 10 to 20 degrees
    // changes by 2.5 degrees per second. For a T of zero or less the factor is 10000 in place of a
    // division by zero.
    s.InvDuration = T > 0 ? 1.0 / T : 10000;
    /* through InvDuration, so that a sweep of no duration keeps finite rates */
    s.AmpRate = (s.Amp1 - s.Amp0) * s.InvDuration;
    s.OmegaRate = (s.Omega1 - s.Omega0) * s.InvDuration;
    s.EndFlag = end != 0;
    setLatOutputs(man, s.Out);
    return rv;
}

// The text is "SteerControl [dead band [gain]]". Without a start route the function logs a line
// and returns RR_Ok with LatKind still 0, so the manoeuvre stays in the list with no lateral kind
// and the run isn't failed. drivMan.Ctrl must be filled beforehand, since the controller constants
// are copied from it.
int latSteerControl(tDrivManManeuver* man, const std::vector<std::string>& w)
{
    const std::vector<double> v = leadingNumbers(w, 1, 2);
    if (w.size() > 1 + v.size())
        return RR_Syntax;
    const char* name = "SteerControl";
    if (!hasStartRoute()) {
        Log("%s maneuver disabled (works only on route)\n", name);
        return RR_Ok;
    }
    const tDrivManCtrlSet& c = drivMan.Ctrl.LatDyn;
    /* the law divides the heading error by the preview time */
    if (!(c.tProg > 0)) {
        LogErrF(EC_Init, "Man %d: SteerControl needs 'DrivMan.Ctrl.LatDyn.tProg' above 0 (got %g)", man->No, c.tProg);
        return RR_Failed;
    }
    const double g = v.size() > 1 ? v[1] : 1.0;
    auto& sc = man->Lat.SteerControl;
    sc.DeadBand = v.empty() ? 0.0 : std::fabs(v[0]);
    // The order is gain, p, i, d, tolerance, lower limit, upper limit, as in the speed
    // controllers. The tolerance is 0 because the dead band is kept apart in sc.DeadBand. The two
    // limits are already in rad, as readCtrlSettings converted them.
    const double par[7] = {g, c.p, c.i, c.d, 0.0, c.LimitLow, c.LimitHigh};
    ControlPID_Init(&sc.Pid, ControlPID_Kind_PID, 7, par);
    sc.SteerRateMax = iGetDoubleDef(SimCore.TestRunInf, "Driver.Knowl.Lat.StWhlAngleVelMax", 500) * DegToRad;
    tInfo* sp = SimCore.SimParam;
    sc.GainP = iGetDoubleDef(sp, "DrivMan.Ctrl.ydiff.P", 0.7) * g;
    sc.GainD = iGetDoubleDef(sp, "DrivMan.Ctrl.ydiff.D", 0.1) * g;
    sc.GainI = iGetDoubleDef(sp, "DrivMan.Ctrl.ydiff.I", 0.3) * g;
    // Set before the road handle is made. If selecting the route then fails, freeManeuver
    // recognises the kind and releases the handle; set any later, the handle would be lost.
    man->LatKind = Lat_SteerControl;
    sc.RoadEval = RoadNewEvalHandle(Env.Road, 0, ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT, name);
    if (!sc.RoadEval) {
        LogErrF(EC_Init, "%s: failed to get road handle", name);
        return RR_Failed;
    }
    if (RoadRouteSelect(sc.RoadEval, Env.Route.ObjId, 1) < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", name, Env.Route.ObjId);
        return RR_Failed;
    }
    return RR_Ok;
}

// Dispatches on the first word, which exists because readDyn returns early on an empty text. The
// longitudinal counterpart has the same signature, so that readDyn can call either through one
// pointer type.
int latKind(tInfo* inf, const std::string& pre, tDrivManManeuver* man, const std::vector<std::string>& w)
{
    if (w[0] == "Driver") {
        double y = 0;
        if (w.size() > 2 || (w.size() == 2 && !number(w[1], &y)))
            return RR_Syntax;
        man->LatKind = Lat_Driver;
        man->Lat.Driver.LatOffsetTarget = y;
        return RR_Ok;
    }
    if (w[0] == "Step")
        return latStep(inf, pre, man, w);
    if (w[0] == "Sinus")
        return latSinus(man, w);
    if (w[0] == "SinusSweep")
        return latSinusSweep(man, w);
    if (w[0] == "SteerControl")
        return latSteerControl(man, w);
    return RR_Syntax;
}

/* ---------------- longitudinal kinds ---------------- */

/* The driver model works the gears with a manual gearbox (gM) or with an automatic one in manual
 * mode (gA); no other gearbox has gears to work. */
int driverGears(double gM, double gA)
{
    switch (Vehicle.GBKind) {
    case GB_Manual:
        return gM != 0;
    case GB_AutoWithManual:
        return gA != 0;
    default:
        return 0;
    }
}

/* The driver's gear-change engine speeds of the test run ("Driver.DecShift.nEngine.Limits":
 * down, up in rpm; row g is gear g, counted from 1): for gear g its row, or the last row for the
 * gears beyond the table. */
class tShiftTable {
public:
    tShiftTable() : t(iGetTableDef(SimCore.TestRunInf, "Driver.DecShift.nEngine.Limits", nullptr, 2, &rows)) {}
    ~tShiftTable() { std::free(t); }
    tShiftTable(const tShiftTable&) = delete;
    tShiftTable& operator=(const tShiftTable&) = delete;

    /* false without a table; the speeds in rad/s */
    bool gear(int g, double* down, double* up) const
    {
        if (!t || rows < 1)
            return false;
        // The table is stored column by column: first all down speeds, then all up speeds. With 5
        // rows, gear 7 uses r = 4 and so reads t[4] and t[9]. Gears below 1 take the first row.
        const int r = std::clamp(g, 1, rows) - 1;
        *down = t[r] * RpmToRadS;
        *up = t[rows + r] * RpmToRadS;
        return true;
    }

private:
    // rows must stay declared before t. Members are initialised in declaration order, and the
    // initialiser of t writes the row count through &rows; the other way round, the 0 given here
    // would wipe that count.
    int rows = 0;
    double* t;
};

/* Gear-change engine speeds of the lite driver: gear 0 none, 1500 and 4000 rpm without the
 * driver's table. */
void extInpShiftSpeeds(double* down, double* up)
{
    const tShiftTable table;
    down[0] = up[0] = 0;
    // Index 0 to MaxGears is written, so both arrays need MaxGears + 1 entries. gear() leaves its
    // outputs alone when there is no table, and the fallback then fills them.
    for (int g = 1; g <= MaxGears; g++)
        if (!table.gear(g, &down[g], &up[g])) {
            down[g] = 1500 * RpmToRadS;
            up[g] = 4000 * RpmToRadS;
        }
}

/* One pedal block of a Manual kind: "value [t0 [dt [offset]]]"; an empty key leaves it off. */
template <class tRamp>
bool readPedal(tInfo* inf, const std::string& key, int no, tRamp& r)
{
    const std::string text = str(inf, key, "");
    // A missing or blank key counts as success and leaves the block as it was, with Active 0 from
    // the cleared record. "0.5 2 1 offset" gives value 0.5 on a ramp from T0 = 2 to T1 = 3,
    // relative; a lone "0.5" applies from time 0 as a step.
    const auto w = splitWords(text);
    if (w.empty())
        return true;
    double value = 0, t0 = 0, dt = 0;
    if (!number(w[0], &value) || (w.size() > 1 && !number(w[1], &t0)) || (w.size() > 2 && !number(w[2], &dt))) {
        LogErrF(EC_Init, "Man %d: Syntax error in '%s': '%s'", no, key.c_str(), text.c_str());
        return false;
    }
    if (dt < 0)   /* as the steering's ramp: from t0 to t0 + max(dt, 0) */
        LogWarnNoteF(EC_Init, "Man %d: Negative duration %g in '%s' = '%s', file '%s': the ramp takes no time, a step at "
                 "%g s", no, dt, key.c_str(), text.c_str(), fileOf(inf), t0);
    r.Active = 1;
    r.Value = value;
    r.T0 = t0;
    r.T1 = t0 + std::max(dt, 0.0);
    r.Offset = w.size() > 3 && w[3] == "offset";
    return true;
}

// Each table row ties a key name to its ramp and to the DrivMan field the ramp drives, so a new
// pedal needs one more row. Gear is read separately because it has no output pointer set here.
int longManual(tInfo* inf, const std::string& pre, tDrivManManeuver* man)
{
    auto& m = man->Long.Manual;
    struct Pedal {
        const char* Name;
        tDrivManLongRamp* R;
        double* Out;
    } pedals[] = {
        {"Gas", &m.Gas, &DrivMan.Gas},
        {"Brake", &m.Brake, &DrivMan.Brake},
        {"BrakeLever", &m.BrakeLever, &DrivMan.BrakeLever},
        {"BrakePark", &m.BrakePark, &DrivMan.BrakePark},
        {"Clutch", &m.Clutch, &DrivMan.Clutch},
    };
    man->LongKind = Long_Manual;
    bool ok = true;
    for (Pedal& p : pedals) {
        /* the hand brake lever belongs to the motorcycle */
        if (p.R == &m.BrakeLever && SimCore.VhclClass != VhclClass_MCycle)
            continue;
        p.R->Out = p.Out;
        // The call stands before "&& ok" on purpose. Swapped, the short circuit would skip the
        // remaining blocks after the first error, and their syntax errors wouldn't be logged.
        ok = readPedal(inf, pre + p.Name, man->No, *p.R) && ok;
    }
    ok = readPedal(inf, pre + "Gear", man->No, m.Gear) && ok;
    return ok ? RR_Ok : RR_Failed;
}

// "VelControl 90 2 1.5" means 25 m/s, a tolerance of 0.556 m/s and sensitivity 1.5; the end flag
// stays off, and shifting is on with a manual gearbox. "offset" is filtered out before counting,
// so it doesn't shift the position of the numbers. A seventh number or an unknown word is a syntax
// error.
int longVelControl(tInfo* inf, const std::string& pre, tDrivManManeuver* man, const std::vector<std::string>& w)
{
    /* v [tol [sens [e [aM [aA]]]]], "offset" anywhere as a word of its own */
    std::vector<double> v;
    for (size_t i = 1; i < w.size(); i++) {
        double x;
        if (w[i] == "offset")
            man->LongOffset = 1;
        else if (v.size() < 6 && number(w[i], &x))
            v.push_back(x);
        else
            return RR_Syntax;
    }
    if (v.empty())
        return RR_Syntax;
    /* above any road vehicle's speed: a unit or typing error the controller would chase for ever */
    if (std::fabs(v[0]) > VelControlMaxKmh) {
        LogErrF(EC_Init, "Man %d: Speed %g km/h out of range -%g..%g in '%sLongDyn' = '%s', file '%s'", man->No, v[0],
                VelControlMaxKmh, VelControlMaxKmh, pre.c_str(), joinWords(w).c_str(), fileOf(inf));
        return RR_Failed;
    }
    // Gives the i-th number of the text, or the default when the text is shorter. Defaults are
    // tolerance 0, sensitivity 1, no end, gears worked with a manual gearbox and not with an
    // automatic one.
    auto at = [&](size_t i, double def) { return v.size() > i ? v[i] : def; };
    const double tol = std::max(at(1, 0), 0.0) * KmhToMs;
    const double sens = at(2, 1);
    auto& vc = man->Long.VelControl;
    man->LongKind = Long_VelControl;
    // The sign of the speed carries the direction. "VelControl -18" becomes Speed = 5 m/s with
    // Backward set, so code that reads Speed has to look at Backward as well.
    vc.Speed = std::fabs(v[0]) * KmhToMs;
    vc.Backward = v[0] < 0;
    vc.EndWhenReached = at(3, 0) != 0;
    vc.AutoShift = static_cast<uint8_t>(driverGears(at(4, 1), at(5, 0)));
    man->LongGear = vc.AutoShift;

    const tDrivManCtrlSet& c = drivMan.Ctrl.LongDyn;
    vc.TKeep = c.tKeep;
    /* these two are read without the manoeuvre's prefix */
    const double lo = std::min(iGetDoubleDef(inf, "Ctrl.LongDyn.LimitLow", c.LimitLow), 1.0);
    // Like the lower limit, cut off at 1, so a larger key value can't raise the controller's
    // output limit above that. DrivMan_ExtInpStartMans passes the largest gas of the measurement
    // through this key.
    const double hi = std::min(iGetDoubleDef(inf, "Ctrl.LongDyn.LimitHigh", c.LimitHigh), 1.0);
    const double par[7] = {sens, c.p, c.i, c.d, tol, lo, hi};
    ControlPID_Init(&vc.Pid, ControlPID_Kind_PID, 7, par);
    vc.StartOffVel = std::fabs(iGetDoubleDef(inf, (pre + "StartOffVel").c_str(), StartOffVelDefault)) * KmhToMs;
    // StartOffVel is already in m/s here. The default of 15 km/h is 4.167 m/s, so sensitivity 1
    // gives the upper bound 1, sensitivity 0.1 gives 0.417 and sensitivity 0.01 is raised to 0.1.
    vc.StartOffGas = std::clamp(sens * vc.StartOffVel, 0.1, 1.0);
    const tDrivManCtrlSet& s = drivMan.Ctrl.LongDynStart;
    const double parStart[7] = {s.k, s.p, s.i, s.d, 0.0, s.LimitLow, s.LimitHigh};
    ControlPID_Init(&vc.PidStart, ControlPID_Kind_PID, 7, parStart);
    // The gear is read in two cases: the driver shifts a manual gearbox, or the gearbox is an
    // automatic with manual mode, whatever AutoShift says. In all other cases vc.Gear keeps the
    // value of the cleared record.
    if ((vc.AutoShift && manualGearBox()) || Vehicle.GBKind == GB_AutoWithManual)
        vc.Gear = iGetIntDef(inf, (pre + "Gear").c_str(), 0);
    return RR_Ok;
}

// The text is "VelExtInput [restart [gM [gA]]]". Unlike with "Driver", both gear flags default to
// 0, so shifting has to be asked for. The profile needs an active velocity channel and time as its
// reference; otherwise the manoeuvre is refused.
int longVelExtInput(tDrivManManeuver* man, const std::vector<std::string>& w)
{
    const std::vector<double> v = leadingNumbers(w, 1, 3);
    if (w.size() > 1 + v.size())
        return RR_Syntax;
    const int no = man->No;
    man->LongKind = Long_VelExtInput;
    auto& x = man->Long.VelExtInput;
    x.Restart = v.empty() ? 0 : v[0] != 0;
    man->LongGear = driverGears(v.size() > 1 ? v[1] : 0, v.size() > 2 ? v[2] : 0);
    if (!ExtInp_ChannelIsActive(EXTINP_CH_VEL)) {
        LogErrF(EC_Init, "Man %d: Velocity profile not configured", no);
        return RR_Failed;
    }
    if (ExtInp_File_RefCh != EXTINP_CH_TIME) {
        LogErrF(EC_Init, "Man %d: Velocity profile only supported with time as reference channel", no);
        return RR_Failed;
    }
    driver.ManFlag = 1;
    // startManeuvers looks for a mode above 0. When the first manoeuvre of the list has it, the
    // start manoeuvres of the measurement are placed in front.
    man->ExtInpMode = 3;
    x.tSwitchGear = iGetDoubleDef(SimCore.TestRunInf, "Driver.DecShift.tSwitchGear", 0.01);
    extInpShiftSpeeds(x.nDownShift, x.nUpShift);
    x.VelocityFcn = DrivMan_ExtInpVelocity;
    return RR_Ok;
}

int longKind(tInfo* inf, const std::string& pre, tDrivManManeuver* man, const std::vector<std::string>& w)
{
    const std::string& kw = w[0];
    if (kw == "Driver" || kw == "UserDriver") {
        /* [gM gA] [v] */
        const std::vector<double> v = leadingNumbers(w, 1, 3);
        if (w.size() != 1 + v.size())
            return RR_Syntax;
        man->LongKind = Long_Driver;
        // The count of numbers decides their meaning. "Driver 50" is a speed of 13.9 m/s with the
        // default gear flags 1 and 0, "Driver 0 1" is the gear flags without a speed, and "Driver
        // 1 0 50" is both. The speed is the last number in either form, hence v.back().
        const bool gears = v.size() >= 2;
        man->LongGear = driverGears(gears ? v[0] : 1, gears ? v[1] : 0);
        auto& d = man->Long.Driver;
        if (v.size() == 1 || v.size() == 3) {
            d.Speed = v.back() * KmhToMs;
            d.SpeedGiven = 1;
        }
        // A user driver shares the Long_Driver kind and differs by this flag. Setting UserDriverOn
        // is what makes readManeuvers create the model after the list has been read.
        if (kw == "UserDriver") {
            d.IsUserDriver = 1;
            DrivMan.UserDriverOn = 1;
        }
        return RR_Ok;
    }
    if (kw == "VelExtInput")
        return longVelExtInput(man, w);
    if (kw == "Stop" || kw == "Backward") {
        const std::vector<double> v = leadingNumbers(w, 1, 2);
        if (w.size() != 1 + v.size())
            return RR_Syntax;
        const double a = v.empty() ? 0 : v[0];
        if (kw == "Stop") {
            man->LongKind = Long_Stop;
            // A deceleration of 0 would not bring the vehicle to a stop, so "Stop" alone or "Stop
            // 0" uses 0.01.
            man->Long.Stop.Decel = a != 0 ? a : 0.01;
            man->Long.Stop.StopDist = v.size() > 1 ? v[1] : 0;
        } else {
            man->LongKind = Long_Backward;
            man->Long.Backward.Accel = a;
            man->Long.Backward.Speed = (v.size() > 1 ? v[1] : 0) * KmhToMs;
        }
        // With a manual gearbox the gears are worked by the driver model for stopping and
        // reversing; with any other kind they are left alone.
        man->LongGear = manualGearBox() ? 1 : 0;
        return RR_Ok;
    }
    if (kw == "Manual")
        return w.size() == 1 ? longManual(inf, pre, man) : RR_Syntax;
    if (kw == "VelControl")
        return longVelControl(inf, pre, man, w);
    return RR_Syntax;
}

/* The text of "LatDyn" or "LongDyn" (empty: no kind) read by its kinds' reader: 0, or -1 after a
 * message. A text no kind understands leaves the manoeuvre without a kind of that direction. */
using tKindReader = int (*)(tInfo*, const std::string&, tDrivManManeuver*, const std::vector<std::string>&);
int readDyn(tInfo* inf, const std::string& pre, tDrivManManeuver* man, const char* name, tKindReader reader,
            int32_t* kind)
{
    const std::string text = str(inf, pre + name, "");
    const auto w = splitWords(text);
    if (w.empty())
        return 0;
    const int n0 = errorCount();
    const int rc = reader(inf, pre, man, w);
    if (rc == RR_Ok)
        return 0;
    if (rc == RR_Syntax) {
        *kind = 0;
        // Logs the general message when the reader has added no error of its own, so one wrong
        // text isn't reported twice.
        if (errorCount() == n0)
            LogErrF(EC_Init, "Man %d: Unknown %s '%s'", man->No, name, text.c_str());
    }
    return -1;
}

/* ---------------- settings of the whole run ---------------- */

void readCtrlSet(tInfo* sp, const char* group, const tDrivManCtrlSet& def, tDrivManCtrlSet& out)
{
    // Missing keys fall back to the matching field of def. For the group "DrivMan.Ctrl.LongDyn"
    // the first key is "DrivMan.Ctrl.LongDyn.k".
    auto get = [&](const char* name, double d) {
        return iGetDoubleDef(sp, (std::string(group) + name).c_str(), d);
    };
    out.k = get(".k", def.k);
    out.p = get(".p", def.p);
    out.i = get(".i", def.i);
    out.d = get(".d", def.d);
    out.LimitLow = get(".LimitLow", def.LimitLow);
    out.LimitHigh = get(".LimitHigh", def.LimitHigh);
    out.tProg = get(".tProg", def.tProg);
    out.tKeep = get(".tKeep", def.tKeep);
}

void readCtrlSettings(tInfo* sp)
{
    auto& c = drivMan.Ctrl;
    readCtrlSet(sp, "DrivMan.Ctrl.LongDyn", {1, 1e-5, 0.1, 2e-5, -0.2, 1, 1, 1}, c.LongDyn);
    readCtrlSet(sp, "DrivMan.Ctrl.LongDyn.Start", {1, 5e-6, 0.01, 5e-9, 0, 1, 0, 0}, c.LongDynStart);
    readCtrlSet(sp, "DrivMan.Ctrl.LatDyn", {1, 0.001, 7, 0.001, -600, 600, 1, 0.1}, c.LatDyn);
    // Both longitudinal limits are capped at 1, whether they come from a key or from the defaults.
    // The lateral set is left out because its limits are angles.
    for (tDrivManCtrlSet* s : {&c.LongDyn, &c.LongDynStart}) {
        s->LimitLow = std::min(s->LimitLow, 1.0);
        s->LimitHigh = std::min(s->LimitHigh, 1.0);
    }
    // Keys and defaults give the lateral limits in degrees, so the conversion follows the reading
    // and covers both: 600 becomes 10.47 rad. Running it a second time without reading again would
    // scale the limits twice.
    c.LatDyn.LimitLow *= DegToRad;
    c.LatDyn.LimitHigh *= DegToRad;
    c.tClutchRelease = iGetDoubleDef(sp, "DrivMan.VelCtrl.tClutchRelease", 1);
}

// The table counts from 0 and the gears from 1, so gear 1 takes t[0] and ratios[0] keeps the 0
// that readGearBox filled in. Rows beyond MaxGears are dropped. A missing or empty table sets *n
// to 0 and logs an error, which makes UserDriver_New fail through its error count.
void readGearRatios(const char* key, const char* what, int* n, double* ratios)
{
    int rows = 0;
    double* t = iGetTableDef(SimCore.VehicleInf, key, nullptr, 1, &rows);
    if (!t || rows < 1) {
        LogErrF(EC_Init, "DrivMan: Wrong number of %s gears, got %d (%d .. %d)", what, t ? rows : 0, 0, MaxGears);
        rows = 0;
    }
    *n = std::min(rows, MaxGears);
    for (int g = 1; g <= *n; g++)
        ratios[g] = t[g - 1];
    std::free(t);
}

void readGearBox()
{
    auto& gb = drivMan.GearBox;
    gb.nFGears = gb.nBGears = 0;
    std::fill(std::begin(gb.iFGear), std::end(gb.iFGear), 0.0);
    std::fill(std::begin(gb.iBGear), std::end(gb.iBGear), 0.0);
    if (Vehicle.CfgValid) {
        gb.nFGears = std::clamp(Vehicle.nFGears, 0, MaxGears);
        gb.nBGears = std::clamp(Vehicle.nBGears, 0, MaxGears);
        // One entry more than the number of gears is copied because index 0 belongs to the array
        // too. The count is clamped first, so at most 43 entries are written.
        std::copy(Vehicle.iFGear, Vehicle.iFGear + gb.nFGears + 1, gb.iFGear);
        std::copy(Vehicle.iBGear, Vehicle.iBGear + gb.nBGears + 1, gb.iBGear);
    } else {
        readGearRatios("PowerTrain.GearBox.iForwardGears", "forward", &gb.nFGears, gb.iFGear);
        readGearRatios("PowerTrain.GearBox.iBackwardGears", "backward", &gb.nBGears, gb.iBGear);
    }
}

/* Shift engine speeds per gear: the driver's table of the test run, then "DrivMan.nShift". */
void readShiftLimits()
{
    auto& gb = drivMan.GearBox;
    const tShiftTable table;
    for (int g = 0; g <= MaxGears; g++) {
        // The initialiser order is up, then down: 4500 and 1500 rpm. The driver's table holds them
        // the other way round, which is why gear() is given Down before Up. Without a table the
        // defaults stay.
        tShiftLimit lim{4500 * RpmToRadS, 1500 * RpmToRadS};
        table.gear(g, &lim.Down, &lim.Up);
        gb.LimitF[g] = gb.LimitB[g] = lim;
    }

    const char* key = "DrivMan.nShift";
    // The key is taken whole from one place: when the vehicle has it, the lines in SimParam aren't
    // looked at, not even for gears the vehicle's text leaves out.
    tInfo* inf = iKeyExists(SimCore.VehicleInf, key) ? SimCore.VehicleInf : SimCore.SimParam;
    tLines lines(inf, key);
    for (int i = 0; lines.L && lines.L[i]; i++) {
        int g = 0;
        double up = 0, down = 0;
        if (std::sscanf(lines.L[i], "%d %lg %lg", &g, &up, &down) != 3) {
            LogWarnF(EC_Init, "Key '%s', line %d: Syntax error", key, i);
            // A line that can't be parsed ends the reading, and the lines before it stay in force.
            // A gear out of range, by contrast, skips just its own line. Both are warnings, so the
            // start goes on.
            break;
        }
        // A line is gear, up, down in rpm. "3 5000 2000" sets forward gear 3 to 523.6 and 209.4
        // rad/s, and "-1 4000 1500" sets backward gear 1. Gear 0 is out of range.
        const tShiftLimit l{std::fabs(up) * RpmToRadS, std::fabs(down) * RpmToRadS};
        if (g >= 1 && g <= MaxGears)
            gb.LimitF[g] = l;
        else if (g <= -1 && g >= -MaxGears)
            gb.LimitB[-g] = l;
        else
            LogWarnF(EC_Init, "Key '%s', line %d: Gear number out of range", key, i);
    }
}

void readAutoShift()
{
    // The vehicle's value wins over SimParam, and SimParam over the built-in default, for each key
    // on its own.
    auto get = [](const char* key, double def) {
        return iGetDoubleDef(SimCore.VehicleInf, key, iGetDoubleDef(SimCore.SimParam, key, def));
    };
    auto& s = drivMan.Shift;
    s.dtDontShift = get("DrivMan.AutoShift.dtDontShift", 0.2);
    s.GasReduction = get("DrivMan.AutoShift.GasReduction", 0.8);
    const double declutch = get("DrivMan.AutoShift.dt_declutch", 0.1);
    const double keep = get("DrivMan.AutoShift.dt_keepclutch", 0.1);
    const double enclutch = get("DrivMan.AutoShift.dt_enclutch", 0.25);
    // The keys give durations, while the stored values are end times counted from the start of the
    // shift. The defaults 0.1, 0.1 and 0.25 s become 0.1, 0.2 and 0.45 s, so a change to one phase
    // moves all later ones.
    s.tDeclutchEnd = declutch;
    s.tClutchHoldEnd = declutch + keep;
    s.tEngageEnd = declutch + keep + enclutch;
}

/* A command set of the run: "" or a missing key leaves it empty. */
void compileCmdSet(UDF** out, tInfo* inf, const char* key, const char* name)
{
    // The result of the compilation isn't looked at here. UserDriver_New compares the error count
    // after the sets have been compiled, so a failure shows through its logged errors.
    tLines lines(inf, key);
    if (lines.L)
        UDF_CompileLines(out, lines.L, name);
}

/* The start position for the lane offset; without a road there is nothing to place the vehicle
 * on and the position stays zero. */
int readStartPos(void)
{
    tDrivManInit& init = DrivMan.Init;
    if (!Env.Road)
        return 0;
    return Env_GetStartPos("DrivMan Startposition: ", 0, init.LaneOffset, init.StartPos, init.StartDir, nullptr,
                           nullptr) < 0
               ? -1
               : 0;
}

/* Laps on the start route and the vehicle's front on it. */
void setupRoute(tInfo* tr)
{
    // A lap is the closed part of the route: on a route of 5000 m whose loop begins at 800 m it's
    // 4200 m. DriveLaps first holds the wish of the test run and is then narrowed to whether the
    // route is closed. A failed check logs an error and switches laps off.
    auto& lap = drivMan.Lap;
    if (hasStartRoute()) {
        lap.RouteLen = Env.Route.Length;
        lap.RouteLoopStart = 0;
        lap.DriveLaps = iGetIntDef(tr, "DrivMan.DriveLaps", 1) != 0;
        if (lap.DriveLaps) {
            double loopS = 0;
            const int rc = RoadRouteGetLoop(Env.Road, Env.Route.ObjId, &loopS, nullptr);
            if (rc < 0)
                LogErrF(EC_Init, "DrivMan: failed to check for closed route (ObjId=%d)", Env.Route.ObjId);
            /* laps exist only on a closed route */
            lap.DriveLaps = rc == 1;
            if (rc == 1)
                lap.RouteLoopStart = loopS;
        }
        lap.LapLen = lap.RouteLen - lap.RouteLoopStart;
    }
    // Needs StartS, so the start position must have been worked out before. The front is put at
    // least 0.3 m ahead of it, even when the vehicle gives a smaller overhang.
    drivMan.Pos.sFront = DrivMan.Init.StartS + std::max(Vehicle.OverhangFront, 0.3);
    /* no rear yet: leaving the route's start is a crossing seen from the first cycle on */
    drivMan.Pos.sRear = drivMan.Pos.sRearPrev = std::nan("");
}

/* Which driver parts the manoeuvres of the test run need, from their texts alone. */
void driverNeeds(tInfo* tr, int nDMan)
{
    // Looks at the raw texts because the driver model is created before the manoeuvres are read. A
    // model check may demand both full driver parts regardless of the texts.
    auto& u = drivMan.Use;
    if (SimCore.ModelCheckInf && iGetIntDef(SimCore.ModelCheckInf, "Driver.DoIt", 0))
        u.LatDriver = u.LongDriver = 1;
    char key[64];
    for (int n = 0; n < nDMan; n++) {
        std::snprintf(key, sizeof key, "DrivMan.%d.LatDyn", n);
        const std::string lat = str(tr, key, "");
        const auto lw = splitWords(lat);
        if (!lw.empty() && lw[0].compare(0, 6, "Driver") == 0) {
            u.LatDriver = 1;
            // One torque-steered driver manoeuvre is enough, so the key isn't read again once the
            // flag is set. The rule has to match the one for SteerMode in DrivMan_ReadManeuver,
            // including the "ByModel" default.
            if (!u.SteerByTrq) {
                std::snprintf(key, sizeof key, "DrivMan.%d.SteerMode", n);
                const std::string mode = str(tr, key, "ByModel");
                u.SteerByTrq = mode == "Torque" || (mode == "ByModel" && Vehicle.SteerByTorque);
            }
        }
        std::snprintf(key, sizeof key, "DrivMan.%d.LongDyn", n);
        const auto w = splitWords(str(tr, key, ""));
        if (w.empty())
            continue;
        const std::string& kw = w[0];
        if (kw.compare(0, 6, "Driver") == 0 || kw.compare(0, 4, "Stop") == 0 || kw.compare(0, 8, "Backward") == 0 ||
            kw.compare(0, 10, "UserDriver") == 0)
            u.LongDriver = 1;
        else if (kw.compare(0, 11, "VelExtInput") == 0)
            u.LongLite = 1;
    }
}

bool driverNeeded()
{
    const auto& u = drivMan.Use;
    return u.LatDriver || u.LatLite || u.LongDriver || u.LongLite;
}

void clearDriverNeeds()
{
    auto& u = drivMan.Use;
    u.LatDriver = u.LatLite = u.SteerByTrq = u.LongDriver = u.LongLite = 0;
}

/* Creates the driver model when one is needed and none exists: false when its creation failed. */
bool createDriver(bool quiet)
{
    // readManeuvers calls this twice, before reading the list and after placing the start
    // manoeuvres, which can add a need. DriverOn keeps the second call from creating another
    // driver. Having no route isn't a failure: the needs are cleared and true is returned, with
    // the message held back in the quiet call.
    if (!driverNeeded() || DrivMan.DriverOn)
        return true;
    if (!hasStartRoute()) {
        if (!quiet)
            Log("Maneuver using ZORDriver disabled (works only on route)\n");
        clearDriverNeeds();
        return true;
    }
    if (Driver_New(SimCore.TestRunInf) < 0)
        return false;
    DrivMan.DriverOn = 1;
    return true;
}

/* Start manoeuvres of a measurement go in front of manoeuvre 0. */
void placeStartMans()
{
    auto& l = drivMan.List;
    // Two slots are enough, since DrivMan_ExtInpStartMans builds at most one steering and one
    // speed manoeuvre.
    tDrivManManeuver buf[2] = {};
    const int n = DrivMan_ExtInpStartMans(buf);
    if (n <= 0)
        return;
    // Source and target overlap, so memmove is required. With 4 manoeuvres and n = 2, entries 0..3
    // move to 2..5; the spare slots allocated by readManeuvers make room for them. The records are
    // moved as plain bytes and what they own goes with them, so buf must not be freed afterwards.
    std::memmove(l.Man + n, l.Man, sizeof(tDrivManManeuver) * static_cast<size_t>(l.nMan));
    for (int i = 0; i < n; i++)
        l.Man[i] = buf[i];
    l.nMan += n;
    l.First = n;
    for (int i = 0; i < n; i++)
        if (buf[i].LatKind == Lat_Driver)
            drivMan.Use.LatDriver = 1;
}

// There are three outcomes. If manoeuvre 0 uses the measurement, the start manoeuvres go in front
// and the loop ends, as the list has just shifted. If a later one uses it, nothing is added. If a
// measurement is enabled but no manoeuvre refers to it, all of them are given mode 3 and the start
// manoeuvres are added, even to an empty list.
void startManeuvers()
{
    auto& l = drivMan.List;
    bool used = false;
    for (int i = 0; i < l.nMan; i++) {
        if (l.Man[i].ExtInpMode <= 0)
            continue;
        used = true;
        if (i == 0 && !drivMan.Use.StartManBuilt) {
            placeStartMans();
            return;
        }
    }
    if (ExtInp_File_Enabled && !used) {
        for (int i = 0; i < l.nMan; i++)
            l.Man[i].ExtInpMode = 3;
        placeStartMans();
    }
}

const char* angleWord(const tDrivManManeuver& m)
{
    return m.SteerMode == 2 ? "trq" : "angle";
}

const char* offsetWord(bool offset)
{
    return offset ? "offset" : "abs";
}

// Prints -1 for "no limit" in the listing instead of the huge number DBL_MAX.
double limitOrMinus1(double v)
{
    return v >= Unlimited ? -1 : v;
}

void debugListing()
{
    const auto& l = drivMan.List;
    const bool mc = SimCore.VhclClass == VhclClass_MCycle;
    for (int i = 0; i < l.nMan; i++) {
        const tDrivManManeuver& m = l.Man[i];
        Log("Man %2d: No=%d Time=%g Dist=%g Activity=%s/%s ExtInp=%d\n", i, m.No, limitOrMinus1(m.TimeLimit),
            limitOrMinus1(m.DistLimit), m.LatKind ? "lat" : "-", m.LongKind ? "long" : "-", m.ExtInpMode);
        // Turns the stored values back into the units of the test run for printing: rad to degrees
        // when steering by angle, torque unchanged.
        const double aScale = m.SteerMode == 2 ? 1.0 : 1.0 / DegToRad;
        switch (m.LatKind) {
        case Lat_Driver:
            Log(".    Lat:  Driver %s\n", angleWord(m));
            break;
        case Lat_Step: {
            const tDrivManLatRamp& s = m.Lat.Step.Steer;
            Log(".    Lat:  Step %-7s A=%+.2f t0=%.3fs t1=%.3fs %s %d\n", angleWord(m), s.Value * aScale, s.T0, s.T1,
                offsetWord(s.Offset), s.Smooth);
            const tDrivManLatRamp& r = m.Lat.Step.Rider;
            if (mc && r.Active)
                Log(".    Lat:  Rider%-7s A=%+.2f t0=%.3fs t1=%.3fs %s %d\n", "", r.Value / DegToRad, r.T0, r.T1,
                    offsetWord(r.Offset), r.Smooth);
            break;
        }
        case Lat_Sinus: {
            const auto& s = m.Lat.Sinus;
            Log(".    Lat:  Sinus %s A=%+.2f T=%.3fs n=%.2f t0=%.3fs %s\n", angleWord(m), s.Amplitude * aScale, s.Period,
                s.nPeriods, s.T0, offsetWord(m.LatOffset));
            break;
        }
        case Lat_SinusSweep: {
            const auto& s = m.Lat.SinusSweep;
            const double p0 = s.Omega0 > 0 ? TwoPi / s.Omega0 : 0, p1 = s.Omega1 > 0 ? TwoPi / s.Omega1 : 0;
            Log(".    Lat:  SinusSweep %s A=%+.2f->%+.2f T=%.3fs->%+.3fs t0=%.3fs tBuildUp=%.2f %s\n", angleWord(m),
                s.Amp0 * aScale, s.Amp1 * aScale, p0, p1, s.T0, s.TEnd - s.T0, offsetWord(m.LatOffset));
            break;
        }
        case Lat_SteerControl:
            Log(".    Lat:  CCtrl %s %s\n", angleWord(m), offsetWord(m.LatOffset));
            break;
        default:
            break;
        }
        switch (m.LongKind) {
        case Long_Driver:
            Log(".    Long: Driver\n");
            break;
        case Long_VelExtInput:
            Log(".    Long: DriverVelFcn %s%s\n", m.LongGear ? " GearBox " : "",
                m.Long.VelExtInput.Restart ? " Restart " : "");
            break;
        case Long_Stop:
            Log(".     Long: Stop\n");
            break;
        case Long_Backward:
            Log(".     Long: Backward\n");
            break;
        case Long_Manual: {
            Log(".    Long: Manual\n");
            const auto& mm = m.Long.Manual;
            const struct {
                const char* Name;
                int Active;
                double Value, T0, T1;
                int Offset;
            } blocks[] = {
                {"Gas", mm.Gas.Active, mm.Gas.Value, mm.Gas.T0, mm.Gas.T1, mm.Gas.Offset},
                {"Brake", mm.Brake.Active, mm.Brake.Value, mm.Brake.T0, mm.Brake.T1, mm.Brake.Offset},
                {"BrakeLever", mm.BrakeLever.Active, mm.BrakeLever.Value, mm.BrakeLever.T0, mm.BrakeLever.T1,
                 mm.BrakeLever.Offset},
                {"BrakePark", mm.BrakePark.Active, mm.BrakePark.Value, mm.BrakePark.T0, mm.BrakePark.T1,
                 mm.BrakePark.Offset},
                {"Clutch", mm.Clutch.Active, mm.Clutch.Value, mm.Clutch.T0, mm.Clutch.T1, mm.Clutch.Offset},
                {"Gear", mm.Gear.Active, mm.Gear.Value, mm.Gear.T0, mm.Gear.T1, mm.Gear.Offset},
            };
            for (const auto& b : blocks)
                if (b.Active)
                    Log(".      %-12s val=%.3f t0=%.2f dt=%.2f %s\n", b.Name, b.Value, b.T0, b.T1 - b.T0,
                        offsetWord(b.Offset));
            break;
        }
        case Long_VelControl: {
            const auto& v = m.Long.VelControl;
            Log(".    Long: VelCtrl %.2fkm/h tol=%.2fkm/h sens=%g %s %s %s\n",
                (v.Backward ? -v.Speed : v.Speed) / KmhToMs, 2 * v.Pid.Tol / KmhToMs, v.Pid.k,
                v.EndWhenReached ? "end" : "", v.AutoShift ? "autoshift" : "", offsetWord(m.LongOffset));
            break;
        }
        default:
            break;
        }
        for (int c = 0; c < m.nCmds; c++)
            Log(".    Cmd %2d: [%7.3fs; %7.3fm] '%s'\n", c, m.Cmds[c].TTrigger, m.Cmds[c].STrigger,
                m.Cmds[c].Text ? m.Cmds[c].Text : "");
    }
}

/* The user driver model of "DrivMan.UserDriver": 0, or -2 when it cannot be selected or made. */
int newUserModel(tInfo* tr)
{
    if (SimCore.LogVerbose)
        Log("UserDriver_New()\n");
    const int n0 = errorCount();
    tIdentifiedParams ip{};
    tInfo* inf = Testrun_IdentifyParams(&ip, tr, ModelClass_UserDriver, "DrivMan.UserDriver", "null 1");
    if (!inf)
        return -2;
    /* bound at once, so that a separate file is freed whatever follows */
    InfoParam_Bind(UserDriverFileId, inf);
    // Every exit after the binding goes through here, so that a separate parameter file is marked
    // for deletion on success and on failure alike. An error logged in the meantime also turns a
    // success into -2.
    auto done = [&](int rv) {
        if (ip.SeparateFile)
            InfoParam_MarkForDeletion(UserDriverFileId);
        return rv < 0 || errorCount() != n0 ? -2 : 0;
    };
    if (!ip.KindName)
        return done(-2);
    const std::string kind = ip.KindName;
    Log("UserDriver_New(): Selected model is '%s'\n", kind.c_str());
    // "null" is a valid choice meaning no model. It succeeds with UserModel.Inst left empty, which
    // UserDriver_Delete allows for.
    if (kind == "null")
        return done(0);
    const int version = ip.Version < 0 ? 0 : ip.Version;
    const std::string value = kind + " " + std::to_string(version);
    const tModelClassDescr* d = Model_Lookup(ModelClass_UserDriver, value.c_str());
    if (!d) {
        LogErrF(EC_Init, "UserDriver: Unknown kind '%s', version %d", kind.c_str(), version);
        return done(-2);
    }
    tModelNewFunc newFn = Model_NewFunc(d);
    void* inst = newFn ? newFn(inf, nullptr, ip.SeparateFile ? "" : "DrivMan.UserDriver.Kind") : nullptr;
    if (!inst)
        return done(-2);
    // The descriptor is copied rather than pointed to, because UserDriver_Delete looks up the
    // matching delete function from it when the run ends.
    drivMan.UserModel.Descr = *d;
    drivMan.UserModel.Inst = inst;
    InfoParam_GetModelDescr(UserDriverFileId, d, inst);
    return done(0);
}

// Resets counters and states without freeing anything, apart from the operator, which it deletes.
// UserDriver_Delete has to run first: setting the manoeuvre count to 0 here would otherwise lose
// the commands and handles of the old list.
void resetRun()
{
    tDrivMan& d = DrivMan;
    d.Rider.RollAng = d.Rider.RollVel = 0;
    drivMan.Use.LatDriver = drivMan.Use.LatLite = drivMan.Use.SteerByTrq = 0;
    drivMan.Use.LongDriver = drivMan.Use.LongLite = drivMan.Use.StartManBuilt = 0;
    d.ExtInpState = 0;
    drivMan.Trgt = {};
    drivMan.Lap = {};
    drivMan.Shift = {};
    d.Shifting = 0;
    d.ManNo = -2;
    auto& l = drivMan.List;
    l.ManState = 1;
    l.nDMan = l.nMan = 0;
    l.iMan = l.iManPrev = 0;
    l.iJump = -1;
    l.First = 0;
    d.SteerBy = 0;
    d.Lights = {};
    drivManSnapshot = {Unlimited, Unlimited};
    drivMan.Use.nLabel = 0;
    d.ManDist = d.ManStartDist = d.ManTime = d.ManStartTime = 0;
    VhclOperator_Delete();
    RTExpr_ResetTestRun();
    drivMan.Hist.n = 0;
}

/* The start gear limited to the gearbox, with a warning naming the key when it was beyond: the
 * driver, the vehicle's start and the powertrain take it as a gear of the tables. */
void limitStartGear()
{
    tDrivManInit& init = DrivMan.Init;
    const int nF = std::max(Vehicle.CfgValid ? Vehicle.nFGears : drivMan.GearBox.nFGears, 0);
    const int nB = std::max(Vehicle.CfgValid ? Vehicle.nBGears : drivMan.GearBox.nBGears, 0);
    // With 6 forward gears and 1 backward gear, a start gear of 8 becomes 6 and -3 becomes -1.
    // Negative counts were raised to 0 above, so the lower bound can't exceed the upper one, which
    // std::clamp requires.
    const int gear = std::clamp(init.GearNo, -nB, nF);
    if (gear != init.GearNo)
        LogWarnNoteF(EC_Init,
                 "Gear %d of 'DrivMan.Init.GearNo', file '%s', is beyond the gearbox (%d..%d): starting in gear %d",
                 init.GearNo, fileOf(SimCore.TestRunInf), -nB, nF, gear);
    init.GearNo = gear;
}

/* The start gear as the gearbox has it: a selector for automatic gearboxes, nothing without. */
void initialGear()
{
    tDrivManInit& init = DrivMan.Init;
    if (manualGearBox()) {
        init.SelectorCtrl = 0;
        return;
    }
    // Without a manual gearbox the clutch value read for the start is dropped. The selector takes
    // the sign of the gear, so 3 gives 1 and -1 gives -1. It must be derived before GearNo is
    // cleared for a vehicle without a gearbox.
    init.Clutch = 0;
    init.SelectorCtrl = init.GearNo > 0 ? 1 : init.GearNo < 0 ? -1 : 0;
    if (Vehicle.GBKind == GB_None)
        init.GearNo = 0;
}

/* The manoeuvre list of the test run and what it needs: the driver and user driver models and
 * the start manoeuvres of a measurement. 0, or -1 (-2 for the user driver model). */
int readManeuvers(tInfo* tr, int n0)
{
    auto& l = drivMan.List;
    l.nDMan = std::max(iGetIntDef(tr, "DrivMan.nDMan", 0), 0);
    if (l.nDMan > DRIVMAN_MAX_MAN) {
        LogErrF(EC_Init, "DrivMan: DrivMan.nDMan = %d exceeds the limit of %d manoeuvres", l.nDMan, DRIVMAN_MAX_MAN);
        l.nDMan = 0;
        return -1;
    }
    if (l.nDMan < 1 && !ExtInp_File_Enabled) {
        LogErrF(EC_Init, "DrivMan: No maneuver defined");
        return -1;
    }

    driverNeeds(tr, l.nDMan);
    // From here on most failures are collected in this flag instead of returning, so that one
    // start reports the errors of all manoeuvres. The last line turns the flag into -1.
    bool failed = !createDriver(false);

    // Room for the two possible start manoeuvres and one more. placeStartMans shifts the list
    // without checking the size, so this reserve must not shrink below two. calloc also leaves
    // unused records without a kind or pointers.
    l.nManAlloc = l.nDMan + 3;
    l.Man = static_cast<tDrivManManeuver*>(std::calloc(static_cast<size_t>(l.nManAlloc), sizeof(tDrivManManeuver)));
    if (!l.Man) {
        l.nManAlloc = 0;
        LogErrF(EC_Init, "DrivMan: Out of memory.");
        return -1;
    }
    char prefix[32];
    for (int n = 0; n < l.nDMan; n++) {
        std::snprintf(prefix, sizeof prefix, "DrivMan.%d.", n);
        // Reads straight into the next free slot, and a manoeuvre that fails leaves that slot to
        // its successor. If manoeuvre 1 of 0..2 fails, the list holds numbers 0 and 2 at indices 0
        // and 1, so the index and No must not be mixed up.
        if (DrivMan_ReadManeuver(tr, &l.Man[l.nMan], n, prefix) == 0)
            l.nMan++;
        else
            failed = true;
    }

    // Added after the labels of the manoeuvres, so a label "Begin" or "End" in the test run makes
    // this one a duplicate, logs an error and fails the start.
    DrivMan_AddLabel("Begin", 0);
    if (l.nMan > 0)
        DrivMan_AddLabel("End", l.Man[l.nMan - 1].No);
    // Done before startManeuvers, while entry 0 is still the first manoeuvre of the test run and
    // not one placed in front.
    if (l.nMan > 0 && l.Man[0].LatKind != Lat_None)
        DrivMan.SteerBy = static_cast<uint32_t>(l.Man[0].SteerMode);

    startManeuvers();
    if (!failed)
        failed = !createDriver(true);

    if (debugMan())
        debugListing();
    if (l.nMan == 0) {
        LogErrF(EC_Init, "DrivMan: No (or invalid) maneuver definition");
        return -1;
    }

    if (DrivMan.UserDriverOn) {
        const int rc = newUserModel(tr);
        if (rc < 0)
            return rc;
    }

    DrivMan.Steer.Ang = DrivMan.Init.SteerAng;
    if (SimCore.Snapshot) {
        drivManSnapshot.TimeLimit = iGetDoubleDef(tr, "Snapshot.TimeLimit", Unlimited);
        drivManSnapshot.DistLimit = iGetDoubleDef(tr, "Snapshot.DistLimit", Unlimited);
    }
    if (DrivMan.DriverOn && DrivMan.SteerBy == 0)
        DrivMan.SteerBy = static_cast<uint32_t>(driver.SteerBy);

    if (debugMan()) {
        const auto& u = drivMan.Use;
        Log("DrivMan Cfg Summary:\n");
        Log(".   DM Lat:%s%s%s\n", u.LatDriver ? " DriverFull" : "", u.LatLite ? " DriverLite" : "",
            u.SteerByTrq ? " DriverSteerByTrq" : "");
        Log(".   DM Long:%s%s\n", u.LongDriver ? " DriverFull" : "", u.LongLite ? " DriverLite" : "");
    }
    // n0 comes from the beginning of UserDriver_New, so errors that changed no return value, such
    // as a duplicate label, are caught here.
    return failed || errorCount() != n0 ? -1 : 0;
}

} // namespace

/* ---------------- interfaces ---------------- */

int DrivMan_OperatorStateCode(const char* word)
{
    // Null and unknown words give 0, the same as "absent". "keep" gives -1, which UserDriver_New
    // takes as leaving the target state alone.
    if (!word)
        return 0;
    static constexpr struct {
        const char* Word;
        int Code;
    } words[] = {{"absent", 0}, {"poweroff", 1}, {"poweracc", 2}, {"poweron", 3}, {"drive", 4}, {"keep", -1}};
    for (const auto& w : words)
        if (std::strcmp(word, w.Word) == 0)
            return w.Code;
    // The digit test keeps out signs and blanks that strtol would accept. "user0" gives 5 and
    // "user3" gives 8, following on from "drive" at 4. Trailing characters or a number above
    // 1000000 fall through to 0, and the bound also keeps the sum within an int.
    if (std::strncmp(word, "user", 4) == 0 && std::isdigit(static_cast<unsigned char>(word[4]))) {
        char* end = nullptr;
        const long n = std::strtol(word + 4, &end, 10);
        if (*end == '\0' && n <= 1000000)
            return 5 + static_cast<int>(n);
    }
    return 0;
}

int DrivMan_AddLabel(const char* name, int no)
{
    if (!name || !std::isalpha(static_cast<unsigned char>(name[0]))) {
        LogErrF(EC_Init, "Label must start with an alphabetic letter, '%s'", name ? name : "");
        return -1;
    }
    // The name is cut to the size of the field before the comparison, so two long names that agree
    // in the part kept count as duplicates.
    tDrivManLabel l{};
    std::snprintf(l.Name, sizeof l.Name, "%s", name);
    l.ManNo = no;
    auto& u = drivMan.Use;
    for (int i = 0; i < u.nLabel; i++)
        if (std::strcmp(u.Label[i].Name, l.Name) == 0) {
            LogErrF(EC_Init, "Label '%s' already exists", name);
            return -2;
        }
    // The array grows to 7 entries, then 14, 28 and so on. If realloc fails, the old array and its
    // labels stay valid because the pointer is replaced only afterwards. UserDriver_Delete frees
    // the array.
    if (u.nLabel >= u.nLabelAlloc) {
        const int n = u.nLabelAlloc < LabelFirstRoom ? LabelFirstRoom : 2 * u.nLabelAlloc;
        void* p = std::realloc(u.Label, sizeof(tDrivManLabel) * static_cast<size_t>(n));
        if (!p) {
            LogErrF(EC_Init, "DrivMan: Out of memory.");
            return -1;
        }
        u.Label = static_cast<tDrivManLabel*>(p);
        u.nLabelAlloc = n;
    }
    u.Label[u.nLabel++] = l;
    return 0;
}

int DrivMan_ReadInit(void)
{
    // Clears the record first, so nothing of an earlier run remains. A start velocity of 36
    // becomes 10 m/s, which is above 4.17 and releases the clutch. The gear is stored as read;
    // UserDriver_New fits it to the gearbox later.
    tDrivManInit& init = DrivMan.Init;
    init = tDrivManInit{};

    tInfo* tr = SimCore.TestRunInf;
    init.GearNo = iGetIntDef(tr, "DrivMan.Init.GearNo", 0);
    init.SteerAng = iGetDoubleDef(tr, "DrivMan.Init.SteerAng", 0) * DegToRad;
    init.Velocity = iGetDoubleDef(tr, "DrivMan.Init.Velocity", 0) * KmhToMs;
    /* the clutch stays pressed for a start up to 15 km/h */
    init.Clutch = std::fabs(init.Velocity) > ClutchPressedUpTo ? 0 : 1;
    init.OperatorActive = iGetIntDef(tr, "DrivMan.Init.OperatorActive", 1);
    init.OperatorState = DrivMan_OperatorStateCode(iGetStringDef(tr, "DrivMan.Init.OperatorState", "drive"));
    /* a vehicle that starts moving starts in Drive */
    if (init.Velocity > 0) {
        init.OperatorActive = 1;
        init.OperatorState = OperState_Drive;
    }
    DrivMan.LaneOffset = init.LaneOffset = iGetDoubleDef(tr, "DrivMan.Init.LaneOffset", 0);
    // The trailer length is passed as 0 here. UserDriver_New repeats the lane offset, this
    // correction and the start position with Vehicle.TrailerLen, so this value is a provisional
    // one.
    init.StartS = Env_StartPosCorrect(0, "attached trailer");
    return readStartPos();
}

int DrivMan_ReadManeuver(tInfo* inf, tDrivManManeuver* man, int no, const char* prefix)
{
    // A null prefix reads keys without one. The record is overwritten without being freed, so it
    // must not hold commands, a condition or a road handle when passed in. Reading goes on after
    // an error, so that all errors of the manoeuvre are logged in one pass.
    const std::string pre = prefix ? prefix : "";
    *man = tDrivManManeuver{};
    man->No = no;
    man->TimeLimit = iGetDoubleDef(inf, (pre + "TimeLimit").c_str(), Unlimited);
    man->DistLimit = iGetDoubleDef(inf, (pre + "DistLimit").c_str(), Unlimited);
    int rv = 0;
    /* A limit below 0 is reached at once: the step ends the manoeuvre in its first cycle, as one
     * of 0 (but only a limit of exactly 0 makes a last manoeuvre a closing one). */
    for (auto [name, v] : {std::pair{"TimeLimit", man->TimeLimit}, std::pair{"DistLimit", man->DistLimit}})
        if (v < 0)
            LogWarnNoteF(EC_Init, "Man %d: Negative limit %g of '%s%s', file '%s': the manoeuvre ends in its first cycle",
                     no, v, pre.c_str(), name, fileOf(inf));

    {
        tLines lines(inf, pre + "EndCondition");
        if (lines.L) {
            char name[48];
            std::snprintf(name, sizeof name, "Man %d, end condition", no);
            if (UDF_CompileLines(&man->EndCondition, lines.L, name) < 0)
                rv = -1;
        }
    }

    /* a refused label is logged and fails the start, but the manoeuvre itself reads */
    const std::string label = str(inf, pre + "Label", "");
    if (!label.empty())
        DrivMan_AddLabel(label.c_str(), no);

    // Must come before "LatDyn", because the lateral readers take the unit and the outputs from
    // SteerMode. An unknown word falls back to steering by angle with a warning.
    const std::string mode = str(inf, pre + "SteerMode", "ByModel");
    man->SteerMode = mode == "Torque" || (mode == "ByModel" && Vehicle.SteerByTorque) ? 2 : 1;
    if (mode != "Angle" && mode != "Torque" && mode != "ByModel")
        LogWarnNoteF(EC_Init, "Man %d: Unknown steer mode '%s' of '%sSteerMode', file '%s': steering by angle", no,
                 mode.c_str(), pre.c_str(), fileOf(inf));

    if (readDyn(inf, pre, man, "LatDyn", latKind, &man->LatKind) < 0)
        rv = -1;
    if (readDyn(inf, pre, man, "LongDyn", longKind, &man->LongKind) < 0)
        rv = -1;

    {
        tLines lines(inf, pre + "Cmds");
        if (lines.L && DrivMan_CompileCmds(man, const_cast<char**>(lines.L)) < 0)
            rv = -1;
    }
    // After a failure the record owns nothing more, so the caller can reuse or drop it. A label
    // added above stays in the table.
    if (rv < 0)
        freeManeuver(man);
    return rv;
}

int DrivMan_ExtInpStartMans(tDrivManManeuver* buf)
{
    // Leads the vehicle from the start into the first values of the measurement. At 50 km/h and a
    // wheel angle of 0.5 rad it builds two manoeuvres: No -1 turns the wheel in 0.57 s while
    // holding the speed, and No -2 settles the speed with the driver steering. Below 10 km/h and 2
    // degrees, with a gear of -1 to 1, none is needed and 0 is returned.
    drivMan.Use.StartManBuilt = 1;
    double v = 0, swa = 0, unused = 0, gasMax = 1;
    int gear = 0;
    ExtInp_GetStartValues(&v, &swa, &unused, &gasMax, &gear);
    const double slow = 10 * KmhToMs, steerMin = 2 * DegToRad;
    if (v < slow && std::fabs(swa) < steerMin && std::abs(gear) <= 1)
        return 0;

    const double vKmh = v / KmhToMs;
    const double band = v > 1 ? 0.18 : 0.05 * vKmh;
    auto speedKeys = [&](tInfo* inf) {
        iSetStringF(inf, "Gear", "%d 1e38 0.0", gear);
        InfoSetDouble(inf, "Ctrl.LongDyn.LimitHigh", gasMax);
        InfoSetDouble(inf, "Ctrl.LongDyn.LimitLow", -0.2);
    };
    int n = 0;
    int no = -1;
    // The mode is set after reading, since DrivMan_ReadManeuver clears the record. A manoeuvre
    // that fails to read isn't counted, and its slot is reused, but its number is still used up.
    // The temporary tInfo is destroyed here, so each one is good for a single read.
    auto read = [&](tInfo* inf) {
        if (DrivMan_ReadManeuver(inf, &buf[n], no, "") == 0) {
            buf[n].ExtInpMode = 2;
            n++;
        }
        no--;
        InfoDestroy(inf);
    };

    if (std::fabs(swa) > steerMin) {
        tInfo* inf = InfoCreate();
        const double steerVel = iGetDoubleDef(SimCore.SimParam, "DrivMan.Start.ExtInp_SteerVel", 50) * DegToRad;
        // The time to reach the angle at the set steering speed, 50 degrees per second by default.
        // The lower bound of 0.1 degrees per second guards against division by zero.
        const double t = std::fabs(swa) / std::max(steerVel, 0.0017453292);
        InfoSetDouble(inf, "TimeLimit", t);
        iSetStringF(inf, "LatDyn", "Step %g %g %g abs 0.0", swa / DegToRad, 0.0, t);
        if (v >= slow) {
            iSetStringF(inf, "LongDyn", "VelControl %g %g %g %d %d %d", vKmh, band, 1.0, 0, 0, 0);
            speedKeys(inf);
        } else {
            // Below 10 km/h there is no speed to control, so the vehicle waits with the clutch
            // pressed, the pedals released and the gear already in while the wheel turns. No
            // second manoeuvre follows in that case.
            InfoSetString(inf, "LongDyn", "Manual");
            InfoSetString(inf, "Gas", "0 0 0 abs");
            InfoSetString(inf, "Clutch", "1 0 0 abs");
            InfoSetString(inf, "Brake", "0 0 0 abs");
            InfoSetString(inf, "BrakePark", "0 0 0 abs");
            iSetStringF(inf, "Gear", "%d 0 0 abs", gear);
        }
        read(inf);
        if (v < slow)
            return n;
    }
    if (v >= slow) {
        tInfo* inf = InfoCreate();
        // The manoeuvre ends when the speed is reached, as the fourth number of the text is 1. The
        // time limit is a fallback and allows an average of 0.1 m/s2: 139 s for 50 km/h.
        InfoSetDouble(inf, "TimeLimit", v / 0.1);
        iSetStringF(inf, "LongDyn", "VelControl %g %g %g %d %d %d", vKmh, band, 1.0, 1, 1, 1);
        speedKeys(inf);
        InfoSetString(inf, "LatDyn", "Driver 0");
        read(inf);
    }
    return n;
}

int UserDriver_New(void)
{
    // The steps depend on each other: free the old run, clear the states, fit the start gear,
    // compile the commands, read the settings, place the vehicle and read the manoeuvres last,
    // because their controllers copy the settings. A failure returns at once and leaves what was
    // built so far; the next call, or UserDriver_Delete, frees it.
    const int n0 = errorCount();
    UserDriver_Delete();
    resetRun();

    tInfo* tr = SimCore.TestRunInf;
    tInfo* sp = SimCore.SimParam;
    limitStartGear();
    initialGear();

    auto& cmds = drivMan.Cmds;
    compileCmdSet(&cmds.TestrunCmds, sp, "TestrunCmds", "TestrunCmds");
    compileCmdSet(&cmds.ManeuverCmds, tr, "DrivMan.Cmds", "ManeuverCmds");
    if (SimCore.TestMgr)
        compileCmdSet(&cmds.TestManagerCmds, tr, "TestMgr.Cmds", "TestManagerCmds");
    if (errorCount() != n0)
        return -1;

    auto& idle = drivMan.Operator.Idle;
    idle.OperatorActive = iGetIntDef(sp, "DrivMan.Idle.OperatorActive", 1);
    idle.OperatorState = DrivMan_OperatorStateCode(iGetStringDef(sp, "DrivMan.Idle.OperatorState", "absent"));
    // The idle operator state is applied at the first run of a session that wasn't started from
    // the command line. Later runs carry on with the state they find.
    if (SimCore.TestRun.StartNo == 1 && !SimCore.TestRun.FromCmdLine) {
        DrivMan.OperatorActive = idle.OperatorActive;
        if (idle.OperatorState != -1)
            DrivMan.OperationState_trg = static_cast<uint32_t>(idle.OperatorState);
    }

    readCtrlSettings(sp);
    readGearBox();
    readShiftLimits();
    readAutoShift();
    DrivMan_SetDebug("");

    // VhclOperator_New isn't called once an error has been counted, because of the short circuit.
    bool ok = errorCount() == n0 && VhclOperator_New(tr) == 0;
    if (ok) {
        tDrivManInit& init = DrivMan.Init;
        DrivMan.LaneOffset = init.LaneOffset = iGetDoubleDef(tr, "DrivMan.Init.LaneOffset", 0);
        init.StartS = Env_StartPosCorrect(Vehicle.TrailerLen, "attached trailer");
        ok = readStartPos() == 0;
        if (ok) {
            // Follows the start position because it places the vehicle's front from StartS.
            setupRoute(tr);
            if (DrivMan_MarkerNew() != 0)
                ok = false;
            // Start, current and target offset begin equal, so the run opens without a lane change
            // under way.
            drivMan.LaneOffset.Start = drivMan.LaneOffset.Cur = drivMan.LaneOffset.Trgt = DrivMan.LaneOffset;
        }
    }
    if (!ok || errorCount() != n0)
        return -1;

    Vehicle_SetStartSpeeds();
    if (errorCount() != n0)
        return -1;
    return readManeuvers(tr, n0);
}

void UserDriver_Delete(void)
{
    // May be called at any time, also twice or before a first run: the pointers it frees are set
    // to null and the counts to 0. UserDriver_New relies on this when it calls it first.
    Driver_Delete();
    DrivMan.DriverOn = 0;
    auto& um = drivMan.UserModel;
    if (DrivMan.UserDriverOn || um.Inst) {
        if (SimCore.LogVerbose)
            Log("UserDriver_Delete()\n");
        // The delete function is found through the copied descriptor, so the model must be deleted
        // before um is cleared below.
        tModelDeleteFunc del = Model_DeleteFunc(&um.Descr);
        if (del && um.Inst)
            del(um.Inst);
        um = {};
        DrivMan.UserDriverOn = 0;
    }

    auto& l = drivMan.List;
    // Covers the start manoeuvres too, as they are part of the list by now. This has to come
    // before the array is freed, since each record holds pointers of its own.
    for (int i = 0; l.Man && i < l.nMan; i++)
        freeManeuver(&l.Man[i]);
    std::free(l.Man);
    l.Man = nullptr;
    l.nMan = l.nManAlloc = l.nDMan = 0;
    l.First = 0;
    auto& u = drivMan.Use;
    std::free(u.Label);
    u.Label = nullptr;
    u.nLabel = u.nLabelAlloc = 0;
    DrivMan.ManNo = -2;
    DrivMan_MarkerDelete();

    auto& c = drivMan.Cmds;
    for (UDF** set : {&c.TestrunCmds, &c.ManeuverCmds, &c.TestManagerCmds}) {
        UDF_Delete(*set);
        *set = nullptr;
    }
    drivMan.Trgt = {};
}

int DrivMan_StartDriver(void)
{
    limitStartGear();
    initialGear();

    // Deleting the driver would lose the passive states, so they are read first and given to the
    // new driver afterwards. The time offset is set to the current time, since this driver begins
    // in the middle of a run. When no driver is in use, the function returns 0 without creating
    // one.
    const int latPassive = Driver_IsLatPassive();
    const int longPassive = Driver_IsLongPassive();
    Driver_Delete();
    int rv = 0;
    if (DrivMan.DriverOn) {
        rv = Driver_New(SimCore.TestRunInf);
        driver.TimeOffset = SimCore.Time;
        if (latPassive)
            Driver_SetLatPassive();
        else
            Driver_ClrLatPassive();
        if (longPassive)
            Driver_SetLongPassive();
        else
            Driver_ClrLongPassive();
    }
    return rv;
}
