/*
 * Computational core of the satellite navigation sensor: GPS time from a calendar date, the
 * RINEX 2 navigation file reader, the broadcast-ephemeris orbit, elevation and azimuth, and the
 * error models (Gauss-Markov processes, broadcast ionosphere, modified Hopfield troposphere).
 *
 * The reader runs in the test-run start thread; the rest is called from the sensor's update
 * and allocates nothing.
 */
#include "base/Log.h"
#include "platform/Platform.h"
#include "sensors/gnavInt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr double kPi = 3.141592653589793;

// Century years count as leap years when divisible by 400 alone: 2000 is one, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

/* A line of at most 99 characters without its end; the rest of a longer line is dropped so
 * that it cannot pose as the next line. false at the end of the file. */
bool ReadLine(FILE* fp, char (&buf)[100])
{
    if (!std::fgets(buf, sizeof buf, fp))
        return false;
    size_t n = std::strlen(buf);
    // A final line without a line end takes neither branch and is returned as it is. A line of
    // exactly 99 characters fills the buffer before its end is read, and the loop then consumes
    // just that end.
    if (n > 0 && buf[n - 1] == '\n') {
        buf[--n] = '\0';
    } else if (n == sizeof buf - 1) {
        int ch;
        while ((ch = std::fgetc(fp)) != EOF && ch != '\n') {}
    }
    // Files with CR LF ends give the same text as those with LF, so an empty line really has
    // length 0 for the record loop.
    if (n > 0 && buf[n - 1] == '\r')
        buf[--n] = '\0';
    return true;
}

/* The first blank-delimited word at a column; empty when the line is shorter. */
bool WordAtIs(const char* line, size_t col, const char* word)
{
    // The whole word has to match, not just its beginning: "END" is found in "END OF HEADER" but
    // not in "ENDING". A blank at the column gives length 0 and no match.
    size_t n = std::strlen(line);
    if (n <= col)
        return false;
    const char* p = line + col;
    size_t len = std::strcspn(p, " \t");
    return len == std::strlen(word) && std::strncmp(p, word, len) == 0;
}

/* The integer beginning at a column, 0 when there is none. */
long IntAt(const char* line, size_t col)
{
    if (std::strlen(line) <= col)
        return 0;
    // strtol skips leading blanks and stops at the first character that is not a digit, so a
    // right-aligned "  2.10" gives 2.
    return std::strtol(line + col, nullptr, 10);
}

/* One number in the form mantissa D exponent (numbers may touch); advances *p. false when the
 * text there is not of that form. */
bool ParseD(const char** p, double* out)
{
    // Read by hand because strtod does not know the exponent letter D. The mantissa is converted
    // by itself and scaled: "1.5D+01" gives 1.5 * 10 = 15. Both *p and *out are written on success
    // alone, so a caller can go on from the old position after a failure.
    const char* s = *p;
    while (*s == ' ' || *s == '\t')
        ++s;
    const char* m = s;
    if (*s == '+' || *s == '-')
        ++s;
    int digits = 0;
    while (*s >= '0' && *s <= '9') { ++s; ++digits; }
    if (*s == '.') {
        ++s;
        while (*s >= '0' && *s <= '9') { ++s; ++digits; }
    }
    if (digits == 0 || (*s != 'D' && *s != 'd'))
        return false;
    char mant[64];
    size_t ml = static_cast<size_t>(s - m);
    if (ml >= sizeof mant)
        return false;
    std::memcpy(mant, m, ml);
    mant[ml] = '\0';
    ++s;
    const char* x = s;
    if (*s == '+' || *s == '-')
        ++s;
    int xd = 0;
    // The exponent ends at the first character that is not a digit, so in "0.1D-07-0.2D-07" the
    // second minus already starts the next number. At most four digits are taken, which keeps the
    // conversion within int.
    while (*s >= '0' && *s <= '9' && xd < 4) { ++s; ++xd; }
    if (xd == 0)
        return false;
    int ex = static_cast<int>(std::strtol(x, nullptr, 10));
    double v = std::strtod(mant, nullptr) * std::pow(10.0, ex);
    // A large exponent makes pow infinite. The product is then infinite, or NaN for a zero
    // mantissa, and both are refused.
    if (!std::isfinite(v))
        return false;
    *out = v;
    *p = s;
    return true;
}

