/* The real-time table tire RTTire. */
#include "tire/TireRTTire.h"

#include "base/Log.h"
#include "base/Utils.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "numerics/SplineMap.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "tire/TireStandStill.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Builds a tire instance from a parameter set and a binary table file, then turns wheel state into
// contact forces and torques each step. rtNew checks the kind, reads parameters and tables, and
// may recentre the lateral and aligning tables through calibrate. rtCalc lets the stand-still
// model set slip and slip angle, looks the forces up at friction-scaled combined slip, lags them
// and adds rolling resistance. The relaxed forces and turn-slip state live in the instance, so
// calls for one tire must follow in time order, and a call with dt <= 0 seeds the relaxed forces.
constexpr uint32_t kMagic = 0x88223303u;
/* A file of the other byte order starts with the swapped magic. Files that carry 0x03322888, the
 * value long given for it, are taken as swapped too. */
constexpr uint32_t kMagicSwapped = 0x03332288u;
constexpr uint32_t kMagicSwappedOld = 0x03322888u;
// Twelve bytes hold eleven characters and the closing NUL, and the NUL is compared too, so a
// longer ident with the same start is rejected.
constexpr char kIdent[12] = "ZOR-TIRE/RT";
constexpr int32_t kFileVersion = 2;
constexpr size_t kHeaderSize = 180;
constexpr int kKindVersion = 3;
// Turns camber offsets given per degree into offsets per radian, the unit InclinAngle is used in.
constexpr double kDegPerRad = 57.29577951;

/* What tables 1 to 4 hold, for the message of a missing one. */
const char* const kTableWhat[RTTIRE_NTABLES] = {nullptr, "lateral", "longitudinal accelerating",
                                                "longitudinal braking", "aligning torque"};

uint32_t word(const unsigned char* p, bool swap)
{
    // Copied bytewise because a header offset in a char buffer has no promised alignment for a
    // 32-bit read.
    uint32_t u;
    std::memcpy(&u, p, 4);
    return swap ? __builtin_bswap32(u) : u;
}

struct FileClose {
    void operator()(FILE* fp) const { std::fclose(fp); }
};

// Gives a printable name in each case, so the messages can hand the result to %s without a null
// check.
const char* fileNameOf(tInfo* inf)
{
    const char* n = InfoGetFileName(inf);
    return n && std::strcmp(n, "(no associated file)") != 0 ? n : "(unknown)";
}

/* Table lookup of the file's format; a table never absent after New. */
inline double lookup(const tRTTireTables& t, int i, double fz, double x)
{
    return t.Format == 1 ? LinMap2D_Eval(t.Lin[i], fz, x) : SplineMap2D_Eval(t.Spl[i], fz, x);
}

/* Magnitude h of the combined slip vector (sin|a|, cos|a| s) and its direction beta, 0 for pure
 * longitudinal and pi/2 for pure lateral slip, pi - beta when braking. */
inline void combinedSlip(double a, double s, double* h, double* beta)
{
    // The load never enters here: h runs from 1e-8 to 1 and beta from 0 to pi. For a = 0.1, s =
    // -0.1: S = 0.0998, C s = -0.0995, h = 0.141, S/h = 0.708, b = 0.787, and beta = pi - 0.787 =
    // 2.355.
    const double S = std::sin(std::fabs(a)), C = std::cos(std::fabs(a));
    double hh = std::hypot(S, C * s), Sp;
    // The floor avoids 0/0 at zero slip, where beta comes out as 0 for s = 0.
    if (hh < 1e-8) {
        Sp = S / 1e-8;
        hh = 1e-8;
    } else if (hh > 1) {
        // Capped at 1 because rtCalc takes asin(h), which would be NaN above it; this happens for
        // large |s|, such as a spinning wheel.
        hh = 1;
        Sp = S;
    } else {
        Sp = S / hh;
    }
    // Rounding can carry the quotient a hair past 1, where asin gives NaN.
    double b = std::asin(std::clamp(Sp, -1.0, 1.0));
    if (s < 0)
        b = M_PI - b;
    *h = hh;
    *beta = b;
}

// Zero counts as positive, so a product with this sign never vanishes by it.
inline double signOf(double v) { return v < 0 ? -1 : 1; }

