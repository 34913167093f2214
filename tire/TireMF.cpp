/*
 * The Magic Formula tire kinds MF52 and MF61. New reads the coefficients (from the data set or
 * its property file), checks them and prepares everything Calc needs; Calc evaluates the
 * published Magic Formula of the fit type around the class's road contact and the stand-still
 * model, without allocation or formatting.
 *
 * Numerical guards of our own (the same in the test oracle): 1e-6 added to the denominators of
 * B = K / (C D) and of the cosine weighting quotients, weightings floored at 1e-10, every
 * curvature factor E at most 1, the cornering stiffness kept off zero by 1e-6 with its sign,
 * and the friction scaling floored at 1e-6 where it divides.
 */
#include "tire/TireMF.h"

#include "base/Log.h"
#include "core/Shortcuts.h"
#include "numerics/NumUtil.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "tire/TirFile.h"
#include "tire/TireInt.h"
#include "tire/TireMFIdentities.h"
#include "tire/TireStandStill.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 0.017453292;   /* rad per degree of the range limits */
constexpr double kEps = 1e-6;

struct KindInfo {
    const char* name;
    int version, compat;
    const char* text;    /* "MF52 3" */
    int fitType;
};
constexpr KindInfo kMF52 = {"MF52", 3, 2, "MF52 3", 6};
constexpr KindInfo kMF61 = {"MF61", 1, 1, "MF61 1", 61};

/* Where a deleted tire's quantities point: nobody reads them but the data dictionary. */
double deadStore[3];

inline double sgn(double x)
{
    return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
}
/* The sign of the forward speed, +1 at standstill. */
inline double sgnV(double x)
{
    return x >= 0 ? 1.0 : -1.0;
}
inline double clampE(double e)
{
    return std::min(e, 1.0);
}
/* B x - E (B x - atan(B x)), the argument of the Magic Formula's outer arc tangent; t is atan(B x) */
inline double magicArg(double E, double Bx, double t)
{
    return Bx - E * (Bx - t);
}
/* D sin(C atan(B x - E (B x - atan(B x)))), for the turn-slip terms, lane by lane */
inline double magic(double B, double C, double D, double E, double x)
{
    const double Bx = B * x;
    return D * tiremath::sin(C * tiremath::atan(magicArg(E, Bx, tiremath::atan(Bx))));
}

/* The tires of a group (a car's wheels) step together, lane by lane: each library call of the
 * forces takes the lanes at once (tiremath, TireInt.h), the same bits as one at a time. */
constexpr int kLanes = TIREMF_NLANES;
using L = std::array<double, kLanes>;
/* Rows of lanes that take one function, side by side in memory: one library call for all. */
template <std::size_t M>
using Rows = std::array<L, M>;
template <std::size_t M>
double* flat(Rows<M>& r)
{
    static_assert(sizeof(Rows<M>) == M * kLanes * sizeof(double));
    return r[0].data();
}
/* The library calls of a step: W is the step's copy for processors with AVX2, four lanes a
 * call inlined into it (tiremath::Lanes), else the base set's two. */
template <bool W>
[[gnu::always_inline]] inline void atanL(L& x)
{
    tiremath::Lanes<W>::atan(x.data(), kLanes);
}
/* the first m rows of r */
template <bool W, std::size_t M>
[[gnu::always_inline]] inline void atanL(Rows<M>& r, std::size_t m = M)
{
    tiremath::Lanes<W>::atan(flat(r), m * kLanes);
}
template <bool W>
[[gnu::always_inline]] inline void sinL(L& x)
{
    tiremath::Lanes<W>::sin(x.data(), kLanes);
}
/* rows from..to (exclusive) of r */
template <bool W, std::size_t M>
[[gnu::always_inline]] inline void cosL(Rows<M>& r, std::size_t from, std::size_t to)
{
    tiremath::Lanes<W>::cos(flat(r) + from * kLanes, (to - from) * kLanes);
}
/* sin into x, cos into c */
template <bool W>
[[gnu::always_inline]] inline void sincosL(L& x, L& c)
{
    tiremath::Lanes<W>::sincos(x.data(), c.data(), kLanes);
}
template <bool W>
[[gnu::always_inline]] inline void atan2L(L& y, const L& x)
{
    tiremath::Lanes<W>::atan2(y.data(), x.data(), kLanes);
}
template <bool W, std::size_t M>
[[gnu::always_inline]] inline void expL(Rows<M>& r)
{
    tiremath::Lanes<W>::exp(flat(r), M * kLanes);
}
/* Num_CosRamp(x, T) lane by lane (0 at x = 0, 1 from |x| >= T) in two halves, so that the
 * cosines go with others into one call: rampArg gives whether a lane is inside its ramp (a
 * standing or slowly rolling tire) and then the cosine's arguments in c (else zeros); ramp the
 * ramp from their cosines in c. */
inline bool rampArg(const L& x, const L& T, L& c)
{
    bool inside = false;
    for (int l = 0; l < kLanes; l++)
        inside = inside || !(std::fabs(x[l]) >= T[l]);
    if (!inside) {
        c.fill(0.0);
        return false;
    }
    for (int l = 0; l < kLanes; l++)
        c[l] = std::numbers::pi * x[l] / T[l];
    return true;
}
inline void ramp(bool inside, const L& x, const L& T, const L& c, L& r)
{
    if (!inside) {
        r.fill(1.0);
        return;
    }
    for (int l = 0; l < kLanes; l++)
        r[l] = std::fabs(x[l]) >= T[l] ? 1.0 : (1.0 - c[l]) * 0.5;
}
/* cos(atan(x)) and sin(2 atan(x)) as exact identities (TireMFIdentities.h) */
using tiremf::cosAtan;
using tiremf::sin2Atan;
/* vxr^4 where a zero coefficient multiplies it: the product keeps the coefficient's zero for
 * every finite power, so the power itself is not needed. */
inline double pow4Term(double coef, double vxr)
{
    if (coef == 0 && std::fabs(vxr) < 1e60)
        return coef * 0.0;
    return coef * tiremath::pow(vxr, 4);
}

/* ---- reading ---- */

class Reader {
public:
    Reader(tInfo* inf, const char* label) : inf_(inf), label_(label) {}
    double req(const char* key) { return iGetDouble(inf_, key); }
    double def(const char* key, double d) { return iGetDoubleDef(inf_, key, d); }
    double pos(const char* key, double v)
    {
        if (!(v > 0))
            LogErrF(EC_Init, "%s: '%s' must be positive", label_, key);
        return v;
    }
    double notNeg(const char* key, double v)
    {
        if (!(v >= 0))
            LogErrF(EC_Init, "%s: '%s' must be positive", label_, key);
        return v;
    }
    double notZero(const char* key, double v)
    {
        if (v == 0)
            LogErrF(EC_Init, "%s: '%s' isn't allowed to be zero", label_, key);
        return v;
    }

private:
    tInfo* inf_;
    const char* label_;
};

