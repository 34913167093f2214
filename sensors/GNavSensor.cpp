/*
 * Satellite navigation sensor: test-run set-up (start time, navigation files, keys,
 * quantities) and the update that synthesises the measurements of every satellite, hides
 * satellites behind traffic objects, fills the channels and calls the receiver solution.
 *
 * New runs in the test-run start thread and prepares everything; Calc (main thread) works on
 * the fixed records only: no allocation, no file access, no formatting.
 */
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "sensors/gnavInt.h"
#include "traffic/Traffic.h"
#include "route/RouteUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Sets up a satellite navigation sensor for a test run and, at a reduced rate during simulation,
// computes satellite states, pseudo-ranges and range rates as seen from a mounted antenna.
// GNavSensor_New clears both global records, derives GPS time from the start time, reads keys and
// navigation data and declares the quantities. GNavSensor_Calc then advances the time, the
// receiver clock and the antenna position before handing the receive time to
// GNav_UpdateSatellites. That function updates the satellites, applies visibility, assigns
// channels, measures and calls the receiver solution. State such as error processes and counters
// lives in the two records, so setup must precede the first Calc.
tWGS84          WGS84;
tGNavSensor     GNavSensor;
// Differs from GNavSensor by the case of one letter. This record holds the settings, ephemeris
// slots, error states and counters that the calculation needs between updates.
tGNavSensorPriv gnavSensor;