/* Table i of format 1 rebuilt as value(x1, x2) + off on the slip points shifted by -alpha0. An
 * equidistant axis stays equidistant, a listed one listed, so that uneven slip points keep their
 * values. NULL when the grid can't be made. */
LinMap2D* rebuilt(const LinMap2D* m, double off, double alpha0)
{
    const int32_t n1 = LinMap2D_GetX1Count(m), n2 = LinMap2D_GetX2Count(m);
    std::unique_ptr<MData, void (*)(MData*)> md(MData_New(n1, n2, 0, 1), MData_Delete);
    if (!md)
        return nullptr;
    for (int32_t i = 0; i < n1; i++)
        MData_SetX1Value(md.get(), i, (float)LinMap2D_GetX1Value(m, i));
    for (int32_t j = 0; j < n2; j++) {
        // The value is read at the old point and stored at the shifted one, so new(x - alpha0) =
        // old(x) + off: with alpha0 = 0.01 the value at 0.05 moves to 0.04. The source table is
        // left as it is, and the caller owns the result.
        const double x2 = (float)LinMap2D_GetX2Value(m, j);
        MData_SetX2Value(md.get(), j, x2 - alpha0);
        for (int32_t i = 0; i < n1; i++)
            MData_SetValue(md.get(), i, j, 0, 0,
                           LinMap2D_Eval(m, (float)LinMap2D_GetX1Value(m, i), x2) + off);
    }
    return LinMap2D_NewFromMData(md.get(), m->x1InvStep != 0 ? 1 : 0, m->x2InvStep != 0 ? 1 : 0);
}

/* Centres the lateral table of format 1 at the crossing of its 30 % and 80 % load curves, where
 * ply steer and conicity show as a common force offset, and moves that offset into FyOff, MzOff. */
void calibrate(tTireRTTire* rt)
{
    LinMap2D* fy = rt->Tab.Lin[1];
    LinMap2D* mz = rt->Tab.Lin[4];
    // Lm is 0.55 of the maximum load. A lateral force of at most 5 N there at zero slip angle
    // counts as centred, and the tables stay as read.
    const double L1 = 0.3 * rt->FLoadMax, L2 = 0.8 * rt->FLoadMax, Lm = (L1 + L2) / 2;
    if (std::fabs(LinMap2D_Eval(fy, Lm, 0)) <= 5)
        return;
    // The search starts at -3 degrees and only moves upwards, for at most 1001 steps; if the
    // curves never come within 1 N, nothing is changed.
    double alpha = -0.052359876;
    bool found = false;
    for (int i = 0; i < 1001 && !found; i++) {
        const double P = LinMap2D_Eval(fy, L1, alpha), Q = LinMap2D_Eval(fy, L2, alpha);
        const double R = std::fabs(P - Q);
        // The step is 1e-4 degree per newton of difference, at most 0.5 degree: a gap of 2000 N
        // moves 0.2 degree, and 5000 N or more the full half degree. It shrinks towards the
        // crossing, so the crossing is approached finely.
        alpha += R * 1e-4 < 0.5 ? R * 1e-4 * 0.017453292 : 0.008726646;
        if (R <= 1) {
            rt->Alpha0 = alpha;
            rt->FyOff = -P;
            rt->MzOff = LinMap2D_Eval(mz, L1, alpha);
            found = true;
        }
    }
    if (!found)
        return;
    // Both tables are rebuilt before either old one is freed, so a failure can still fall back to
    // the pair as read. rtCalc looks up at the angle less Alpha0 and adds FyOff and MzOff back
    // outside the combined-slip factor sin(beta), so pure lateral slip at unit stiffness and
    // friction keeps the force of the file.
    LinMap2D* nfy = rebuilt(fy, rt->FyOff, rt->Alpha0);
    LinMap2D* nmz = rebuilt(mz, -rt->MzOff, rt->Alpha0);
    if (!nfy || !nmz) {
        /* keep the tables as read; the offsets alone would shift them twice */
        LinMap2D_Delete(nfy);
        LinMap2D_Delete(nmz);
        rt->Alpha0 = rt->FyOff = rt->MzOff = 0;
        return;
    }
    LinMap2D_Delete(fy);
    LinMap2D_Delete(mz);
    rt->Tab.Lin[1] = nfy;
    rt->Tab.Lin[4] = nmz;
}