void readGroups(tTireMF* mf, tInfo* inf, const char* label, bool v61, int degrees)
{
    Reader r(inf, label);
    tTireMFCoeffs& c = mf->c;
    const int digit = mf->Digit;

    c.VXLOW = r.def("Model.VXLOW", 1);
    if (digit == 5)   /* the turn-slip speeds divide by it at standstill */
        r.pos("Model.VXLOW", c.VXLOW);
    c.LONGVL = r.def("Model.LONGVL", 10);
    if (v61)
        r.notZero("Model.LONGVL", c.LONGVL);

    c.UNLOADED_RADIUS = r.pos("Dim.UNLOADED_RADIUS", r.req("Dim.UNLOADED_RADIUS"));
    c.WIDTH = r.notNeg("Dim.WIDTH", r.req("Dim.WIDTH"));
    c.RIM_RADIUS = r.notNeg("Dim.RIM_RADIUS", r.req("Dim.RIM_RADIUS"));
    c.RIM_WIDTH = r.notNeg("Dim.RIM_WIDTH", r.req("Dim.RIM_WIDTH"));
    c.ASPECT_RATIO = r.def("Dim.ASPECT_RATIO", (c.UNLOADED_RADIUS - c.RIM_RADIUS) /
                                                   (c.WIDTH != 0 ? c.WIDTH : 0.2));

    /* A friction of 0 would divide the scaled friction by zero in every step. */
    c.muRoad = r.pos("muRoad", r.def("muRoad", 1));

    if (v61) {
        c.NOMPRES = r.pos("OperCond.NOMPRES", r.req("OperCond.NOMPRES")) * 1e-5;
        c.INFLPRES = r.req("OperCond.INFLPRES") * 1e-5;
    }

    if (v61) {
        c.Q_RE0 = r.req("Vertical.Q_RE0");
        c.Q_V1 = r.req("Vertical.Q_V1");
    }
    c.VERTICAL_STIFFNESS = r.pos("Vertical.VERTICAL_STIFFNESS",
                                 r.req("Vertical.VERTICAL_STIFFNESS"));
    c.VERTICAL_DAMPING = r.req("Vertical.VERTICAL_DAMPING");
    c.BREFF = r.req("Vertical.BREFF");
    c.DREFF = r.req("Vertical.DREFF");
    c.FREFF = r.req("Vertical.FREFF");
    c.FNOMIN = r.pos("Vertical.FNOMIN", r.req("Vertical.FNOMIN"));
    if (v61) {
        c.Q_V2 = r.req("Vertical.Q_V2");
        c.PFZ1 = r.req("Vertical.PFZ1");
        c.Q_FCX = r.req("Vertical.Q_FCX");
        c.Q_FCY = r.req("Vertical.Q_FCY");
        c.Q_FZ2 = r.req("Vertical.Q_FZ2");
        const double k = c.FNOMIN > 0 ? c.VERTICAL_STIFFNESS * c.UNLOADED_RADIUS / c.FNOMIN : 0;
        const double q = k * k - 4 * c.Q_FZ2;
        c.Q_FZ1 = r.def("Vertical.Q_FZ1", q > 0 ? std::sqrt(q) : 0);
    }

    if (digit != 2) {
        c.PCX1 = r.req("Long.PCX1");
        c.PDX1 = r.req("Long.PDX1");
        c.PDX2 = r.req("Long.PDX2");
        c.PDX3 = r.req("Long.PDX3");
        c.PEX1 = r.req("Long.PEX1");
        c.PEX2 = r.req("Long.PEX2");
        c.PEX3 = r.req("Long.PEX3");
        c.PEX4 = r.req("Long.PEX4");
        c.PKX1 = r.req("Long.PKX1");
        c.PKX2 = r.req("Long.PKX2");
        c.PKX3 = r.req("Long.PKX3");
        c.PHX1 = r.req("Long.PHX1");
        c.PHX2 = r.req("Long.PHX2");
        c.PVX1 = r.req("Long.PVX1");
        c.PVX2 = r.req("Long.PVX2");
        if (v61) {
            c.PPX1 = r.req("Long.PPX1");
            c.PPX2 = r.req("Long.PPX2");
            c.PPX3 = r.req("Long.PPX3");
            c.PPX4 = r.req("Long.PPX4");
        }
        const std::string kind = iGetStringDef(inf, "Roll.Kind", "");
        if (kind == "TrqLoadVel") {
            c.RollTrqLoadVel = 1;
            c.RollPress = r.def("Roll.Press", 220);
            c.RollA = r.def("Roll.a", 0.1);
            c.RollB = r.def("Roll.b", 2e-4);
            c.RollC = r.def("Roll.c", 4e-7);
            c.RollAlpha = r.def("Roll.alpha", -0.5);
            c.RollBeta = r.def("Roll.beta", 1.04);
        } else {
            c.QSY1 = r.notNeg("Roll.QSY1", r.req("Roll.QSY1"));
            c.QSY2 = r.req("Roll.QSY2");
            c.QSY3 = r.req("Roll.QSY3");
            c.QSY4 = r.req("Roll.QSY4");
            if (v61) {
                c.QSY5 = r.req("Roll.QSY5");
                c.QSY6 = r.req("Roll.QSY6");
                c.QSY7 = r.req("Roll.QSY7");
                c.QSY8 = r.req("Roll.QSY8");
            }
            c.LONGVL = r.notZero("Roll.LONGVL", r.def("Roll.LONGVL", c.LONGVL));
        }
    }

    if (digit != 1) {
        c.PCY1 = r.notNeg("Lat.PCY1", r.req("Lat.PCY1"));
        c.PDY1 = r.req("Lat.PDY1");
        c.PDY2 = r.req("Lat.PDY2");
        c.PDY3 = r.req("Lat.PDY3");
        c.PEY1 = r.req("Lat.PEY1");
        c.PEY2 = r.req("Lat.PEY2");
        c.PEY3 = r.req("Lat.PEY3");
        c.PEY4 = r.req("Lat.PEY4");
        if (v61)
            c.PEY5 = r.req("Lat.PEY5");
        c.PKY1 = r.req("Lat.PKY1");
        c.PKY2 = r.notNeg("Lat.PKY2", r.req("Lat.PKY2"));
        c.PKY3 = r.req("Lat.PKY3");
        c.PKY4 = 2;   /* the 5.2 form: sin(2 atan(...)) */
        if (v61) {
            c.PKY4 = r.req("Lat.PKY4");
            c.PKY5 = r.req("Lat.PKY5");
            c.PKY6 = r.req("Lat.PKY6");
            c.PKY7 = r.req("Lat.PKY7");
            c.PPY1 = r.req("Lat.PPY1");
            c.PPY2 = r.req("Lat.PPY2");
            c.PPY3 = r.req("Lat.PPY3");
            c.PPY4 = r.req("Lat.PPY4");
            c.PPY5 = r.req("Lat.PPY5");
        }
        c.PHY1 = r.req("Lat.PHY1");
        c.PHY2 = r.req("Lat.PHY2");
        if (!v61)
            c.PHY3 = r.req("Lat.PHY3");
        c.PVY1 = r.req("Lat.PVY1");
        c.PVY2 = r.req("Lat.PVY2");
        c.PVY3 = r.req("Lat.PVY3");
        c.PVY4 = r.req("Lat.PVY4");
    }

    c.QBZ1 = r.req("Align.QBZ1");
    c.QBZ2 = r.req("Align.QBZ2");
    c.QBZ3 = r.req("Align.QBZ3");
    c.QBZ4 = r.req("Align.QBZ4");
    c.QBZ5 = r.req("Align.QBZ5");
    c.QBZ6 = r.def("Align.QBZ6", 0);
    c.QBZ9 = r.req("Align.QBZ9");
    c.QBZ10 = r.req("Align.QBZ10");
    c.QCZ1 = r.req("Align.QCZ1");
    c.QDZ1 = r.req("Align.QDZ1");
    c.QDZ2 = r.req("Align.QDZ2");
    c.QDZ3 = r.req("Align.QDZ3");
    c.QDZ4 = r.req("Align.QDZ4");
    c.QDZ6 = r.req("Align.QDZ6");
    c.QDZ7 = r.req("Align.QDZ7");
    c.QDZ8 = r.req("Align.QDZ8");
    c.QDZ9 = r.req("Align.QDZ9");
    if (v61) {
        c.QDZ10 = r.req("Align.QDZ10");
        c.QDZ11 = r.req("Align.QDZ11");
        c.PPZ1 = r.req("Align.PPZ1");
        c.PPZ2 = r.req("Align.PPZ2");
    }
    c.QEZ1 = r.req("Align.QEZ1");
    c.QEZ2 = r.req("Align.QEZ2");
    c.QEZ3 = r.req("Align.QEZ3");
    c.QEZ4 = r.req("Align.QEZ4");
    c.QEZ5 = r.req("Align.QEZ5");
    c.QHZ1 = r.req("Align.QHZ1");
    c.QHZ2 = r.req("Align.QHZ2");
    c.QHZ3 = r.req("Align.QHZ3");
    c.QHZ4 = r.req("Align.QHZ4");

    c.QSX1 = r.req("OverTurn.QSX1");
    c.QSX2 = r.req("OverTurn.QSX2");
    c.QSX3 = r.req("OverTurn.QSX3");
    if (v61) {
        static const char* const keys[] = {
            "OverTurn.QSX4",  "OverTurn.QSX5",  "OverTurn.QSX6",  "OverTurn.QSX7",
            "OverTurn.QSX8",  "OverTurn.QSX9",  "OverTurn.QSX10", "OverTurn.QSX11",
            "OverTurn.QSX12", "OverTurn.QSX13", "OverTurn.QSX14"};
        double* dst[] = {&c.QSX4, &c.QSX5, &c.QSX6,  &c.QSX7,  &c.QSX8, &c.QSX9,
                         &c.QSX10, &c.QSX11, &c.QSX12, &c.QSX13, &c.QSX14};
        for (size_t i = 0; i < std::size(keys); i++)
            *dst[i] = r.req(keys[i]);
        c.PPMX1 = r.req("OverTurn.PPMX1");
    }

    if (digit > 3) {
        c.RBX1 = r.req("Long.RBX1");
        c.RBX2 = r.req("Long.RBX2");
        if (v61)
            c.RBX3 = r.req("Long.RBX3");
        c.RCX1 = r.req("Long.RCX1");
        c.REX1 = r.req("Long.REX1");
        c.REX2 = r.req("Long.REX2");
        c.RHX1 = r.req("Long.RHX1");
        c.RBY1 = r.req("Lat.RBY1");
        c.RBY2 = r.req("Lat.RBY2");
        c.RBY3 = r.req("Lat.RBY3");
        if (v61)
            c.RBY4 = r.req("Lat.RBY4");
        c.RCY1 = r.req("Lat.RCY1");
        c.REY1 = r.req("Lat.REY1");
        c.REY2 = r.req("Lat.REY2");
        c.RHY1 = r.req("Lat.RHY1");
        c.RHY2 = r.req("Lat.RHY2");
        c.RVY1 = r.req("Lat.RVY1");
        c.RVY2 = r.req("Lat.RVY2");
        c.RVY3 = r.req("Lat.RVY3");
        c.RVY4 = r.req("Lat.RVY4");
        c.RVY5 = r.req("Lat.RVY5");
        c.RVY6 = r.req("Lat.RVY6");
        c.SSZ1 = r.req("Align.SSZ1");
        c.SSZ2 = r.req("Align.SSZ2");
        c.SSZ3 = r.req("Align.SSZ3");
        c.SSZ4 = r.req("Align.SSZ4");
    }

    if (digit == 5) {
        c.PECP1 = r.req("Turn.PECP1");
        c.PECP2 = r.req("Turn.PECP2");
        c.PDXP1 = r.req("Turn.PDXP1");
        c.PDXP2 = r.req("Turn.PDXP2");
        c.PDXP3 = r.req("Turn.PDXP3");
        c.PKYP1 = r.req("Turn.PKYP1");
        c.PDYP1 = r.req("Turn.PDYP1");
        c.PDYP2 = r.req("Turn.PDYP2");
        c.PDYP3 = r.req("Turn.PDYP3");
        c.PDYP4 = r.req("Turn.PDYP4");
        c.PHYP1 = r.req("Turn.PHYP1");
        if (c.PHYP1 <= 0)
            c.PHYP1 = 1e-6;
        c.PHYP2 = r.req("Turn.PHYP2");
        c.PHYP3 = r.req("Turn.PHYP3");
        c.PHYP4 = std::min(r.req("Turn.PHYP4"), 1.0);
        c.QDTP1 = r.req("Turn.QDTP1");
        c.QBRP1 = r.req("Turn.QBRP1");
        c.QCRP1 = r.req("Turn.QCRP1");
        c.QCRP2 = r.req("Turn.QCRP2");
        c.QDRP1 = r.req("Turn.QDRP1");
        if (c.QDRP1 <= 0)
            c.QDRP1 = 1e-6;
        c.QDRP2 = std::min(r.req("Turn.QDRP2"), 1.0);
        if (v61) {
            c.Q_RA1 = r.def("Contact.Q_RA1", 0.671);
            c.Q_RA2 = r.def("Contact.Q_RA2", 0.733);
        } else {
            c.PA1 = r.def("Contact.PA1", 0.35);
            c.PA2 = r.def("Contact.PA2", 2.25);
        }
        c.a_min = r.def("Contact.a_min", 0.01);
    }

    if (mf->UseMode >= 10) {
        if (v61) {
            c.LONGITUDINAL_STIFFNESS = r.pos("Structur.LONGITUDINAL_STIFFNESS",
                                             r.req("Structur.LONGITUDINAL_STIFFNESS"));
            c.PCFX1 = r.req("Structur.PCFX1");
            c.PCFX2 = r.req("Structur.PCFX2");
            c.PCFX3 = r.req("Structur.PCFX3");
            c.LATERAL_STIFFNESS = r.pos("Structur.LATERAL_STIFFNESS",
                                        r.req("Structur.LATERAL_STIFFNESS"));
            c.PCFY1 = r.req("Structur.PCFY1");
            c.PCFY2 = r.req("Structur.PCFY2");
            c.PCFY3 = r.req("Structur.PCFY3");
        } else {
            c.PTX1 = r.req("Long.PTX1");
            c.PTX2 = r.req("Long.PTX2");
            c.PTX3 = r.req("Long.PTX3");
            c.PTY1 = r.req("Lat.PTY1");
            c.PTY2 = r.pos("Lat.PTY2", r.req("Lat.PTY2"));
            c.QTZ1 = r.req("Align.QTZ1");
            c.MBELT = r.req("Align.MBELT");
        }
        c.RelaxWithRamp = iGetIntDef(inf, "RelaxL2T.WithRamp", 0);
        c.RelaxVSwitch = r.def("RelaxL2T.v_switch", 10);
        c.RelaxVZero = r.def("RelaxL2T.v_zero", 5);
        c.RelaxTZero = r.def("RelaxL2T.t_zero", 0.005);
    }

    c.LFZO = r.notZero("Scale.LFZO", r.def("Scale.LFZO", 1));
    c.LCX = r.notNeg("Scale.LCX", r.def("Scale.LCX", 1));
    c.LMUX = r.notZero("Scale.LMUX", r.def("Scale.LMUX", 1));
    c.LEX = r.def("Scale.LEX", 1);
    c.LKX = r.def("Scale.LKX", 1);
    c.LHX = r.def("Scale.LHX", 1);
    c.LVX = r.def("Scale.LVX", 1);
    c.LCY = r.notNeg("Scale.LCY", r.def("Scale.LCY", 1));
    c.LMUY = r.notZero("Scale.LMUY", r.def("Scale.LMUY", 1));
    c.LEY = r.def("Scale.LEY", 1);
    c.LKY = r.def("Scale.LKY", 1);
    c.LHY = r.def("Scale.LHY", 1);
    c.LVY = r.def("Scale.LVY", 1);
    c.LRES = r.def("Scale.LRES", 1);
    c.LTR = r.def("Scale.LTR", 1);
    c.LMX = r.def("Scale.LMX", 1);
    c.LVMX = r.def("Scale.LVMX", 1);
    c.LMY = r.def("Scale.LMY", 1);
    c.LXAL = r.def("Scale.LXAL", 1);
    c.LYKA = r.def("Scale.LYKA", 1);
    c.LVYKA = r.def("Scale.LVYKA", 1);
    c.LS = r.def("Scale.LS", 1);
    c.LSGKP = r.def("Scale.LSGKP", 1);
    c.LSGAL = r.def("Scale.LSGAL", 1);
    c.LGYR = r.def("Scale.LGYR", 1);
    c.LMP = r.def("Scale.LMP", 1);
    c.LGAX = r.def("Scale.LGAX", 1);
    c.LGAY = r.def("Scale.LGAY", 1);
    c.LGAZ = r.def("Scale.LGAZ", 1);
    c.LKYC = r.def("Scale.LKYC", 1);
    c.LKZC = r.def("Scale.LKZC", 1);

    c.RangeConsider = iGetIntDef(inf, "Range.Consider", 1);
    if (c.RangeConsider) {
        const double f = degrees ? kDeg : 1;
        c.ALPMIN = r.req("Range.ALPMIN") * f;
        c.ALPMAX = r.req("Range.ALPMAX") * f;
        c.CAMMIN = r.req("Range.CAMMIN") * f;
        c.CAMMAX = r.req("Range.CAMMAX") * f;
        c.KPUMIN = r.req("Range.KPUMIN");
        c.KPUMAX = r.req("Range.KPUMAX");
        c.FZMIN = r.req("Range.FZMIN");   /* read, not applied */
        c.FZMAX = r.req("Range.FZMAX");
        if (v61) {
            c.PRESMIN = r.req("Range.PRESMIN") * 1e-5;
            c.PRESMAX = r.req("Range.PRESMAX") * 1e-5;
        }
        if (!degrees) {
            if (std::fabs(c.ALPMIN) > 1.58 || std::fabs(c.ALPMAX) > 1.58)
                LogWarnF(EC_Init,
                         "MF-Tire No%d: Specified sideslip range does not correspond to "
                         "specified angle unit (%4.2f...%4.2f rad)",
                         mf->Common.TireNo, c.ALPMIN, c.ALPMAX);
            if (std::fabs(c.CAMMIN) > 1.58 || std::fabs(c.CAMMAX) > 1.58)
                LogWarnF(EC_Init,
                         "MF-Tire No%d: Specified inclination angle range does not correspond "
                         "to specified angle unit (%4.2f...%4.2f rad)",
                         mf->Common.TireNo, c.CAMMIN, c.CAMMAX);
        }
    }
}

