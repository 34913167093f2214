/*
 * Pfeffer steering, power-assistance module: turns the measured torsion bar torque through a
 * boost characteristic into a static demand (a pressure difference or a motor current) and
 * writes the assistance into the steering interface; fixes the sub-step count. Its step runs
 * inside each mechanical sub-step, after the friction elements.
 *
 * The user functions are installed process-wide and copied into an instance at New.
 */
#include "brake_steer/SteerPfefferInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/MData.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Chooses and runs the assistance kind of one Pfeffer instance. SteerPfeffer_PAMNew must come
// first: it sets the kind, the sub-step count and the parameters, which decide what
// SteerPfeffer_PAMDeclQuants publishes and where SteerPfeffer_PAMStep dispatches. In the kinds
// calculated here, each step gets a static demand from boostDemand, passes it through a hydraulic
// or motor model and leaves a rack force, column torque or pinion torque in the interface. Moving
// states such as pressures and motor angles live in p->S, while parameters and derived quantities
// live in p->Pam. The external motor torque below is shared by all electric instances.
double SteerPfeffer_Trq_Eext = 0;

namespace {

// These stay null until a setter is called. A null assistance function makes the User step do
// nothing, and a null boost function makes the User boost hold its last demand.
tSteerPfefferUserPAMFunc*   userPAM = nullptr;
tSteerPfefferUserBoostFunc* userHydBoost = nullptr;
tSteerPfefferUserBoostFunc* userElecBoost = nullptr;

struct tKindName {
    const char* Name;
    int Code;
};
constexpr tKindName PAMKinds[] = {{"HPS", PfPAM_HPS},         {"EPSapa_s", PfPAM_EPSapa_s}, {"EPSapa_e", PfPAM_EPSapa_e},
                                  {"EPSc_s", PfPAM_EPSc_s},   {"EPSc_e", PfPAM_EPSc_e},     {"DVA", PfPAM_DVA},
                                  {"User", PfPAM_User}};
constexpr tKindName BoostKinds[] = {
    {"Curve", PfBoost_Curve}, {"Map", PfBoost_Map}, {"DVA", PfBoost_DVA}, {"User", PfBoost_User}};

// The match is exact and case-sensitive. The array length is deduced, so a table can grow without
// a separate count. An unknown name gives -1, which callers turn into an error.
template <size_t N>
int kindCode(const tKindName (&table)[N], const char* name)
{
    for (const tKindName& k : table)
        if (!strcmp(k.Name, name))
            return k.Code;
    return -1;
}

// This range test relies on the four EPS codes being contiguous in the PfPAM enum, from EPSapa_s
// to EPSc_e. A new kind placed between them counts as electric.
bool isElectric(int kind)
{
    return kind >= PfPAM_EPSapa_s && kind <= PfPAM_EPSc_e;
}
// The kinds with their own motor inertia and belt. They need the higher sub-step rate and the
// current controller.
bool isExtensive(int kind)
{
    return kind == PfPAM_EPSapa_e || kind == PfPAM_EPSc_e;
}

/* The boost characteristic below prefix ("Steering.Hyd." or "Steering.Elec."). 0 or -1. */
int readBoost(tPfPAM& m, tInfo* inf, const char* prefix, const char* what, const char* valueName, double scale,
              tSteerPfefferUserBoostFunc* user)
{
    const std::string key = std::string(prefix) + "BoostKind";
    const char* kind = iGetStringDef(inf, key.c_str(), "Curve");
    m.BoostKind = kindCode(BoostKinds, kind);
    switch (m.BoostKind) {
    case PfBoost_Curve:
        m.Curve = SteerPfeffer_BoostCurveNew(inf, prefix, scale);
        return m.Curve ? 0 : -1;
    case PfBoost_Map:
        m.Map = SteerPfeffer_BoostMapNew(inf, prefix, valueName, scale);
        return m.Map ? 0 : -1;
    case PfBoost_DVA:
        return 0;
    case PfBoost_User:
        // A null function is accepted here without an error; the demand then stays at its starting
        // value.
        m.UserBoost = user;
        return 0;
    default:
        LogErrF(EC_Init, "Steering Pfeffer: no supported kind '%s' for %s boost kind", kind, what);
        return -1;
    }
}

/* The static demand; the DVA and function-less User kinds keep the last value. */
double boostDemand(tPfPAM& m, tSteeringIF* IF, double trqMeas, double h, double last, double iSteer2q)
{
    double v;
    switch (m.BoostKind) {
    case PfBoost_Curve:
        v = LinMap_Eval(m.Curve, trqMeas);
        break;
    case PfBoost_Map:
        // The map is entered with the magnitude of the speed, so reversing gives the same
        // assistance as driving forward at that speed.
        v = LinMap2D_Eval(m.Map, std::fabs(Vehicle.v), trqMeas);
        break;
    case PfBoost_User:
        // The user's value is returned directly and skips the sign change below, so a user
        // function must itself follow the sign of iSteer2q.
        return m.UserBoost ? m.UserBoost(IF, trqMeas, h) : last;
    default:
        return last;
    }
    // A rack force has to reverse when the gear moves the rack the other way for the same wheel
    // turn. With NegateBoost set and iSteer2q = -0.008, a curve value of 40e5 Pa becomes -40e5 Pa.
    return m.NegateBoost && iSteer2q < 0 ? -v : v;
}

// Splits the demanded pressure difference into one target per chamber, lets the chamber pressures
// follow through an orifice and takes the rack force from the pressures actually reached.
void hpsCalc(tPfeffer& p, tSteeringIF* IF, double trqMeas, double h)
{
    tPfPAM& m = p.Pam;
    tPfState& s = p.S;
    m.pDeltaStat = boostDemand(m, IF, trqMeas, h, m.pDeltaStat, p.iSteer2q);
    // The low side rests at Pmin and only the other side is raised. With Pmin = 1e5, a demand of
    // 20e5 gives pL = 1e5 and pR = 21e5; a demand of -20e5 gives pL = 21e5 and pR = 1e5.
    m.pLStat = m.pDeltaStat > 0 ? m.Pmin : m.Pmin - m.pDeltaStat;
    m.pRStat = m.Pmin + std::max(m.pDeltaStat, 0.0);
    if (m.WithPresLag) {
        // Orifice flow grows with the root of the pressure difference. The root takes the
        // magnitude and the sign is put back, so oil also flows out when the chamber is above its
        // target. With the default parameters, 20e5 Pa gives about 2.83e-4 m^3/s.
        auto flow = [&](double dp) {
            return (dp < 0 ? -1.0 : 1.0) * m.Cq * m.AOrf * std::sqrt(2 * std::fabs(dp) * m.invRho);
        };
        const double qR = flow(m.pRStat - s.pR), qL = flow(m.pLStat - s.pL);
        const double av = m.A * s.v;
        // Positive rack speed enlarges the right chamber and shrinks the left, hence the opposite
        // signs of av. The pressures use the volumes from before this sub-step, so they are
        // updated first. The 1e-8 floors keep pressures positive and keep the volumes usable as
        // divisors.
        s.pR = std::max(1e-8, s.pR + (qR - av) * m.K / s.VolR * h);
        s.pL = std::max(1e-8, s.pL + (qL + av) * m.K / s.VolL * h);
        s.VolR = std::clamp(s.VolR + av * h, 1e-8, m.V);
        s.VolL = std::clamp(s.VolL - av * h, 1e-8, m.V);
    } else {
        // Without the lag the pressures jump to their targets and the chamber volumes keep their
        // initial values.
        s.pL = m.pLStat;
        s.pR = m.pRStat;
    }
    m.pDelta = s.pR - s.pL;
    // Positive force comes from higher pressure on the right. With the default area of about
    // 1.257e-3 m^2, a difference of 20e5 Pa gives about 2513 N.
    IF->AssistFrc = m.A * m.pDelta;
    // The pump works against the pressure difference plus a fixed drop, whichever way it assists:
    // with the defaults, (20e5 + 3e5) * 1.91e-7 is about 0.44 Nm.
    m.TrqPump = (std::fabs(m.pDelta) + m.Pdrop) * m.PumpCap;
}

// Motor without dynamics: the demanded current acts in full within the same sub-step, so there is
// no controller or belt.
void elecSimpleCalc(tPfeffer& p, tSteeringIF* IF, double trqMeas, double h)
{
    tPfPAM& m = p.Pam;
    m.iAStat = boostDemand(m, IF, trqMeas, h, m.iAStat, p.iSteer2q);
    m.TrqDemand = m.TrqE = m.Kt * m.iAStat;
    const double t = (m.TrqE + SteerPfeffer_Trq_Eext) * m.iMotor;
    // Dividing the screw torque by the lead in m/rad gives a force. With the defaults, 10 A makes
    // 3 Nm at the motor, 7.5 Nm after the ratio and 7.5 / 0.0016 = 4687.5 N at the rack.
    if (m.Kind == PfPAM_EPSapa_s)
        IF->AssistFrc = t / m.pRCBN;
    else if (m.AssistAtCol)
        IF->AssistTrqCol = t;
    else
        IF->AssistTrqPin = t;
}

/* Current controller on the belt torque of the previous step. */
void motorCurrent(tPfPAM& m, tPfState& s, tSteeringIF* IF, double trqMeas, double h, double iSteer2q)
{
    m.iAStat = boostDemand(m, IF, trqMeas, h, m.iAStat, iSteer2q);
    m.TrqDemand = m.Kt * m.iAStat;
    ControlPID_SetTarget(&m.Pid, m.TrqDemand);
    // The controller compares the torque demand with the belt torque, but its output is a current.
    // Callers must run this before they recompute TrqL, otherwise the feedback is no longer that
    // of the previous step.
    m.iA = ControlPID_CalcDt(&m.Pid, h, s.TrqL);
    m.TrqE = m.Kt * m.iA;
}

// The motor is one inertia coupled by a belt spring and damper to the intermediate shaft or the
// pinion. The belt torque brakes the motor and, multiplied by the ratio, drives the shaft.
void epsCExtCalc(tPfeffer& p, tSteeringIF* IF, double trqMeas, double h)
{
    tPfPAM& m = p.Pam;
    tPfState& s = p.S;
    motorCurrent(m, s, IF, trqMeas, h, p.iSteer2q);
    const double th = m.AssistAtCol ? s.phiU : s.phiP;
    const double thp = m.AssistAtCol ? s.omU : s.omP;
    const double i = m.iMotor;
    // Belt stretch is measured on the motor side, so the shaft angle is multiplied by the ratio
    // before the difference is taken.
    s.TrqL = m.BeltK * (s.qM - i * th) + m.BeltD * (s.qpM - i * thp);
    s.qppM = (m.TrqE + SteerPfeffer_Trq_Eext - s.TrqL - m.Visc * s.qpM) / m.IMot;
    // Speed is advanced first and the angle then uses the new speed. This order is more stable for
    // a stiff spring than advancing both from old values.
    s.qpM += s.qppM * h;
    s.qM += s.qpM * h;
    if (m.AssistAtCol)
        IF->AssistTrqCol = s.TrqL * i;
    else
        IF->AssistTrqPin = s.TrqL * i;
}

// A chain of three masses: motor, ball screw and ball nut. The belt joins motor and screw, the
// housing spring joins screw and nut, and the RCBN spring joins nut and rack. Each spring force
// enters its two neighbours with opposite signs.
void epsApaExtCalc(tPfeffer& p, tSteeringIF* IF, double trqMeas, double h)
{
    tPfPAM& m = p.Pam;
    tPfState& s = p.S;
    const double i = m.iMotor, pr = m.pRCBN, lam = m.Lambda;
    motorCurrent(m, s, IF, trqMeas, h, p.iSteer2q);
    // The motor acceleration uses the belt torque of the previous sub-step, so this line must stay
    // above the one that recomputes TrqL.
    const double aM = (m.TrqE + SteerPfeffer_Trq_Eext - s.TrqL - m.Visc * s.qpM) / m.IMot;
    s.TrqL = m.BeltK * (s.qM - i * s.qS) + m.BeltD * (s.qpM - i * s.qpS);
    // The force on the rack is the spring between nut and rack, taken before the nut moves in this
    // sub-step; the same value is subtracted from the nut below.
    IF->AssistFrc = m.RcbnK * (s.qN - s.x) + m.RcbnD * (s.qpN - s.v);
    // The pressure argument is 0 because no oil pressure acts here, and the equations below read
    // F, the friction without the pressure factor.
    SteerPfeffer_Friction(&s.fScrew, s.qpS, s.qS, 0);
    SteerPfeffer_Friction(&s.fNut, s.qpN, s.qN, 0);

    // The accelerations are low-pass filtered before integration to calm the stiff chain. Lambda =
    // 1 passes the raw value through; 0.25 takes a quarter of the change per sub-step.
    m.aFM += lam * (aM - m.aFM);
    s.qppM = m.aFM;
    s.qpM += m.aFM * h;
    s.qM += s.qpM * h;
    // The lead pr turns screw angle into nut travel, so the spring compares metres with metres.
    // Going back to the screw, the force becomes the torque pr * fH.
    const double fH = m.HousK * (pr * s.qS - s.qN) + m.HousD * (pr * s.qpS - s.qpN);
    m.aFS += lam * ((s.TrqL * i - s.fScrew.F - pr * fH) / m.ScrewI - m.aFS);
    s.qppS = m.aFS;
    s.qpS += m.aFS * h;
    s.qS += s.qpS * h;
    m.aFN += lam * ((fH - s.fNut.F - IF->AssistFrc) / m.NutMass - m.aFN);
    s.qppN = m.aFN;
    s.qpN += m.aFN * h;
    s.qN += s.qpN * h;
}

/* The electric parameters of the kind. 0 or -1 (boost). */
int readElectric(tPfeffer& p, tInfo* inf, double amp, double rate)
{
    tPfPAM& m = p.Pam;
    // Two readers with different limits: pos accepts zero, while posNZ also refuses it, for values
    // used as divisors such as the motor inertia, nut mass and screw lead.
    auto pos = [&](const char* k, double def) { return SteerPfeffer_GetPos(inf, k, def, false); };
    auto posNZ = [&](const char* k, double def) { return SteerPfeffer_GetPos(inf, k, def, true); };
    const int k = m.Kind;
    m.Kt = pos("Steering.Elec.Motor.Kt", 0.3);
    m.iMotor = pos("Steering.Elec.RCBN2Motor.Ratio", 2.5);
    if (readBoost(m, inf, "Steering.Elec.", "electrical", "current", 1, userElecBoost) < 0)
        return -1;
    if (k == PfPAM_EPSapa_s || k == PfPAM_EPSapa_e)
        m.pRCBN = posNZ("Steering.Elec.RCBN.Ratio", 0.0016);
    // Electric column kinds assist at the column by default; 0 moves the torque to the pinion.
    if (k == PfPAM_EPSc_s || k == PfPAM_EPSc_e)
        m.AssistAtCol = iGetIntDef(inf, "Steering.Elec.AssistAtCol", 1);
    if (isExtensive(k)) {
        m.Visc = pos("Steering.Elec.Motor.ViscFricCoeff", 0.02);
        m.IMot = posNZ("Steering.Elec.Motor.I", 1.5e-4);
        double cp = iGetDoubleDef(inf, "Steering.Elec.CurCtrl.p", 5);
        // The CurCtrl integral gain is given per thousandth and scaled here, so the default 1e-4
        // becomes 0.1.
        double ci = iGetDoubleDef(inf, "Steering.Elec.CurCtrl.i", 1e-4) * 1000;
        double cmin = iGetDoubleDef(inf, "Steering.Elec.CurCtrl.min", -150);
        double cmax = iGetDoubleDef(inf, "Steering.Elec.CurCtrl.max", 150);
        // A CurrentCtrl key wins over its CurCtrl counterpart, which serves as its default. Its
        // integral gain is taken unscaled: CurrentCtrl.i = 0.1 equals CurCtrl.i = 1e-4.
        cp = iGetDoubleDef(inf, "Steering.Elec.CurrentCtrl.p", cp);
        ci = iGetDoubleDef(inf, "Steering.Elec.CurrentCtrl.i", ci);
        cmin = iGetDoubleDef(inf, "Steering.Elec.CurrentCtrl.min", cmin);
        cmax = iGetDoubleDef(inf, "Steering.Elec.CurrentCtrl.max", cmax);
        const double pid[7] = {1, cp, ci, 0, 0, cmin, cmax};
        ControlPID_Init(&m.Pid, ControlPID_Kind_PID, 7, pid);
        m.BeltK = pos("Steering.Elec.Belt.k", 120);
        m.BeltD = pos("Steering.Elec.Belt.d", 0.1);
    }
    if (k == PfPAM_EPSapa_e) {
        m.NutMass = posNZ("Steering.Elec.RCBN.mass", 1);
        m.ScrewI = posNZ("Steering.Elec.RCBN.I", 3e-4);
        m.RcbnK = pos("Steering.Elec.RCBN.k", 1e7);
        m.RcbnD = pos("Steering.Elec.RCBN.d", 1e5);
        const double kt = pos("Steering.Elec.RCBN.Fric.kt", 1e6);
        // The friction amplification scales only the limits, not the stiffnesses, so the slope at
        // a reversal stays as parameterised.
        const double fmax = pos("Steering.Elec.RCBN.Fric.F_max", 60) * amp;
        const double kr = pos("Steering.Elec.RCBN.Fric.k", 2);
        const double mmax = pos("Steering.Elec.RCBN.Fric.M_max", 0.02) * amp;
        p.S.fNut = tSteerPfefferFriction{};
        p.S.fNut.k = kt;
        p.S.fNut.Fneg = p.S.fNut.Fpos = fmax;
        p.S.fScrew = tSteerPfefferFriction{};
        p.S.fScrew.k = kr;
        p.S.fScrew.Fneg = p.S.fScrew.Fpos = mmax;
        m.HousK = pos("Steering.Elec.Housing.k", 3e5);
        m.HousD = pos("Steering.Elec.Housing.d", 1.5e5);
        // The filter opens as the sub-steps get shorter: rate 25 gives about 0.28, rate 75 gives
        // 0.625, and from 130 upwards the result is 1, no filtering.
        m.Lambda = std::clamp((rate - 20) * 0.75 / 110 + 0.25, 0.25, 1.0);
    }
    // Ball screw kinds push on the rack itself, so their curve or map must follow the gear's sign.
    // Column and pinion kinds act as torques ahead of the rack and keep the sign of the measured
    // torque.
    m.NegateBoost = k == PfPAM_EPSapa_s || k == PfPAM_EPSapa_e;
    return 0;
}

int readHydraulic(tPfeffer& p, tInfo* inf)
{
    tPfPAM& m = p.Pam;
    auto pos = [&](const char* k, double def) { return SteerPfeffer_GetPos(inf, k, def, false); };
    auto posNZ = [&](const char* k, double def) { return SteerPfeffer_GetPos(inf, k, def, true); };
    const double di = pos("Steering.Hyd.Piston.Di", 0.03), dout = pos("Steering.Hyd.Piston.Do", 0.05);
    // Ring area of the piston: the outer circle less the rod. With the defaults 0.05 and 0.03 m it
    // is about 1.257e-3 m^2.
    m.A = 0.7853981633974483 * (dout * dout - di * di);
    m.Pmin = pos("Steering.Hyd.Chamber.P_min", 1) * 1e5;
    m.Cq = pos("Steering.Hyd.Chamber.Cq", 0.5);
    m.AOrf = pos("Steering.Hyd.Chamber.A_Orf", 8e-6);
    const double len = posNZ("Steering.Hyd.Cylinder.L", 0.2);
    m.V = len * m.A;
    m.invRho = 1 / posNZ("Steering.Hyd.OilDensity", 800);
    m.K = pos("Steering.Hyd.BulkModul", 3e7);
    m.PumpCap = pos("Steering.Hyd.PumpCap", 1.91e-7);
    m.Pdrop = pos("Steering.Hyd.P_drop", 3) * 1e5;
    // Boost values are multiplied by 100000 to reach Pa, like P_min and P_drop, so a curve value
    // of 20 means 20e5 Pa.
    if (readBoost(m, inf, "Steering.Hyd.", "hydraulic", "pressure", 100000, userHydBoost) < 0)
        return -1;
    m.WithPresLag = iGetIntDef(inf, "Steering.Hyd.WithPresLag", 1);
    // The piston starts in the middle with half the length on each side, so travel beyond that
    // would leave a chamber without volume. A 0.2 m cylinder needs travel below 0.1 m. This reads
    // p.travel, so the mechanics must be set up first. The negated comparison also refuses NaN.
    if (m.WithPresLag && !(len > 2 * p.travel)) {
        LogErrF(EC_Init, "Steering Pfeffer: Hydraulic cylinder length must be greater than two times maximum rack "
                         "travel");
        return -1;
    }
    m.NegateBoost = 1;
    // Both chambers start equal, at Pmin and half the volume, so the first sub-step begins without
    // assistance force.
    p.S.pL = p.S.pR = m.Pmin;
    p.S.VolL = p.S.VolR = m.V / 2;
    return 0;
}

/* A grid map from lines "speed torque value" with the given names; NULL after a message. */
LinMap2D* mapFromLines(const char* const* lines, const char* xName, const char* yName, double sz,
                       const std::string& key, const char* failMsg)
{
    MData* md = MData_NewFromXYZLines(lines, "Steer Pfeffer boost map", xName, yName, 0, 0.2777777777777778, 1, sz,
                                      0.01);
    if (!md) {
        LogErrF(EC_Init, failMsg, key.c_str());
        return nullptr;
    }
    /* the values are magnitudes: negative torques assist the other way */
    const int n1 = MData_GetX1Count(md), n2 = MData_GetX2Count(md);
    // Only columns with negative torque are changed: a value of 30 at -4 Nm becomes -30, while
    // columns at zero or positive torque stay as read.
    for (int i = 0; i < n1; i++)
        for (int j = 0; j < n2; j++)
            if (MData_GetX2Value(md, j) < 0)
                MData_SetValue(md, i, j, 0, 0, -MData_GetValue(md, i, j, 0, 0));
    LinMap2D* m = LinMap2D_NewFromMData(md, 1, 1);
    // The grid is only an intermediate and is released before the result is checked, so the
    // failure path does not leak it.
    MData_Delete(md);
    if (!m)
        LogErrF(EC_Init, failMsg, key.c_str());
    return m;
}

} // namespace