/* Frees an instance whether or not the class has taken its road handle and attachment. */
void freeInstance(tTireRTTire* rt)
{
    // The attached parts go first because their pointers live in the instance; the temporary
    // unique_ptr in the last statement then destroys the instance itself. rtNew relies on this for
    // half-built instances, rtDelete for finished ones.
    if (!rt)
        return;
    TireCPMod_Delete(rt->CPMod);
    rt->CPMod = nullptr;
    TireCommon_FreeRoad(rt);
    TireStandStill_Delete(rt->StandStill);
    rt->StandStill = nullptr;
    RTTire_FreeTables(&rt->Tab);
    std::unique_ptr<tTireRTTire>{rt};
}

struct InstanceFree {
    void operator()(tTireRTTire* rt) const { freeInstance(rt); }
};

/* Reads the table file by its path; 0 or -1 after the message. */
int readTableFile(tTireRTTire* rt, const char* path)
{
    rt->BinFName = path;
    // The time is taken before the file is opened, so it cannot be newer than the data read;
    // rtParamsChanged compares against it.
    rt->BinModTime = EnvUtils_FileModTime(path);
    int err = 0;
    std::unique_ptr<FILE, FileClose> fp(Plat_OpenRegular(path, PLAT_INPUT_FILE_MAX, &err));
    if (!fp) {
        LogErrF(EC_Init, "Can't open RTTire BinFile ('%s')", path);
        if (err != ENOENT)
            LogErrF(EC_Init, "RTTire BinFile '%s': %s", path, Plat_OpenRegularWhy(err));
        return -1;
    }
    return RTTire_ReadTables(fp.get(), path, &rt->Tab);
}

