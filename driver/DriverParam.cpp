/*
 * The driver's parameter keys; see DriverParam.h.
 *
 * The reader takes the 18 key groups in their order; a missing key keeps the record's value, a
 * table key that is missing, empty or unreadable keeps the record's table, and rows beyond a
 * table's capacity are dropped with a warning. Every count that decides how far a table is filled
 * or read later (gears, learned steps, junctions) is limited to its table here, whatever the key
 * says. A learned or known value no vehicle can have (a negative radius or lateral limit, a ratio
 * of 0, a gear beyond the gearbox) is refused with key, value and file, and the record keeps its
 * value.
 */
#include "driver/DriverParam.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "core/VhclHelpers.h"
#include "driver/Driver.h"
#include "driver/driverInt.h"
#include "driver/lib/ZORDrvParam.h"
#include "records/DrivManRecord.h"
#include "params/InfoAccess.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Multiplying by a factor takes a file value to the record's unit: 90 km/h * kKmh = 25 m/s. The
// writer below multiplies by the reciprocals of the same constants, so a value read and written
// back returns to its number, apart from the rounding of the format.
constexpr double kKmh = 1 / 3.6;          /* m/s per km/h */
constexpr double kDeg = 0.017453292;      /* rad per deg */
constexpr double kRpm = 0.104719755;      /* rad/s per rpm */
constexpr double kPct = 0.01;
constexpr double kKW = 1000;
// Lists per gear or step start at entry 1, so the last index written is kGears itself and entry 0
// stays as it was.
constexpr int kGears = ZORDrv_nGearMax;
constexpr double kPreviewMax = 10;        /* s: beyond it the driver looks hundreds of metres ahead */

// Needs max >= 0. A negative count becomes 0, so the loops that run up to it do nothing.
int clampCount(int n, int max)
{
    return std::clamp(n, 0, max);
}

/* "Driver.<name>" keys of one parameter-file object into the record. */
class KeyReader {
public:
    explicit KeyReader(tInfo* inf) : inf_(inf) {}

    // Builds the full name in the one member buffer and returns a pointer to it, so the next key()
    // call overwrites the text. Use the result at once, and do not hold two of them in one
    // expression.
    const char* key(const char* name)
    {
        std::snprintf(key_, sizeof key_, "Driver.%s", name);
        // Noting is on just while a list is set. The two exemptions below compare the name without
        // its "Driver." prefix.
        if (missing_) {
            ++noted_;
            /* not learned: a limit of the user's and the rider's roll, which no result holds */
            if (!iKeyHasValue(inf_, key_) && std::strcmp(name, "Knowl.Vehicle.LimitSpeed") != 0 &&
                std::strcmp(name, "Knowl.Lat.RiderRollAmplify") != 0)
                missing_->emplace_back(key_);
        }
        return key_;
    }
    /* Keys read from now on that are missing go into *list (NULL: none noted). */
    void noteMissing(std::vector<std::string>* list) { missing_ = list; }
    // Counts the key() calls made while a list was set; calls made with noting off leave it alone.
    int noted() const { return noted_; }
    // The field's present value is passed as the default, which is how a missing key keeps a
    // preset or a value taken from the vehicle.
    void i(const char* name, int32_t& field) { field = iGetIntDef(inf_, key(name), field); }
    /* A number as in the file that ok() refuses: the record keeps its value. */
    template <class Ok> void d(const char* name, double& field, double unit, Ok ok, const char* range)
    {
        // NAN marks a missing key. The finite test must come before ok(): a NaN fails comparisons
        // such as v <= 10, so without it a missing key would be reported as a refused value.
        const double v = iGetDoubleDef(inf_, key(name), NAN);
        if (!std::isfinite(v))
            return;
        // ok() judges the number in the file's unit, before conversion, and the message shows that
        // same number. A range test against a record value must therefore convert that value back
        // first, as readLearned does for the idle speed.
        if (ok(v))
            field = v * unit;
        else
            refuse(name, v, range);
    }
    void refuse(const char* name, double v, const char* range)
    {
        LogErrF(EC_Init, "Driver: Value %g of '%s' out of range (%s), file '%s'", v, key(name), range,
                InfoGetFileName(inf_));
    }
    /* A value out of range that something else replaces: taken, with what replaces it. */
    void replaced(const char* name, double v, const char* range, const char* by)
    {
        // Puts the prefix in the format instead of calling key(), so neither the shared buffer nor
        // the list of missing keys is touched. This is a warning, where refuse() logs an error.
        LogWarnNoteF(EC_Init, "Driver: Value %g of 'Driver.%s' out of range (%s), file '%s': %s", v, name, range,
                 InfoGetFileName(inf_), by);
    }
    tInfo* inf() const { return inf_; }
    void d(const char* name, double& field, double unit = 1)
    {
        const double v = iGetDoubleDef(inf_, key(name), NAN);
        if (std::isfinite(v))
            field = v * unit;
    }
    /* A number truncated to an integer. */
    void n(const char* name, int32_t& field)
    {
        // Read as a double so that 3.7 gives 3. Converting a double beyond the int32 range is
        // undefined in C++, so the value is clamped first: 3e9 becomes 2147483647.
        const double v = iGetDoubleDef(inf_, key(name), NAN);
        if (std::isfinite(v))
            field = (int32_t)std::clamp(v, -2147483648.0, 2147483647.0);
    }
    // A missing key and an empty one both come back as "", so callers can test empty() for either.
    std::string text(const char* name) { return iGetStringDef(inf_, key(name), ""); }

    /* A table of ncols columns: fill(column-major values, total rows, row) for each of at most
     * maxRows rows. The number of rows taken, or -1 when the record keeps its table. */
    template <class F> int table(const char* name, int ncols, int maxRows, F fill)
    {
        // Checked before the values are read, because the flat array no longer shows where a line
        // ended. A one-column list may be laid out in any way and skips the check.
        if (ncols > 1 && !wholeRows(name, ncols))
            return -1;
        int rows = 0;
        // The values come column by column: column c of row r is t[c * rows + r]. The stride is
        // the total number of rows, even when fewer are taken. With 3 columns and 40 rows, row 2
        // is t[2], t[42] and t[82].
        double* t = iGetTableDef(inf_, key(name), nullptr, ncols, &rows);
        if (t == nullptr)
            return -1;
        if (rows > maxRows)
            LogWarnF(EC_Init, "Driver: '%s' holds %d %s, file '%s': only the first %d are taken", key(name), rows,
                     ncols > 1 ? "rows" : "values", InfoGetFileName(inf_), maxRows);
        const int nr = clampCount(rows, maxRows);
        // Rows are handed over in ascending order, and fill() cannot stop the loop. readAeroMap
        // depends on both: it compares a row with the one before and skips later rows by a flag of
        // its own.
        for (int r = 0; r < nr; ++r)
            fill(t, rows, r);
        // The array belongs to this function and is gone after this line, so fill() has to copy
        // what it needs.
        std::free(t);
        return nr;
    }
    /* A one-column list into dst[first + k], converted; the number of values taken, or -1. */
    int list(const char* name, double* dst, int first, int maxValues, double unit = 1)
    {
        // dst needs first + maxValues entries. Gear lists pass first = 1, and the four slip values
        // of readLearned pass 0.
        return table(name, 1, maxValues, [&](const double* t, int, int r) { dst[first + r] = t[r] * unit; });
    }
    /* Two columns per gear or step from entry 1. */
    int pairs(const char* name, double* a, double unitA, double* b, double unitB)
    {
        // The second column begins at t[rows]. With 6 rows, the first row puts t[0] into a[1] and
        // t[6] into b[1].
        return table(name, 2, kGears, [&](const double* t, int rows, int r) {
            a[r + 1] = t[r] * unitA;
            b[r + 1] = t[rows + r] * unitB;
        });
    }

private:
    /* A table written one row a line: every line holds a whole row. Rows of the wrong length
     * would otherwise be regrouped silently whenever the count of values happens to divide. */
    bool wholeRows(const char* name, int ncols)
    {
        // No text means nothing to check here; table() then decides from its own read of the key
        // whether the record keeps its table.
        const char** lines = iGetTextOpt(inf_, key(name));
        if (lines == nullptr)
            return true;
        std::vector<std::pair<int, int>> counts;   /* line, words */
        // Blank and comment lines are skipped but still counted by i, so the number in the message
        // is the line's place within the key's text.
        for (int i = 0; lines[i] != nullptr; ++i) {
            const char* l = lines[i] + std::strspn(lines[i], " \t");
            if (*l == '\0' || *l == '#')
                continue;
            // Words are runs of characters between blanks and tabs. The inner test keeps trailing
            // blanks from counting as one more word: "1000\t  180.50 " gives 2.
            int words = 0;
            for (const char* c = l; *c;) {
                c += std::strspn(c, " \t");
                if (*c) {
                    ++words;
                    c += std::strcspn(c, " \t");
                }
            }
            counts.emplace_back(i + 1, words);
        }
        // Can be freed before the comparison, since counts holds numbers and no pointers into the
        // text.
        std::free(lines);
        // With fewer than two lines of values there is no row layout to compare: one line of 6
        // values for 2 columns is read as 3 rows.
        if (counts.size() < 2)
            return true;   /* the rows may all stand on one line */
        // Example for 3 columns: lines of 2 and 4 values make 6 in all, which divides into 2 rows,
        // but the third value of the first row would come from the second line. The first such
        // line rejects the whole table.
        for (auto [line, words] : counts)
            if (words != ncols) {
                LogErrF(EC_Init, "Driver: Line %d of '%s' holds %d values where a row has %d, file '%s'", line,
                        key(name), words, ncols, InfoGetFileName(inf_));
                return false;
            }
        return true;
    }