// Takes effect for instances created afterwards, since a running instance keeps the pointer it
// took at New. As null is ignored, an installed function can be replaced but not removed.
void SteerPfeffer_SetUserPAM(tSteerPfefferUserPAMFunc* fn)
{
    if (fn)
        userPAM = fn;
}
void SteerPfeffer_SetUserHydBoost(tSteerPfefferUserBoostFunc* fn)
{
    if (fn)
        userHydBoost = fn;
}
void SteerPfeffer_SetUserElecBoost(tSteerPfefferUserBoostFunc* fn)
{
    if (fn)
        userElecBoost = fn;
}

LinMap* SteerPfeffer_BoostCurveNew(tInfo* inf, const char* prefix, double scale)
{
    char key[256];
    std::snprintf(key, sizeof key, "%sBoostCurve", prefix);
    int rows = 0;
    double* t = iGetTableDef(inf, key, nullptr, 2, &rows);
    // The table comes from malloc-style allocation, so free is the deleter; ownership here covers
    // every return below.
    std::unique_ptr<double, decltype(&free)> own(t, &free);
    if (!t || rows <= 0) {
        LogErrF(EC_Init, "Steer Pfeffer: no boost curve '%s' available", key);
        return nullptr;
    }
    const double amp = iGetDoubleDef(inf, (std::string(key) + ".Amplify").c_str(), 1);
    std::vector<float> y(rows);
    // The table is stored by column: torques in t[0..rows-1], values in the next rows entries.
    // Values are magnitudes, so a row "-5 40" with scale 100000 and Amplify 1 becomes -40e5.
    for (int i = 0; i < rows; i++)
        y[i] = (float)((t[i] < 0 ? -t[rows + i] : t[rows + i]) * amp * scale);
    LinMap* m = LinMap_NewDbl(t, y.data(), rows, 0);
    if (!m)
        LogErrF(EC_Init, "Steer Pfeffer: can't initialize boost curve '%s'", key);
    return m;
}