namespace {

constexpr const char* kPrefix = "Sensor.GNav";
constexpr const char* kCantGet = "GNavSensor: Can't get parameters for GNavSensor";

int YearLength(int y) { return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 366 : 365; }

// The byte-wise clear also resets the random seed, the error states, HaveFix and the cycle
// counters, so nothing carries over from one test run to the next. Both records must stay plain
// data for memset to be valid.
void ZeroAll()
{
    std::memset(&GNavSensor, 0, sizeof GNavSensor);
    std::memset(&gnavSensor, 0, sizeof gnavSensor);
}

/* The navigation file of a day, resolved in the search directories; the unresolved path when
 * it is not found (the reading then fails with its own message). */
std::string NavPath(int year, int dayOfYear)
{
    char dir[32], file[32];
    // Builds names such as "rinex_2005" for the directory and "brdc0010.05n" for day 1 of 2005.
    // The added 100 keeps the two-digit year non-negative, since % in C++ keeps the sign of its
    // left operand.
    std::snprintf(dir, sizeof dir, "rinex_%i", year);
    /* Two digits of the year: "brdc0010.05n", not "brdc0010.5n". */
    std::snprintf(file, sizeof file, "brdc%03i0.%02in", dayOfYear, ((year % 100) + 100) % 100);
    std::string path = EnvUtils_PathJoin(5, SimCore.Dir.Data, "Sensor", "EphemRinex", dir, file);
    char* found = InfoFindFile(path.c_str(), 0);
    if (!found) {
        LogErrF(EC_Init, "GNavSensor: Rinex file: \"%s\" doesn't exist", path.c_str());
        return path;
    }
    std::string r = found;
    // The found path is heap memory owned by the caller, so it is copied into the string before
    // being released.
    std::free(found);
    return r;
}

int ReadCorrTime(tInfo* inf, const char* suffix, double def, double* out)
{
    std::string key = std::string(kPrefix) + suffix;
    *out = iGetDoubleDef(inf, key.c_str(), def);
    // Zero is rejected as well as negative values, because the correlation time serves as a
    // divisor in the decay exponent of a Gauss-Markov process.
    if (*out <= 0) {
        LogErrF(EC_Init, "GNavSensor: %s has to be positive and non zero.", key.c_str());
        return -1;
    }
    return 0;
}

double GetD(tInfo* inf, const char* suffix, double def)
{
    return iGetDoubleDef(inf, (std::string(kPrefix) + suffix).c_str(), def);
}

int GetB(tInfo* inf, const char* suffix, int def)
{
    return iGetBoolDef(inf, (std::string(kPrefix) + suffix).c_str(), def);
}

// Reads the settings in dependency order: a group's detail keys are read only when its switch is
// on. Details that are not read keep the 0 from ZeroAll, so this must run after it. Returns -1 at
// the first invalid correlation time, leaving the later keys unread.
int ReadKeys(tInfo* inf)
{
    tGNavSensor& gs = GNavSensor;
    tGNavSensorPriv& gp = gnavSensor;
    gs.DirectView = GetB(inf, ".DirectView", 0);
    gs.ElevationMask = GetD(inf, ".ElevationMask", 10);
    gp.RcvClkErrOn = GetB(inf, ".ReceiverClockError.Active", 0);
    if (gp.RcvClkErrOn) {
        gp.RcvClkStd = GetD(inf, ".ReceiverClockError.std", 15);
        gp.RcvClkCorrTime = GetD(inf, ".ReceiverClockError.corrTime", 3600);
        if (gp.RcvClkCorrTime <= 0) {
            LogErrF(EC_Init, "GNavSensor: Correlation time has to be positive and non zero.");
            return -1;
        }
        // A standard deviation of 0 turns the clock error off, which spares Calc the process step.
        // The correlation time is checked first, so a non-positive value is refused even with a
        // zero deviation.
        if (gp.RcvClkStd == 0)
            gp.RcvClkErrOn = 0;
    }
    gp.CommonModeOn = GetB(inf, ".CommonMode.Active", 0);
    if (gp.CommonModeOn) {
        gp.EphErrStd = GetD(inf, ".EphError.std", 3);
        if (ReadCorrTime(inf, ".EphError.corrTime", 1800, &gp.EphErrCorrTime) < 0)
            return -1;
        gp.IonoModelOn = GetB(inf, ".IonoModel.Active", 0);
        // Iono and tropo errors each come from either a model or a random process. The process
        // parameters are therefore required only when the matching model is off.
        if (!gp.IonoModelOn) {
            gp.IonoErrStd = GetD(inf, ".IonoError.std", 5);
            if (ReadCorrTime(inf, ".IonoError.corrTime", 1800, &gp.IonoErrCorrTime) < 0)
                return -1;
        }
        gp.TropoModelOn = GetB(inf, ".TropoModel.Active", 0);
        if (!gp.TropoModelOn) {
            gp.TropoErrStd = GetD(inf, ".TropoError.std", 2);
            if (ReadCorrTime(inf, ".TropoError.corrTime", 3600, &gp.TropoErrCorrTime) < 0)
                return -1;
        }
    }
    gp.RcvNoiseOn = GetB(inf, ".ReceiverNoise.Active", 0);
    if (gp.RcvNoiseOn) {
        gp.NoiseStdPsr = GetD(inf, ".ReceiverNoise.stdPsr", 0.1);
        gp.NoiseStdRr = GetD(inf, ".ReceiverNoise.stdRr", 0.05);
    }
    return 0;
}

// Converts the local start time to GPS week, second of week and day of year, carrying the time
// offset across day, week and year borders. GNavSensor_New needs the year and day to choose the
// navigation file.
void StartTime()
{
    tGNavSensor& gs = GNavSensor;
    int S = Env.StartTime.SecOfDay;
    int32_t g[3];
    GNav_CalendarToGPSTime(Env.StartTime.Year, Env.StartTime.Month, Env.StartTime.Day, S / 3600,
                           (S % 3600) / 60, S % 60, g);
    // The converted time arrives as week, second of week and day of year, in that order.
    int W0 = g[0], T0 = g[1], N0 = g[2];
    int x = static_cast<int>(T0 + 3600.0 * Env.StartTime.DeltaUTC + 3600.0 * Env.StartTime.DST);
    // The offset has moved the start back into the previous week. With T0 = 1800 and DeltaUTC =
    // -2, x is -5400, which gives the week before, second 599400 and one day less.
    if (x < 0) {
        gs.Week = W0 - 1;
        gs.SecOfWeek = x + GNAV_WEEKSEC;
        gs.DayOfYear = N0 - 1;
    } else {
        gs.Week = W0 + x / GNAV_WEEKSEC;
        // The difference of whole days since the start of the week tells how many midnights the
        // offset crossed. With T0 = 603000 and two hours added, x is 610200: 7 - 6 adds one day,
        // the week goes up by one and SecOfWeek becomes 5400.
        gs.DayOfYear = N0 + x / 86400 - T0 / 86400;
        gs.SecOfWeek = x % GNAV_WEEKSEC;
    }
    gs.Year = Env.StartTime.Year;
    if (gs.DayOfYear > YearLength(gs.Year)) {
        gs.DayOfYear -= YearLength(gs.Year);
        gs.Year += 1;
    } else if (gs.DayOfYear < 1) {
        // The year has to be reduced before its length is added, because day 0 is the last day of
        // the previous year: 366 if that was a leap year, otherwise 365.
        gs.Year -= 1;
        gs.DayOfYear += YearLength(gs.Year);
    }
}

// Registers the addresses of members of the global records, so the records must stay in place
// while the quantities exist. ShowDDict must have been read before this call, as it decides
// whether the ephemeris and Klobuchar data are declared too.
void DeclQuants()
{
    tGNavSensor& gs = GNavSensor;
    tGNavSensorPriv& gp = gnavSensor;
    tDDictPrefix* p = DDictPrefixNew("Sensor.GNav.Receiver.Position.");
    DDefVecDouble(p, "ECEF", "m", gs.ECEF, DVA_None);
    DDefVecDouble(p, "ECEF_fromPsr", "m", gs.ECEF_fromPsr, DVA_None);
    DDefVecDouble4(p, "ECEF_Delta", "m", gs.ECEF_Delta, DVA_None);
    DDefVecDouble4(p, "ECEFVel", "m/s", gs.ECEFVel, DVA_None);
    DDefDouble(p, "LLH.Lat", "rad", &gs.LLH[0], DVA_None);
    DDefDouble(p, "LLH.Long", "rad", &gs.LLH[1], DVA_None);
    DDefDouble(p, "LLH.H", "m", &gs.LLH[2], DVA_None);
    DDefDouble(p, "LLH_fromPsr.Lat", "rad", &gs.LLH_fromPsr[0], DVA_None);
    DDefDouble(p, "LLH_fromPsr.Long", "rad", &gs.LLH_fromPsr[1], DVA_None);
    DDefDouble(p, "LLH_fromPsr.H", "m", &gs.LLH_fromPsr[2], DVA_None);
    DDefDouble4(p, "LLH_Delta.Lat", "rad", &gs.LLH_Delta[0], DVA_None);
    DDefDouble4(p, "LLH_Delta.Long", "rad", &gs.LLH_Delta[1], DVA_None);
    DDefDouble4(p, "LLH_Delta.H", "m", &gs.LLH_Delta[2], DVA_None);
    DDictPrefixSet(p, "Sensor.GNav.Receiver.Time.");
    DDefDouble4(p, "GPSWeek", "", &gs.GPSWeek, DVA_None);
    DDefDouble4(p, "yday", "", &gs.yday, DVA_None);
    DDefDouble(p, "secsOfWeek", "sec", &gs.secsOfWeek, DVA_None);
    DDefDouble(p, "ClockError", "m", &gs.ClockError, DVA_None);
    DDefDouble(p, "ClockError_fromPsr", "m", &gs.ClockError_fromPsr, DVA_None);
    DDefDouble4(p, "ClockError_Delta", "m", &gs.ClockError_Delta, DVA_None);
    DDictPrefixSet(p, "Sensor.GNav.Receiver.");
    DDefInt(p, "SatNoOverElevMask", "", &gs.SatNoOverElevMask, DVA_None);
    DDefInt(p, "SatNoDirectView", "", &gs.SatNoDirectView, DVA_None);
    DDefDouble4(p, "XDOP", "", &gs.XDOP, DVA_None);
    DDefDouble4(p, "YDOP", "", &gs.YDOP, DVA_None);
    DDefDouble4(p, "XYDOP", "", &gs.XYDOP, DVA_None);
    DDefDouble4(p, "HDOP", "", &gs.HDOP, DVA_None);
    DDefDouble4(p, "VDOP", "", &gs.VDOP, DVA_None);
    DDefDouble4(p, "GDOP", "", &gs.GDOP, DVA_None);
    DDefDouble4(p, "TDOP", "", &gs.TDOP, DVA_None);
    DDefDouble4(p, "PDOP", "", &gs.PDOP, DVA_None);
    // Channels and satellites are indexed from 1, so the index equals the number in the quantity
    // name and, for satellites, the PRN. Element 0 is not used here.
    for (int c = 1; c <= GNAV_NCHANNEL; ++c) {
        tGNavChannel& ch = gs.Channel[c];
        DDictPrefixSet(p, "Sensor.GNav.Receiver.channel%i.", c);
        DDefInt(p, "PRN", "", &ch.PRN, DVA_None);
        DDefDouble(p, "PseudoRange", "m", &ch.PseudoRange, DVA_None);
        DDefDouble(p, "geometricRange", "m", &ch.geometricRange, DVA_None);
        DDefDouble4(p, "ephError", "m", &ch.ephError, DVA_None);
        DDefDouble4(p, "ionoError", "m", &ch.ionoError, DVA_None);
        DDefDouble4(p, "tropoError", "m", &ch.tropoError, DVA_None);
        DDefDouble(p, "RangeRate", "m/s", &ch.RangeRate, DVA_None);
        DDefDouble4(p, "elev", "deg", &ch.elev, DVA_None);
        DDefDouble4(p, "azim", "deg", &ch.azim, DVA_None);
        DDefDouble4(p, "SatelliteClockOffset", "s", &ch.SatelliteClockOffset, DVA_None);
    }
    for (int s = 1; s <= GNAV_NSAT; ++s) {
        tGNavSat& sat = gs.Sat[s];
        DDictPrefixSet(p, "Sensor.GNav.Sat.sat%i.", s);
        DDefVecDouble(p, "PosECEF", "m", sat.PosECEF, DVA_None);
        DDefVecDouble(p, "VelECEF", "m/s", sat.VelECEF, DVA_None);
        DDefDouble4(p, "elev", "deg", &sat.elev, DVA_None);
        DDefDouble4(p, "azim", "deg", &sat.azim, DVA_None);
        DDefInt(p, "isVisible", "", &sat.isVisible, DVA_None);
        DDefInt(p, "DirectView", "", &sat.DirectView, DVA_None);
    }
    if (gp.ShowDDict) {
        for (int s = 1; s <= GNAV_NSAT; ++s) {
            tGNavEphemeris& e = gp.Slot[s].Eph;
            DDictPrefixSet(p, "Sensor.GNav.RinexData.Sat_Ephemeris.sat%i.", s);
            DDefInt(p, "toc_GPSWeek", "", &e.tocWeek, DVA_None);
            DDefInt(p, "toc_secsOfWeek", "sec", &e.tocSec, DVA_None);
            DDefDouble4(p, "clock_a0", "sec", &e.a0, DVA_None);
            DDefDouble4(p, "clock_a1", "s/s", &e.a1, DVA_None);
            DDefDouble4(p, "clock_a2", "s/s^2", &e.a2, DVA_None);
            DDefDouble4(p, "toe_GPSWeek", "", &e.toeWeek, DVA_None);
            DDefDouble4(p, "toe_secsOfWeek", "sec", &e.toe, DVA_None);
            DDefDouble4(p, "delta_n", "rad/s", &e.delta_n, DVA_None);
            DDefDouble4(p, "M_0", "rad", &e.M_0, DVA_None);
            DDefDouble4(p, "e", "", &e.e, DVA_None);
            DDefDouble4(p, "sqrtA", "sqrt(m)", &e.sqrtA, DVA_None);
            DDefDouble4(p, "omega_0", "rad", &e.omega_0, DVA_None);
            DDefDouble4(p, "omega", "rad", &e.omega, DVA_None);
            DDefDouble4(p, "omegaDot", "rad/s", &e.omegaDot, DVA_None);
            DDefDouble4(p, "i_0", "rad", &e.i_0, DVA_None);
            DDefDouble4(p, "iDot", "rad/s", &e.iDot, DVA_None);
            DDefDouble4(p, "C_uc", "rad", &e.C_uc, DVA_None);
            DDefDouble4(p, "C_us", "rad", &e.C_us, DVA_None);
            DDefDouble4(p, "C_ic", "rad", &e.C_ic, DVA_None);
            DDefDouble4(p, "C_is", "rad", &e.C_is, DVA_None);
            DDefDouble4(p, "C_rc", "m", &e.C_rc, DVA_None);
            DDefDouble4(p, "C_rs", "m", &e.C_rs, DVA_None);
        }
        DDictPrefixSet(p, "Sensor.GNav.RinexData.Klobuchar.");
        static const char* const kA[4] = {"Alpha1", "Alpha2", "Alpha3", "Alpha4"};
        static const char* const kB[4] = {"Beta1", "Beta2", "Beta3", "Beta4"};
        for (int i = 0; i < 4; ++i) {
            DDefDouble4(p, kA[i], "", &gp.Alpha[i], DVA_None);
            DDefDouble4(p, kB[i], "", &gp.Beta[i], DVA_None);
        }
    }
    DDictPrefixDelete(p);
}

/* Pseudo-range and range rate of a satellite from its current state. */
void Measure(tGNavSat& s, const tGNavEphemeris& e, tGNavSensor* gs, tGNavSensorPriv* gp)
{
    const double c = WGS84.c;
    double d[3] = {s.PosECEF[0] - gs->ECEF[0], s.PosECEF[1] - gs->ECEF[1],
                   s.PosECEF[2] - gs->ECEF[2]};
    double rho = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The clock polynomial is evaluated at the TransmitTime stored in the satellite. During the
    // iteration in GNav_SatUpdate that is still the earlier value; in GNav_ChannelMeasure it is
    // the new one.
    double tau = s.TransmitTime - e.tocSec;
    s.SatelliteClockOffset = e.a0 + e.a1 * tau + e.a2 * tau * tau + s.RelCorr;
    // All terms are in metres. A receiver clock error lengthens the range, while a satellite clock
    // running ahead shortens it: an offset of 0.00001 s takes off about 2998 m.
    double PR = s.ionoError + s.tropoError + s.ephError + gs->ClockError + rho
              - c * s.SatelliteClockOffset;
    double RR = gs->ClockDrift;
    // Projects the relative velocity onto the line from receiver to satellite, so a satellite
    // moving away gives a positive rate. The test avoids a division by zero when both positions
    // coincide.
    if (rho > 0)
        for (int i = 0; i < 3; ++i)
            RR += (s.VelECEF[i] - gs->ECEFVel[i]) * d[i] / rho;
    // Fresh noise is drawn on every call, so two calls for the same satellite state give different
    // results and also advance the random sequence.
    if (gp->RcvNoiseOn) {
        PR += gp->NoiseStdPsr * GNav_Deviate();
        RR += gp->NoiseStdRr * GNav_Deviate();
    }
    s.PseudoRange = PR;
    s.RangeRate = RR;
}

/* Hides the satellites whose line of sight crosses a face of a traffic object's envelope. */
void HideBehindTraffic(tGNavSensor& gs)
{
    const double* R = gs.Mount.Pos_0;
    for (int i = 0; i < Traffic.nObjs; ++i) {
        const tTrafficObj* o = Traffic_GetByIdx(i);
        // EnvGlobal is indexed per face below, so objects without it or without faces are left
        // out, as are those in state 0 or not marked as detectable by sensors.
        if (!o || o->State == 0 || !(o->DetectMask & TRAFFIC_DETECT_SENSORS) || !o->EnvGlobal
            || o->Envelope.nFaces < 1)
            continue;
        for (int f = 0; f < o->Envelope.nFaces; ++f) {
            const tContourFace& F = o->EnvGlobal[f];
            double PR[3] = {F.p[0] - R[0], F.p[1] - R[1], F.p[2] - R[2]};
            double nPR = F.n[0] * PR[0] + F.n[1] * PR[1] + F.n[2] * PR[2];
            // Keeps the faces whose normal points towards the antenna by more than a millimetre.
            // Faces seen from behind, or lying in a plane through the antenna, are passed over,
            // which also keeps nPR away from zero for the division below.
            if (!(nPR < -0.001))
                continue;
            for (int p = 1; p <= GNAV_NSAT; ++p) {
                tGNavSat& s = gs.Sat[p];
                if (!s.DirectView)
                    continue;
                const double* d = s.LOS;
                double nd = F.n[0] * d[0] + F.n[1] * d[1] + F.n[2] * d[2];
                /* Only the way towards the satellite: a face behind the antenna hides nothing. */
                double k = nd == 0 ? 0.0 : nPR / nd;
                if (k <= 0)
                    continue;
                double XP[3];
                for (int j = 0; j < 3; ++j)
                    XP[j] = R[j] + k * d[j] - F.p[j];
                double v = F.v[0] * XP[0] + F.v[1] * XP[1] + F.v[2] * XP[2];
                double u = F.u[0] * XP[0] + F.u[1] * XP[1] + F.u[2] * XP[2];
                // The face reaches from 0 to Len along u and HalfExt to both sides along v. The
                // small tolerance lets a ray through a shared edge count as a hit instead of
                // slipping between two faces.
                if (std::fabs(v) < F.HalfExt + 1e-6 && u > -1e-6 && u < F.Len + 1e-6)
                    s.DirectView = 0;
            }
        }
    }
}

} // namespace

