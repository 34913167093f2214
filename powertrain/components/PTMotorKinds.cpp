/*
 * The electric machine kinds of class PTMotor. "Starter": a torque limit with constant power
 * above a corner speed, scaled by the load command, without losses and without looking at the
 * voltage. "Mapping": separate motor and generator limits (limit values or a speed-torque
 * table), viscous friction, a constant or mapped efficiency per mode, and a first-order load
 * build-up; it gives no torque while its level has no voltage.
 *
 * The torque curves (and the efficiency maps) belong to the instance; the configuration record
 * only points at them, so they die with the kind's Delete. The "Mapping" built-up load persists
 * between steps. New and Delete run in the start and end threads, Calc in the main thread.
 */
#include "powertrain/components/PTMotorKinds.h"
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double RadSToRpm = 1.0 / PT_RpmToRadS;
constexpr double ZeroTail = 1.04719755;   /* rad/s (10 rpm) between the two closing zero points */

struct LinMapDel {
    void operator()(LinMap* m) const { LinMap_Delete(m); }
};
struct LinMap2DDel {
    void operator()(LinMap2D* m) const { LinMap2D_Delete(m); }
};
using LinMapPtr = std::unique_ptr<LinMap, LinMapDel>;
using LinMap2DPtr = std::unique_ptr<LinMap2D, LinMap2DDel>;

int voltageLevel(tInfo* inf, const std::string& pre)
{
    const char* v = iGetStringDef(inf, (pre + "VoltageLevel").c_str(), "LV");
    if (v && std::strcmp(v, "HV1") == 0)
        return 1;
    if (v && std::strcmp(v, "HV2") == 0)
        return 2;
    return 0;
}

/* A value that must not be zero: its absolute value, or after the message 0 and bad set. */
double nonZero(tInfo* inf, const std::string& key, double def, bool absolute, bool* bad)
{
    double v = iGetDoubleDef(inf, key.c_str(), def);
    if (absolute)
        v = std::fabs(v);
    if (v == 0.0) {
        LogErrF(EC_Init, "%s must be positive and non zero", key.c_str());
        *bad = true;
    }
    return v;
}

/* The 100 points of a torque limit over motor speed (rad/s, Nm): (0, trq0), (x1, trq1), 96 points
 * of constant power pwr from rotvRef to rotvMax, and two zero points beyond 1.1 * rotvMax. The
 * first constant-power point takes trqMax, which is pwr/rotvRef at a non-zero corner and keeps a
 * zero power from putting 0/0 into the curve. Falling speeds (rotvMax below the corner) are left
 * for the map constructor to refuse. */
void limitCurve(std::vector<float>& x, std::vector<float>& y, double trq0, double x1, double trq1, double trqMax,
                double pwr, double rotvRef, double rotvMax)
{
    x.clear();
    y.clear();
    auto add = [&](double a, double b) {
        x.push_back(static_cast<float>(a));
        y.push_back(static_cast<float>(b));
    };
    add(0.0, trq0);
    add(x1, trq1);
    for (int k = 0; k < 96; k++) {
        const double s = rotvRef + k * (rotvMax - rotvRef) / 95.0;
        add(s, k == 0 ? trqMax : pwr / s);
    }
    add(1.1 * rotvMax, 0.0);
    add(1.1 * rotvMax + ZeroTail, 0.0);
}

/* ---------------- Starter ---------------- */

struct tMotor_Starter {
    LinMapPtr TrqMap;        /* Nm over motor speed (rad/s) */
    double Trq_max = 0;      /* Nm */
    double Pwr_max = 0;      /* W */
    double Ratio = 0;
    double rotv_Corner = 0;  /* rad/s */
    double rotv_max = 0;     /* rad/s */
    double I = 0;            /* kgm2, at the driven shaft */
    double Trq = 0, rotv = 0;   /* motor side, last step: Nm, rad/s */
    tPTCurveLookup* Lookup = nullptr;   /* the control unit's look-up of TrqMap this sub-step */
    /* motor speeds (rad/s) up to which TrqMap is positive and above which it is +0: a zero load
     * command there gives a zero of its own sign without the look-up; -inf and +inf: none */
    double rotv_Positive = -std::numeric_limits<double>::infinity();
    double rotv_Zero = std::numeric_limits<double>::infinity();
    /* the shaft speeds (rad/s) whose motor speed is at most rotv_Positive: up to PositiveMax;
     * above rotv_Zero: from ZeroMin (NaN: none) */
    double PositiveMax = std::numeric_limits<double>::quiet_NaN();
    double ZeroMin = std::numeric_limits<double>::quiet_NaN();
    tPTMotorSteady* Steady = nullptr;   /* the machine's, for the frame */
};