    // Borrowed from the caller; it must outlive the reader, which does not free it.
    tInfo* inf_;
    char key_[128];
    // Points to the caller's list while noting is on. Driver_ParamFileRead sets it around the
    // learned groups and clears it again after each one.
    std::vector<std::string>* missing_ = nullptr;
    int noted_ = 0;
};

// A NaN fails this comparison, and the one in above0(), so a list that holds one is refused like a
// list with a negative value.
bool atLeast0(double v)
{
    return v >= 0;
}

bool above0(double v)
{
    return v > 0;
}

/* With "Driver.Learn.Remember" the driver steers and drives by the learned keys; one that is
 * missing leaves the library's value (a 1.2 s preview where 0.2 was learned) without a word. */
void warnMissingLearned(tInfo* inf, const std::vector<std::string>& missing, int read)
{
    if (missing.empty())
        return;
    std::string names;
    // Limits the length of the message: with 11 keys missing, 8 are named, followed by "and 3
    // more".
    constexpr size_t shown = 8;
    for (size_t i = 0; i < missing.size() && i < shown; ++i)
        names += (i ? ", '" : "'") + missing[i] + "'";
    if (missing.size() > shown)
        names += " and " + std::to_string(missing.size() - shown) + " more";
    /* Knowledge the driver wrote holds every key: with most of them there, the missing ones were
     * lost (a warning); a test run that gives a few on purpose (a limits map) is told which the
     * library fills in. */
    char text[2048];
    std::snprintf(text, sizeof text,
                  "Driver: 'Driver.Learn.Remember' is set in '%s', but %zu learned key%s missing (%s): the driver "
                  "takes the library's values for them",
                  InfoGetFileName(inf), missing.size(), missing.size() == 1 ? " is" : "s are", names.c_str());
    // Fewer than half missing gives the warning: 5 of 60 is 10 < 60. With 40 of 60, 80 is not
    // below 60 and the text goes to the plain log. It is passed through "%s", so a percent sign in
    // a file name is not read as a format.
    if (2 * missing.size() < (size_t)read)
        LogWarnF(EC_Init, "%s", text);
    else
        Log("%s\n", text);
}

/* Splits the identification as "%s %d" does: the number of items read. */
int scanIdent(std::string_view v, std::string& word, int& version)
{
    // The characters that isspace() accepts in the C locale, written out so that the split does
    // not depend on the locale in force.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t i = 0;
    while (i < v.size() && space(v[i]))
        ++i;
    size_t j = i;
    while (j < v.size() && !space(v[j]))
        ++j;
    // Nothing but white space: word and version stay as the caller set them. With a result of 1
    // the word is set and the version is not, so the caller may use both only after a 2.
    if (j == i)
        return 0;
    word.assign(v.substr(i, j - i));
    // strtol needs a terminated string, which a string_view does not promise, hence the copy. It
    // skips the white space in front of the number and stops at the first other character, so
    // "ZORDriver 12abc" gives 12.
    std::string rest(v.substr(j));
    char* end = nullptr;
    const long n = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str())
        return 1;
    // long has 64 bits on some platforms, so the number is limited before it becomes an int. The
    // lower bound is written as a difference because 2147483648 does not fit a 32-bit long.
    version = (int)std::clamp(n, -2147483647L - 1, 2147483647L);
    return 2;
}