LinMap2D* SteerPfeffer_BoostMapNew(tInfo* inf, const char* prefix, const char* valueName, double scale)
{
    char key[256];
    std::snprintf(key, sizeof key, "%sBoostMap", prefix);
    const char** lines = iGetTextOpt(inf, key);
    // A missing map returns null without a message, and so does an empty one below. readBoost
    // still turns that into a failed New when the kind is Map.
    if (!lines)
        return nullptr;
    // Only the pointer array is freed here, with one call to free.
    std::unique_ptr<const char*, decltype(&free)> own(lines, &free);
    if (!lines[0])
        return nullptr;
    (void)valueName;   /* the grid's values carry no name of their own */
    const double amp = iGetDoubleDef(inf, (std::string(key) + ".Amplify").c_str(), 1);
    return mapFromLines(lines, "velocity", "torsion bar torque", amp * scale, key,
                        "Steer Pfeffer: can't initialize boost map '%s'");
}

int SteerPfeffer_PAMNew(tPfeffer* pp, tInfo* inf)
{
    tPfeffer& p = *pp;
    tPfPAM& m = p.Pam;
    const char* kind = iGetStringDef(inf, "Steering.PAM.Kind", "HPS");
    m.Kind = kindCode(PAMKinds, kind);
    if (m.Kind < 0) {
        LogErrF(EC_Init, "Steering Pfeffer: no supported kind '%s' for power assistance module", kind);
        return -1;
    }
    // The module's own rate wins over the general Steering.OSRate, and 5 applies when neither is
    // given. The clamp comes before the minimum for extensive kinds, so a huge value ends at 200.
    int rate = iGetIntDef(inf, "Steering.PAM.OSRate", iGetIntDef(inf, "Steering.OSRate", 5));
    rate = std::clamp(rate, 1, 200);
    if (isExtensive(m.Kind) && rate < 25) {
        LogWarnF(EC_Init, "Steering 'Pfeffer': for extensive model OSRate=25 is minimum");
        rate = 25;
    }
    // The rate counts sub-steps per millisecond, rounded up to a whole number per call. At DeltaT
    // = 0.001 a rate of 5 gives 5; at 0.0005 it gives 2.5, hence 3. The small subtraction stops
    // rounding noise just above a whole number from adding a sub-step.
    p.nSub = (int)std::ceil(rate * 1000 * DeltaT - 1e-9);
    const double amp = SteerPfeffer_GetPos(inf, "Steering.Mech.Fric.Amplify", 1, false);

    if (m.Kind == PfPAM_HPS)
        return readHydraulic(p, inf);
    if (isElectric(m.Kind)) {
        // The value outlives instances, so a torque left from an earlier run would otherwise act
        // from the first step. Creating an electric instance also clears it for any other electric
        // instance.
        SteerPfeffer_Trq_Eext = 0;
        return readElectric(p, inf, amp, rate);
    }
    /* the assistance written from outside or by the user may still act on the column */
    m.AssistAtCol = iGetIntDef(inf, "Steering.Elec.AssistAtCol", 0);
    // Copied once here; if none is installed, the step leaves the interface fields untouched.
    if (m.Kind == PfPAM_User)
        m.UserPAM = userPAM;
    return 0;
}