// Reads n numbers one after another from a column on, by their form rather than by fixed widths.
// When one is missing, the earlier elements of out are already overwritten, so callers pass local
// arrays.
bool ParseDN(const char* line, size_t col, int n, double* out)
{
    if (std::strlen(line) < col)
        return false;
    const char* p = line + col;
    for (int i = 0; i < n; ++i)
        if (!ParseD(&p, &out[i]))
            return false;
    return true;
}

// Lets the unique_ptr close the file on every way out of the readers, including the many error
// returns.
struct FileCloser {
    void operator()(FILE* fp) const { std::fclose(fp); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenNav(const char* path)
{
    /* a pipe or a device as the broadcast file would block the start for ever */
    int err = 0;
    FilePtr fp(Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, &err));
    if (!fp)
        LogErrF(EC_Init, "GNavSensor: Can't open file \"%s\": %s", path, Plat_OpenRegularWhy(err));
    return fp;
}

} // namespace

// Solves E = M + e * sin(E) by putting each result back into the right side. For e below 1 the
// error shrinks at least by the factor e per pass, so the nearly circular orbits of navigation
// satellites need few passes; the limit is 21. The starting value is already close, and for these
// e its denominator stays positive. With e = 0 it is M itself and the first pass ends the loop.
double GNav_Kepler(double M, double e, double tol)
{
    double E = M + e * std::sin(M) / (1.0 - std::sin(M + e) + std::sin(M));
    for (int k = 1; k < 22; ++k) {
        double En = M + e * std::sin(E);
        bool done = std::fabs(En - E) <= tol;
        E = En;
        if (done)
            break;
    }
    return E;
}