/* The largest shaft speed r >= 0 with |r * ratio| <= w (w >= 0 finite), or the smallest with
 * |r * ratio| > w (above): the product rounds monotonically, so a step from the quotient to the
 * neighbours settles the edge. */
double shaftEdge(double w, double ratio, bool above)
{
    const double a = std::fabs(ratio);
    auto inside = [&](double r) { return above ? r * a > w : r * a <= w; };
    double r = w / a;
    const double out = above ? 0.0 : HUGE_VAL, in = above ? HUGE_VAL : 0.0;
    while (!inside(r))
        r = std::nextafter(r, in);
    for (double n = std::nextafter(r, out); inside(n); n = std::nextafter(r, out))
        r = n;
    return r;
}

void* PTMotor_Starter_New(tInfo* inf, tPTMotorCfgIF* cfg, const char*, const char* suffix)
{
    const std::string pre = std::string("PowerTrain.Motor") + suffix + ".";
    const std::string name = "PowerTrain.Motor Starter";
    const int err0 = PT_ErrCount();
    std::unique_ptr<tMotor_Starter> m(new (std::nothrow) tMotor_Starter{});
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    bool bad = false;
    m->Pwr_max = std::fabs(iGetDoubleDef(inf, (pre + "Pwr_max").c_str(), 2.0)) * 1000.0;
    m->rotv_max = std::fabs(iGetDoubleDef(inf, (pre + "rotv_max").c_str(), 7000.0)) * PT_RpmToRadS;
    m->I = std::fabs(iGetDoubleDef(inf, (pre + "I").c_str(), 1e-6));
    m->Ratio = nonZero(inf, pre + "Ratio", 4.0, true, &bad);
    m->I *= m->Ratio * m->Ratio;
    m->Trq_max = nonZero(inf, pre + "Trq_max", 50.0, false, &bad);
    if (!bad) {
        m->rotv_Corner = m->Pwr_max / m->Trq_max;
        std::vector<float> x, y;
        limitCurve(x, y, m->Trq_max, 0.5 * m->rotv_Corner, m->Trq_max, m->Trq_max, m->Pwr_max, m->rotv_Corner,
                   m->rotv_max);
        m->TrqMap.reset(LinMap_NewFlt(x.data(), y.data(), static_cast<int>(x.size()), 0));
        if (!m->TrqMap) {
            LogErrF(EC_Init, "%s: failed to initialize maximum torque map", name.c_str());
            bad = true;
        }
        for (size_t k = x.size(); m->TrqMap && k-- > 0;) {
            double lo, hi;
            LinMap_ValueBounds(m->TrqMap.get(), 0.0, x[k], &lo, &hi);
            if (lo > 0.0) {
                m->rotv_Positive = x[k];
                break;
            }
        }
        /* the zero tail beyond 1.1 x the maximum speed */
        const double z = x.size() >= 2 ? x[x.size() - 2] : 0.0;
        double lo = 1.0, hi = 1.0;
        if (m->TrqMap)
            LinMap_ValueBounds(m->TrqMap.get(), std::nextafter(z, HUGE_VAL), HUGE_VAL, &lo, &hi);
        if (lo == 0.0 && hi == 0.0 && !std::signbit(lo) && !std::signbit(hi))
            m->rotv_Zero = z;
        if (m->rotv_Positive >= 0.0 && std::isfinite(m->rotv_Positive))
            m->PositiveMax = shaftEdge(m->rotv_Positive, m->Ratio, false);
        if (m->rotv_Zero >= 0.0 && std::isfinite(m->rotv_Zero))
            m->ZeroMin = shaftEdge(m->rotv_Zero, m->Ratio, true);
    }
    if (std::strcmp(suffix, "ISG") != 0 && PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0)
        bad = true;
    if (bad || PT_ErrCount() != err0)
        return nullptr;
    cfg->Level = voltageLevel(inf, pre);
    cfg->Ratio = m->Ratio;
    cfg->Mot.TrqMap = cfg->Gen.TrqMap = m->TrqMap.get();
    cfg->rotv_Mot_max = cfg->rotv_Gen_max = m->rotv_max / m->Ratio;
    m->Lookup = PT_MachineLookupOf(cfg);
    m->Steady = PT_MachineSteadyOf(cfg);
    return m.release();
}