/* A name below the output folder: never absolute, never leading out of it. */
bool plainRelative(const std::string& name)
{
    // Both kinds of slash are refused at the start whatever the platform, in addition to what the
    // path helper calls absolute.
    if (name[0] == '/' || name[0] == '\\' || EnvUtils_IsAbsPath(name.c_str()))
        return false;
    // Walks the name segment by segment, split at either slash.
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("/\\", start);
        // Compares whole segments, so "a/../b" is refused while "a..b" and "..x/b" pass. After a
        // trailing slash, start equals the length, which compare() allows; the segment is then
        // empty and the walk ends.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

void copyCut(char* dst, size_t size, const std::string& src)
{
    // Cuts src to size - 1 characters and always terminates it. size must be that of the real
    // array, so callers pass sizeof of the record's field.
    std::snprintf(dst, size, "%s", src.c_str());
}

void readControl(KeyReader& k, tZORDrvParam& p)
{
    k.i("MultiStep", p.MultiStep);
    // Rounded, because 1.0 / 0.001 need not come out as exactly 1000 and a cut to 999 would switch
    // the splitting off. A step of 0.002 s gives 500, so MultiStep becomes 1 whatever the key
    // says. Without a positive step, 1000 is assumed and the key stands.
    const int cycPerSec = SimCore.DeltaT > 0 ? (int)std::lround(1.0 / SimCore.DeltaT) : 1000;
    if (cycPerSec < 1000)
        p.MultiStep = 1;   /* the step is split only at high cycle rates */
    k.i("OperatingMode", p.OperatingMode);
    k.i("CheckIFData", p.CheckIFData);
    k.i("AccTStep", p.AccTStep);
    k.i("OutSdcv", p.OutSdcv);
    k.i("VehicleClass", p.VehicleClass);
    k.d("tStartActivity", p.tStartActivity);
    // With no name, or a refused one, the field keeps the empty string of presets(). An accepted
    // name is joined to the output folder, so the record holds the full path.
    const std::string name = k.text("DrvFName");
    if (!name.empty()) {
        if (!plainRelative(name))
            LogErrF(EC_Init, "Driver: '%s' of 'Driver.DrvFName' must be a relative name within the output folder",
                    name.c_str());
        else
            copyCut(p.DrvFName, sizeof p.DrvFName, EnvUtils_PathJoin(2, SimCore.Dir.SimOutput, name.c_str()));
    }
}

void readCourse(KeyReader& k, tZORDrvParam& p)
{
    k.i("IdentifyEndofCourse", p.IdentifyEndofCourse);
    k.i("LapDriving", p.LapDriving);
    k.d("CornerCutCoef", p.CornerCutCoef);
    k.d("ApexShiftCoef", p.ApexShiftCoef);
    k.d("CornerRoundCoef", p.CornerRoundCoef);
    k.d("CourseShapeCoef", p.CourseShapeCoef);
    k.d("PylonShiftFdCoef", p.PylonShiftFdCoef);
    k.d("PylonShiftBkCoef", p.PylonShiftBkCoef);
    // Set to 0 here without reading a key, so the value the record came with does not survive.
    p.LaneLineCoef = 0;
}

void readLateral(KeyReader& k, tZORDrvParam& p)
{
    auto& L = p.Lat;
    k.i("Lat.Disabled", L.Disabled);
    // Driver_ParamCallback later reduces a value other than 0 to 1 or 2 by the vehicle class. Here
    // the key just decides between steering by torque and not.
    k.i("Lat.SteerByTorque", L.SteerByTorque);
    k.i("Lat.RiderRollType", L.RiderRollType);
    k.i("Lat.TolDriveContraCourse", L.TolDriveContraCourse);
    k.d("Lat.DevMax", L.DevMax);
    k.d("Lat.tReact", L.tReact);
    k.d("Lat.DevProReact", L.DevProReact);
    k.d("Lat.tDwell", L.tDwell);
    k.d("Lat.StAHandOverHand", L.StAHandOverHand, kDeg);
    k.d("Lat.tHandOverHand", L.tHandOverHand);
    k.d("Lat.AccuracyCoef", L.AccuracyCoef);
    k.d("Lat.StTrqRequestSensitivity", L.StTrqRequestSensitivity);
    k.d("Lat.StTrqRequestCompCoef", L.StTrqRequestCompCoef);
}

void readLongitudinal(KeyReader& k, tInfo* inf, tZORDrvParam& p)
{
    auto& L = p.Long;
    k.i("Long.Active", L.Active);
    // auto drops the reference, so this is a copy of the group. The fill below writes straight
    // into the record, and a negative speed may turn up after earlier rows are already stored; the
    // copy is what brings them back.
    const auto GG = L;
    // The first negative speed in km/h as written in the file; 0 means none was found.
    double negSpeed = 0;
    int nGG = k.table("Long.GGExp", 3, ZORDrv_nGGExpMax, [&](const double* t, int rows, int r) {
        if (t[r] < 0 && negSpeed == 0)
            negSpeed = t[r];
        L.GGExp_v[r] = (float)(t[r] * kKmh);
        L.GGExp_Acc[r] = (float)t[rows + r];
        L.GGExp_Brake[r] = (float)t[2 * rows + r];
    });
    // The three columns are restored together and nGG is set to -1, so the old count stays with
    // the old rows. Restoring the columns without the count would pair old rows with a new length.
    if (negSpeed < 0) {
        k.refuse("Long.GGExp", negSpeed, "a speed of at least 0 km/h");
        std::copy(std::begin(GG.GGExp_v), std::end(GG.GGExp_v), L.GGExp_v);
        std::copy(std::begin(GG.GGExp_Acc), std::end(GG.GGExp_Acc), L.GGExp_Acc);
        std::copy(std::begin(GG.GGExp_Brake), std::end(GG.GGExp_Brake), L.GGExp_Brake);
        nGG = -1;
    }
    if (nGG >= 0)
        L.nGGExp = nGG;
    k.i("Long.TractionControl", L.TractionControl);
    k.i("Long.UseAccOSpeed", L.UseAccOSpeed);
    k.i("Long.DrivMaxSpeed", L.DrivMaxSpeed);
    k.i("Long.SpeedFromRoad", L.SpeedFromRoad);
    k.i("Long.LatInclFromRoad", L.LatInclFromRoad);

    // driver.CruisingSpeed keeps the key's value in km/h, 0 without the key, while the record's
    // field of the same name is in m/s.
    driver.CruisingSpeed = iGetDoubleDef(inf, "Driver.Long.CruisingSpeed", 0);
    driver.ModelCheckRun = AppStartInfo.ModelCheck != 0;
    // In a model check the driver's own key gives the speed. Otherwise it comes from the
    // simulation parameters, and without those or their key it is 500 km/h, about 138.9 m/s.
    if (driver.ModelCheckRun)
        L.CruisingSpeed = driver.CruisingSpeed * kKmh;
    else
        L.CruisingSpeed =
            (SimCore.SimParam ? iGetDoubleDef(SimCore.SimParam, "DrivMan.InitialCruisingSpeed_kmh", 500) : 500) * kKmh;

    k.d("Long.dtAccBrake", L.dtAccBrake);
    k.i("Long.dtAccBrakeKind", L.dtAccBrakeKind);
    k.d("Long.axMax", L.axMax);
    k.d("Long.axMin", L.axMin);
    k.d("Long.ayMax", L.ayMax);
    // A speed, so it is converted from km/h; Lat.DevMax has the same last name but is taken
    // without conversion.
    k.d("Long.DevMax", L.DevMax, kKmh);
    k.d("Long.tReact", L.tReact);
    k.d("Long.SmoothCoef", L.SmoothCoef);
    k.d("Long.SmoothThrottleLimit", L.SmoothThrottleLimit);
    k.d("Long.AccuracyCoef", L.AccuracyCoef);
    k.d("Long.Road3DRedCoef", L.Road3DRedCoef);
    k.d("Long.Rally_BrakeSlipCoef", L.Rally_BrakeSlipCoef);
    k.d("Long.Rally_SideSlipCoef", L.Rally_SideSlipCoef);
    k.i("Long.Rally_Active", L.Rally_Active);
    k.d("Long.DriveCycle_Coef", L.DriveCycle_Coef);
    k.d("Long.DriveCycle_Tol", L.DriveCycle_Tol, kKmh);
    k.d("Long.DragTorqueBraking", L.DragTorqueBraking);
    k.d("Long.SDVRandom_A", L.SDVRandom_A);   /* km/h in the record too */
    k.d("Long.SDVRandom_f", L.SDVRandom_f);
}

void readShifting(KeyReader& k, tZORDrvParam& p)
{
    auto& S = p.DecShift;
    k.i("DecShift.UseBrakePark", S.UseBrakePark);
    k.d("DecShift.tSwitchGear", S.tSwitchGear);
    k.d("DecShift.tSwitchGear_asCoef", S.tSwitchGear_asCoef);
    k.d("DecShift.tSwitchGear_asCoef_down", S.tSwitchGear_asCoef_down);
    k.d("DecShift.tSwitchGearChange_Coef", S.tSwitchGearChange_Coef);
    k.d("DecShift.tSSNeutralGear", S.tSSNeutralGear);
    k.d("DecShift.nEngineIdle", S.nEngineIdle, kRpm);
    // The result is not needed: a refused or missing table leaves the four arrays as they were,
    // and the number of gears comes from the keys below.
    k.pairs("DecShift.nEngine.Limits", S.nEngMin, kRpm, S.nEngMax, kRpm);
    k.pairs("DecShift.nEngine.Shift", S.nEngUp, kRpm, S.nEngDown, kRpm);
    k.i("DecShift.nFGears", S.nFGears);
    k.i("DecShift.nBGears", S.nBGears);
    // Clamped here because learnedGear() and the line after next rely on the counts. With a valid
    // vehicle configuration, vehicleDriveLine() later replaces both by the vehicle's own.
    S.nFGears = clampCount(S.nFGears, kGears);
    S.nBGears = clampCount(S.nBGears, kGears);
    // A starting value: one learned step per forward gear. readLearned() replaces it by the length
    // of the learned ayMax list, so this group has to be read first.
    p.Learn.nLearn = S.nFGears;
}

void readVehicle(KeyReader& k, tZORDrvParam& p)
{
    auto& V = p.Vehicle;
    // With a valid vehicle configuration the fields already hold what vehicleGeometry() derived,
    // and a key given here overrides it. That is the reverse of the drive line, where the
    // vehicle's values win.
    k.d("Vehicle.LenFront", V.LenFront);
    k.d("Vehicle.LenRear", V.LenRear);
    k.d("Vehicle.Width", V.Width);
    k.d("Vehicle.Mass", V.Mass);
    k.d("Vehicle.Izz", V.Izz);
    k.d("Vehicle.Drv2CarEndFront", V.Drv2CarEndFront);
    k.d("Vehicle.Drv2CarEndRear", V.Drv2CarEndRear);
    k.d("Vehicle.Drv2CarEndLeft", V.Drv2CarEndLeft);
    k.d("Vehicle.Drv2CarEndRight", V.Drv2CarEndRight);
    k.d("Vehicle.MinStartPos", V.MinStartPos);
}

void readLearnSwitches(KeyReader& k, tZORDrvParam& p)
{
    auto& L = p.Learn;
    k.i("Learn.VehicleLimits", L.VehicleLimits);
    k.i("Learn.ControllerDyn", L.ControllerDyn);
    k.i("Learn.NoLaDy", L.NoLaDy);
    k.i("Learn.MaxSpeed", L.MaxSpeed);
    k.i("Learn.KnowlFlag", L.KnowlFlag);
    // Has to follow the reads of both switches, or the keys would set them again. As a result the
    // callback leaves driver.Learning at 0 and sets driver.LearnMaxSpeed instead.
    if (L.MaxSpeed != 0)
        L.VehicleLimits = L.ControllerDyn = 0;   /* learning the maximal speed excludes basic learning */
    k.i("Learn.MinimizeYFlag", L.MinimizeYFlag);
    // The key stands among the learning switches, but its field is in the knowledge group.
    // Driver_KnowledgeWrite writes it back only when full output is asked for.
    k.d("Learn.RaceLearnRate", p.Knowl.Long.RaceLearnRate);
    k.i("Learn.WeakSide", L.WeakSide);
}

/* A list from entry 1 that ok() refuses as a whole, naming its first bad value: the number of
 * values taken, or -1 when the record keeps its list. */
template <class Ok>
int checkedList(KeyReader& k, const char* name, double* dst, double unit, Ok ok, const char* range,
                const char* replacedBy = nullptr)
{
    // Values go to a buffer first, so a refusal leaves dst as it was with nothing to restore.
    // Entries 1 to kGears are used.
    std::vector<double> v(kGears + 2, 0.0);
    double bad = 0;
    bool refused = false;
    // Read without a unit, so that ok() and the message see the file's numbers. For a missing list
    // n is -1, neither loop runs, and -1 is returned.
    const int n = k.list(name, v.data(), 1, kGears);
    for (int g = 1; g <= n && !refused; ++g)
        if (!ok(v[g])) {
            bad = v[g];
            refused = true;
        }
    // With a replacement named, the bad list draws a warning and is still taken, since the
    // vehicle's own values are to overwrite it later. Without one, the list is refused and dst
    // keeps its values.
    if (refused && replacedBy != nullptr) {
        k.replaced(name, bad, range, replacedBy);
    } else if (refused) {
        k.refuse(name, bad, range);
        return -1;
    }
    // The unit is applied here: with kKmh, "36 72" gives dst[1] = 10 and dst[2] = 20.
    for (int g = 1; g <= n; ++g)
        dst[g] = v[g] * unit;
    return n;
}

/* A learned gear number: one of the gearbox's forward gears, or one below them (below 1 for the
 * second, below 2 for the third), which the library takes as not learned and replaces with its
 * warning. Learning the vehicle's limits chooses both gears itself; otherwise a gear beyond the
 * gearbox is no gear the driver could use. */
void learnedGear(KeyReader& k, const tZORDrvParam& p, const char* name, int32_t& field)
{
    int32_t g = field;
    k.n(name, g);
    // With no forward gears known, the limit is the size of the table.
    const int nF = p.DecShift.nFGears > 0 ? p.DecShift.nFGears : kGears;
    // Has no lower bound on purpose of the rule above: in a gearbox of 5, gears 0 and 5 are both
    // taken, while 6 goes on to the cases below.
    if (g <= nF) {
        field = g;
        return;
    }
    // VehicleLimits must already be read, which is why Driver_ParamFileRead calls
    // readLearnSwitches() before readLearned().
    if (p.Learn.VehicleLimits) {
        LogWarnNoteF(EC_Init, "Driver: Value %d of 'Driver.%s' is beyond the gearbox (1..%d), file '%s': learning the "
                 "vehicle limits chooses its own gears", g, name, nF, InfoGetFileName(k.inf()));
        field = g;
        return;
    }
    char range[64];
    std::snprintf(range, sizeof range, "a forward gear 1..%d", nF);
    k.refuse(name, g, range);
}

void readLearned(KeyReader& k, tZORDrvParam& p)
{
    auto& L = p.Learn;
    k.d("Learn.JerkYRed", L.JerkYRed);
    k.i("Learn.PT_Kind", L.PT_Kind);
    // Four values from entry 0, unlike the gear lists, given in percent: 12 is stored as 0.12.
    k.list("Learn.PT_SlipMax", L.PT_SlipMax, 0, 4, kPct);
    k.d("Learn.PT_h_COG", L.PT_h_COG);
    k.d("Learn.nEngineIdle", L.nEngineIdle, kRpm);
    /* the learned engine speeds are spread between idle and this */
    const double idleRpm = L.nEngineIdle / kRpm;
    // The test runs in rpm, so the idle speed just read, or kept, is converted back for it. With
    // an idle of 800, a value of 700 is refused and 6000 is stored as about 628.3 rad/s.
    k.d("Learn.nEngineMax", L.nEngineMax, kRpm, [&](double v) { return v > 0 && v > idleRpm; },
        "above 0 and above Driver.Learn.nEngineIdle");
    k.d("Learn.vIdle", L.vIdle, kKmh);
    k.d("Learn.vMax", L.vMax, kKmh);
    learnedGear(k, p, "Learn.G2GearNo", L.G2GearNo);
    learnedGear(k, p, "Learn.G3GearNo", L.G3GearNo);
    k.d("Learn.vG2nEng025", L.vG2nEng025, kKmh);
    k.d("Learn.vG2nEng075", L.vG2nEng075, kKmh);
    k.d("Learn.axBra_vG2nEng05", L.axBra_vG2nEng05);
    k.d("Learn.axAccG2", L.axAccG2);
    k.d("Learn.axDragG1", L.axDragG1);
    k.d("Learn.tYawPro_YawAcc", L.tYawPro_YawAcc, kDeg);
    k.d("Learn.tYawPro_StWhlA", L.tYawPro_StWhlA, kDeg);
    checkedList(k, "Learn.vnEng05", L.vnEng05, kKmh, atLeast0, "a speed of at least 0 km/h");
    k.list("Learn.axAccMax", L.axAccMax, 1, kGears);
    // The length of this list, and of no other here, sets the number of learned steps.
    // Driver_KnowledgeWrite uses that number for its per-step output, so a file it wrote restores
    // the same count.
    const int nAy = checkedList(k, "Learn.ayMax", L.ayMax, 1, atLeast0, "at least 0 m/s^2");
    if (nAy >= 0)
        L.nLearn = nAy;
    k.list("Learn.StWhlA_ayMax", L.StWhlA_ayMax, 1, kGears, kDeg);
    k.pairs("Learn.Engine.TrqMax", L.Engine.nTrqMax, kRpm, L.Engine.TrqMax, 1);
    // Power stands in the file in kW and in the record in W: 75 becomes 75000.
    k.pairs("Learn.Engine.PwrMax", L.Engine.nPwrMax, kRpm, L.Engine.PwrMax, kKW);
    k.pairs("Learn.nEngine.MaxSpeed", L.nEngine.MaxSpeedMin, kRpm, L.nEngine.MaxSpeedMax, kRpm);
    k.pairs("Learn.nEngine.Standard", L.nEngine.StandardMin, kRpm, L.nEngine.StandardMax, kRpm);
}

// These limits are read whether or not learned knowledge is remembered; readSteerKnowledge() runs
// only when it is.
void readSteerLimits(KeyReader& k, tZORDrvParam& p)
{
    auto& L = p.Knowl.Lat;
    k.d("Knowl.Lat.StWhlAngleMax", L.StWhlAngleMax, kDeg);
    k.d("Knowl.Lat.StWhlAngleVelMax", L.StWhlAngleVelMax, kDeg);
    k.d("Knowl.Lat.StWhlAngleAccMax", L.StWhlAngleAccMax, kDeg);
    k.d("Knowl.Lat.StWhlTorqueMax", L.StWhlTorqueMax);
    k.d("Knowl.Lat.StWhlTorqueVelMax", L.StWhlTorqueVelMax);
}

void readSteerKnowledge(KeyReader& k, tZORDrvParam& p)
{
    auto& L = p.Knowl.Lat;
    k.d("Knowl.Lat.LimitSideSlip", L.LimitSideSlip, kDeg);
    // Applied to the three preview times before conversion: 10 is taken, 11 is refused with an
    // error and the record keeps its time.
    const auto preview = [](double v) { return v <= kPreviewMax; };
    k.d("Knowl.Lat.tPreview", L.tPreview, 1, preview, "at most 10 s");
    k.d("Knowl.Lat.tYawPro", L.tYawPro, 1, preview, "at most 10 s");
    k.d("Knowl.Lat.tPreDyn", L.tPreDyn, 1, preview, "at most 10 s");
    k.d("Knowl.Lat.StWhlTorqueAmplify", L.StWhlTorqueAmplify);
    k.d("Knowl.Lat.StWhlTorqueAmplifyC", L.StWhlTorqueAmplifyC);
    k.d("Knowl.Lat.StWhlTorqueAmplifyV", L.StWhlTorqueAmplifyV);
    k.d("Knowl.Lat.RiderRollAmplify", L.RiderRollAmplify);
}

/* The vehicle-dynamics map: rows up to the first whose speed falls below the one before. */
void readAeroMap(KeyReader& k, tZORDrvParam& p)
{
    auto& A = p.Knowl.Vehicle.Aero;
    int rows = 0;
    // table() calls the fill for each row up to the capacity, so a flag has to hold back the rows
    // after the map's end.
    bool ended = false;
    double negSpeed = 0;
    // A copy of the whole group, factors included. The factors are read before this function is
    // called, so restoring the copy does not lose them.
    const auto kept = A;
    int endRow = 0;
    double endSpeed = 0;
    const int n = k.table("Knowl.Vehicle.Aero", 4, ZORDrv_nAeroMax, [&](const double* t, int total, int r) {
        // Equal speeds are allowed; a lower one ends the map for good. Speeds 0, 50, 100, 80, 120
        // give 3 rows: 80 ends the map, and 120 is dropped although it lies above 100.
        if (ended || (r > 0 && t[r] < t[r - 1])) {
            if (!ended) {
                endRow = r + 1;
                endSpeed = t[r];
            }
            // Set after the first slower row has been recorded, so the warning names that row and
            // not a later one.
            ended = true;
            return;
        }
        /* only the rows taken are speeds of the map; a slower row ends it (below) */
        if (t[r] < 0 && negSpeed == 0)
            negSpeed = t[r];
        // A negative speed in a slower row does not get here: 0, 50, -10 gives a map of 2 rows and
        // the warning, while -10, 0, 50 stores its rows and is then refused as a whole.
        A.v[r] = t[r] * kKmh;
        A.axAccel[r] = t[total + r];
        A.axDecel[r] = t[2 * total + r];
        A.ay[r] = t[3 * total + r];
        rows = r + 1;
    });
    if (negSpeed < 0) {
        k.refuse("Knowl.Vehicle.Aero", negSpeed, "a speed of at least 0 km/h");
        A = kept;
    } else if (n >= 0) {
        // The number of rows accepted, not n, which also counts the rows after the end of the map.
        A.n = rows;
        if (ended)
            LogWarnNoteF(EC_Init, "Driver: Row %d of 'Driver.Knowl.Vehicle.Aero' has the speed %g km/h, below the row "
                     "before, file '%s': the map ends before it, with %d rows", endRow, endSpeed,
                     InfoGetFileName(k.inf()), rows);
    }
}

void readPedalKnowledge(KeyReader& k, tZORDrvParam& p)
{
    auto& L = p.Knowl.Long;
    k.d("Knowl.Long.tStart", L.tStart);
    k.d("Knowl.Long.tPreStart", L.tPreStart);
    k.d("Knowl.Long.StartRpmOffset", L.StartRpmOffset, kRpm);
    k.d("Knowl.Long.dtSwitchGear", L.dtSwitchGear);
    k.d("Knowl.Long.AccPosMax", L.AccPosMax);
    k.d("Knowl.Long.BrakePedalFMax", L.BrakePedalFMax);
    k.d("Knowl.Long.BrakeLeverFMax", L.BrakeLeverFMax);
    k.d("Knowl.Long.ThrottleVelRelease", L.ThrottleVelRelease);
    k.d("Knowl.Long.ThrottleVelPush", L.ThrottleVelPush);
    k.d("Knowl.Long.BrakeVelRelease", L.BrakeVelRelease);
    k.d("Knowl.Long.BrakeVelPush", L.BrakeVelPush);
    k.d("Knowl.Long.ActuatorAccMax", L.ActuatorAccMax);
    k.d("Knowl.Long.ThrottleAmp", L.ThrottleAmp);
    k.d("Knowl.Long.BrakeAmp", L.BrakeAmp);
    k.d("Knowl.Long.ClutchAmp", L.ClutchAmp);
    const auto preview = [](double v) { return v <= kPreviewMax; };
    k.d("Knowl.Long.tPreviewAcc", L.tPreviewAcc, 1, preview, "at most 10 s");
    k.d("Knowl.Long.tPreviewBra", L.tPreviewBra, 1, preview, "at most 10 s");
    k.d("Knowl.Long.tPreEngDyn", L.tPreEngDyn);
    k.d("Knowl.Long.tPreBraDyn", L.tPreBraDyn);
    k.d("Knowl.Long.tPreEngDead", L.tPreEngDead);
    k.d("Knowl.Long.tPreBraDead", L.tPreBraDead);
    k.d("Knowl.Long.ThrottlePfP", L.ThrottlePfP);
    k.d("Knowl.Long.BrakePfP", L.BrakePfP);
    // A row "50 10 8" is stored as about 13.9 m/s, 0.1 and 0.14 rad. The columns are floats, so
    // the product is formed in double and then narrowed.
    const int nSlip = k.table("Knowl.Long.SlipMax", 3, ZORDrv_nSlipMax, [&](const double* t, int rows, int r) {
        L.SlipMax_v[r] = (float)(t[r] * kKmh);
        L.SlipMax_Long[r] = (float)(t[rows + r] * kPct);
        L.SlipMax_Side[r] = (float)(t[2 * rows + r] * kDeg);
    });
    if (nSlip >= 0)
        L.nSlipMax = nSlip;

    auto& V = p.Knowl.Vehicle;
    k.d("Knowl.Vehicle.xJerkMax", V.xJerkMax);
    k.d("Knowl.Vehicle.yJerkMax", V.yJerkMax);
    k.d("Knowl.Vehicle.psiJerkMax", V.psiJerkMax, kDeg);
    k.d("Knowl.Vehicle.t_TPacc", V.t_TPacc);
    k.d("Knowl.Vehicle.LimitSpeed", V.LimitSpeed, kKmh);
    k.d("Knowl.Vehicle.iDiff", V.iDiff);
    /* With the vehicle's data the callback replaces the wheel radius and the ratios by the
     * vehicle's own; without, a radius or ratio no vehicle has is refused. */
    const bool fromVehicle = Vehicle.CfgValid != 0;
    char byRadius[96];
    std::snprintf(byRadius, sizeof byRadius, "the vehicle's own wheel radius, %g m, is taken", Vehicle.WhlRadius);
    // A null text makes checkedList() refuse a bad list; with a text it only warns. The choice
    // follows the same flag by which the callback decides to run vehicleDriveLine().
    const char* byRatios = fromVehicle ? "the vehicle's own gear ratios are taken" : nullptr;
    // Read by hand because there are more outcomes than d() offers: missing (NAN, nothing
    // happens), taken, taken with a warning, or refused.
    const double r = iGetDoubleDef(k.inf(), k.key("Knowl.Vehicle.rWheel"), NAN);
    if (std::isfinite(r) && !(r > 0) && fromVehicle)
        k.replaced("Knowl.Vehicle.rWheel", r, "above 0 m", byRadius);
    if (std::isfinite(r) && (r > 0 || fromVehicle))
        V.rWheel = r;
    else if (std::isfinite(r))
        k.refuse("Knowl.Vehicle.rWheel", r, "above 0 m");
    // The count follows the list, so a list of 5 ratios sets nFGear to 5; a missing or refused one
    // leaves both as they were.
    const int nF =
        checkedList(k, "Knowl.Vehicle.iFGear", V.iFGear, 1, above0, "a forward ratio above 0", byRatios);
    if (nF >= 0)
        V.nFGear = nF;
    /* the learned file writes backward ratios with their sign */
    const int nB = checkedList(k, "Knowl.Vehicle.iBGear", V.iBGear, 1, [](double v) { return v != 0; },
                               "a ratio other than 0", byRatios);
    // Both signs are accepted for backward ratios and only 0 is refused, so -3.5 is stored as it
    // stands.
    if (nB >= 0)
        V.nBGear = nB;
    k.d("Knowl.Vehicle.Aero.Factor_axAccel", V.Aero.Factor_axAccel);
    k.d("Knowl.Vehicle.Aero.Factor_axDecel", V.Aero.Factor_axDecel);
    k.d("Knowl.Vehicle.Aero.Factor_ay", V.Aero.Factor_ay);
    readAeroMap(k, p);
}

void readJunctions(KeyReader& k, tZORDrvParam& p)
{
    auto& J = p.Junction;
    k.i("Junction.No", J.No);
    k.i("Junction.LapDriving", J.LapDriving);
    k.table("Junction.Dir", 1, ZORDrv_nJunctionMax,
            [&](const double* t, int, int r) { J.Dir[r] = (int32_t)std::clamp(t[r], -2147483648.0, 2147483647.0); });
    // Both lists return -1 when missing, and then they do not limit the number of junctions.
    const int nIn = k.list("Junction.s_in", J.s_in, 0, ZORDrv_nJunctionMax);
    const int nOut = k.list("Junction.s_out", J.s_out, 0, ZORDrv_nJunctionMax);
    // Junctions need an entry and an exit, so the shorter list decides: No = 5 with 4 entries and
    // 3 exits gives 3. A longer list does not raise the number.
    if (nIn >= 0 && nIn < J.No)
        J.No = nIn;
    if (nOut >= 0 && nOut < J.No)
        J.No = nOut;
    // Also catches a negative number, and a large one given without either list.
    J.No = clampCount(J.No, ZORDrv_nJunctionMax);
}

void readTraffic(KeyReader& k, tZORDrvParam& p)
{
    auto& T = p.Traffic;
    k.d("Traffic.TimeGapMin", T.TimeGapMin);
    k.d("Traffic.TimeGapMax", T.TimeGapMax);
    k.d("Traffic.DistMin", T.DistMin);
    k.d("Traffic.DistMax", T.DistMax);
    k.d("Traffic.EcoCoef", T.EcoCoef);
    k.d("Traffic.Overtake_Rate", T.Overtake_Rate);
    k.d("Traffic.Overtake_dSpeedMin", T.Overtake_dSpeedMin, kKmh);
}

void readScriptIF(KeyReader& k, tInfo* inf, tZORDrvParam& p)
{
    // Without a script name the function key is not looked at, and the flags and nFunc stay as
    // they are.
    const std::string fname = k.text("LuaIF.FName");
    if (fname.empty())
        return;
    auto& S = p.LuaIF;
    copyCut(S.FName, sizeof S.FName, fname);   /* the field holds 1023 characters */
    const char** lines = iGetTextOpt(inf, "Driver.LuaIF.Function");
    std::string text;
    // The line break after each line keeps a word from forming across two lines. A key without
    // text leaves the string empty, so no flag is set.
    for (int i = 0; lines != nullptr && lines[i] != nullptr; ++i)
        text.append(lines[i]).push_back('\n');
    std::free(lines);
    const struct { const char* word; int32_t* flag; } words[] = {
        {"ManipAxy", &S.ManipAxy}, {"ManipSteer", &S.ManipSteer}, {"ManipSDCV", &S.ManipSDCV}, {"TestFunc", &S.TestFunc}};
    // A plain, case-sensitive search: the word counts wherever it stands, also inside a longer
    // name. nFunc goes up once per word found, however often the word occurs.
    for (const auto& w : words)
        if (text.find(w.word) != std::string::npos) {
            *w.flag = 1;
            ++S.nFunc;
        }
}

/* The whole vehicle's mass (body and unsprung parts, as its yaw inertia is the whole car's): the
 * driver's preview times, learned engine torque and power scale with it. The body's own mass
 * stands in where the vehicle publishes no total. */
double vehicleMass()
{
    // The absolute value is taken, so a mass stored with a negative sign still counts by its size.
    return std::fabs(Vehicle.BodyMassCopy > 0 ? Vehicle.BodyMassCopy : Vehicle.BodyMass);
}

/* Presets of the host on top of the library defaults. */
void presets(tZORDrvParam& p)
{
    // The first layer of the record. In Driver_ParamCallback the vehicle's geometry, the keys and
    // the vehicle's drive line follow in this order, and each may replace what stands here.
    p.DrvFName[0] = '\0';
    for (auto& t : p.Text)
        t[0] = '\0';
    p.MultiStep = 2;
    p.OperatingMode = 0;
    p.CheckIFData = 0;
    p.AccTStep = 1;
    p.OutSdcv = 0;
    p.tStartActivity = 0;
    p.IdentifyEndofCourse = 0;
    p.LapDriving = 1;
    p.Lat.Disabled = 0;
    const bool moto = SimCore.VhclClass == VhclClass_MCycle;
    // Class 2 is the motorcycle. A truck gets 1 if it has a non-zero axle count or a mass of at
    // least 3500 kg, and 0 otherwise; the condition covers both tests, as || binds more tightly
    // than ?:.
    if (moto)
        p.VehicleClass = 2;
    else if (SimCore.VhclClass == VhclClass_Truck)
        p.VehicleClass = Vehicle_nAxle != 0 || vehicleMass() >= 3500 ? 1 : 0;
    else
        p.VehicleClass = 0;
    // A table of one row, at 10 km/h in m/s, so nGGExp must be 1 for it to count.
    p.Long.GGExp_v[0] = 2.7777778f;
    p.Long.GGExp_Acc[0] = p.Long.GGExp_Brake[0] = 1.5f;
    p.Long.nGGExp = 1;
    p.Long.Active = 1;
    // Gearbox kind, power train kind and 5 forward gears hold only where no valid vehicle
    // configuration replaces them.
    p.GBKind = 1;
    p.PTKind = 0;
    p.DecShift.nFGears = 5;
    auto& L = p.Learn;
    // Motorcycles use learned knowledge unless the key says otherwise; for other vehicles the key
    // has to ask for it.
    L.Remember = moto ? 1 : 0;
    L.VehicleLimits = L.ControllerDyn = L.NoLaDy = L.MaxSpeed = 0;
    // Without a manoeuvre record the driver steers by angle. With torque steering a motorcycle
    // gets 2 and other vehicles 1, the same values the callback restores after the key has been
    // read.
    p.Lat.SteerByTorque = driverManUse != nullptr && driverManUse->SteerByTrq ? (moto ? 2 : 1) : 0;
    L.KnowlIdent[0] = L.ResultIdent[0] = '\0';
    p.Long.SpeedFromRoad = 2;
    p.Long.LatInclFromRoad = 1;
    L.KnowlFlag = 1;
    L.MinimizeYFlag = 1;
    p.Knowl.Long.tStart = 0;
    p.Knowl.Long.BrakePedalFMax = p.Knowl.Long.BrakeLeverFMax = 1;
}

/* The vehicle's geometry and drive line, before the keys. */
void vehicleGeometry(tZORDrvParam& p)
{
    const tVehicle& v = Vehicle;
    p.DecShift.nFGears = clampCount(v.nFGears, kGears);
    p.DecShift.nBGears = clampCount(v.nBGears, kGears);
    p.GBKind = v.GBKind;
    p.PTKind = v.PTKind;
    auto& V = p.Vehicle;
    // Absolute values, since these are distances while the axle positions are coordinates that may
    // have either sign.
    V.LenFront = std::fabs(v.AxleXFront);
    V.LenRear = std::fabs(v.AxleXRear);
    /* The driver's reference point is the centre of gravity: axle distance plus overhang. */
    V.Drv2CarEndFront = std::fabs(v.AxleXFront) + std::fabs(v.OverhangFront);
    V.Drv2CarEndRear = std::fabs(v.AxleXRear) + std::fabs(v.OverhangRear);
    V.Drv2CarEndLeft = std::fabs(v.SkinY[0]);
    V.Drv2CarEndRight = std::fabs(v.SkinY[1]);
    // The distance between two coordinates, whatever their order: 0.9 and -0.9 give 1.8.
    V.Width = std::fabs(v.OuterSkin[1] - v.OuterSkin[4]);
    V.Mass = vehicleMass();
    V.Izz = std::fabs(v.BodyI[2][2]);
}

/* The vehicle's drive-line values replace the keys; a wrong one keeps the key's. */
void vehicleDriveLine(tZORDrvParam& p)
{
    // Runs after the keys, so the vehicle's values win. It also runs when the parameter file was
    // refused.
    const tVehicle& v = Vehicle;
    auto& K = p.Knowl.Vehicle;
    if (v.iDiff == 0)
        LogErrF(EC_Init, "Driver Interface: Incorrect drivelane differential ratio, got %.6f", v.iDiff);
    else
        K.iDiff = v.iDiff;
    if (v.WhlRadius >= 0)
        K.rWheel = v.WhlRadius;
    else
        LogErrF(EC_Init, "Driver Interface: Incorrect wheel radius, got %.4f m", v.WhlRadius);
    // Power train kind 6 may come without an idle speed and draws no error; the value from the key
    // or the library stays then too.
    if (v.EngRotvIdle > 0)
        p.DecShift.nEngineIdle = v.EngRotvIdle;
    else if (p.PTKind != 6)
        LogErrF(EC_Init, "Driver Interface: Incorrect idle engine speed, got %8.1frpm", v.EngRotvIdle / kRpm);
    // Limited before use, because the counts serve as copy lengths below.
    const int nF = clampCount(v.nFGears, kGears), nB = clampCount(v.nBGears, kGears);
    p.DecShift.nFGears = K.nFGear = nF;
    p.DecShift.nBGears = K.nBGear = nB;
    // Copies nF + 1 entries, entry 0 included, so that gear g stays at index g: with 5 gears,
    // entries 0 to 5.
    std::copy(v.iFGear, v.iFGear + nF + 1, K.iFGear);
    std::copy(v.iBGear, v.iBGear + nB + 1, K.iBGear);
}

}  // namespace