int GNavSensor_Init(void)
{
    ZeroAll();
    return 0;
}

int GNavSensor_Cleanup(void)
{
    ZeroAll();
    return 0;
}

tGNavSensor* GNavSensor_GetData(void) { return &GNavSensor; }

// Order matters throughout: the start time selects the navigation files, the keys must be known
// before the quantities are declared, and the records are cleared before anything is stored.
// Returns 0 for an inactive sensor, without declaring quantities, and -1 on failure.
int GNavSensor_New(tInfo* inf)
{
    ZeroAll();
    tGNavSensor& gs = GNavSensor;
    tGNavSensorPriv& gp = gnavSensor;
    gs.Active = Env.GNav.Active;
    if (!gs.Active)
        return 0;
    WGS84 = {299792458.0, 7.2921151467e-05, 6378137.0, 6356752.3142, 0.006694380004260827,
             0.006739496756586903, 3.986005e14};
    // Has to come after ZeroAll, which would otherwise wipe the seed.
    gp.Rng.seed = static_cast<uint32_t>(SimCore_GetRandomSeed());
    // Clearing Active makes GNavSensor_Calc return at once, so a half-prepared sensor is not
    // calculated.
    auto fail = [&]() {
        LogErrF(EC_Init, "%s", kCantGet);
        gs.Active = 0;
        return -1;
    };
    if (BodySensor_ReadMount(inf, kPrefix, &gs.Mount) != 0)
        return fail();
    BodySensor_SetCalcFlags(&gs.Mount, 1);
    if (!GCSOn)
        LogErrF(EC_Init, "GNavSensor: Missing coordinates for road (GCS).");

    StartTime();
    if (ReadKeys(inf) < 0)
        return fail();

    std::string path = NavPath(gs.Year, gs.DayOfYear);
    std::snprintf(gs.RinexFName, sizeof gs.RinexFName, "%s", path.c_str());
    GNav_ReadLeapSeconds(&gs);
    if (gs.DayOfYear > YearLength(gs.Year)) {   /* the leap seconds crossed the year's end */
        gs.DayOfYear -= YearLength(gs.Year);
        gs.Year += 1;
    }
    if (GNav_ReadRinexNav(gs.RinexFName, gs.Week, gs.SecOfWeek, &gp) < 0)
        return fail();
    // A start within the first two hours of a day also reads the previous day's file. For
    // SecOfWeek = 90000, dayStart is 86400 and the limit 93599, so both files are read; for 100000
    // only the file of the day is.
    int dayStart = gs.SecOfWeek / 86400 * 86400;
    if (gs.SecOfWeek <= dayStart + 7199) {
        int y = gs.Year, d = gs.DayOfYear - 1;
        if (d < 1) {
            y -= 1;
            d = YearLength(y);
        }
        std::string prev = NavPath(y, d);
        if (GNav_ReadRinexNav(prev.c_str(), gs.Week, gs.SecOfWeek, &gp) < 0)
            return fail();
    }
    // PRN 0 marks a slot without ephemeris. This is logged but does not stop the run, as
    // GNav_UpdateSatellites skips such slots.
    for (int p = 1; p <= GNAV_NSAT; ++p)
        if (gp.Slot[p].Eph.PRN == 0)
            Log("GNavSensor: Missing data for GPS satellit with pseudo random number %i\n", p);

    // These three are the running time that Calc advances. Week and SecOfWeek stay at the start of
    // the run and serve as its reference.
    gs.GPSWeek = gs.Week;
    gs.secsOfWeek = gs.SecOfWeek;
    gs.yday = gs.DayOfYear;

    int f = SimCore.CycPerSec > 0 ? SimCore.CycPerSec : 1000;
    int N = iGetLongDef(inf, "Sensor.GNav.UpdRate", 10);
    // A rate below 1 becomes one update per second, and a rate above the cycle frequency is
    // limited to it, so CyclesPerUpd is at least 1. With 1000 cycles per second and the default
    // rate of 10, an update runs every 100 cycles.
    if (N < 1) {
        gs.UpdRate = 1;
        gp.CyclesPerUpd = f;
    } else {
        gs.UpdRate = N < f ? N : f;
        gp.CyclesPerUpd = f / gs.UpdRate;
    }
    // Starts the counter one step before its limit, so the first cycle after the offset already
    // performs an update instead of waiting a whole period.
    gp.UpdCount = gp.CyclesPerUpd - 1;
    gp.nCycleOffset = iGetIntDef(inf, "Sensor.GNav.nCycleOffset", 0);
    gp.ShowDDict = iGetIntDef(inf, "Sensor.GNav.ShowDDict", 0);
    DeclQuants();
    return 0;
}