int PTMotor_Starter_Calc(void* inst, tPTMotorIF* IF, double)
{
    auto& m = *static_cast<tMotor_Starter*>(inst);
    m.rotv = IF->rotv * m.Ratio;
    const double w = std::fabs(m.rotv);
    /* a positive finite torque or +0 times a zero load is that zero (a starter idles at 0 after
     * the start) */
    tPTMotorSteady st = PT_MotorNotSteady;
    const double n = IF->rotv;
    if (IF->Load == 0.0 && (w <= m.rotv_Positive || w > m.rotv_Zero)) {
        m.Trq = IF->Load;
        /* the zero torque and its power (the zero with the speed's sign) hold for every finite
         * non-zero speed of this sign on the same side of the curve; m.rotv and m.Trq are read
         * by this step alone */
        const bool low = w <= m.rotv_Positive;
        const double lo = low ? std::numeric_limits<double>::denorm_min() : m.ZeroMin;
        const double hi = low ? m.PositiveMax : std::numeric_limits<double>::max();
        if (n > 0.0 && n <= std::numeric_limits<double>::max())
            st = {std::bit_cast<uint64_t>(IF->Load), lo, hi};
        else if (n < 0.0 && n >= -std::numeric_limits<double>::max())
            st = {std::bit_cast<uint64_t>(IF->Load), -hi, -lo};
    } else {
        m.Trq = PT_CurveEval(m.Lookup, m.TrqMap.get(), w) * IF->Load;
    }
    IF->Trq = m.Trq * m.Ratio;
    IF->PwrElec = IF->Trq * n;
    IF->Inert = m.I;
    if (m.Steady)
        *m.Steady = st;
    return 0;
}

void PTMotor_Starter_Delete(void* inst)
{
    delete static_cast<tMotor_Starter*>(inst);
}

/* ---------------- Mapping ---------------- */

struct tMotorMode {
    double Pwr_max = 0;      /* W */
    double Trq_max = 0;      /* Nm */
    double rotv_max = 0;     /* rad/s, motor side */
    double rotv_ref = 0;     /* rad/s, corner speed; 0 for a map */
    LinMapPtr TrqMap;        /* Nm over motor speed */
    LinMapPtr TrqMapFric;    /* the same with the friction torque added (motor) or taken off (generator) */
    double Eta = 1;
    LinMap2DPtr EtaMap;      /* over normed speed and normed torque; NULL: Eta */
    double rotv_max_inv = 0, Trq_max_inv = 0;   /* the norms of the map, 0 for a zero maximum */
};

struct tMotor_Mapping {
    double I = 0;            /* kgm2, at the driven shaft */
    double Ratio = 1;
    double tBuildUp = 0;     /* s */
    double Fric = 0;         /* Nm s/rad */
    tMotorMode Mot, Gen;
    double Load = 0;         /* built-up load command */
    double rotv = 0;         /* rad/s, motor side */
    double Trq = 0;          /* Nm, motor torque before friction */
    double Eta = 1;          /* of the last step */
};