// Lays the keys over whatever *par already holds, so the caller fills in the presets first.
// Returns 0, also without an identification or with single values refused, and -2 when the format
// or version is not supported; the record is then unchanged.
int Driver_ParamFileRead(tInfo* inf, tZORDrvParam* par)
{
    tZORDrvParam& p = *par;
    const std::string ident = iGetStringDef(inf, "Driver.ParamIdent", "");
    std::string word;
    int version = 0;
    // A name without a number counts as no identification, so the keys are skipped without an
    // error.
    if (scanIdent(ident, word, version) < 2)
        return 0;   /* no identification: presets and vehicle data only */
    if (word != "ZORDriver" && word != "ZOR-DRIVER") {
        LogErrF(EC_Init, "%s: Unsupported parameter format (got '%s', expected '%s %d' or '%s %d')", "Driver",
                ident.c_str(), "ZORDriver", Driver_ParamVersion, "ZOR-DRIVER", Driver_ParamVersionOldest);
        return -2;
    }
    // The range is the same for both names: either one is accepted with a version from the oldest
    // to the current.
    if (version < Driver_ParamVersionOldest || version > Driver_ParamVersion) {
        LogErrF(EC_Init, "Driver: Unsupported parameter version (got '%s', expected '%s %d' or '%s %d')",
                ident.c_str(), "ZORDriver", Driver_ParamVersion, "ZOR-DRIVER", Driver_ParamVersionOldest);
        return -2;
    }

    KeyReader k(inf);
    readControl(k, p);
    // Read ahead of the other groups because it decides which of them are read at all. The order
    // that follows matters too: shifting and learning switches must come before the learned values
    // that are checked against them.
    k.i("Learn.Remember", p.Learn.Remember);
    const bool remember = p.Learn.Remember != 0;
    readCourse(k, p);
    readLateral(k, p);
    readLongitudinal(k, inf, p);
    readShifting(k, p);
    readVehicle(k, p);
    readLearnSwitches(k, p);
    std::vector<std::string> missing;
    if (remember) {
        // Noting is on only around the learned groups, so keys that are optional by nature, such
        // as those of the traffic group, are not reported as missing.
        k.noteMissing(&missing);
        readLearned(k, p);
        k.noteMissing(nullptr);
    }
    // Applies without remembered knowledge as well, when nLearn is still the value from
    // readShifting() or from the library.
    p.Learn.nLearn = clampCount(p.Learn.nLearn, kGears);
    int32_t neng = 1;
    k.i("Learn.NEng_S", neng);
    if (neng != 0 && neng != 1) {
        LogWarnNoteF(EC_Init, "Driver: Value %d of '%s' is no switch (0 or 1), file '%s': taken as 1, the default", neng,
                 "Driver.Learn.NEng_S", InfoGetFileName(inf));
        neng = 1;
    }
    // The record holds the opposite of the key: NEng_S = 1, the default, is stored as 0. The
    // writer turns it round again.
    p.Learn.NoLearnNEng_S = neng == 0 ? 1 : 0;
    readSteerLimits(k, p);
    if (remember) {
        k.noteMissing(&missing);
        readSteerKnowledge(k, p);
        k.noteMissing(nullptr);
    }
    // Read in either case, and between two noted groups, so its absence is not reported.
    k.d("Knowl.Long.tActionMin", p.Knowl.Long.tActionMin);
    if (remember) {
        k.noteMissing(&missing);
        readPedalKnowledge(k, p);
        k.noteMissing(nullptr);
        // Called after the last learned group, so that one message covers all three.
        warnMissingLearned(inf, missing, k.noted());
    }
    readJunctions(k, p);
    readTraffic(k, p);
    readScriptIF(k, inf, p);
    k.i("Traffic.Overtake_Multilane", p.Traffic.Overtake_Multilane);
    return 0;
}