// Returns the week, the second of the week and the day of the year. Day 0 is 6 January 1980, a
// Sunday. The week number runs on without a rollover, and no leap seconds are applied here.
void GNav_CalendarToGPSTime(int year, int month, int day, int hour, int minute, int second,
                            int32_t out[3])
{
    static constexpr int kCommon[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static constexpr int kLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    // A month outside 1 to 12 is pulled to the nearest valid one, so the tables are not read out
    // of bounds.
    int mi = month < 1 ? 0 : month > 12 ? 11 : month - 1;
    int doy = day + (IsLeapYear(year) ? kLeap[mi] : kCommon[mi]);
    int y = year - 1;
    // Counts the days of the completed years in blocks of 400, 100, 4 and 1 years. For 1 January
    // 2000 that is 584388 + 109572 + 35064 + 1095 = 730119, less 722819 gives day 7300: week 1042
    // with remainder 6, a Saturday, and 518400 s at midnight.
    long days = (y / 400) * 146097L + ((y % 400) / 100) * 36524L + ((y % 100) / 4) * 1461L
              + (y % 4) * 365L + doy - 1 - 722819L;
    out[0] = static_cast<int32_t>(days / 7);
    out[1] = static_cast<int32_t>(3600L * hour + 60L * minute + second + (days % 7) * 86400L);
    out[2] = doy;
}

// Takes the leap seconds from the seventh line of the file and shifts the sensor's time by them.
// Returns 1 when that carries into the next week, 0 when not, and -1 if the file cannot be opened.
// SecOfWeek is changed in place, so a second call would add them again.
int GNav_ReadLeapSeconds(tGNavSensor* gs)
{
    FilePtr fp = OpenNav(gs->RinexFName);
    if (!fp)
        return -1;
    char line[100] = "";
    for (int i = 0; i < 7; ++i) {
        if (!ReadLine(fp.get(), line)) {
            // A file that is too short leaves an empty line, from which IntAt gives 0 leap
            // seconds.
            line[0] = '\0';
            break;
        }
    }
    gs->LeapSec = static_cast<int32_t>(IntAt(line, 3));
    gs->SecOfWeek += gs->LeapSec;
    // With 604800 s in a week, second 604790 and 18 leap seconds give 604808, which becomes second
    // 8 of the next week.
    if (gs->SecOfWeek >= GNAV_WEEKSEC) {
        gs->SecOfWeek -= GNAV_WEEKSEC;
        gs->DayOfYear += 1;
        gs->Week += 1;
        return 1;
    }
    return 0;
}

// Reads the header by line position, then records of eight lines each. The ephemeris stored for a
// satellite is the last accepted one in the file. On -1 the coefficients and the records before
// the bad line may already be stored.
int GNav_ReadRinexNav(const char* path, int week, int secOfWeek, tGNavSensorPriv* gp)
{
    FilePtr fp = OpenNav(path);
    if (!fp)
        return -1;
    FILE* f = fp.get();
    char line[100];
    int lineNo = 0;
    auto next = [&]() { ++lineNo; return ReadLine(f, line); };
    auto bad = [&](const char* what) {
        LogErrF(EC_Init, "GNavSensor: %s, line %d: %s", path, lineNo, what);
        return -1;
    };

    if (!next())
        return bad("empty file");
    int version = static_cast<int>(IntAt(line, 3));
    if (version != 2) {
        LogErrF(EC_Init, "GNavSensor: Wrong RINEX version! Used version %i, but need version 2.",
                version);
        return -1;
    }
    if (!WordAtIs(line, 20, "NAVIGATION")) {
        LogErrF(EC_Init, "GNavSensor: Incorrect file type! Need Navigation Message File.");
        return -1;
    }
    if (!next() || !next())
        return bad("header ends early");
    // Both sets are parsed into locals first, so the sensor never gets an alpha set without its
    // beta set.
    double alpha[4], beta[4];
    if (!next() || !ParseDN(line, 0, 4, alpha))
        return bad("four ionosphere alpha values expected");
    if (!next() || !ParseDN(line, 0, 4, beta))
        return bad("four ionosphere beta values expected");
    std::memcpy(gp->Alpha, alpha, sizeof alpha);
    std::memcpy(gp->Beta, beta, sizeof beta);
    bool end = false;
    while (next()) {
        if (WordAtIs(line, 60, "END")) {
            end = true;
            break;
        }
    }
    if (!end)
        return bad("no end of header");

    while (next()) {
        if (line[0] == '\0')
            continue;
        if (std::strlen(line) < 22)
            return bad("record line too short");
        // The first 22 columns are cut off into their own string, because the clock value may
        // follow the seconds without a blank and would otherwise be read into them.
        char epoch[23];
        std::memcpy(epoch, line, 22);
        epoch[22] = '\0';
        long v[7];
        char* p = epoch;
        for (long& x : v) {
            char* q;
            // The seconds are written with a decimal; strtol stops at the point and keeps the
            // whole seconds.
            x = std::strtol(p, &q, 10);
            if (q == p)
                return bad("record epoch expected");
            p = q;
        }
        int prn = static_cast<int>(v[0]);
        int yy = static_cast<int>(v[1]);
        if (yy < 0 || yy > 99 || v[2] < 1 || v[2] > 12 || v[3] < 1 || v[3] > 31 || v[4] < 0
            || v[4] > 24 || v[5] < 0 || v[5] > 60 || v[6] < 0 || v[6] > 61)
            return bad("record epoch out of range");
        // Two-digit years from 80 on belong to the 1900s, the others to the 2000s: 99 is 1999 and
        // 24 is 2024.
        int year = (yy >= 80 && yy <= 99) ? 1900 + yy : 2000 + yy;
        int32_t gt[3];
        GNav_CalendarToGPSTime(year, static_cast<int>(v[2]), static_cast<int>(v[3]),
                               static_cast<int>(v[4]), static_cast<int>(v[5]),
                               static_cast<int>(v[6]), gt);
        tGNavEphemeris e{};
        e.PRN = prn;
        e.tocWeek = gt[0];
        e.tocSec = gt[1];
        double clk[3];
        if (!ParseDN(line, 22, 3, clk))
            return bad("clock values in D form expected");
        e.a0 = clk[0];
        e.a1 = clk[1];
        e.a2 = clk[2];
        // Zeroed so that a blank fit interval reads as 0.
        double o[7][4] = {};
        /* Values read per orbit line; the fit interval (second of the last line) may be blank. */
        static constexpr int kCount[7] = {4, 4, 4, 4, 3, 4, 1};
        for (int i = 0; i < 7; ++i) {
            if (!next())
                return bad("record ends early");
            if (!ParseDN(line, 0, kCount[i], o[i]))
                return bad("orbit values in D form expected");
        }
        {
            // The buffer still holds the last orbit line. It is parsed once more from its start to
            // get past the first value, since ParseDN does not report where it stopped; failing
            // here is no error.
            const char* q = line;
            double skip;
            if (ParseD(&q, &skip))
                ParseD(&q, &o[6][1]);
        }
        bool future = gt[1] > secOfWeek && gt[0] >= week;
        // Records are skipped here, after all their lines have been read, so the file stands at
        // the next record. The PRN test also guards the index into Slot below.
        if (future || prn < 1 || prn > GNAV_NSAT)
            continue;
        e.IODE = o[0][0]; e.C_rs = o[0][1]; e.delta_n = o[0][2]; e.M_0 = o[0][3];
        e.C_uc = o[1][0]; e.e = o[1][1]; e.C_us = o[1][2]; e.sqrtA = o[1][3];
        e.toe = o[2][0]; e.C_ic = o[2][1]; e.omega_0 = o[2][2]; e.C_is = o[2][3];
        e.i_0 = o[3][0]; e.C_rc = o[3][1]; e.omega = o[3][2]; e.omegaDot = o[3][3];
        e.iDot = o[4][0]; e.toeWeek = o[4][2];
        e.Accuracy = o[5][0]; e.Health = o[5][1]; e.TGD = o[5][2]; e.IODC = o[5][3];
        e.FitInterval = o[6][1];
        gp->Slot[prn].Eph = e;
    }
    return 0;
}

// Position, velocity and relativistic clock term of a satellite at time t in seconds of the week.
// The ephemeris must have been filled in, since a zero sqrtA is divided by, and e must be below 1.
// The result is in Earth-fixed axes of time t; any rotation for the signal's travel comes
// afterwards through GNav_EarthRotCorr.
void GNav_SatOrbit(double t, tGNavSat* sat, const tGNavEphemeris* eph)
{
    const double GM = WGS84.GM, we = WGS84.OmegaE;
    // Brings the time from the reference epoch into half a week either way, so it works across the
    // week change: t = 100 and toe = 604000 give -603900, which becomes 900 s.
    double tk = t - eph->toe;
    if (tk > 302400.0)
        tk -= 604800.0;
    else if (tk < -302400.0)
        tk += 604800.0;
    double A = eph->sqrtA * eph->sqrtA;
    double n = std::sqrt(GM) / (eph->sqrtA * A) + eph->delta_n;
    double M = eph->M_0 + n * tk;
    double e = eph->e;
    double E = GNav_Kepler(M, e, 1e-10);
    double sE = std::sin(E), cE = std::cos(E);
    double q = std::sqrt(1.0 - e * e);
    // Sine and cosine of the true anomaly share the factor 1 / (1 - e * cos(E)), which is positive
    // and can be left out; atan2 keeps the right quadrant.
    double nu = std::atan2(q * sE, cE - e);
    double phi = nu + eph->omega;
    double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
    // Latitude argument, radius and inclination each get a correction that repeats twice per
    // revolution, hence the double angle in s2 and c2.
    double u = phi + eph->C_us * s2 + eph->C_uc * c2;
    double r = A * (1.0 - e * cE) + eph->C_rs * s2 + eph->C_rc * c2;
    double inc = eph->i_0 + eph->iDot * tk + eph->C_is * s2 + eph->C_ic * c2;
    // Subtracting the Earth's rotation puts the node directly into Earth-fixed axes. The part with
    // toe is needed because omega_0 refers to the start of the week.
    double Om = eph->omega_0 + (eph->omegaDot - we) * tk - we * eph->toe;

    // Follows from differentiating Kepler's equation. The rates below are the time derivatives of
    // the formulas above, term by term, so a change to one has to be repeated in the other.
    double Edot = n / (1.0 - e * cE);
    double nudot = Edot * q / (1.0 - e * cE);
    double udot = nudot * (1.0 + 2.0 * (eph->C_us * c2 - eph->C_uc * s2));
    double rdot = A * e * sE * Edot + 2.0 * nudot * (eph->C_rs * c2 - eph->C_rc * s2);
    double idot = eph->iDot + 2.0 * nudot * (eph->C_is * c2 - eph->C_ic * s2);
    double Omdot = eph->omegaDot - we;

    double cu = std::cos(u), su = std::sin(u), ci = std::cos(inc), si = std::sin(inc);
    double cO = std::cos(Om), sO = std::sin(Om);
    double xp = r * cu, yp = r * su;
    double xpd = rdot * cu - r * udot * su, ypd = rdot * su + r * udot * cu;
    double X = xp * cO - yp * ci * sO;
    double Y = xp * sO + yp * ci * cO;
    sat->PosECEF[0] = X;
    sat->PosECEF[1] = Y;
    sat->PosECEF[2] = yp * si;
    // Derivative of X. The last term comes from the turning node, as the derivative of X by Om is
    // -Y; for Y it is +X.
    sat->VelECEF[0] = xpd * cO - ypd * ci * sO + yp * si * idot * sO - Omdot * Y;
    sat->VelECEF[1] = xpd * sO + ypd * ci * cO - yp * si * idot * cO + Omdot * X;
    sat->VelECEF[2] = ypd * si + yp * ci * idot;
    double F = -2.0 * std::sqrt(GM) / (WGS84.c * WGS84.c);
    // In seconds: for e = 0.01, sqrtA near 5154 and sin(E) = 1 it is about -23 ns.
    sat->RelCorr = F * e * eph->sqrtA * sE;
}

// Row-major with the rows east, north and up; angles in radians. At latitude 0 and longitude 0, up
// is the Earth-fixed x axis, east is y and north is z.
void GNav_EcefToEnuMatrix(double lat, double lon, double out[9])
{
    double sp = std::sin(lat), cp = std::cos(lat), sl = std::sin(lon), cl = std::cos(lon);
    const double m[9] = {-sl, cl, 0, -sp * cl, -sp * sl, cp, cp * cl, cp * sl, sp};
    std::memcpy(out, m, sizeof m);
}

// Fills range, azimuth, elevation, visibility and line of sight from the positions currently
// stored, so it has to be repeated after PosECEF changes. LLH is in radians, while azimuth,
// elevation and the mask are in degrees.
void GNav_SatElevAzim(int prn, tGNavSensor* gs)
{
    tGNavSat& s = gs->Sat[prn];
    double d[3] = {s.PosECEF[0] - gs->ECEF[0], s.PosECEF[1] - gs->ECEF[1],
                   s.PosECEF[2] - gs->ECEF[2]};
    /* The receiver stands still during an update while every satellite is looked at several
     * times: its rotation is kept for the last latitude and longitude. */
    static thread_local double R[9], lat = NAN, lon = NAN;
    // NaN differs from every value, so the first call in a thread computes the matrix.
    if (gs->LLH[0] != lat || gs->LLH[1] != lon) {
        lat = gs->LLH[0];
        lon = gs->LLH[1];
        GNav_EcefToEnuMatrix(lat, lon, R);
    }
    double east = R[0] * d[0] + R[1] * d[1] + R[2] * d[2];
    double north = R[3] * d[0] + R[4] * d[1] + R[5] * d[2];
    double up = R[6] * d[0] + R[7] * d[1] + R[8] * d[2];
    double range = std::sqrt(east * east + north * north + up * up);
    s.geometricRange = range;
    // Avoids dividing by zero when satellite and receiver coincide; the direction is then straight
    // up.
    if (range < 1e-20) {
        s.azim = 0;
        s.elev = 90;
    } else {
        // With east as first argument the angle runs clockwise from north: due east is 90, and due
        // west comes out as -90 and is shifted to 270.
        s.azim = std::atan2(east, north) * 180.0 / kPi;
        s.elev = std::asin(up / range) * 180.0 / kPi;
        if (s.azim < 0)
            s.azim += 360.0;
    }
    s.isVisible = s.elev > gs->ElevationMask;
    double az = s.azim * 0.017453292, el = s.elev * 0.017453292;
    s.LOS[0] = std::sin(az) * std::cos(el);
    s.LOS[1] = std::cos(az) * std::cos(el);
    s.LOS[2] = std::sin(el);
}

// Turns position and velocity into the Earth-fixed axes at reception, as the Earth rotates while
// the signal travels. In 0.07 s that is about 5.1e-6 rad, or some 136 m at the orbit's radius. The
// vectors are changed in place, so a second call turns them further unless GNav_SatOrbit has
// computed them anew.
void GNav_EarthRotCorr(int prn, tGNavSensor* gs, double travelTime)
{
    tGNavSat& s = gs->Sat[prn];
    double a = WGS84.OmegaE * travelTime, c = std::cos(a), sn = std::sin(a);
    for (double* v : {s.PosECEF, s.VelECEF}) {
        double x = c * v[0] + sn * v[1];
        double y = -sn * v[0] + c * v[1];
        v[0] = x;
        v[1] = y;
    }
}

// Standard normal deviate by the polar method: points in a square are drawn until one falls inside
// the unit circle. The second deviate the method offers is not used. All callers share
// gnavSensor.Rng, so an additional call shifts the random sequence of everything after it.
double GNav_Deviate(void)
{
    double u1, u2, s;
    do {
        u1 = 2.0 * Rand_Next(&gnavSensor.Rng) / 2147483647.0 - 1.0;
        u2 = 2.0 * Rand_Next(&gnavSensor.Rng) / 2147483647.0 - 1.0;
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0);
    // At s = 0 the logarithm has no finite value, so the centre gives 0.
    return s == 0.0 ? 0.0 : u1 * std::sqrt(-2.0 * std::log(s) / s);
}

// Advances correlated noise by one step, with f as steps per second. The old value decays and
// fresh noise fills up the variance, so the spread settles at std whatever the step. For corrTime
// 100 s and f = 10, x is 0.001: the old value keeps 99.9 % and the new noise has 4.5 % of std.
double GNav_GaussMarkovStep(double f, double std, double corrTime, double prev)
{
    // Exactly 0 marks a process that has not started yet and gets a random first value.
    if (prev == 0.0)
        prev = std / 6.0 * GNav_Deviate();
    double x = 1.0 / (corrTime * f);
    return prev * std::exp(-x) + std * std::sqrt(1.0 - std::exp(-2.0 * x)) * GNav_Deviate();
}

// Ionospheric delay in seconds. Elevation and azimuth come in degrees, latitude and longitude in
// radians; the model itself works in semicircles, so 90 degrees is 0.5.
double GNav_IonoDelay(double elev, double azim, double lat, double lon, double txTime,
                      const double alpha[4], const double beta[4])
{
    double E = elev / 180.0;
    double A = azim * kPi / 180.0;
    double phiU = lat / kPi, lamU = lon / kPi;
    double psi = 0.0137 / (E + 0.11) - 0.022;
    double phiI = phiU + psi * std::cos(A);
    double cphi;
    // Latitudes beyond 0.416 semicircles, about 75 degrees, are held there, which keeps the
    // division by the cosine away from the pole. The constant is that cosine.
    if (phiI > 0.416 || phiI < -0.416) {
        phiI = phiI > 0 ? 0.416 : -0.416;
        cphi = 0.260841506289897;
    } else {
        cphi = std::cos(phiI * kPi);
    }
    double lamI = lamU + psi * std::sin(A) / cphi;
    double phiM = phiI + 0.064 * std::cos((lamI - 1.617) * kPi);
    // Local time at the point where the signal crosses the ionosphere, 43200 s per semicircle. A
    // longitude of -0.5 at 3600 s gives -18000, which becomes 68400, or 19:00. The second check is
    // needed because a tiny negative value plus 86400 can round to exactly 86400.
    double t = std::fmod(43200.0 * lamI + txTime, 86400.0);
    if (t < 0)
        t += 86400.0;
    if (t >= 86400.0)
        t -= 86400.0;
    // Lengthening of the path at low elevation: about 1.0004 at the zenith and 3.38 at the
    // horizon.
    double F = 1.0 + 16.0 * (0.53 - E) * (0.53 - E) * (0.53 - E);
    double amp = alpha[0] + phiM * (alpha[1] + phiM * (alpha[2] + phiM * alpha[3]));
    if (amp < 0)
        amp = 0;
    double per = beta[0] + phiM * (beta[1] + phiM * (beta[2] + phiM * beta[3]));
    if (per < 72000.0)
        per = 72000.0;
    // Phase of a daily cosine that peaks at 50400 s, 14:00 local time. Its period is at least
    // 72000 s. Outside the daytime half wave a constant 5 ns remains, about 1.5 m.
    double x = 6.283185307179586 * (t - 50400.0) / per;
    if (std::fabs(x) < 1.57)
        return F * (5e-9 + amp * (1.0 - x * x / 2.0 + x * x * x * x / 24.0));
    return F * 5e-9;
}

// Tropospheric delay in metres for an elevation in degrees, as the sum of two layers. Elevations
// below 0 are treated as the horizon.
double GNav_TropoDelay(double elev)
{
    double s = std::sin(elev * kPi / 180.0), c2 = 1.0 - s * s;
    if (elev < 0) {
        s = 0;
        c2 = 1;
    }
    const double Re = 6378.137;
    static constexpr double kH[2] = {42.97388694218283, 11.50540255429806};
    static constexpr double kK[2] = {0.0002683723959044369, 4.9682229801733296e-05};
    double sum = 0;
    for (int part = 0; part < 2; ++part) {
        double h = kH[part];
        double arg = (Re + h) * (Re + h) - Re * Re * c2;
        // Path length in km from the ground to the top of a layer of height h. At the zenith it is
        // h itself; at the horizon the higher layer gives about 742 km.
        double r = arg < 0 ? 0.0 : std::sqrt(arg) - Re * s;
        double a = -s / h;
        double b = -c2 * 7.839257e-05 / h;
        // Coefficients of (1 + a * r + b * r * r) to the fourth power, stored one place up so that
        // al[j] * r^j / j is the integral of each term. At the zenith b is 0 and the integral is h
        // / 5, which gives about 2.42 m for both layers together.
        double al[10] = {0, 1, 4 * a, 6 * a * a + 4 * b, 4 * a * (a * a + 3 * b),
                         a * a * a * a + 12 * a * a * b + 6 * b * b, 0, 0, 0, 0};
        int jmax = 5;
        // The four highest terms all contain b as a factor, so near the zenith they vanish and the
        // sum ends at 5.
        if (b * b > 1e-35) {
            al[6] = 4 * a * b * (a * a + 3 * b);
            al[7] = b * b * (6 * a * a + 4 * b);
            al[8] = 4 * a * b * b * b;
            al[9] = b * b * b * b;
            jmax = 9;
        }
        double rj = 1, acc = 0;
        for (int j = 1; j <= jmax; ++j) {
            rj *= r;
            acc += al[j] * rj / j;
        }
        sum += kK[part] * 1000.0 * acc;
    }
    return sum;
}