/* The torque limits of one mode (sign +1 motor, -1 generator) below mp; false after a message. */
bool readLimits(tInfo* inf, const std::string& mp, const std::string& name, double fric, int sign, tMotorMode& md)
{
    std::vector<float> x, y;
    const char* kind = iGetStringDef(inf, (mp + "TrqKind").c_str(), "Value");
    const bool isMap = kind && std::strcmp(kind, "Map") == 0;
    const std::string mapKey = mp + "TrqMap";
    if (!isMap) {
        bool bad = false;
        md.Pwr_max = iGetDoubleDef(inf, (mp + "Pwr_max").c_str(), 50.0) * 1000.0;
        md.Trq_max = nonZero(inf, mp + "Trq_max", 200.0, false, &bad);
        md.rotv_max = iGetDoubleDef(inf, (mp + "rotv_max").c_str(), 7000.0) * PT_RpmToRadS;
        if (bad)
            return false;
        md.rotv_ref = md.Pwr_max / md.Trq_max;
        if (sign > 0) {
            limitCurve(x, y, md.Trq_max, 0.5 * md.rotv_ref, md.Trq_max, md.Trq_max, md.Pwr_max, md.rotv_ref,
                       md.rotv_max);
        } else {
            const double rotvTrq = iGetDoubleDef(inf, (mp + "rotv_Trq_max").c_str(), 200.0) * PT_RpmToRadS;
            if (rotvTrq > md.rotv_ref) {
                LogErrF(EC_Init, "%s: generator speed for maximum torque=%g rpm must be smaller than the reference speed=%g rpm",
                        name.c_str(), rotvTrq * RadSToRpm, md.rotv_ref * RadSToRpm);
                return false;
            }
            limitCurve(x, y, 0.0, rotvTrq, md.Trq_max, md.Trq_max, md.Pwr_max, md.rotv_ref, md.rotv_max);
        }
        md.TrqMap.reset(LinMap_NewFlt(x.data(), y.data(), static_cast<int>(x.size()), 0));
        if (!md.TrqMap) {
            LogErrF(EC_Init, "%s: can't initialize torque map", name.c_str());
            return false;
        }
    } else {
        int rows = 0;
        double* t = iGetTableDef(inf, mapKey.c_str(), nullptr, 2, &rows);
        if (!t || rows < 1) {
            std::free(t);
            LogErrF(EC_Init, "%s: can't initialize map '%s'", name.c_str(), mapKey.c_str());
            return false;
        }
        const double amp = iGetDoubleDef(inf, (mp + "TrqMap.Amplify").c_str(), 1.0);
        bool bad = false;
        if (t[0] != 0.0) {
            LogErrF(EC_Init, "%s: first rotation value in map '%s' must be zero", name.c_str(), mapKey.c_str());
            bad = true;
        }
        md.Trq_max = 0.0;
        for (int k = 0; k < rows; k++) {
            const double s = t[k] * PT_RpmToRadS, trq = t[rows + k] * amp;
            if (k > 0 && !(trq > 0.0) && !bad) {
                LogErrF(EC_Init, "%s: motor/generator torque must be positive and non zero", name.c_str());
                bad = true;
            }
            md.Trq_max = k == 0 || trq > md.Trq_max ? trq : md.Trq_max;
            x.push_back(static_cast<float>(s));
            y.push_back(static_cast<float>(trq));
        }
        md.rotv_max = t[rows - 1] * PT_RpmToRadS;
        std::free(t);
        if (bad)
            return false;
        md.Pwr_max = md.Trq_max * md.rotv_max;
        md.rotv_ref = 0.0;
        x.push_back(static_cast<float>(1.1 * md.rotv_max));
        y.push_back(0.0f);
        x.push_back(static_cast<float>(1.1 * md.rotv_max + ZeroTail));
        y.push_back(0.0f);
        md.TrqMap.reset(LinMap_NewFlt(x.data(), y.data(), static_cast<int>(x.size()), 0));
        if (!md.TrqMap) {
            LogErrF(EC_Init, "%s: can't initialize map '%s'", name.c_str(), mapKey.c_str());
            return false;
        }
    }
    for (size_t k = 0; k < x.size(); k++)
        y[k] = static_cast<float>(y[k] + sign * fric * x[k]);
    md.TrqMapFric.reset(LinMap_NewFlt(x.data(), y.data(), static_cast<int>(x.size()), 0));
    if (!md.TrqMapFric) {
        if (isMap)
            LogErrF(EC_Init, "%s: can't initialize map with friction '%s'", name.c_str(), mapKey.c_str());
        else
            LogErrF(EC_Init, "%s: can't initialize torque map with friction", name.c_str());
        return false;
    }
    return true;
}

/* The efficiency of one mode below mp; false after a message. */
bool readEfficiency(tInfo* inf, const std::string& mp, const std::string& name, tMotorMode& md)
{
    const char* kind = iGetStringDef(inf, (mp + "EtaKind").c_str(), "Value");
    md.Eta = iGetDoubleDef(inf, (mp + "Eta").c_str(), 1.0);
    /* no efficiency gives torque without drawing power */
    if (!(md.Eta > 0.0)) {
        LogErrF(EC_Init, "%s: '%sEta' = %g must be above 0", name.c_str(), mp.c_str(), md.Eta);
        return false;
    }
    md.rotv_max_inv = md.rotv_max > 0.0 ? 1.0 / md.rotv_max : 0.0;
    md.Trq_max_inv = md.Trq_max > 0.0 ? 1.0 / md.Trq_max : 0.0;
    if (!kind || std::strcmp(kind, "Map") != 0)
        return true;
    const std::string key = mp + "EtaMap";
    const double amp = iGetDoubleDef(inf, (mp + "EtaMap.Amplify").c_str(), 1.0);
    const char** lines = iGetTextOpt(inf, key.c_str());
    MData* md2 = lines ? MData_NewFromXYZLines(lines, name.c_str(), "normed rotation", "normed torque", 0, 1.0, 1.0,
                                               amp, 0.001)
                       : nullptr;
    std::free(lines);
    md.EtaMap.reset(md2 ? LinMap2D_NewFromMData(md2, 1, 1) : nullptr);
    MData_Delete(md2);
    if (!md.EtaMap) {
        LogErrF(EC_Init, "%s: can't initialize efficiency map '%s'", name.c_str(), key.c_str());
        return false;
    }
    return true;
}