// Registers addresses inside the instance, so the instance must not move and must outlive its use
// through the dictionary. Kinds DVA and User declare nothing.
void SteerPfeffer_PAMDeclQuants(tPfeffer* p)
{
    tPfPAM& m = p->Pam;
    tPfState& s = p->S;
    const int k = m.Kind;
    if (k == PfPAM_HPS) {
        tDDictPrefix* pfx = DDictPrefixNew("Steer.Pfeffer.HPS.");
        // With boost kind DVA nothing calculates this value, so what is written here from outside
        // is the demand the next step uses.
        DDefDouble4(pfx, "pDelta_stat", "Pa", &m.pDeltaStat, DVA_IO_Out);
        DDefDouble4(pfx, "pDelta", "Pa", &m.pDelta, DVA_None);
        DDefDouble4(pfx, "pL_stat", "Pa", &m.pLStat, DVA_None);
        DDefDouble4(pfx, "pR_stat", "Pa", &m.pRStat, DVA_None);
        DDefDouble4(pfx, "pL", "Pa", &s.pL, DVA_None);
        DDefDouble4(pfx, "pR", "Pa", &s.pR, DVA_None);
        DDefDouble4(pfx, "VolL", "m^3", &s.VolL, DVA_None);
        DDefDouble4(pfx, "VolR", "m^3", &s.VolR, DVA_None);
        DDefDouble4(pfx, "Trq_Pump", "Nm", &m.TrqPump, DVA_None);
        DDictPrefixDelete(pfx);
        return;
    }
    if (!isElectric(k))
        return;
    tDDictPrefix* pfx = DDictPrefixNew("Steer.Pfeffer.EPS.");
    if (k == PfPAM_EPSapa_e) {
        DDefDouble4(pfx, "RCBN.qBN", "m", &s.qN, DVA_None);
        DDefDouble4(pfx, "RCBN.qpBN", "m/s", &s.qpN, DVA_None);
        DDefDouble4(pfx, "RCBN.qppBN", "m/s^2", &s.qppN, DVA_None);
        DDefDouble4(pfx, "RCBN.qKGT", "rad", &s.qS, DVA_None);
        DDefDouble4(pfx, "RCBN.qpKGT", "rad/s", &s.qpS, DVA_None);
        DDefDouble4(pfx, "RCBN.qppKGT", "rad/s^2", &s.qppS, DVA_None);
        DDefDouble4(pfx, "RCBN.Trq_Fric", "Nm", &s.fScrew.F, DVA_None);
        DDefDouble4(pfx, "RCBN.Frc_Fric", "N", &s.fNut.F, DVA_None);
    }
    if (isExtensive(k)) {
        DDefDouble4(pfx, "iA", "A", &m.iA, DVA_None);
        DDefDouble4(pfx, "Trq_L", "Nm", &s.TrqL, DVA_None);
        DDefDouble4(pfx, "Motor.q", "rad", &s.qM, DVA_None);
        DDefDouble4(pfx, "Motor.qp", "rad/s", &s.qpM, DVA_None);
        DDefDouble4(pfx, "Motor.qpp", "rad/s^2", &s.qppM, DVA_None);
    }
    DDefDouble4(pfx, "iA_stat", "A", &m.iAStat, DVA_IO_Out);
    DDefDouble4(pfx, "Trq_Demand", "Nm", &m.TrqDemand, DVA_None);
    DDefDouble4(pfx, "Trq_E", "Nm", &m.TrqE, DVA_None);
    DDefDouble4(pfx, "Trq_Eext", "Nm", &SteerPfeffer_Trq_Eext, DVA_IO_Out);
    DDictPrefixDelete(pfx);
}