/* Quantities of a tire, on the instance or (inst NULL) on module storage. */
void declQuants(int tireNo, int twin, bool v61, tTireMF* mf)
{
    const char* trailer = tireNo >= 20 ? "Tr2." : tireNo >= 10 ? "Tr." : "";
    tDDictPrefix* pfx = DDictPrefixNew("MFTire.%s%s%s.", trailer, Tire_WheelName(tireNo),
                                       twin ? ".Twin" : "");
    DDefDouble4(pfx, "Dx", "N", mf ? &mf->Dx : &deadStore[0], DVA_None);
    DDefDouble4(pfx, "Dy", "N", mf ? &mf->Dy : &deadStore[1], DVA_None);
    if (v61)
        DDefDouble4(pfx, "Press", "bar", mf ? &mf->Press : &deadStore[2], DVA_IO_In);
    DDictPrefixDelete(pfx);
}

/* Frees an instance after moving its quantities away. */
void release(tTireMF* mf)
{
    declQuants(mf->Common.TireNo, mf->Common.Twin, mf->FitType == 61, nullptr);
    TireStandStill_Delete(mf->Common.StandStill);
    mf->Common.StandStill = nullptr;
    std::unique_ptr<tTireMF>{mf};
}

/* Which form the rolling resistance takes. Const: the 5.2 fit type with QSY2, QSY3 and QSY4
 * zero and QSY1 neither zero nor NaN, FNOMIN neither: for finite Fx and speeds below 1e60 the
 * sum of the terms is QSY1 in every bit; other inputs take the general form. */
int rollKind(const tTireMFCoeffs& c, bool v61)
{
    if (c.RollTrqLoadVel)
        return kRollLoadVel;
    /* shortcut (rolling resistance): the data set's zero coefficients leave terms of the sum
     * out, known at New */
    if (!KS_SHORTCUTS)
        return kRollGeneral;
    if (c.QSY1 == 0 && c.QSY2 == 0)
        return kRollShifts;
    if (!v61 && c.QSY2 == 0 && c.QSY3 == 0 && c.QSY4 == 0 && !std::isnan(c.QSY1) &&
        c.FNOMIN != 0 && !std::isnan(c.FNOMIN))
        return kRollConst;
    return kRollGeneral;
}

bool mirrorOf(const char* side, int wheelSide)
{
    if (std::strcmp(side, "left") == 0)
        return wheelSide != 1;
    if (std::strcmp(side, "right") == 0)
        return wheelSide == 1;
    return false;
}

void* mfNew(const KindInfo& k, tInfo* inf, const char* dir, int tireNo, int side, int twin)
{
    char label[64];
    std::snprintf(label, sizeof label, "Tire %d %s", tireNo, k.name);
    const int nErr0 = Log_nError;
    const int nMiss0 = iGetErrorCount();

    /* 1. identity */
    const std::string ident = iGetStringDef(inf, "FileIdent", "");
    char kind[128] = "";
    int version = 0;
    if (std::sscanf(ident.c_str(), "Kestrion-Tire-%127s %d", kind, &version) < 1) {
        LogErrF(EC_Init, "%s: Wrong syntax in tire kind information (FileIdent=%s)", label,
                ident.c_str());
        return nullptr;
    }
    if (std::strcmp(kind, k.name) != 0) {
        LogErrF(EC_Init, "%s: Wrong Kind (got '%s', expected '%s')", label, kind, k.name);
        return nullptr;
    }
    if (version != 0 && version != k.version && version != k.compat) {
        LogErrF(EC_Init, "%s: Wrong version (got '%s', expected 'Kestrion-Tire-%s')", label,
                ident.c_str(), k.text);
        return nullptr;
    }

    /* 2. instance */
    auto owned = std::make_unique<tTireMF>();
    tTireMF* mf = owned.get();
    TireCommon_Init(&mf->Common);
    static std::atomic<uint64_t> lastId{0};
    mf->Id = ++lastId;
    mf->Group = std::make_unique<tTireMFGroup>();
    mf->Common.TireNo = tireNo;
    mf->Common.Side = side;
    mf->Common.Twin = twin;
    const bool v61 = k.fitType == 61;
    mf->FitType = k.fitType;
    const auto fail = [&owned]() -> void* {
        tTireMF* m = owned.release();
        TireCPMod_Delete(m->Common.CPMod);
        m->Common.CPMod = nullptr;
        TireCommon_FreeRoad(&m->Common);
        release(m);
        return nullptr;
    };

    /* 3. property file */
    const std::string prop = iGetStringDef(inf, "AdamsPropertyFile", "");
    if (!prop.empty()) {
        std::string path = prop;
        if (prop[0] != '/' && dir && *dir)
            path = std::string(dir) + "/" + prop;
        if (char* found = InfoFindFile(path.c_str(), 0)) {
            path = found;
            std::free(found);
        }
        mf->HasPropFile = 1;
        mf->PropFile = path;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0)
            mf->PropMTime = st.st_mtim;
        if (TirFile_Read(inf, path.c_str()) != 0)
            return fail();
    }

    /* 4. file format */
    const std::string format = iGetStringDef(inf, "Model.PROPERTY_FILE_FORMAT", "");
    if (format.empty() && prop.empty()) {
        /* no property file named (a misspelt key is named beside this) and no format of its own */
        LogErrF(EC_Init, "%s: No property file: neither 'AdamsPropertyFile' nor 'Model.PROPERTY_FILE_FORMAT' in '%s'",
                label, InfoGetFileName(inf));
        return fail();
    }
    if (format != "MF_05" && format != "MF-TYRE" && format != "USER" && format != "MF-SWIFT") {
        LogErrF(EC_Init, "%s: Unsupported property file format '%s', file '%s'", label, format.c_str(),
                prop.empty() ? InfoGetFileName(inf) : mf->PropFile.c_str());
        return fail();
    }

    /* 5. angle unit */
    const std::string unit = iGetStringDef(inf, "Units.ANGLE", "rad");
    const std::string u3 = unit.substr(0, 3);
    int degrees = 0;
    if (u3 == "deg" || u3 == "DEG" || u3 == "Deg")
        degrees = 1;
    else if (u3 != "rad" && u3 != "RAD" && u3 != "Rad")
        LogWarnF(EC_Init, "MF-Tire No%d: Unknown angle unit '%s', assuming radians", tireNo,
                 unit.c_str());

    /* 6. fit type */
    int fit = iGetIntDef(inf, "Model.FITTYP", k.fitType);
    if (fit == 5)
        fit = 6;
    if (fit != k.fitType) {
        LogErrF(EC_Init, "%s: Wrong fit type (got %d, expected %d)", label, fit, k.fitType);
        return fail();
    }

    /* 7. coefficients */
    mf->UseMode = iGetIntDef(inf, "Model.USE_MODE", 14) % 100;
    if (mf->UseMode < 0)
        mf->UseMode = -mf->UseMode;
    mf->Digit = mf->UseMode % 10 == 0 ? 1 : mf->UseMode % 10;
    tTireMFCoeffs& c = mf->c;
    readGroups(mf, inf, label, v61, degrees);
    mf->c.SinHalfPiQDRP1 = tiremath::sin(0.5 * kPi * mf->c.QDRP1);
    mf->c.RollPressPow = tiremath::pow(mf->c.RollPress, mf->c.RollAlpha);
    if (v61) {
        mf->Cz = c.VERTICAL_STIFFNESS *
                 (1 + c.PFZ1 * (c.INFLPRES - c.NOMPRES) / (c.NOMPRES > 0 ? c.NOMPRES : 1));
        mf->FreeRadius = c.UNLOADED_RADIUS * c.Q_RE0;
    } else {
        mf->Cz = c.VERTICAL_STIFFNESS;
        mf->FreeRadius = c.UNLOADED_RADIUS;
    }
    mf->Press = c.INFLPRES;

    /* 8. */
    if (iGetErrorCount() != nMiss0 || Log_nError != nErr0) {
        LogErrF(EC_Init, "%s: Initialization failed, file '%s'", label, InfoGetFileName(inf));
        return fail();
    }
    const int nErr8 = Log_nError;
    const int nMiss8 = iGetErrorCount();

    /* 9. dimensions for the class */
    mf->CzInv = mf->Cz != 0 ? 1 / mf->Cz : 0;
    mf->LONGVLInv = c.LONGVL != 0 ? 1 / c.LONGVL : 0;
    mf->Fz0p = c.LFZO * c.FNOMIN;
    mf->Re0 = mf->FreeRadius -
              c.FNOMIN * mf->CzInv * (c.FREFF + c.DREFF * tiremath::atan(c.BREFF));
    InfoSetDouble(inf, "KinRollRadius", mf->Re0);
    InfoSetDouble(inf, "Radial.UnloadedRadius", mf->FreeRadius);
    InfoSetDouble(inf, "Radial.Stiffness", mf->Cz);
    InfoSetDouble(inf, "Radial.Damping", c.VERTICAL_DAMPING);
    InfoSetDouble(inf, "FLoadMax", iGetDoubleDef(inf, "FLoadMax", c.FNOMIN));
    InfoSetDouble(inf, "NomWidth", c.WIDTH);
    InfoSetDouble(inf, "NomRadius", mf->FreeRadius);
    InfoSetDouble(inf, "AspectRatio", c.ASPECT_RATIO);
    InfoSetDouble(inf, "RimRadius", c.RIM_RADIUS);
    if (TireCommon_Read(&mf->Common, inf, tireNo, side, twin) != 0)
        return fail();

    /* 10. side */
    mf->Mirror = mirrorOf(iGetStringDef(inf, "Side", ""), side) ? 1 : 0;
    mf->SideSign = mf->Mirror ? -1 : 1;
    /* the ranges' bounds in either order */
    mf->AlpLo = std::min(c.ALPMIN, c.ALPMAX);
    mf->AlpHi = std::max(c.ALPMIN, c.ALPMAX);
    mf->KpuLo = std::min(c.KPUMIN, c.KPUMAX);
    mf->KpuHi = std::max(c.KPUMIN, c.KPUMAX);
    mf->CamLo = std::min(c.CAMMIN, c.CAMMAX);
    mf->CamHi = std::max(c.CAMMIN, c.CAMMAX);
    mf->PresLo = std::min(c.PRESMIN, c.PRESMAX);
    mf->PresHi = std::max(c.PRESMIN, c.PRESMAX);

    /* 11. stand-still model */
    if (iGetErrorCount() != nMiss8 || Log_nError != nErr8) {
        LogErrF(EC_Init, "%s: Initialization failed", label);
        return fail();
    }
    mf->Common.StandStill = TireStandStill_New(inf);
    if (!mf->Common.StandStill)
        return fail();
    for (double& z : mf->zeta)
        z = 1;
    mf->SlipSlope = 1;
    mf->RollKind = rollKind(c, v61);
    mf->StepKind = (mf->FitType == 61) * 2 + (mf->Digit == 5);
    mf->Common.GroupKey = (mf->StepKind * 10 + mf->Digit) * 10 + mf->RollKind;
    /* both ways out of mfStep write the forces and the belt speed */
    mf->Common.StepWritesForces = 1;
    return owned.release();
}