void* PTMotor_Mapping_New(tInfo* inf, tPTMotorCfgIF* cfg, const char*, const char* suffix)
{
    const std::string pre = std::string("PowerTrain.Motor") + suffix + ".";
    const std::string name = "PowerTrain.Motor Mapping";
    const bool isISG = std::strcmp(suffix, "ISG") == 0;
    const int err0 = PT_ErrCount();
    std::unique_ptr<tMotor_Mapping> m(new (std::nothrow) tMotor_Mapping{});
    if (!m) {
        LogErrF(EC_Init, "%s: Out of memory.", name.c_str());
        return nullptr;
    }
    bool bad = false;
    m->tBuildUp = std::fabs(iGetDoubleDef(inf, (pre + "tBuildUp").c_str(), 0.01));
    m->I = std::fabs(iGetDoubleDef(inf, (pre + "I").c_str(), 0.01));
    m->Fric = std::fabs(iGetDoubleDef(inf, (pre + "Fric").c_str(), isISG ? 1e-4 : 3e-4));
    m->Ratio = nonZero(inf, pre + "Ratio", 1.0, true, &bad);
    m->I *= m->Ratio * m->Ratio;
    /* both modes are read in full, so that every problem is reported at once */
    for (auto [md, mode, sign] : {std::tuple{&m->Mot, "Mot.", 1}, std::tuple{&m->Gen, "Gen.", -1}}) {
        const std::string mp = pre + mode;
        if (!readLimits(inf, mp, name, m->Fric, sign, *md))
            bad = true;
        if (!readEfficiency(inf, mp, name, *md))
            bad = true;
    }
    if (!isISG && PT_ReadBodyInto(inf, (pre + "Bdy").c_str(), &cfg->Bdy, 1) < 0)
        bad = true;
    if (bad || PT_ErrCount() != err0)
        return nullptr;
    cfg->Ratio = m->Ratio;
    cfg->Mot.TrqMap = m->Mot.TrqMap.get();
    cfg->Gen.TrqMap = m->Gen.TrqMap.get();
    cfg->rotv_Mot_max = m->Mot.rotv_max / m->Ratio;
    cfg->rotv_Gen_max = m->Gen.rotv_max / m->Ratio;
    cfg->Level = voltageLevel(inf, pre);
    return m.release();
}

int PTMotor_Mapping_Calc(void* inst, tPTMotorIF* IF, double dt)
{
    auto& m = *static_cast<tMotor_Mapping*>(inst);
    const double span = m.tBuildUp + dt;
    m.Load += span > 0.0 ? (IF->Load - m.Load) * dt / span : IF->Load - m.Load;
    const double n = IF->rotv;
    const double w = m.Ratio * n;
    m.rotv = w;
    /* near standstill the sign of the command decides, not the direction of turning */
    const bool motor = (m.Load >= 0.0 && n >= -0.5) || (m.Load < 0.0 && n < 0.5);
    const tMotorMode& md = motor ? m.Mot : m.Gen;
    const double aw = std::fabs(w);
    const double T = IF->Voltage <= 0.0 ? 0.0 : m.Load * LinMap_Eval(md.TrqMapFric.get(), aw);
    m.Trq = T;
    m.Eta = md.EtaMap ? LinMap2D_Eval(md.EtaMap.get(), aw * md.rotv_max_inv, std::fabs(T) * md.Trq_max_inv) : md.Eta;
    /* an efficiency of zero (a map's corner at standstill) draws nothing rather than 0/0 */
    if (motor)
        IF->PwrElec = m.Eta > 0.0 ? T * w / m.Eta : 0.0;
    else
        IF->PwrElec = m.Eta * T * w;
    IF->Trq = (T - w * m.Fric) * m.Ratio;
    IF->Inert = m.I;
    return 0;
}

void PTMotor_Mapping_Delete(void* inst)
{
    delete static_cast<tMotor_Mapping*>(inst);
}

template <class N, class C, class D>
void registerKind(const char* kind, N* fnNew, C* fnCalc, D* fnDelete)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, fnNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, fnCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, fnDelete);
    Model_SetSlot(&d, PT_SLOT_STARTCOND, &ParamsChanged_IgnoreCheck);
    Model_RegisterStd(ModelClass_PTMotor, kind, &d);
}

} // namespace

void PTMotor_Starter_Register(void)
{
    registerKind("Starter", &PTMotor_Starter_New, &PTMotor_Starter_Calc, &PTMotor_Starter_Delete);
}

void PTMotor_Mapping_Register(void)
{
    registerKind("Mapping", &PTMotor_Mapping_New, &PTMotor_Mapping_Calc, &PTMotor_Mapping_Delete);
}