// Finds the state of a satellite at the time its signal left it, for a signal received at h. It
// starts from a travel time of 0.08 s, checks visibility there, steps the random errors and then
// refines the travel time with the pseudo-range from Measure.
void GNav_SatUpdate(double h, int prn, tGNavSensor* gs, tGNavSensorPriv* gp)
{
    tGNavSat& s = gs->Sat[prn];
    tGNavSlot& slot = gp->Slot[prn];
    const tGNavEphemeris& e = slot.Eph;
    const double c = WGS84.c;
    double o = h - 0.08;
    /* The satellite clock is taken at the previous update's transmit time; before the first
     * update there is none, and 0 would put the clock drift of a whole week into the range. */
    if (s.TransmitTime == 0)
        s.TransmitTime = o;
    GNav_SatOrbit(o, &s, &e);
    GNav_EarthRotCorr(prn, gs, 0.08);
    GNav_SatElevAzim(prn, gs);
    // Below the mask no range is needed, so the iteration and the random steps are skipped. The
    // error states stand still until the satellite is visible again. TransmitTime is still
    // updated, so the clock term does not use an old time on its return.
    if (!s.isVisible) {
        s.ionoError = s.tropoError = 0;
        s.TransmitTime = o;
        return;
    }
    if (gp->CommonModeOn) {
        double f = gs->UpdRate;
        // With a deviation of 0 the step is skipped and the state keeps its initial 0. The state
        // lives in the slot because each step builds on the value of the previous update.
        if (gp->EphErrStd != 0)
            slot.EphState = GNav_GaussMarkovStep(f, gp->EphErrStd, gp->EphErrCorrTime, slot.EphState);
        s.ephError = slot.EphState;
        if (!gp->IonoModelOn) {
            if (gp->IonoErrStd != 0)
                slot.IonoState = GNav_GaussMarkovStep(f, gp->IonoErrStd, gp->IonoErrCorrTime,
                                                      slot.IonoState);
            s.ionoError = slot.IonoState;
        }
        if (!gp->TropoModelOn) {
            if (gp->TropoErrStd != 0)
                slot.TropoState = GNav_GaussMarkovStep(f, gp->TropoErrStd, gp->TropoErrCorrTime,
                                                       slot.TropoState);
            s.tropoError = slot.TropoState;
        }
    }
    double M = 0.08;
    // Position and travel time depend on each other: the range gives the transmit time, and that
    // time gives a new orbit position, Earth rotation and elevation. A pseudo-range of 22500 km,
    // for instance, replaces the guess of 0.08 s by about 0.075 s. The limit of ten passes bounds
    // the time spent in a cycle.
    for (int pass = 0; pass < 10; ++pass) {
        if (gp->CommonModeOn && gp->IonoModelOn)
            s.ionoError = c * GNav_IonoDelay(s.elev, s.azim, gs->LLH[0], gs->LLH[1], o, gp->Alpha,
                                             gp->Beta);
        if (gp->CommonModeOn && gp->TropoModelOn)
            s.tropoError = GNav_TropoDelay(s.elev);
        Measure(s, e, gs, gp);
        double V = s.PseudoRange / c;
        o = h - V;
        GNav_SatOrbit(o, &s, &e);
        GNav_EarthRotCorr(prn, gs, V);
        GNav_SatElevAzim(prn, gs);
        if ((M - V) * c < 0.01)
            break;
        M = V;
    }
    // Stored after the loop so that all passes use the same satellite clock time.
    s.TransmitTime = o;
}