void* mf52New(tInfo* inf, const char* dir, int tireNo, int side, int twin)
{
    return mfNew(kMF52, inf, dir, tireNo, side, twin);
}
void* mf61New(tInfo* inf, const char* dir, int tireNo, int side, int twin)
{
    return mfNew(kMF61, inf, dir, tireNo, side, twin);
}

void mfDelete(void* inst)
{
    if (inst)
        release(static_cast<tTireMF*>(inst));
}

void mfDeclQuants(void* inst)
{
    if (auto* mf = static_cast<tTireMF*>(inst))
        declQuants(mf->Common.TireNo, mf->Common.Twin, mf->FitType == 61, mf);
}

int mfParamsChanged(void* inst)
{
    const auto* mf = static_cast<const tTireMF*>(inst);
    if (!mf || !mf->HasPropFile)
        return 0;
    if (mf->PropFile.empty())
        return 1;
    struct stat st {};
    if (stat(mf->PropFile.c_str(), &st) != 0)
        return 1;
    return st.st_mtim.tv_sec != mf->PropMTime.tv_sec ||
           st.st_mtim.tv_nsec != mf->PropMTime.tv_nsec;
}

/* ---- the per-step calculation ---- */

/* A relaxation time constant of length L (m) at the speed ax (m/s). */
double relaxTau(const tTireMFCoeffs& c, double L, double ax)
{
    if (!c.RelaxWithRamp)
        return L / std::max(ax, c.RelaxVSwitch);
    if (ax > c.RelaxVSwitch)
        return L / ax;
    if (ax <= c.RelaxVZero)
        return c.RelaxTZero;
    const double tSwitch = L / c.RelaxVSwitch;
    const double w = (ax - c.RelaxVZero) / (c.RelaxVSwitch - c.RelaxVZero);
    return c.RelaxTZero + w * (tSwitch - c.RelaxTZero);
}

/* The slip against the lagged slip at which the lag's length has halved (see the relaxation). */
constexpr double kSlipLagAgainst = 0.003;

void relax(double& state, double value, double L, double ax, double dt,
           const tTireMFCoeffs& c)
{
    if (!(L > 0)) {
        state = value;
        return;
    }
    const double tau = relaxTau(c, L, ax);
    /* a static evaluation (dt 0) asks for the steady state, where the lag has caught up */
    if (dt <= 0 || tau + dt <= 0) {
        state = value;
        return;
    }
    state += (value - state) * dt / (tau + dt);
}

struct Inputs {
    double Fz, dfz, dpi, kappa, alpha, gamma, vx, Omega, R0;
    double ROm, Cz;        /* m, N/m: the free radius at this speed, the vertical stiffness */
    double LMUX, LMUY;     /* scaled by the road friction */
    double p;              /* bar, inflation pressure (6.1) */
    /* the belt speed and loaded radius, read from here only by the load-speed rolling
     * resistance: the step writes neither before */
    const tTireIF* IF;
    double phi, phit, z;   /* turn slip, spin, spin state (1/m) */
};

/* The factors of the inflation pressure (1 + P dpi + ...), of the road friction and of the
 * parameters alone, each formed exactly as the force equations write it: from its arguments
 * alone besides the parameters. */
void formSlow(tTireMF* mf, double dpi, double muRoad)
{
    tTireMFSlow& k = mf->slow;
    const tTireMFCoeffs& c = mf->c;
    k.valid = 1;
    k.dpi = dpi;
    k.muRoad = muRoad;
    k.LMUX = c.LMUX * muRoad / c.muRoad;
    k.LMUY = c.LMUY * muRoad / c.muRoad;
    k.LMUYd = std::max(std::fabs(k.LMUY), kEps);
    k.Br0 = c.QBZ9 * c.LKY / k.LMUYd;
    k.Cx = c.PCX1 * c.LCX;
    k.Cy = c.PCY1 * c.LCY;
    k.R0Fz0p = c.UNLOADED_RADIUS / mf->Fz0p;
    k.KyaFz0p = c.PKY1 * mf->Fz0p;
    k.pMux = 1 + c.PPX3 * dpi + c.PPX4 * dpi * dpi;
    k.pKxk = 1 + c.PPX1 * dpi + c.PPX2 * dpi * dpi;
    k.pKya = 1 + c.PPY1 * dpi;
    k.pKyaFz = 1 + c.PPY2 * dpi;
    k.pKyg = 1 + c.PPY5 * dpi;
    k.pMuy = 1 + c.PPY3 * dpi + c.PPY4 * dpi * dpi;
    k.pDt = 1 - c.PPZ1 * dpi;
    k.pDr = 1 + c.PPZ2 * dpi;
    k.pMx = 1 + c.PPMX1 * dpi;
    k.pCz = 1 + c.PFZ1 * dpi;
    k.KyaFz0pP = k.KyaFz0p * k.pKya;
    k.FnCz = c.FNOMIN / (mf->FitType == 61 ? c.VERTICAL_STIFFNESS * k.pCz : mf->Cz);
    k.SaFz0p = c.PTY2 * mf->Fz0p;
    k.mPTX3 = -c.PTX3;
    k.pCfx = 1 + c.PCFX3 * dpi;
    k.pCfy = 1 + c.PCFY3 * dpi;
}
/* shortcut (tire slow terms): formed again only when a bit of formSlow's arguments changed,
 * which skips some thirty products and a division a tire and step; the 5.2 fit type's pressure
 * term is +0 in every step */
template <bool V61>
inline void refreshSlow(tTireMF* mf, double dpi, double muRoad)
{
    const tTireMFSlow& k = mf->slow;
    if (!KS_SHORTCUTS || !k.valid || (V61 && std::memcmp(&k.dpi, &dpi, sizeof dpi) != 0) ||
        std::memcmp(&k.muRoad, &muRoad, sizeof muRoad) != 0) [[unlikely]]
        formSlow(mf, dpi, muRoad);
}

/* The lanes of a group's step: what its force evaluation reads of each tire, side by side. */
struct InLanes {
    /* the inputs */
    L Fz, dfz, kappa, alpha, gamma, vx, R0, LMUX, LMUY, p, phi, phit, z, vBelt, rLoaded;
    L eKx;   /* exp(PKX3 dfz) */
    /* the tires' own terms: the scaled nominal load, 1 / LONGVL, the previous spin moment */
    L Fz0p, LONGVLInv, kSpin;
    /* the terms of pressure, friction and parameters (tTireMFSlow) */
    L LMUYd, Br0, Cx, Cy, R0Fz0p, KyaFz0pP, pMux, pKxk, pKyaFz, pKyg, pMuy, pDt, pDr, pMx;
};

/* What the force evaluation gives each lane; the step writes it to the tire. */
struct OutLanes {
    L Fx, Fy, Dx, Dy, Kxk, Kya, Mx, My, Mz, kSpin;
    L SlipSlope;   /* the pure-slip Fx curve's slope at the lane's slip over its slope at zero */
    L rollFade;    /* the rolling resistance moment's fade below TireStandStill_vBeltFade */
    L zeta[9];
};

/* The forces and moments of the kLanes lanes of a group: one use-mode digit and form of the
 * rolling resistance for all, the coefficients each lane's own (C). Turn is the use mode's turn
 * slip: without it every turn-slip factor is one. Each stage is a loop over the lanes; the
 * library calls between them take the lanes at once. */