void* rtNew(tInfo* inf, const char* dir, int tireNo, int side, int twin)
{
    char label[64];
    std::snprintf(label, sizeof label, "Tire %d %s", tireNo, "RTTire");
    // Both error counts are noted here and compared at the end, so an error logged by a parameter
    // reader whose result isn't checked still fails the instance.
    const int nErr0 = Log_nError;
    const int nGet0 = iGetErrorCount();
    const char* fname = fileNameOf(inf);

    const std::string ident = iGetStringDef(inf, "FileIdent", "");
    char kind[128] = "";
    int ver = 0;
    // The width 127 leaves room for the NUL in kind. A kind without a number passes this test with
    // ver still 0 and is then refused by the version check.
    if (std::sscanf(ident.c_str(), "Kestrion-Tire-%127s %d", kind, &ver) < 1) {
        LogErrF(EC_Init, "%s: Wrong syntax in tire kind information (FileIdent=%s, file '%s')",
                label, ident.c_str(), fname);
        return nullptr;
    }
    if (std::strcmp(kind, "RTTire") != 0) {
        LogErrF(EC_Init, "%s: Tire with wrong Kind (got '%s', expected '%s %d', file '%s')",
                label, ident.c_str(), "RTTire", kKindVersion, fname);
        return nullptr;
    }
    if (ver != kKindVersion) {
        LogErrF(EC_Init, "%s: Tire model '%s' with wrong version (got %d, expected %d, file '%s')",
                label, kind, ver, kKindVersion, fname);
        return nullptr;
    }

    // From here an early return frees whatever has been built so far through freeInstance.
    std::unique_ptr<tTireRTTire, InstanceFree> rt(std::make_unique<tTireRTTire>().release());
    TireCommon_Init(rt.get());
    rt->TireNo = tireNo;
    rt->Side = side;
    rt->Twin = twin;
    if (TireCommon_Read(rt.get(), inf, tireNo, side, twin) != 0)
        return nullptr;

    const auto get = [inf](const char* key, double def) { return iGetDoubleDef(inf, key, def); };
    rt->MuRoad = iGetDouble(inf, "muRoad");
    if (rt->RollResistKind == TireRollResist_TrqLoadVel) {
        rt->RRPress = get("RollResist.TrqLoadVel.Press", 220);
        rt->RRa = get("RollResist.TrqLoadVel.a", 0.1);
        rt->RRb = get("RollResist.TrqLoadVel.b", 2e-4);
        rt->RRc = get("RollResist.TrqLoadVel.c", 4e-7);
        rt->RRalpha = get("RollResist.TrqLoadVel.alpha", -0.5);
        rt->RRbeta = get("RollResist.TrqLoadVel.beta", 1.04);
    }
    rt->Inclin2Alpha = get("InclinAngle2Alpha", 0);
    rt->Inclin2Trq_x = get("InclinAngle2Trq_x", 0);
    // 10 N per degree becomes about 573 N/rad.
    rt->Inclin2OffsetFy = get("InclinAngle2OffsetFy", 0) * kDegPerRad;
    rt->Inclin2OffsetMz = get("InclinAngle2OffsetMz", 0) * kDegPerRad;
    rt->TSMzMax = get("TurnSlip.MzMax", 0);
    rt->TScMz = get("TurnSlip.cMz", 0);
    rt->TSAlpha2Mz = get("TurnSlip.Alpha2Mz", 0);
    // The floor keeps the lengths positive; AlignLength is also a plain divisor in the turn-slip
    // rate.
    rt->LongLength = std::max(0.008, get("LongFrc.Length", 0.05));
    rt->SideLength = std::max(0.008, get("SideFrc.Length", 0.1));
    rt->AlignLength = std::max(0.008, get("AlignTrq.Length", 0.05));
    rt->vStandStill = get("StandStill.vMax", 0.25);
    rt->LongStiff = get("LongFrc.Stiffness", 1);
    rt->SideStiff = get("SideFrc.Stiffness", 1);
    rt->AlignStiff = get("AlignTrq.Stiffness", 1);
    /* A friction of 0 the tables were made for would scale every force to infinity. */
    if (InfoGetKeyKind(inf, "muRoad") != INFO_KEY_NONE && !(rt->MuRoad > 0))
        LogErrF(EC_Init, "%s: muRoad must be positive (file '%s')", label, fname);

    const std::string madeFor = iGetStringDef(inf, "Side", "");
    // Side 1 is the left side and any other value counts as right; without a Side key, or with
    // another word, the data is used unmirrored.
    if ((madeFor == "left" && side != 1) || (madeFor == "right" && side == 1)) {
        rt->Mirror = 1;
        // rtCalc multiplies the whole lateral force and aligning torque by -1 for a mirrored tire.
        // Negating the camber offsets here cancels that, so their contribution keeps the sign it
        // was given with, while FyOff and MzOff do change sign.
        rt->Inclin2OffsetFy = -rt->Inclin2OffsetFy;
        rt->Inclin2OffsetMz = -rt->Inclin2OffsetMz;
    }

    rt->Tab.Format = 1;
    if (const char* bin = iGetString(inf, "BinFName")) {
        const std::string joined = EnvUtils_PathJoin(2, dir ? dir : "", bin);
        // The found path is released with free. If nothing is found, the joined path is tried, so
        // that the open error names it.
        std::unique_ptr<char, decltype(&std::free)> found(InfoFindFile(joined.c_str(), 0),
                                                           &std::free);
        if (readTableFile(rt.get(), found ? found.get() : joined.c_str()) != 0)
            return nullptr;
    }

    rt->StandStill = TireStandStill_New(inf);
    if (!rt->StandStill)
        return nullptr;
    Num_SmoothSatInit(&rt->TSSat, rt->TScMz, rt->TSMzMax);

    // Format 2 fills no Lin entries and is never recentred, so its Alpha0, FyOff and MzOff stay 0.
    if (rt->Tab.Format == 1 && rt->Tab.Lin[1] && rt->Tab.Lin[4])
        calibrate(rt.get());

    if (iGetErrorCount() != nGet0 || Log_nError != nErr0) {
        LogErrF(EC_Init, "%s: Initialization failed, file '%s'", label, fname);
        return nullptr;
    }
    // Converted to the base before it becomes void*, because rtCalc, rtDelete and rtParamsChanged
    // cast back through tTireCommon; the pointer types must match on both sides.
    return static_cast<tTireCommon*>(rt.release());
}