// Measures again because the last orbit step in GNav_SatUpdate follows its last Measure. This call
// brings range, rate and clock offset in line with the final position and transmit time, with
// newly drawn noise.
void GNav_ChannelMeasure(int prn, tGNavSensor* gs, tGNavSensorPriv* gp)
{
    Measure(gs->Sat[prn], gp->Slot[prn].Eph, gs, gp);
}

int GNavSensor_Calc(void)
{
    tGNavSensor& gs = GNavSensor;
    tGNavSensorPriv& gp = gnavSensor;
    if (SimCore.State != SCState_Simulate || !gs.Active)
        return 0;
    // Delays the first update by nCycleOffset simulated cycles, so the sensor's updates can be
    // shifted against the simulation start.
    if (gp.OffsetCount < gp.nCycleOffset) {
        gp.OffsetCount++;
        return 0;
    }
    int prev = gp.UpdCount++;
    if (prev != gp.CyclesPerUpd - 1)
        return 0;
    gp.UpdCount = 0;

    const double c = WGS84.c;
    double t = gs.SecOfWeek + SimCore.Time;
    // Time since the last update. Whole weeks already counted in GPSWeek are taken out, because
    // secsOfWeek restarts with every week while t keeps growing.
    double dt = t - (gs.GPSWeek - gs.Week) * GNAV_WEEKSEC - gs.secsOfWeek;
    // A remainder that gets smaller means a border was crossed. For a week of 604800 s, going from
    // 604799.5 by 1 s gives a remainder of 0.5, so the day and the week both advance and
    // secsOfWeek becomes 0.5.
    if (std::fmod(gs.secsOfWeek, 86400.0) > std::fmod(gs.secsOfWeek + dt, 86400.0))
        gs.yday += 1;
    if (std::fmod(gs.secsOfWeek, GNAV_WEEKSEC) > std::fmod(gs.secsOfWeek + dt, GNAV_WEEKSEC)) {
        gs.GPSWeek += 1;
        gs.secsOfWeek = gs.secsOfWeek + dt - GNAV_WEEKSEC;
    } else {
        gs.secsOfWeek += dt;
    }

    /* The first update has no time since a previous one: rates stay 0 instead of dividing by 0. */
    if (gp.RcvClkErrOn) {
        double old = gp.ClockState;
        // Exact discrete step of a first-order Gauss-Markov process. The old value decays by a,
        // and the noise is scaled by sqrt(1 - a * a) so that the long-term deviation stays at
        // RcvClkStd for any step length. With dt = 0, a is 1 and the state does not change.
        double a = std::exp(-dt / gp.RcvClkCorrTime);
        gp.ClockState = old * a + gp.RcvClkStd * std::sqrt(1.0 - a * a) * GNav_Deviate();
        gs.ClockDrift = dt > 0 ? (gp.ClockState - old) / dt : 0.0;
        gs.ClockError = gp.ClockState;
    } else {
        gs.ClockDrift = gs.ClockError = 0;
    }
    // ClockError is in metres, hence the division by c. The result is the receive time corrected
    // for the receiver clock, brought back into one week below because the orbit calculation is
    // given seconds of the week.
    double h = t - gs.ClockError / c;
    while (h > GNAV_WEEKSEC)
        h -= GNAV_WEEKSEC;

    BodySensor_CalcKinSim(&gs.Mount);
    double geo[3] = {0, 0, 0};
    RouteUtils_Fr0ToGeo(gs.Mount.Pos_0, geo);
    // The conversion delivers longitude first, whereas LLH starts with latitude, so the first two
    // values are swapped.
    gs.LLH[0] = geo[1];
    gs.LLH[1] = geo[0];
    gs.LLH[2] = geo[2];
    double sp = std::sin(gs.LLH[0]);
    // Radius of curvature in the prime vertical, used for the closed conversion from latitude,
    // longitude and height to Earth-fixed coordinates. The factor 1 - e2 in the z component
    // accounts for the flattening.
    double N = WGS84.a / std::sqrt(1.0 - WGS84.e2 * sp * sp);
    double ecef[3] = {(N + gs.LLH[2]) * std::cos(gs.LLH[0]) * std::cos(gs.LLH[1]),
                      (N + gs.LLH[2]) * std::cos(gs.LLH[0]) * std::sin(gs.LLH[1]),
                      (N * (1.0 - WGS84.e2) + gs.LLH[2]) * sp};
    /* The first fix has no earlier position to difference against: its velocity is 0, not the
       distance from the Earth's centre over one update. */
    for (int i = 0; i < 3; ++i) {
        // Uses the position of the previous update, so the velocity must be formed before ECEF is
        // overwritten in the next line.
        gs.ECEFVel[i] = gp.HaveFix && dt > 0 ? (ecef[i] - gs.ECEF[i]) / dt : 0.0;
        gs.ECEF[i] = ecef[i];
    }
    gp.HaveFix = 1;
    GNav_UpdateSatellites(h);
    return 0;
}