template <bool Turn, bool V61, bool W>
[[gnu::always_inline]] inline void evalForces(const tTireMFCoeffsOf<L>& C, int digit, int roll,
                                              const InLanes& I, OutLanes& o)
{
    /* The 5.2 fit type's pressure is +0 in every step (and its pressure coefficients are not
     * read, so 0): each factor 1 + P dpi + ... is exactly 1, and x * 1 is x in every bit. */
    const auto P = [](double f) { return V61 ? f : 1.0; };
    constexpr bool v61 = V61;
    constexpr int N = kLanes;
    const bool combined = digit >= 4;
    const bool hasX = digit != 2, hasY = digit != 1;

    L gx, gy, gz, sV, epsG;
    L zeta[9];
    for (auto& z : zeta)
        z.fill(1.0);
    for (int l = 0; l < N; l++) {
        gx[l] = I.gamma[l] * C.LGAX[l];
        gy[l] = I.gamma[l] * C.LGAY[l];
        gz[l] = I.gamma[l] * C.LGAZ[l];
        sV[l] = sgnV(I.vx[l]);
        epsG[l] = C.PECP1[l] * (1 + C.PECP2[l] * I.dfz[l]);
    }
    /* 1. the library calls of the inputs alone, in one: the slip angle's cosine and, while a
     * lane is inside one, the ramps' (the load's exponential exp(PKX3 dfz) comes with the
     * inputs, I.eKx). The shifts of the curves (ply steer, conicity, camber thrust, the
     * free-rolling force) are what a rolling tire gives at zero slip; a tire that stands carries
     * force only through its deflection, which the stand-still slip stands for. Fading them out
     * below VXLOW keeps them from pushing a standing car against the soft stand-still spring.
     * The residual aligning moment fades with them: its sign follows the speed's and would
     * chatter at rest. The rolling resistance moment fades out below TireStandStill_vBeltFade
     * of belt speed. */
    Rows<3> cs;
    auto& [cosA, cShift, cRoll] = cs;
    cosA = I.alpha;
    L fadeAt;
    fadeAt.fill(TireStandStill_vBeltFade);
    const bool shiftIn = rampArg(I.vx, C.VXLOW, cShift);
    const bool rollIn = rampArg(I.vBelt, fadeAt, cRoll);
    cosL<W>(cs, 0, shiftIn || rollIn ? 3 : 1);
    L shiftFade;
    ramp(shiftIn, I.vx, C.VXLOW, cShift, shiftFade);
    ramp(rollIn, I.vBelt, fadeAt, cRoll, o.rollFade);
    if constexpr (Turn) {
        for (int l = 0; l < N; l++) {
            const double phi = I.phit[l], R0 = I.R0[l], dfz = I.dfz[l];   /* spin */
            zeta[0][l] = 0;
            const double Bxp = C.PDXP1[l] * (1 + C.PDXP2[l] * dfz) * cosAtan(C.PDXP3[l] * I.kappa[l]);
            zeta[1][l] = cosAtan(Bxp * R0 * phi);
            const double Byp = C.PDYP1[l] * (1 + C.PDYP2[l] * dfz) * cosAtan(C.PDYP3[l] * tiremath::tan(I.alpha[l]));
            const double rp = R0 * std::fabs(phi);
            zeta[2][l] = cosAtan(Byp * (rp + C.PDYP4[l] * std::sqrt(rp)));
            zeta[3][l] = cosAtan(C.PKYP1[l] * R0 * R0 * phi * phi);
            zeta[5][l] = cosAtan(C.QDTP1[l] * R0 * phi);
            zeta[6][l] = cosAtan(C.QBRP1[l] * R0 * phi);
        }
    }

    /* 2. pure slip and the combined weightings up to the inner arc tangents */
    L SHx{}, kx{}, Dx{}, Ex{}, Kxk{}, Bx{}, SVx{};
    if (hasX)
        for (int l = 0; l < N; l++) {
            const double Fz = I.Fz[l], dfz = I.dfz[l];
            SHx[l] = (C.PHX1[l] + C.PHX2[l] * dfz) * C.LHX[l];
            kx[l] = I.kappa[l] + SHx[l] * shiftFade[l];
            const double mux = (C.PDX1[l] + C.PDX2[l] * dfz) * P(I.pMux[l]) * (1 - C.PDX3[l] * gx[l] * gx[l]) * I.LMUX[l];
            Dx[l] = mux * Fz * zeta[1][l];
            Ex[l] = clampE((C.PEX1[l] + C.PEX2[l] * dfz + C.PEX3[l] * dfz * dfz) * (1 - C.PEX4[l] * sgn(kx[l])) * C.LEX[l]);
            Kxk[l] = Fz * (C.PKX1[l] + C.PKX2[l] * dfz) * I.eKx[l] * P(I.pKxk[l]) * C.LKX[l];
            Bx[l] = Kxk[l] / (I.Cx[l] * Dx[l] + kEps);
            SVx[l] = Fz * (C.PVX1[l] + C.PVX2[l] * dfz) * C.LVX[l] * I.LMUX[l] * zeta[1][l];
        }
    L Kya{}, KyaP, SVy{}, SVyg{}, muy{}, SHy{}, ay{}, Cy{}, Dy{}, Ey{}, By{};
    KyaP.fill(kEps);
    if (hasY) {
        L xKy;
        for (int l = 0; l < N; l++)
            /* the 5.2 form's factor is 2 (PKY4) */
            xKy[l] = I.Fz[l] / ((C.PKY2[l] + C.PKY5[l] * gy[l] * gy[l]) * P(I.pKyaFz[l]) * I.Fz0p[l]);
        L sKy = xKy;
        if constexpr (v61) {
            atanL<W>(sKy);
            for (int l = 0; l < N; l++)
                sKy[l] *= C.PKY4[l];
            sinL<W>(sKy);
        } else {
            for (int l = 0; l < N; l++)
                sKy[l] = sin2Atan(xKy[l]);
        }
        for (int l = 0; l < N; l++) {
            const double Fz = I.Fz[l], dfz = I.dfz[l];
            Kya[l] = I.KyaFz0pP[l] * (1 - C.PKY3[l] * std::fabs(gy[l])) * sKy[l] * zeta[3][l] * C.LKY[l];
            KyaP[l] = Kya[l] + (Kya[l] < 0 ? -kEps : kEps);
            SVyg[l] = Fz * (C.PVY3[l] + C.PVY4[l] * dfz) * gy[l] * C.LKYC[l] * I.LMUY[l] * zeta[2][l];
            SVy[l] = Fz * (C.PVY1[l] + C.PVY2[l] * dfz) * C.LVY[l] * I.LMUY[l] * zeta[2][l] + SVyg[l];
            muy[l] = (C.PDY1[l] + C.PDY2[l] * dfz) * P(I.pMuy[l]) * (1 - C.PDY3[l] * gy[l] * gy[l]) * I.LMUY[l];
        }
        for (int l = 0; l < N; l++) {
            const double Fz = I.Fz[l], dfz = I.dfz[l];
            const double Kyg0 = v61 ? Fz * (C.PKY6[l] + C.PKY7[l] * dfz) * I.pKyg[l] * C.LKYC[l]
                                    : C.PHY3[l] * Kya[l] + Fz * (C.PVY3[l] + C.PVY4[l] * dfz) * I.LMUY[l];
            if constexpr (Turn) {
                const double Kyrp0 = Kyg0 / (1 - epsG[l]);
                const double DHyp = (C.PHYP2[l] + C.PHYP3[l] * dfz) * sV[l];
                const double BHyp = Kyrp0 / KyaP[l] / (C.PHYP1[l] * DHyp + kEps);
                const double SHyp = magic(BHyp, C.PHYP1[l], DHyp, C.PHYP4[l], I.R0[l] * I.phit[l]);
                zeta[4][l] = 1 + SHyp - SVyg[l] / KyaP[l];
            }
            const double SHyg = v61 ? (Kyg0 * gy[l] - SVyg[l]) / KyaP[l] : C.PHY3[l] * gy[l];
            SHy[l] = ((C.PHY1[l] + C.PHY2[l] * dfz) * C.LHY[l] + SHyg * zeta[0][l] + zeta[4][l] - 1) * shiftFade[l];
            SVy[l] *= shiftFade[l];
            ay[l] = I.alpha[l] + SHy[l];
            Cy[l] = I.Cy[l];
            Dy[l] = muy[l] * Fz * zeta[2][l];
            Ey[l] = clampE((C.PEY1[l] + C.PEY2[l] * dfz) *
                           (1 + C.PEY5[l] * gy[l] * gy[l] - (C.PEY3[l] + C.PEY4[l] * gy[l]) * sgn(ay[l])) * C.LEY[l]);
            By[l] = Kya[l] / (Cy[l] * Dy[l] + kEps);
        }
    }
    /* the inner arc tangents' arguments, in one block: the last three rows only where a lane
     * needs them (tgx with a curvature, tgx0 with a shift, ta6 with a coefficient) */
    Rows<9> inner;
    auto& [tx, ty, tk0, tk1, tEt, tt, tgx, tgx0, ta6] = inner;
    L Bxa, Exa, a6, DVyk, SHyk, Eyk, Byk;
    bool anyExa = false, anyG0 = false, anyA6 = false;
    for (int l = 0; l < N; l++) {
        const double dfz = I.dfz[l], kappa = I.kappa[l], alpha = I.alpha[l];
        tx[l] = Bx[l] * kx[l];
        ty[l] = By[l] * ay[l];
        Bxa[l] = (C.RBX1[l] + C.RBX3[l] * gx[l] * gx[l]) * cosAtan(C.RBX2[l] * kappa) * C.LXAL[l];
        Exa[l] = clampE(C.REX1[l] + C.REX2[l] * dfz);
        anyExa |= Exa[l] != 0;
        tgx[l] = Bxa[l] * (alpha + C.RHX1[l]);
        /* without the shift the curve's value at zero is cos(0), one */
        tgx0[l] = Bxa[l] * C.RHX1[l];
        anyG0 |= !(C.RHX1[l] == 0 && std::isfinite(Bxa[l]));
        a6[l] = C.RVY6[l] * kappa;
        anyA6 |= a6[l] != 0;
        DVyk[l] = muy[l] * I.Fz[l] * (C.RVY1[l] + C.RVY2[l] * dfz + C.RVY3[l] * gy[l]) * cosAtan(C.RVY4[l] * alpha) * zeta[2][l];
        SHyk[l] = C.RHY1[l] + C.RHY2[l] * dfz;
        Eyk[l] = clampE(C.REY1[l] + C.REY2[l] * dfz);
        Byk[l] = (C.RBY1[l] + C.RBY4[l] * gy[l] * gy[l]) * cosAtan(C.RBY2[l] * (alpha - C.RBY3[l])) * C.LYKA[l];
        tk0[l] = Byk[l] * SHyk[l];
        tk1[l] = Byk[l] * (kappa + SHyk[l]);
    }
    /* aligning moment: the arguments */
    L at, ar, Bt, Dt, Et0, atEq, arEq;
    for (int l = 0; l < N; l++) {
        const double dfz = I.dfz[l], alpha = I.alpha[l], g = gz[l];
        const double SHt = C.QHZ1[l] + C.QHZ2[l] * dfz + (C.QHZ3[l] + C.QHZ4[l] * dfz) * g;
        const double SHf = SHy[l] + SVy[l] / KyaP[l];
        at[l] = alpha + SHt;
        ar[l] = alpha + SHf;
        Bt[l] = (C.QBZ1[l] + C.QBZ2[l] * dfz + C.QBZ3[l] * dfz * dfz) *
                (1 + C.QBZ4[l] * g + C.QBZ5[l] * std::fabs(g) + C.QBZ6[l] * g * g) * C.LKY[l] / I.LMUYd[l];
        Dt[l] = I.Fz[l] * I.R0Fz0p[l] * (C.QDZ1[l] + C.QDZ2[l] * dfz) * I.pDt[l] * C.LTR[l] * sV[l] *
                (1 + C.QDZ3[l] * (v61 ? std::fabs(g) : g) + C.QDZ4[l] * g * g) * zeta[5][l];
        Et0[l] = C.QEZ1[l] + C.QEZ2[l] * dfz + C.QEZ3[l] * dfz * dfz;
        tEt[l] = Bt[l] * C.QCZ1[l] * at[l];
        atEq[l] = at[l];
        arEq[l] = ar[l];
    }
    if (combined)
        for (int l = 0; l < N; l++) {
            const double r = Kxk[l] / KyaP[l] * I.kappa[l];
            atEq[l] = Tire_SqrtNonNeg(at[l] * at[l] + r * r) * sgn(at[l]);
            arEq[l] = Tire_SqrtNonNeg(ar[l] * ar[l] + r * r) * sgn(ar[l]);
        }
    for (int l = 0; l < N; l++)
        tt[l] = Bt[l] * atEq[l];
    ta6 = a6;
    /* A zero coefficient makes the argument a signed zero, which atan and sin return as it is.
     * With a curvature of zero the weighting's argument B x - 0 (B x - t) is B x whatever the
     * finite t: the arc tangent of B x is not needed (at most a zero's sign differs, which a
     * cosine takes alike). */
    atanL<W>(inner, anyG0 || anyA6 ? 9 : anyExa ? 7 : 6);

    /* 3. the outer arc tangents, then the curves' sines and cosines; in one block, the cosines'
     * rows together (ugx0 last, only where a lane needs it) */
    Rows<7> outer;
    auto& [ux, uy, ugx, uk0, uk1, ut, ugx0] = outer;
    for (int l = 0; l < N; l++) {
        ux[l] = magicArg(Ex[l], Bx[l] * kx[l], tx[l]);
        uy[l] = magicArg(Ey[l], By[l] * ay[l], ty[l]);
        ugx[l] = magicArg(Exa[l], Bxa[l] * (I.alpha[l] + C.RHX1[l]), tgx[l]);
        ugx0[l] = magicArg(Exa[l], Bxa[l] * C.RHX1[l], tgx0[l]);
        uk0[l] = magicArg(Eyk[l], Byk[l] * SHyk[l], tk0[l]);
        uk1[l] = magicArg(Eyk[l], Byk[l] * (I.kappa[l] + SHyk[l]), tk1[l]);
        const double Et = clampE(Et0[l] * (1 + (C.QEZ4[l] + C.QEZ5[l] * gz[l]) * (2 / kPi) * tEt[l]));
        ut[l] = magicArg(Et, Bt[l] * atEq[l], tt[l]);
    }
    /* the pure-slip Fx curve's argument y, for its slope */
    const L yx = ux;
    atanL<W>(outer, anyG0 ? 7 : 6);
    for (int l = 0; l < N; l++) {
        ux[l] *= I.Cx[l];
        uy[l] *= Cy[l];
        ugx[l] *= C.RCX1[l];
        ugx0[l] *= C.RCX1[l];
        uk0[l] *= C.RCY1[l];
        uk1[l] *= C.RCY1[l];
        ut[l] *= C.QCZ1[l];
        ta6[l] *= C.RVY5[l];
    }
    /* the pure-slip Fx curve's sine and its cosine, which its slope needs */
    L cx;
    sincosL<W>(ux, cx);
    sinL<W>(uy);
    if (anyA6)
        sinL<W>(ta6);
    cosL<W>(outer, 2, anyG0 ? 7 : 6);
    /* The slope of the pure-slip Fx curve at the lane's slip kx (shift included) relative to its
     * slope at zero: cos(C atan y) (1 - E + E / (1 + (B kx)^2)) / (1 + y^2), y the curve's
     * argument. 1 where it is linear, 0 at its peak and below 0 past it; 1 without the force. */
    for (int l = 0; l < N; l++) {
        const double bk = Bx[l] * kx[l];
        o.SlipSlope[l] = hasX ? cx[l] * (1 - Ex[l] + Ex[l] / (1 + bk * bk)) / (1 + yx[l] * yx[l]) : 1.0;
    }

    /* 4. the forces */
    L Fx0, Fy0, Fx, Fy, SVyk{}, Gyk;
    Gyk.fill(1.0);
    for (int l = 0; l < N; l++) {
        Fx0[l] = hasX ? Dx[l] * ux[l] + SVx[l] * shiftFade[l] : 0;
        Fy0[l] = hasY ? Dy[l] * uy[l] + SVy[l] : 0;
        Fx[l] = Fx0[l];
        Fy[l] = Fy0[l];
    }
    if (combined && hasX)
        for (int l = 0; l < N; l++) {
            const double G0 = C.RHX1[l] == 0 && std::isfinite(Bxa[l]) ? 1.0 : ugx0[l];
            Fx[l] = std::max(ugx[l] / (G0 + kEps), 1e-10) * Fx0[l];
        }
    if (combined && hasY)
        for (int l = 0; l < N; l++) {
            const double sin56 = a6[l] == 0 ? C.RVY5[l] * a6[l] : ta6[l];
            SVyk[l] = DVyk[l] * sin56 * C.LVYKA[l];
            Gyk[l] = std::max(uk1[l] / (uk0[l] + kEps), 1e-10);
            Fy[l] = Gyk[l] * Fy0[l] + SVyk[l];
        }

    /* 5. the moments */
    L Mx{}, Mz{};
    o.kSpin = I.kSpin;
    if (hasY) {
        L Br;
        for (int l = 0; l < N; l++)
            Br[l] = (I.Br0[l] + C.QBZ10[l] * By[l] * Cy[l]) * zeta[6][l];
        if constexpr (Turn) {
            for (int l = 0; l < N; l++) {
                const double Fz = I.Fz[l], dfz = I.dfz[l], R0 = I.R0[l];
                const double Mzp_inf = C.QCRP1[l] * std::fabs(muy[l]) * R0 * Fz * std::sqrt(Fz / I.Fz0p[l]) * C.LMP[l];
                const double Mzp90 = Mzp_inf * (2 / kPi) * tiremath::atan(C.QCRP2[l] * R0 * std::fabs(I.phi[l])) * Gyk[l];
                const double CDrp = C.QDRP1[l];
                const double DDrp = Mzp_inf / C.SinHalfPiQDRP1[l];
                const double Kzgr0 = Fz * R0 *
                                     ((C.QDZ8[l] + C.QDZ9[l] * dfz) * I.pDr[l] +
                                      (C.QDZ10[l] + C.QDZ11[l] * dfz) * std::fabs(gz[l])) * C.LKZC[l];
                const double BDrp = Kzgr0 / (CDrp * DDrp * (1 - epsG[l]) + kEps);
                const double Drp = magic(BDrp, CDrp, DDrp, C.QDRP2[l], R0 * I.z[l]);
                zeta[7][l] = (2 / kPi) * tiremath::acos(std::clamp(Mzp90 / (std::fabs(Drp) + kEps), -1.0, 1.0));
                zeta[8][l] = 1 + Drp;
                o.kSpin[l] = DDrp != 0 ? Drp / DDrp : 0;
            }
        }
        for (int l = 0; l < N; l++) {
            const double Fz = I.Fz[l], dfz = I.dfz[l], R0 = I.R0[l], g = gz[l];
            const double Dr = Fz * R0 *
                                  ((C.QDZ6[l] + C.QDZ7[l] * dfz) * C.LRES[l] * zeta[2][l] +
                                   ((C.QDZ8[l] + C.QDZ9[l] * dfz) * I.pDr[l] +
                                    (C.QDZ10[l] + C.QDZ11[l] * dfz) * std::fabs(g)) *
                                       g * C.LKZC[l] * zeta[0][l]) *
                                  I.LMUY[l] * sV[l] * cosA[l] * shiftFade[l] +
                              zeta[8][l] - 1;
            double FyP = Fy0[l], sFx = 0;
            if (combined) {
                FyP = Fy[l] - SVyk[l];
                const double s = R0 * (C.SSZ1[l] + C.SSZ2[l] * (Fy[l] / I.Fz0p[l]) + (C.SSZ3[l] + C.SSZ4[l] * dfz) * g) * C.LS[l];
                sFx = s * Fx[l];
            }
            const double t = Dt[l] * ut[l] * cosA[l];
            /* without turn slip zeta[7] is 1 */
            const double Mzr = Dr * (Turn ? tiremath::cos(zeta[7][l] * tiremath::atan(Br[l] * arEq[l])) : cosAtan(Br[l] * arEq[l]));
            Mz[l] = -t * FyP + Mzr + sFx;
        }
        /* overturning moment */
        for (int l = 0; l < N; l++) {
            const double Fz = I.Fz[l], R0 = I.R0[l], g = I.gamma[l];
            if constexpr (v61) {
                const double Fn = C.FNOMIN[l];
                const double q6 = C.QSX6[l] * Fz / Fn;
                Mx[l] = R0 * Fz * C.LMX[l] *
                            (C.QSX1[l] * C.LVMX[l] - C.QSX2[l] * g * I.pMx[l] + C.QSX3[l] * Fy[l] / Fn +
                             C.QSX4[l] * tiremath::cos(C.QSX5[l] * tiremath::atan(q6 * q6)) *
                                 tiremath::sin(C.QSX7[l] * g + C.QSX8[l] * tiremath::atan(C.QSX9[l] * Fy[l] / Fn)) +
                             C.QSX10[l] * tiremath::atan(C.QSX11[l] * Fz / Fn) * g) +
                        R0 * C.LMX[l] * (Fy[l] * (C.QSX13[l] + C.QSX14[l] * std::fabs(g)) - Fz * C.QSX12[l] * g * std::fabs(g));
            } else {
                Mx[l] = R0 * Fz * (C.QSX1[l] * C.LVMX[l] + (C.QSX3[l] * Fy[l] / C.FNOMIN[l] - C.QSX2[l] * g) * C.LMX[l]);
            }
        }
    }

    /* rolling resistance */
    L My{};
    if (hasX)
        for (int l = 0; l < N; l++) {
            const double Fz = I.Fz[l], R0 = I.R0[l];
            const double vxr = I.vx[l] * I.LONGVLInv[l];
            if (roll == kRollConst && std::isfinite(Fx[l]) && std::fabs(vxr) < 1e60) {
                /* the zero terms are signed zeros here, which QSY1 (not zero) absorbs */
                My[l] = Fz * R0 * C.QSY1[l] * C.LMY[l];
            } else if (roll == kRollLoadVel) {
                const double v = std::fabs(I.vBelt[l] * 3.6);
                My[l] = std::fabs(C.RollPressPow[l] * tiremath::pow(Fz, C.RollBeta[l]) *
                                  (C.RollA[l] + C.RollB[l] * v + C.RollC[l] * v * v)) *
                        I.rLoaded[l];
            } else if (roll == kRollShifts) {
                My[l] = R0 * (SVx[l] + Kxk[l] * SHx[l]);
            } else if (v61) {
                const double Fn = C.FNOMIN[l];
                My[l] = tiremath::pow(I.p[l] / C.NOMPRES[l], C.QSY8[l]) * tiremath::pow(Fz / Fn, C.QSY7[l]) *
                        ((C.QSY5[l] + C.QSY6[l] * Fz / Fn) * I.gamma[l] * I.gamma[l] + C.QSY1[l] +
                         C.QSY2[l] * Fx[l] / Fn + C.QSY3[l] * std::fabs(vxr) + pow4Term(C.QSY4[l], vxr)) *
                        C.LMY[l] * R0 * Fn;
            } else {
                My[l] = Fz * R0 *
                        (C.QSY1[l] + C.QSY2[l] * Fx[l] / C.FNOMIN[l] + C.QSY3[l] * std::fabs(vxr) +
                         pow4Term(C.QSY4[l], vxr)) *
                        C.LMY[l];
            }
        }

    for (int l = 0; l < N; l++)
        o.Fx[l] = hasX ? Fx[l] : 0;
    o.Fy = Fy;
    o.Dx = Dx;
    o.Kxk = Kxk;
    o.Dy = Dy;
    o.Kya = Kya;
    o.Mx = Mx;
    o.My = My;
    o.Mz = Mz;
    if constexpr (Turn)
        for (int j = 0; j < 9; j++)
            o.zeta[j] = zeta[j];
}