int rtCalc(void* inst, void* vIF, double dt)
{
    auto* rt = static_cast<tTireRTTire*>(static_cast<tTireCommon*>(inst));
    auto* IF = static_cast<tTireIF*>(vIF);
    const int mode = IF->TireCalcMode;
    // The preparation modes leave before the relaxation and turn-slip states are touched.
    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrientation)
        return 0;
    const tRTTireTables& T = rt->Tab;
    const double Fz = IF->Frc_W[2];
    const double vx = IF->P_v0_W[0], avx = std::fabs(vx);
    const double sgnM = rt->Mirror ? -1 : 1;

    IF->rBelt_eff = rt->KinRollRadius;
    // Must be set before the stand-still call, which forms slip from vBelt less the forward speed.
    IF->vBelt = rt->KinRollRadius * IF->Rim_rotv;

    // Similarity scaling: slip is stretched by g and force shrunk by f. With a road at 0.5 and
    // tables made at 1, f = 0.5 and g = 2, so the initial slope (0.5 * 2 = 1) is kept and the peak
    // halves. At f = 0 the large g stands in for 1/0.
    const double f = IF->muRoad / rt->MuRoad;
    const double g = f == 0 ? 1e8 : 1 / f;

    // Sets Slp and Alpha, so both are read only after it; when it returns -1 they keep their
    // previous values.
    TireStandStill_Calc(rt->StandStill, IF, dt);   /* its road-normal error is of no concern here */
    const double s = IF->Slp;

    /* longitudinal */
    const double a1 = rt->Inclin2Alpha * IF->InclinAngle + IF->Alpha;
    double h1, beta1;
    combinedSlip(a1, s, &h1, &beta1);
    const double x = g * h1;
    double F0;
    // Slip in the direction of travel drives, slip against it brakes; speeds down to -0.01 m/s
    // still count as forward. The minus on the braking lookup leaves the sign of the force to
    // cos(beta1), which is negative for s < 0.
    if ((vx >= -0.01 && s >= 0) || (vx < -0.01 && s < 0))
        F0 = lookup(T, 2, Fz, x) * f;
    else
        F0 = -lookup(T, 3, Fz, -x) * f;
    double Fx = std::cos(beta1) * rt->LongStiff * F0;

    /* lateral */
    double a2 = a1, h2 = h1, beta2 = beta1;
    if (rt->Alpha0 != 0) {
        // Follows the shift made by calibrate; in a mirrored tire the angle is negated later by
        // sgnM, so the shift is added here to come out as a subtraction.
        a2 = rt->Mirror ? a1 + rt->Alpha0 : a1 - rt->Alpha0;
        combinedSlip(a2, s, &h2, &beta2);
    }
    // sin(beta) is never negative, so the side of the force comes from this sign. In format 2 it
    // follows Alpha alone, and camber then acts only on the size of the slip.
    const double sgn2 = T.Format == 1 ? signOf(a2) : signOf(IF->Alpha);
    const double phi = std::asin(h2) * g * sgnM;
    F0 = lookup(T, 1, Fz, sgn2 * phi) * f;
    double Fy = (rt->Inclin2OffsetFy * IF->InclinAngle - rt->SideStiff * std::sin(beta2) * F0 +
                 rt->FyOff) * sgnM;

    /* aligning */
    double a3 = a2, h3 = h2, beta3 = beta2;
    if (rt->Inclin2Alpha != 0) {
        // Takes the camber part out twice, so it acts on the aligning torque with the opposite
        // sign: Alpha + c becomes Alpha - c.
        a3 = a2 - 2 * rt->Inclin2Alpha * IF->InclinAngle;
        combinedSlip(a3, s, &h3, &beta3);
    }
    const double sgn3 = T.Format == 1 ? signOf(a3) : signOf(IF->Alpha);
    const double phi3 = std::asin(h3) * g * sgnM;
    const double M0 = lookup(T, 4, Fz, sgn3 * phi3);
    double Mz = f * M0 * std::sin(beta3) * rt->AlignStiff +
                rt->Inclin2OffsetMz * IF->InclinAngle + rt->MzOff;

    /* turn slip */
    const bool turnSlip = rt->TScMz != 0 && rt->TSMzMax != 0;
    if (turnSlip) {
        double& z = rt->TSState;
        // 1 at rest, falling along a cosine to 0 at vStandStill. Below that speed, growth of z
        // away from zero is slowed by the square of the last torque over its maximum, so turning
        // on the spot winds up towards the limit; unwinding is not slowed.
        const double fade = avx < rt->vStandStill
                                ? (std::cos(M_PI * vx / rt->vStandStill) + 1) / 2 : 0;
        // Settles at z = Rim_turnv / avx, the path curvature.
        double rate = (IF->Rim_turnv - avx * z) / rt->AlignLength;
        const double k = std::fabs(rt->MzTS / rt->TSMzMax);
        if ((rate >= 0 && z >= 0) || (rate < 0 && z < 0))
            rate *= 1 - k * k * fade;
        z += rate * dt;
        // A model check wants the steady value at once; at 1 m/s or less the division is left out,
        // as it would grow without bound.
        if (mode == TireCalcModelCheck)
            z = avx > 1 ? IF->Rim_turnv / avx : IF->Rim_turnv;
        IF->TurnSlp = z;
        const double zu = z * sgnM;
        const double y = Num_SmoothSat(&rt->TSSat, zu);
        const double xLim = 2 * rt->TSMzMax / rt->TScMz;
        const double u = a3 * rt->TSAlpha2Mz;
        double q;
        // A cheap arc tangent in two branches that meet at |u| = 1: 1 - 1/4.66 = 0.7854 from below
        // and pi/2 - 0.7854 from above, both about pi/4.
        if (std::fabs(u) <= 1) {
            q = u - u * u * u / 4.66;
        } else {
            const double iu = 1 / u;
            q = signOf(u) * M_PI / 2 - (iu - iu * iu * iu / 4.66);
        }
        rt->MzTS = -(1 - q * q / 2.2) * y;
        // The slip-induced torque fades linearly and is gone at |zu| = xLim. For TSMzMax = 100 and
        // TScMz = 200, xLim is 1, and zu = 0.25 leaves 75 %.
        Mz *= std::max(0.0, (xLim - std::fabs(zu)) / xLim);
    }

    /* relaxation */
    if (dt <= 0) {
        rt->RelaxFx = Fx;
        rt->RelaxFy = Fy;
        rt->RelaxMz = Mz;
    } else {
        // An implicit first-order lag with time constant length / max(avx, 10). With length 0.05
        // m, 20 m/s and dt = 0.001 s it is 0.0025 s, and the step covers 0.001 / 0.0035 = 29 % of
        // the gap. The share stays below 1 for any dt, so it cannot overshoot.
        const double d = avx > 10 ? 1 / avx : 0.1;
        rt->RelaxFx += (Fx - rt->RelaxFx) * dt / (d * rt->LongLength + dt);
        rt->RelaxFy += (Fy - rt->RelaxFy) * dt / (d * rt->SideLength + dt);
        rt->RelaxMz += (Mz - rt->RelaxMz) * dt / (d * rt->AlignLength + dt);
    }
    Fx = rt->RelaxFx;
    Fy = rt->RelaxFy;
    Mz = rt->RelaxMz;
    // Added after the lag because its state z already carries its own over AlignLength.
    if (turnSlip)
        Mz += rt->MzTS;
    IF->Frc_W[0] = Fx;
    IF->Frc_W[1] = Fy;
    IF->Trq_W[2] = Mz * sgnM;
    IF->Trq_W[0] = std::sin(IF->InclinAngle) * rt->Inclin2Trq_x * Fz;

    double R = 0;
    switch (rt->RollResistKind) {
    case TireRollResist_TrqLoad:
        R = -Fz * rt->RollResistFactor * IF->rLoaded;
        break;
    case TireRollResist_TrqVelocity:
        R = -std::fabs(IF->Rim_rotv) * rt->RollResistFactor * IF->rLoaded;
        break;
    case TireRollResist_TrqLoadVel: {
        const double v = std::fabs(IF->vBelt) * 3.6;
        rt->RRvKmh = v;
        /* a lifted wheel (Fz < 0) has no rolling resistance, not a NaN from the power law */
        const double load = std::pow(std::max(Fz, 0.0), rt->RRbeta);
        // With the default coefficients, 4000 N and 100 km/h: 0.0674 * 5574 * 0.124 gives about
        // 46.6 N, times the loaded radius.
        R = -std::fabs(std::pow(rt->RRPress, rt->RRalpha) * load *
                       (rt->RRa + rt->RRb * v + rt->RRc * v * v)) * IF->rLoaded;
        break;
    }
    default:
        break;
    }
    IF->Trq_W[1] = IF->vBelt < 0 ? -R : R;
    // Scales Trq_W[1] in place, so it has to follow the assignment above.
    TireStandStill_FadeRollTrq(rt->StandStill, IF);
    return 0;
}