// Works in passes that build on each other: all satellites are updated first, then visibility is
// settled, channels are assigned, and only then are the assigned satellites measured and the
// solution called.
void GNav_UpdateSatellites(double h)
{
    tGNavSensor& gs = GNavSensor;
    tGNavSensorPriv& gp = gnavSensor;
    gs.SatNoOverElevMask = 0;
    for (int p = 1; p <= GNAV_NSAT; ++p) {
        if (gp.Slot[p].Eph.PRN == 0)
            continue;
        GNav_SatUpdate(h, p, &gs, &gp);
        gs.SatNoOverElevMask += gs.Sat[p].isVisible != 0;
    }
    // Without the traffic check, direct view equals visibility above the elevation mask.
    // Presetting it here also brings back satellites that were hidden in the previous update.
    for (int p = 1; p <= GNAV_NSAT; ++p)
        gs.Sat[p].DirectView = gs.Sat[p].isVisible;
    if (gs.DirectView && Traffic.nObjs > 0)
        HideBehindTraffic(gs);
    gs.SatNoDirectView = 0;
    int ch = 1;
    for (int p = 1; p <= GNAV_NSAT; ++p) {
        if (!gs.Sat[p].DirectView)
            continue;
        gs.SatNoDirectView++;
        // Channels are filled in ascending PRN order. When more satellites are in view than there
        // are channels, the surplus ones are still counted in SatNoDirectView but get no channel.
        if (ch <= GNAV_NCHANNEL)
            gs.Channel[ch++].PRN = p;
    }
    // Channels left over are marked with PRN 0, the value by which the loops below recognise an
    // unused channel.
    for (; ch <= GNAV_NCHANNEL; ++ch)
        gs.Channel[ch].PRN = 0;
    for (int c = 1; c <= GNAV_NCHANNEL; ++c)
        if (gs.Channel[c].PRN)
            GNav_ChannelMeasure(gs.Channel[c].PRN, &gs, &gp);
    // At this point the channels carry only their new PRN; the current ranges are in Sat and are
    // copied to the channels afterwards.
    GNav_ReceiverSolution(gs.SecOfWeek, SimCore.Time);
    for (int c = 1; c <= GNAV_NCHANNEL; ++c) {
        tGNavChannel& C = gs.Channel[c];
        int p = C.PRN;
        if (!p) {
            // Clears the whole channel, so its quantities show 0 instead of the values of the
            // satellite that last used it.
            C = tGNavChannel{};
            continue;
        }
        const tGNavSat& s = gs.Sat[p];
        C.PseudoRange = s.PseudoRange;
        C.RangeRate = s.RangeRate;
        C.elev = s.elev;
        C.azim = s.azim;
        C.geometricRange = s.geometricRange;
        C.TransmitTime = s.TransmitTime;
        C.RelCorr = s.RelCorr;
        C.SatelliteClockOffset = s.SatelliteClockOffset;
        C.ephError = s.ephError;
        C.ionoError = s.ionoError;
        C.tropoError = s.tropoError;
    }
}