// Runs one sub-step of length h. Each kind writes only its own interface field and leaves the
// others as they are.
void SteerPfeffer_PAMStep(tPfeffer* p, tSteeringIF* IF, double trqMeas, double h)
{
    switch (p->Pam.Kind) {
    case PfPAM_HPS:
        hpsCalc(*p, IF, trqMeas, h);
        break;
    case PfPAM_EPSapa_s:
    case PfPAM_EPSc_s:
        elecSimpleCalc(*p, IF, trqMeas, h);
        break;
    case PfPAM_EPSapa_e:
        epsApaExtCalc(*p, IF, trqMeas, h);
        break;
    case PfPAM_EPSc_e:
        epsCExtCalc(*p, IF, trqMeas, h);
        break;
    case PfPAM_User:
        // The user function receives the whole instance as an opaque pointer, not the measured
        // torque.
        if (p->Pam.UserPAM)
            p->Pam.UserPAM(p, IF, h);
        break;
    default:   /* DVA: the fields come from outside */
        break;
    }
}

// Frees the boost maps but not the instance. Clearing the pointers keeps a repeated call from
// deleting them twice; no step with a curve or map may follow.
void SteerPfeffer_PAMFree(tPfeffer* p)
{
    LinMap_Delete(p->Pam.Curve);
    LinMap2D_Delete(p->Pam.Map);
    p->Pam.Curve = nullptr;
    p->Pam.Map = nullptr;
}