/* A tire's step up to its load: the inputs so far in; false in the set-up phases, which leave
 * the tire without forces and end its step here. */
template <bool V61>
[[gnu::always_inline]] inline bool stepIn(tTireMF* mf, tTireIF* IF, Inputs& in)
{
    const tTireMFCoeffs& c = mf->c;
    constexpr bool v61 = V61;
    const int mode = IF->TireCalcMode;
    const double R0 = c.UNLOADED_RADIUS;
    const double Omega = IF->Rim_rotv;

    /* 1. friction */
    in = Inputs{};

    /* 2. vertical */
    double ROm = R0, Cz = mf->Cz;
    if (v61) {
        double p = mf->Press;
        if (c.RangeConsider)
            p = std::clamp(p, mf->PresLo, mf->PresHi);
        in.p = p;
        in.dpi = (p - c.NOMPRES) / c.NOMPRES;
    }
    refreshSlow<V61>(mf, in.dpi, IF->muRoad);
    const tTireMFSlow& k = mf->slow;
    in.LMUX = k.LMUX;
    in.LMUY = k.LMUY;
    if (v61) {
        Cz = c.VERTICAL_STIFFNESS * k.pCz;
        const double w = R0 * Omega * mf->LONGVLInv;
        ROm = R0 * (c.Q_RE0 + c.Q_V1 * w * w);
        if (mode != TireCalcModelCheck) {
            const double rho = ROm - IF->rLoaded;
            if (rho > 0) {
                const double fx = c.Q_FCX * mf->Fx / c.FNOMIN;
                const double fy = c.Q_FCY * mf->Fy / c.FNOMIN;
                const double r = rho / R0;
                IF->Frc_W[2] = (1 + c.Q_V2 * std::fabs(Omega) * R0 * mf->LONGVLInv - fx * fx -
                                fy * fy) *
                               k.pCz * c.FNOMIN * (c.Q_FZ1 * r + c.Q_FZ2 * r * r);
            }
        }
    }

    /* 3. set-up phases without tire forces */
    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrientation) {
        mf->Fx = mf->Fy = 0;
        IF->Frc_W[0] = IF->Frc_W[1] = 0;
        IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
        /* the contact's belt speed, which it leaves to this step (StepWritesForces) */
        IF->vBelt = IF->Rim_rotv * mf->Common.KinRollRadius;
        return false;
    }

    /* 4., 5. load and rolling radius */
    double Fz = std::max(IF->Frc_W[2], 1e-8);
    if (c.RangeConsider)
        Fz = std::min(Fz, c.FZMAX);
    in.Fz = Fz;
    in.dfz = (Fz - mf->Fz0p) / mf->Fz0p;
    in.ROm = ROm;
    in.Cz = Cz;
    return true;
}