// Builds the record in layers and returns 0, -1 when errors were logged on the way, or -3 when the
// parameter file was refused. The record is complete and copied to driver.Param in each case.
int Driver_ParamCallback(tZORDrvParam* par)
{
    // The sum of both counters is taken before anything is read; at the end only the difference
    // matters, so errors from earlier do not fail this call.
    const int errors0 = iGetErrorCount() + Log_nError;
    std::memset(&driver.Param, 0, sizeof driver.Param);
    std::memset(driver.Lite, 0, sizeof driver.Lite);
    tZORDrvParam& p = *par;
    presets(p);
    if (Vehicle.CfgValid)
        vehicleGeometry(p);

    int rv = 0;
    // The lower bound of 0.01 on the gear change time is applied only when the file was not
    // refused.
    if (Driver_ParamFileRead(SimCore.TestRunInf, par) < 0)
        rv = -3;
    else
        p.DecShift.tSwitchGear = std::max(0.01, p.DecShift.tSwitchGear);
    if (Vehicle.CfgValid)
        vehicleDriveLine(p);

    // Learning runs without splitting the step, so MultiStep and the divisor are both forced to 1,
    // overriding preset and key.
    if (p.Learn.VehicleLimits || p.Learn.ControllerDyn) {
        driver.Learning = 1;
        p.MultiStep = 1;
        driver.StepDivisor = 1;
    } else {
        driver.Learning = 0;
        // A MultiStep of 0 or less leaves the divisor as it was, so it cannot become 0 here.
        if (p.MultiStep > 0)
            driver.StepDivisor = p.MultiStep;
    }
    driver.LearnMaxSpeed = p.Learn.MaxSpeed != 0;
    // Done after the keys, because a key can change the vehicle class as well as the torque
    // switch, and the two have to agree.
    if (p.Lat.SteerByTorque != 0)
        p.Lat.SteerByTorque = p.VehicleClass == 2 ? 2 : 1;
    // Copied only after the last change to the record; a change to *par further down would not
    // reach the driver.
    driver.Param = p;
    // A refused file keeps its -3, although it has logged an error too.
    if (rv == 0 && iGetErrorCount() + Log_nError != errors0)
        rv = -1;
    return rv;
}