void rtDelete(void* inst)
{
    if (inst)
        freeInstance(static_cast<tTireRTTire*>(static_cast<tTireCommon*>(inst)));
}

int rtParamsChanged(void* inst)
{
    auto* rt = static_cast<tTireRTTire*>(static_cast<tTireCommon*>(inst));
    // An instance without a table file always reports a change.
    if (!rt || rt->BinFName.empty())
        return 1;
    return EnvUtils_FileModTime(rt->BinFName.c_str()) != rt->BinModTime ? 1 : 0;
}

} // namespace

int RTTire_ReadTables(FILE* fp, const char* fname, tRTTireTables* t)
{
    // Entries of t must be null on entry: tables are stored without freeing what was there, and a
    // leftover pointer would pass for a table that was read.
    unsigned char bh[kHeaderSize];
    if (!fp || std::fread(bh, 1, sizeof bh, fp) != sizeof bh) {
        LogErrF(EC_Init, "Can't read RTTire bh ('%s')", fname);
        return -1;
    }
    const uint32_t magic = word(bh, false);
    const bool swap = magic == kMagicSwapped || magic == kMagicSwappedOld;
    if ((magic != kMagic && !swap) || std::memcmp(bh + 4, kIdent, sizeof kIdent) != 0) {
        LogErrF(EC_Init, "Not a RTTire file ('%s')", fname);
        return -1;
    }
    const auto version = (int32_t)word(bh + 84, swap);
    if (version != kFileVersion) {
        LogErrF(EC_Init, "Wrong RTTire version: %d instead of %d ('%s')", version, kFileVersion,
                fname);
        return -1;
    }
    const auto format = (int32_t)word(bh + 168, swap);
    if (format != 1 && format != 2)
        return -1;
    t->Format = format;

    /* After a table that can't be read the stream position means nothing: stop there, and let
     * every table still missing say so. */
    bool readable = true;
    for (int i = 0; i < RTTIRE_NTABLES && readable; i++) {
        // The present flags are single bytes and need no swapping. Table 0 has to be read when
        // flagged, though nothing uses it, because the next table starts where it ends.
        if (bh[172 + i] != 1)
            continue;
        /* a force table has one value per grid point; the lookups read no other */
        if (format == 1) {
            t->Lin[i] = LinMap2D_ReadBin(fp);
            if (t->Lin[i] && LinMap2D_GetVectorSize(t->Lin[i]) != 1) {
                LinMap2D_Delete(t->Lin[i]);
                t->Lin[i] = nullptr;
            }
            readable = t->Lin[i] != nullptr;
        } else {
            t->Spl[i] = SplineMap2D_ReadBin(fp);
            if (t->Spl[i] && SplineMap2D_GetVectorSize(t->Spl[i]) != 1) {
                SplineMap2D_Delete(t->Spl[i]);
                t->Spl[i] = nullptr;
            }
            readable = t->Spl[i] != nullptr;
        }
    }
    int rv = readable ? 0 : -1;
    // Starts at 1, as table 0 may be absent.
    for (int i = 1; i < RTTIRE_NTABLES; i++) {
        if (format == 1 ? t->Lin[i] != nullptr : t->Spl[i] != nullptr)
            continue;
        LogErrF(EC_Init, "Missing %s parameters (file '%s')", kTableWhat[i], fname);
        rv = -1;
    }
    return rv;
}

void RTTire_FreeTables(tRTTireTables* t)
{
    if (!t)
        return;
    // Both kinds are released whatever Format says, and the cleared pointers let a second call
    // find nothing left.
    for (int i = 0; i < RTTIRE_NTABLES; i++) {
        LinMap2D_Delete(t->Lin[i]);
        SplineMap2D_Delete(t->Spl[i]);
        t->Lin[i] = nullptr;
        t->Spl[i] = nullptr;
    }
}

void Tire_RTTire_Register(void)
{
    tModelClassDescr d{};
    // The same constant that rtNew demands in FileIdent, so raising it also refuses existing data
    // sets.
    d.Version = kKindVersion;
    d.CompatVersion = 0;
    Model_SetSlot(&d, MODEL_SLOT_NEW, rtNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, rtCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, rtDelete);
    Model_SetSlot(&d, 8, rtParamsChanged);
    Model_SetSlotInt(&d, TIRE_SLOT_OWNROADCONTACT, 0);
    Model_RegisterStd(ModelClass_Tire, "RTTire", &d);
}