/* A tire's rolling radius and belt speed, with the arc tangent of its load (BREFF Fz / FNOMIN),
 * which the group forms lane by lane, and its slip from the stand-still model: true for a
 * rolling tire, whose slip angle the group forms too. */
template <bool V61>
[[gnu::always_inline]] inline bool stepIn2(tTireMF* mf, tTireIF* IF, double dt, const Inputs& in,
                                           double atanFz, double atanY)
{
    const tTireMFCoeffs& c = mf->c;
    const double Omega = IF->Rim_rotv;
    const tTireMFSlow& k = mf->slow;
    const double Fz = in.Fz, ROm = in.ROm;
    const double Re = ROm - k.FnCz * (c.FREFF * Fz / c.FNOMIN + c.DREFF * atanFz);
    IF->vBelt = Re * Omega;
    IF->rBelt_eff = Re;   /* here: nothing in the step reads it */

    /* 6. slip from the stand-still model, with the slip angle's arc tangent the group formed */
    int rc = 0;
    return TireStandStill_RollingSlip(mf->Common.StandStill, IF, dt, atanY, &rc);
}

/* The rest of a tire's step up to its force evaluation, its slip angle formed, with the
 * exponential of its load (exp(-PTX3 dfz), formed lane by lane). */
template <bool V61, bool Turn>
[[gnu::always_inline]] inline void stepIn3(tTireMF* mf, tTireIF* IF, double dt, Inputs& in,
                                           double expFz)
{
    const tTireMFCoeffs& c = mf->c;
    constexpr bool v61 = V61;
    const int mode = IF->TireCalcMode;
    const double R0 = c.UNLOADED_RADIUS;
    const double Omega = IF->Rim_rotv;
    const double vx = IF->P_v0_W[0];
    const double ax = std::fabs(vx);
    const tTireMFSlow& k = mf->slow;
    const double Fz = in.Fz, Cz = in.Cz;
    const double sM = mf->SideSign;
    double kappa = IF->Slp;
    double alpha = IF->Alpha * sM;
    double gamma = IF->InclinAngle * sM;
    const double turnv = IF->Rim_turnv * sM;

    /* 7. turn slip and contact length */
    constexpr bool turn = Turn;   /* use mode digit 5 */
    double phi = 0, phit = 0;
    const double epsG = c.PECP1 * (1 + c.PECP2 * in.dfz);
    if (turn) {
        const double vref = std::max(ax, c.VXLOW);
        phi = turnv / vref;
        phit = mode == TireCalcModelCheck
                   ? phi
                   : (turnv - tiremath::sin(gamma) * Omega * (1 - epsG)) / vref;
        double a;
        if (v61) {
            const double q = Fz / (R0 * Cz);
            a = R0 * (c.Q_RA1 * std::sqrt(q) + c.Q_RA2 * q);
        } else {
            const double r = std::max(1e-10, R0 - IF->rLoaded) / R0;
            a = R0 * c.PA1 * (c.PA2 * std::sqrt(r) + r);
        }
        mf->a = std::max(a, c.a_min);
    }

    /* 8. relaxation */
    if (mf->UseMode >= 10) {
        double sk, sa;
        if (v61) {
            sk = mf->Kxk / (c.LONGITUDINAL_STIFFNESS * (1 + c.PCFX1 * in.dfz + c.PCFX2 * in.dfz * in.dfz) *
                            k.pCfx);
            sa = std::fabs(mf->Kya) /
                 (c.LATERAL_STIFFNESS * (1 + c.PCFY1 * in.dfz + c.PCFY2 * in.dfz * in.dfz) *
                  k.pCfy);
        } else {
            sk = (c.PTX1 + c.PTX2 * in.dfz) * expFz *
                 R0 * Fz / c.FNOMIN *
                 c.LSGKP;
            sa = c.PTY1 * sin2Atan(Fz / k.SaFz0p) *
                 (1 - c.PKY3 * std::fabs(gamma)) * R0 * c.LFZO * c.LSGAL;
        }
        /* The lagged slip stands for the carcass's deflection, which carries the force: it
         * relaxes by the deflection the tire's own slip stiffness asks for at that slip, so
         * the length shrinks with the curve's slope and vanishes where the contact patch
         * slides (past the peak the force follows the wheel's slip). A locked wheel's lag
         * thus holds the sliding force's deflection, not that of a slip of -1, which a
         * released wheel ran off for a tenth of a second, spun up past the road by its tire.
         * The slope is the one the previous step's force evaluation found at the lagged slip
         * this lag starts from (its load one step old): no library calls of its own.
         * Where the wheel's slip has turned against the lagged slip, the deflection unloads
         * the faster the further the wheel runs past (the length halved at kSlipLagAgainst):
         * a carcass without damping would hand its whole deflection back to the wheel and
         * spin it on past the road. */
        if (sk > 0) {
            sk *= std::max(mf->SlipSlope, 0.0);
            if (kappa * mf->kappaS < 0)
                sk *= kSlipLagAgainst / (kSlipLagAgainst + std::fabs(kappa));
        }
        relax(mf->kappaS, kappa, sk, ax, dt, c);
        relax(mf->alphaS, alpha, sa, ax, dt, c);
        kappa = mf->kappaS;
        alpha = mf->alphaS;
        if (turn) {
            relax(mf->phiS, phi, mf->a, ax, dt, c);
            relax(mf->phitS, phit, mf->a, ax, dt, c);
            phi = mf->phiS;
            phit = mf->phitS;
        }
    }

    /* 9. */
    IF->Slp = kappa;
    IF->Alpha = alpha * sM;
    IF->TurnSlp = phi * sM;

    /* 10. ranges */
    if (c.RangeConsider) {
        alpha = std::clamp(alpha, mf->AlpLo, mf->AlpHi);
        kappa = std::clamp(kappa, mf->KpuLo, mf->KpuHi);
        gamma = std::clamp(gamma, mf->CamLo, mf->CamHi);
    }

    /* spin state of the spin moment */
    if (turn) {
        if (mode == TireCalcModelCheck) {
            mf->zSpin = phi;
        } else if (dt > 0) {
            double rate = (turnv - Omega * (1 - epsG) * tiremath::sin(gamma) - ax * mf->zSpin) / mf->a;
            if (ax < c.VXLOW && rate * mf->zSpin >= 0) {
                const double fade = (1 + tiremath::cos(kPi * vx / c.VXLOW)) / 2;
                rate *= 1 - fade * mf->kSpin * mf->kSpin;
            }
            mf->zSpin = std::clamp(mf->zSpin + rate * dt, -10.0, 10.0);
        }
    }

    /* 11., 12. */
    in.kappa = kappa;
    in.alpha = alpha;
    in.gamma = gamma;
    in.vx = vx;
    in.Omega = Omega;
    in.R0 = R0;
    in.phi = phi;
    in.phit = phit;
    in.z = mf->zSpin;
    in.IF = IF;
}