namespace {

/* Keys below one prefix of the results object. */
class KeyWriter {
public:
    // A null prefix means none. The reader looks for its keys below "Driver.", so the results can
    // be read back only from under that prefix.
    KeyWriter(tInfo* inf, const char* prefix) : inf_(inf), prefix_(prefix ? prefix : "") {}

    // The format comes from the caller and must hold exactly one conversion for a double.
    void f(const char* name, const char* fmt, double v) { iSetStringF(inf_, key(name), fmt, v); }
    void i(const char* name, int v) { iSetStringF(inf_, key(name), "%d", v); }
    /* values[first .. first+n-1] times unit, tab-separated. */
    void list(const char* name, const char* fmt, const double* values, int first, int n, double unit)
    {
        std::string line;
        char buf[64];
        // The tab goes in front of all values but the first, so the line has none at its end; with
        // n = 0 the key is written with an empty value.
        for (int k = 0; k < n; ++k) {
            std::snprintf(buf, sizeof buf, fmt, values[first + k] * unit);
            if (k > 0)
                line.push_back('\t');
            line.append(buf);
        }
        iSetStringF(inf_, key(name), "%s", line.c_str());
    }
    // Writes the layout that wholeRows() checks: a header starting with '#', which is skipped
    // there, then one row a line. The pointers refer to the strings in rows, which must not change
    // before the call below; the null entry ends the list.
    void block(const char* name, const char* header, const std::vector<std::string>& rows)
    {
        std::vector<const char*> lines;
        lines.reserve(rows.size() + 2);
        lines.push_back(header);
        for (const auto& r : rows)
            lines.push_back(r.c_str());
        lines.push_back(nullptr);
        InfoSetText(inf_, key(name), lines.data());
    }

private:
    // Returns a pointer into the member string, valid until the next key() call.
    const char* key(const char* name)
    {
        key_ = prefix_;
        key_.append(name);
        return key_.c_str();
    }
    tInfo* inf_;
    std::string prefix_;
    std::string key_;
};

template <class... A> std::string fmt(const char* f, A... args)
{
    // Longer text is cut to 127 characters; the result is a string of its own, so the local buffer
    // may go.
    char buf[128];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

/* Per learned step 1..n: two values through f. */
template <class F> std::vector<std::string> stepRows(int n, F f)
{
    // Starts at step 1, matching the record's lists; with n = 0 a block consists of its header
    // alone.
    std::vector<std::string> rows;
    for (int g = 1; g <= n; ++g)
        rows.push_back(f(g));
    return rows;
}

}  // namespace

int Driver_KnowledgeWrite(tInfo* inf, const char* prefix, tZORDrvInst*, tZORDrvParam* par, int fullOutput)
{
    tZORDrvParam& p = *par;
    // Written without the prefix and with the current version, so that Driver_ParamFileRead
    // accepts the file.
    iSetStringF(inf, "Driver.ParamIdent", "%s %d", "ZORDriver", Driver_ParamVersion);
    auto& KL = p.Knowl.Long;
    // Changes the caller's record, not just the output. It has to come before the values are
    // written, and before the table below copies some of them.
    for (double* v : {&KL.BrakePedalFMax, &KL.BrakeLeverFMax, &KL.AccPosMax})
        *v = std::clamp(*v, 0.0, 1.0);

    KeyWriter w(inf, prefix);
    const auto& KV = p.Knowl.Vehicle;
    const auto& KT = p.Knowl.Lat;
    const auto& L = p.Learn;
    constexpr double toDeg = 1 / kDeg, toRpm = 1 / kRpm, toKmh = 3.6;
    w.f("Knowl.Vehicle.xJerkMax", "%.3f", KV.xJerkMax);
    w.f("Knowl.Vehicle.yJerkMax", "%.3f", KV.yJerkMax);
    w.f("Knowl.Vehicle.psiJerkMax", "%.3f", KV.psiJerkMax * toDeg);
    w.f("Knowl.Vehicle.t_TPacc", "%.3f", KV.t_TPacc);
    w.f("Knowl.Long.tStart", "%.3f", KL.tStart);
    w.f("Knowl.Long.tPreStart", "%.3f", KL.tPreStart);
    w.f("Knowl.Long.StartRpmOffset", "%.2f", KL.StartRpmOffset * toRpm);
    w.f("Knowl.Long.tActionMin", "%.3f", KL.tActionMin);
    w.f("Knowl.Long.dtSwitchGear", "%.3f", KL.dtSwitchGear);
    w.f("Knowl.Long.AccPosMax", "%.2f", KL.AccPosMax);
    w.f("Knowl.Long.BrakePedalFMax", "%.2f", KL.BrakePedalFMax);
    w.f("Knowl.Long.BrakeLeverFMax", "%.2f", KL.BrakeLeverFMax);
    // Values that share the three-decimal format. They are copied when the table is built, and
    // only the side slip limit needs a conversion, to degrees.
    const struct { const char* name; double v; } plain3[] = {
        {"Knowl.Long.ThrottleVelRelease", KL.ThrottleVelRelease}, {"Knowl.Long.ThrottleVelPush", KL.ThrottleVelPush},
        {"Knowl.Long.BrakeVelRelease", KL.BrakeVelRelease},       {"Knowl.Long.BrakeVelPush", KL.BrakeVelPush},
        {"Knowl.Long.ActuatorAccMax", KL.ActuatorAccMax},         {"Knowl.Long.ThrottleAmp", KL.ThrottleAmp},
        {"Knowl.Long.BrakeAmp", KL.BrakeAmp},                     {"Knowl.Long.ClutchAmp", KL.ClutchAmp},
        {"Knowl.Lat.tPreview", KT.tPreview},                      {"Knowl.Lat.tYawPro", KT.tYawPro},
        {"Knowl.Lat.tPreDyn", KT.tPreDyn},                        {"Knowl.Lat.StWhlTorqueAmplify", KT.StWhlTorqueAmplify},
        {"Knowl.Lat.StWhlTorqueAmplifyC", KT.StWhlTorqueAmplifyC}, {"Knowl.Lat.StWhlTorqueAmplifyV", KT.StWhlTorqueAmplifyV},
        {"Knowl.Lat.LimitSideSlip", KT.LimitSideSlip * toDeg},    {"Knowl.Long.tPreviewAcc", KL.tPreviewAcc},
        {"Knowl.Long.tPreviewBra", KL.tPreviewBra},               {"Knowl.Long.tPreEngDyn", KL.tPreEngDyn},
        {"Knowl.Long.tPreBraDyn", KL.tPreBraDyn},                 {"Knowl.Long.tPreEngDead", KL.tPreEngDead},
        {"Knowl.Long.tPreBraDead", KL.tPreBraDead},               {"Knowl.Long.ThrottlePfP", KL.ThrottlePfP},
        {"Knowl.Long.BrakePfP", KL.BrakePfP}};
    for (const auto& e : plain3)
        w.f(e.name, "%.3f", e.v);
    w.f("Knowl.Vehicle.iDiff", "%.5f", KV.iDiff);
    w.f("Knowl.Vehicle.rWheel", "%.5f", KV.rWheel);
    // The stored count is limited again before use as a length, since the record comes from the
    // caller.
    w.list("Knowl.Vehicle.iFGear", "%.5f", KV.iFGear, 1, clampCount(KV.nFGear, kGears), 1);
    w.list("Knowl.Vehicle.iBGear", "%.5f", KV.iBGear, 1, clampCount(KV.nBGear, kGears), 1);

    w.f("Learn.JerkYRed", "%.3f", L.JerkYRed);
    w.i("Learn.PT_Kind", L.PT_Kind);
    // Times 100 undoes the reader's percent factor: 0.12 is written as 12.000.
    w.list("Learn.PT_SlipMax", "%.3f", L.PT_SlipMax, 0, 4, 100);
    w.f("Learn.PT_h_COG", "%.3f", L.PT_h_COG);
    w.f("Learn.nEngineIdle", "%.0f", L.nEngineIdle * toRpm);
    w.f("Learn.nEngineMax", "%.0f", L.nEngineMax * toRpm);
    w.f("Learn.vIdle", "%.3f", L.vIdle * toKmh);
    w.f("Learn.vMax", "%.3f", L.vMax * toKmh);
    w.i("Learn.G2GearNo", L.G2GearNo);
    w.i("Learn.G3GearNo", L.G3GearNo);
    w.f("Learn.vG2nEng025", "%.3f", L.vG2nEng025 * toKmh);
    w.f("Learn.vG2nEng075", "%.3f", L.vG2nEng075 * toKmh);
    w.f("Learn.axBra_vG2nEng05", "%.3f", L.axBra_vG2nEng05);
    w.f("Learn.axAccG2", "%.3f", L.axAccG2);
    w.f("Learn.axDragG1", "%.3f", L.axDragG1);
    w.f("Learn.tYawPro_YawAcc", "%.3f", L.tYawPro_YawAcc * toDeg);
    w.f("Learn.tYawPro_StWhlA", "%.3f", L.tYawPro_StWhlA * toDeg);
    // One length for all lists and blocks per step. They have to agree, since the reader takes the
    // number of steps from ayMax alone.
    const int n = clampCount(L.nLearn, kGears);
    w.list("Learn.vnEng05", "%.0f", L.vnEng05, 1, n, toKmh);
    w.list("Learn.axAccMax", "%.2f", L.axAccMax, 1, n, 1);
    // The blanks that pad the second column are separators to the reader, so a row still counts as
    // two values.
    w.block("Learn.Engine.TrqMax", "# 'nEngine [rpm]'\t'Trq [Nm]'", stepRows(n, [&](int g) {
                return fmt("%.0f\t%8.2f", L.Engine.nTrqMax[g] * toRpm, L.Engine.TrqMax[g]);
            }));
    w.block("Learn.Engine.PwrMax", "# 'nEngine [rpm]'\t'Pwr [kW]'", stepRows(n, [&](int g) {
                return fmt("%.0f\t%8.4f", L.Engine.nPwrMax[g] * toRpm, L.Engine.PwrMax[g] / kKW);
            }));
    // Turns the inverted field back into the key's sense: 0 in the record is written as 1.
    w.i("Learn.NEng_S", L.NoLearnNEng_S == 0 ? 1 : 0);
    constexpr const char* nEngHeader = "# 'nEngineMin [rpm]'\t'nEngineMax [rpm]'";
    w.block("Learn.nEngine.MaxSpeed", nEngHeader, stepRows(n, [&](int g) {
                return fmt("%.0f\t%.0f", L.nEngine.MaxSpeedMin[g] * toRpm, L.nEngine.MaxSpeedMax[g] * toRpm);
            }));
    w.block("Learn.nEngine.Standard", nEngHeader, stepRows(n, [&](int g) {
                return fmt("%.0f\t%.0f", L.nEngine.StandardMin[g] * toRpm, L.nEngine.StandardMax[g] * toRpm);
            }));
    w.list("Learn.ayMax", "%.2f", L.ayMax, 1, n, 1);
    w.list("Learn.StWhlA_ayMax", "%.2f", L.StWhlA_ayMax, 1, n, toDeg);
    if (fullOutput)
        w.f("Learn.RaceLearnRate", "%.3f", KL.RaceLearnRate);

    std::vector<std::string> slip;
    // Only the rows in use are written, converted back to km/h, percent and degrees.
    for (int r = 0; r < clampCount(KL.nSlipMax, ZORDrv_nSlipMax); ++r)
        slip.push_back(fmt("%.2f\t%7.2f\t%7.2f", KL.SlipMax_v[r] * toKmh, KL.SlipMax_Long[r] * 100.0,
                           KL.SlipMax_Side[r] * toDeg));
    // The percent sign is passed as an argument, because fmt() would take a bare one as the start
    // of a conversion. The temporary string lives until the call has returned, so its pointer is
    // valid there.
    w.block("Knowl.Long.SlipMax", fmt("# 'Speed [kmh]'\t'LongSlip [%s]'\t'SideSlipAng [deg]'", "%").c_str(), slip);
    const auto& A = KV.Aero;
    w.f("Knowl.Vehicle.Aero.Factor_axDecel", "%.3f", A.Factor_axDecel);
    w.f("Knowl.Vehicle.Aero.Factor_axAccel", "%.3f", A.Factor_axAccel);
    w.f("Knowl.Vehicle.Aero.Factor_ay", "%.3f", A.Factor_ay);
    std::vector<std::string> aero;
    // Rows appear in the order the reader expects: speed, acceleration, deceleration, lateral.
    // Swapping two of them would still read back without a message.
    for (int r = 0; r < clampCount(A.n, ZORDrv_nAeroMax); ++r)
        aero.push_back(fmt("%.2f\t%8.2f\t%8.2f\t%8.2f", A.v[r] * toKmh, A.axAccel[r], A.axDecel[r], A.ay[r]));
    w.block("Knowl.Vehicle.Aero", "# 'v [km/h]'\t'a_accel [m/s^2]'\t'a_decel [m/s^2]'\t'a_lat [m/s^2]'", aero);

    iSetStringF(inf, "FileIdent", "Kestrion-Driver %d", Driver_ParamVersion);
    InfoMoveKeyBefore(inf, nullptr, "FileIdent");
    return 0;
}

int Driver_LearnRequested(tInfo* testRun)
{
    if (testRun == nullptr)
        return 0;
    // Looks at the keys themselves, before a record exists. Learning the maximal speed counts here
    // too, although the callback reports it through LearnMaxSpeed and not through Learning.
    for (const char* key : {"Driver.Learn.VehicleLimits", "Driver.Learn.ControllerDyn", "Driver.Learn.MaxSpeed"})
        if (iGetIntDef(testRun, key, 0) != 0)
            return 1;
    return 0;
}

// Both pointers are written without a test, so neither may be null.
void Driver_GetParamVersions(int* current, int* oldest)
{
    *current = Driver_ParamVersion;
    *oldest = Driver_ParamVersionOldest;
}