/* The end of a tire's step: lane l of the forces and moments to the tire and its interface; the
 * rolling resistance moment faded by o.rollFade (below TireStandStill_vBeltFade of belt speed). */
template <bool Turn>
[[gnu::always_inline]] inline void stepOut(tTireMF* mf, tTireIF* IF, const OutLanes& o, int l)
{
    mf->Fx = o.Fx[l];
    mf->Fy = o.Fy[l];
    mf->Dx = o.Dx[l];
    mf->Dy = o.Dy[l];
    mf->Kxk = o.Kxk[l];
    mf->Kya = o.Kya[l];
    mf->SlipSlope = o.SlipSlope[l];
    if constexpr (Turn) {
        mf->kSpin = o.kSpin[l];
        for (int j = 0; j < 9; j++)
            mf->zeta[j] = o.zeta[j][l];
    }
    const double sM = mf->SideSign;
    /* 13. */
    IF->Frc_W[0] = o.Fx[l];
    IF->Frc_W[1] = o.Fy[l] * sM;
    IF->Trq_W[0] = o.Mx[l] * sM;
    IF->Trq_W[1] = IF->vBelt >= 0 ? -o.My[l] : o.My[l];
    IF->Trq_W[2] = o.Mz[l] * sM;
    if (!(std::fabs(IF->vBelt) >= TireStandStill_vBeltFade))
        IF->Trq_W[1] *= o.rollFade[l];
}

/* The coefficients of the group's lanes into the first tire's block, when its tires changed:
 * member by member, lane by lane (both records hold doubles only, the lanes' kLanes a member). */
void fillGroup(tTireMFGroup& g, tTireMF* const* lane)
{
    static_assert(std::is_standard_layout_v<tTireMFCoeffs> && sizeof(tTireMFCoeffs) % sizeof(double) == 0);
    static_assert(sizeof(g.c) == kLanes * sizeof(tTireMFCoeffs));
    bool same = true;
    for (int l = 0; l < kLanes; l++)
        same = same && g.Members[l] == lane[l]->Id;
    if (same)
        return;
    constexpr size_t n = sizeof(tTireMFCoeffs) / sizeof(double);
    auto* dst = reinterpret_cast<unsigned char*>(&g.c);
    for (int l = 0; l < kLanes; l++) {
        const auto* src = reinterpret_cast<const unsigned char*>(&lane[l]->c);
        for (size_t i = 0; i < n; i++)
            std::memcpy(dst + (i * kLanes + l) * sizeof(double), src + i * sizeof(double), sizeof(double));
        g.Members[l] = lane[l]->Id;
    }
}

/* The steps of n <= kLanes tires of one fit type, turn slip, use-mode digit and form of the
 * rolling resistance, their forces evaluated side by side. Lanes without a tire (fewer tires,
 * or a tire in a set-up phase) evaluate a copy of the first lane's inputs, which nothing keeps. */
template <bool V61, bool Turn, bool W>
[[gnu::always_inline]] inline void stepGroup(tTireMF* const* mfs, tTireIF* const* IFs, int n, double dt)
{
    Inputs in[kLanes];
    tTireMF* lane[kLanes] = {};
    tTireIF* laneIF[kLanes] = {};
    int m = 0;
    for (int i = 0; i < n; i++)
        if (stepIn<V61>(mfs[i], IFs[i], in[m])) {
            lane[m] = mfs[i];
            laneIF[m++] = IFs[i];
        }
    if (m == 0)
        return;
    /* the exponentials of the load: exp(-PTX3 dfz) for the relaxation length, exp(PKX3 dfz)
     * for the slip stiffness */
    L atanFz;
    Rows<2> expFz;
    auto& [eTx, eKx] = expFz;
    for (int l = 0; l < kLanes; l++) {
        const int j = l < m ? l : 0;
        const tTireMF* mf = lane[j];
        atanFz[l] = mf->c.BREFF * in[j].Fz / mf->c.FNOMIN;
        eTx[l] = mf->slow.mPTX3 * in[j].dfz;
        eKx[l] = mf->c.PKX3 * in[j].dfz;
    }
    /* the slip angles' arc tangents: a rolling tire's atan2(vy, |vx|) is its slip angle, a
     * standing one's stand-still model takes its own */
    L vy, den;
    for (int l = 0; l < kLanes; l++) {
        const int j = l < m ? l : 0;
        const tTireIF* IF = laneIF[j];
        vy[l] = IF->P_v0_W[1];
        den[l] = TireStandStill_AlphaDen(lane[j]->Common.StandStill, std::fabs(IF->P_v0_W[0]));
    }
    atanL<W>(atanFz);
    expL<W>(expFz);
    atan2L<W>(vy, den);
    bool rolling[kLanes] = {};
    for (int l = 0; l < m; l++)
        rolling[l] = stepIn2<V61>(lane[l], laneIF[l], dt, in[l], atanFz[l], vy[l]);
    for (int l = 0; l < m; l++) {
        if (rolling[l])
            laneIF[l]->Alpha = vy[l];
        stepIn3<V61, Turn>(lane[l], laneIF[l], dt, in[l], eTx[l]);
    }
    for (int l = m; l < kLanes; l++) {
        in[l] = in[0];
        lane[l] = lane[0];
    }
    tTireMFGroup& g = *lane[0]->Group;
    fillGroup(g, lane);
    InLanes I;
    for (int l = 0; l < kLanes; l++) {
        const Inputs& x = in[l];
        const tTireMF* mf = lane[l];
        const tTireMFSlow& k = mf->slow;
        I.Fz[l] = x.Fz;
        I.dfz[l] = x.dfz;
        I.eKx[l] = eKx[l < m ? l : 0];
        I.kappa[l] = x.kappa;
        I.alpha[l] = x.alpha;
        I.gamma[l] = x.gamma;
        I.vx[l] = x.vx;
        I.R0[l] = x.R0;
        I.LMUX[l] = x.LMUX;
        I.LMUY[l] = x.LMUY;
        I.p[l] = x.p;
        I.phi[l] = x.phi;
        I.phit[l] = x.phit;
        I.z[l] = x.z;
        I.vBelt[l] = x.IF->vBelt;
        I.rLoaded[l] = x.IF->rLoaded;
        I.Fz0p[l] = mf->Fz0p;
        I.LONGVLInv[l] = mf->LONGVLInv;
        I.kSpin[l] = mf->kSpin;
        I.LMUYd[l] = k.LMUYd;
        I.Br0[l] = k.Br0;
        I.Cx[l] = k.Cx;
        I.Cy[l] = k.Cy;
        I.R0Fz0p[l] = k.R0Fz0p;
        I.KyaFz0pP[l] = k.KyaFz0pP;
        I.pMux[l] = k.pMux;
        I.pKxk[l] = k.pKxk;
        I.pKyaFz[l] = k.pKyaFz;
        I.pKyg[l] = k.pKyg;
        I.pMuy[l] = k.pMuy;
        I.pDt[l] = k.pDt;
        I.pDr[l] = k.pDr;
        I.pMx[l] = k.pMx;
    }
    OutLanes o;
    evalForces<Turn, V61, W>(g.c, lane[0]->Digit, lane[0]->RollKind, I, o);
    for (int l = 0; l < m; l++)
        stepOut<Turn>(lane[l], laneIF[l], o, l);
}

/* The step of a group per fit type and turn slip (StepKind: 2 for 6.1, + 1 with turn slip),
 * compiled twice: for the x86-64 base set (two lanes a vector register and library call) and
 * for processors with AVX2 (all four lanes in one, the library calls inlined), chosen by the
 * processor, with the same bits: the same operations in the same order, no fused products,
 * the same library functions. The copy for AVX2 took some 2.2 k instructions off a cycle of
 * DemoRun and DemoDrive on such a processor, 5 per cent (with the road contact's copy,
 * measured with the library calls two lanes at a time). */
template <bool W>
[[gnu::always_inline]] inline void stepOfKindOn(int kind, tTireMF* const* mfs, tTireIF* const* IFs, int n, double dt)
{
    switch (kind) {
    case 0:
        stepGroup<false, false, W>(mfs, IFs, n, dt);
        break;
    case 1:
        stepGroup<false, true, W>(mfs, IFs, n, dt);
        break;
    case 2:
        stepGroup<true, false, W>(mfs, IFs, n, dt);
        break;
    default:
        stepGroup<true, true, W>(mfs, IFs, n, dt);
        break;
    }
}
[[gnu::target("arch=x86-64-v3")]] void stepOfKindAvx2(int kind, tTireMF* const* mfs, tTireIF* const* IFs, int n, double dt)
{
    stepOfKindOn<true>(kind, mfs, IFs, n, dt);
}
void stepOfKindBase(int kind, tTireMF* const* mfs, tTireIF* const* IFs, int n, double dt)
{
    stepOfKindOn<false>(kind, mfs, IFs, n, dt);
}
void stepOfKind(int kind, tTireMF* const* mfs, tTireIF* const* IFs, int n, double dt)
{
    if (tiremath::hasX86V3())
        stepOfKindAvx2(kind, mfs, IFs, n, dt);
    else
        stepOfKindBase(kind, mfs, IFs, n, dt);
}

int mfCalc(void* inst, void* vIF, double dt)
{
    auto* mf = static_cast<tTireMF*>(inst);
    auto* IF = static_cast<tTireIF*>(vIF);
    stepOfKind(mf->StepKind, &mf, &IF, 1, dt);
    return 0;
}

/* The tires of one group of a set (Tire_SetGroups): at most kLanes of one step kind, use-mode
 * digit and form of the rolling resistance, which their group key holds since New. */
int mfCalcGroup(void* const* insts, void* const* IFs, int n, double dt)
{
    tTireMF* mfs[kLanes];
    tTireIF* ifs[kLanes];
    for (int i = 0; i < n; i++) {
        mfs[i] = static_cast<tTireMF*>(insts[i]);
        ifs[i] = static_cast<tTireIF*>(IFs[i]);
    }
    stepOfKind(mfs[0]->StepKind, mfs, ifs, n, dt);
    return 0;
}

void registerKind(const KindInfo& k, tTireNewFunc newFn)
{
    tModelClassDescr d{};
    d.Version = k.version;
    d.CompatVersion = k.compat;
    Model_SetSlot(&d, MODEL_SLOT_NEW, newFn);
    Model_SetSlot(&d, MODEL_SLOT_CALC, mfCalc);
    Model_SetSlot(&d, TIRE_SLOT_CALCGROUP, mfCalcGroup);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, mfDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, mfDeclQuants);
    Model_SetSlot(&d, 8, mfParamsChanged);
    Model_SetSlotInt(&d, TIRE_SLOT_OWNROADCONTACT, 0);
    Model_RegisterStd(ModelClass_Tire, k.name, &d);
}

} // namespace

void Tire_MF52_Register(void)
{
    registerKind(kMF52, mf52New);
}

void Tire_MF61_Register(void)
{
    registerKind(kMF61, mf61New);
}
