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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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
/* atan, sin and cos of the slips, which a standing tire keeps near zero. Below 2^-27 in
 * magnitude the next terms of their series (x^3/3, x^3/6, x^2/2) are under half an ulp of x or
 * of 1, so the rounded values are x, x and 1, the library's own results (a test walks the
 * range): with Small the call is skipped there. Signed zeros and NaN give what the library
 * gives. Without Small these are the plain calls: a tire that rolls has no such slips, and the
 * test alone would cost it more than it saves. */
constexpr double kTinyArg = 0x1p-27;
/* Arguments shifted by a coefficient (alpha - RBY3, the shifts SHyk and SHt) stay off zero when
 * the tire stands: the Small path calls the library there too, as the test would not pay. */
constexpr bool kShifted = false;
constexpr double kSmallSlip = 1e-6;   /* slips of the Small path (either path gives the same) */
template <bool Small>
inline double atanS(double x)
{
    if constexpr (Small)
        if (std::fabs(x) < kTinyArg)
            return x;
    return std::atan(x);
}
template <bool Small>
inline double sinS(double x)
{
    if constexpr (Small)
        if (std::fabs(x) < kTinyArg)
            return x;
    return std::sin(x);
}
template <bool Small>
inline double cosS(double x)
{
    if constexpr (Small)
        if (std::fabs(x) < kTinyArg)
            return 1.0;
    return std::cos(x);
}
/* cos(atan(x)) and sin(2 atan(x)) as exact identities (TireMFIdentities.h) */
using tiremf::cosAtan;
using tiremf::sin2Atan;
/* B x - E (B x - atan(B x)). A curvature factor of zero leaves B x as it is, so the inner atan
 * is skipped; not at B x = 0 (the sign of the zero could change) nor beyond finite B x. Few
 * curves are flat: their case is out of line, so the others test E alone. */
template <bool Small>
double magicArgFlat(double E, double Bx)
{
    if (Bx != 0 && std::isfinite(Bx))
        return Bx;
    return Bx - E * (Bx - atanS<Small>(Bx));
}
template <bool Small>
inline double magicArg(double E, double Bx)
{
    if (E == 0) [[unlikely]]
        return magicArgFlat<Small>(E, Bx);
    return Bx - E * (Bx - atanS<Small>(Bx));
}
/* The same where flat curves are the rule: the combined-slip weighting of the longitudinal force,
 * whose curvature coefficients most data sets leave at zero, takes the flat case inline. */
template <bool Small>
inline double magicArgFlatInline(double E, double Bx)
{
    if (E == 0 && Bx != 0 && std::isfinite(Bx))
        return Bx;
    return Bx - E * (Bx - atanS<Small>(Bx));
}
/* D sin(C atan(B x - E (B x - atan(B x)))) */
template <bool Small>
inline double magic(double B, double C, double D, double E, double x)
{
    return D * sinS<Small>(C * atanS<Small>(magicArg<Small>(E, B * x)));
}
/* cos(C atan(B x - E (B x - atan(B x)))) */
template <bool Small>
inline double cosMagic(double B, double C, double E, double x)
{
    return cosS<Small>(C * atanS<Small>(magicArg<Small>(E, B * x)));
}
/* vxr^4 where a zero coefficient multiplies it: the product keeps the coefficient's zero for
 * every finite power, so the power itself is not needed. */
inline double pow4Term(double coef, double vxr)
{
    if (coef == 0 && std::fabs(vxr) < 1e60)
        return coef * 0.0;
    return coef * std::pow(vxr, 4);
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
    if (format != "MF_05" && format != "MF-TYRE" && format != "USER" && format != "MF-SWIFT") {
        LogErrF(EC_Init, "%s: Unsupported property file format '%s'", label, format.c_str());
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
              c.FNOMIN * mf->CzInv * (c.FREFF + c.DREFF * std::atan(c.BREFF));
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
    mf->RollKind = rollKind(c, v61);
    mf->StepKind = (mf->FitType == 61) * 2 + (mf->Digit == 5);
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

/* Turn is the use mode's turn slip: without it every turn-slip factor is one. */
/* The moments go straight to the interface: nothing reads them from the instance. */
struct Moments {
    double Mx, My, Mz;
};
template <bool Turn, bool Small, bool V61>
inline Moments evalForces(tTireMF* mf, const Inputs& in)
{
    const tTireMFCoeffs& c = mf->c;
    /* The 5.2 fit type's pressure is +0 in every step (and its pressure coefficients are not
     * read, so 0): each factor 1 + P dpi + ... is exactly 1, and x * 1 is x in every bit. */
    const auto P = [](double f) { return V61 ? f : 1.0; };
    const tTireMFSlow& k = mf->slow;
    const int digit = mf->Digit;
    constexpr bool v61 = V61;
    const bool combined = digit >= 4;
    const double Fz = in.Fz, dfz = in.dfz, R0 = in.R0, Fz0p = mf->Fz0p;
    const double kappa = in.kappa, alpha = in.alpha;
    const double gx = in.gamma * c.LGAX, gy = in.gamma * c.LGAY, gz = in.gamma * c.LGAZ;
    const double sV = sgnV(in.vx);
    const double LMUYd = k.LMUYd;   /* where it divides */

    /* turn-slip factors */
    double zeta[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const double epsG = c.PECP1 * (1 + c.PECP2 * dfz);
    if constexpr (Turn) {
        const double phi = in.phit;   /* spin */
        zeta[0] = 0;
        const double Bxp = c.PDXP1 * (1 + c.PDXP2 * dfz) * cosAtan(c.PDXP3 * kappa);
        zeta[1] = cosAtan(Bxp * R0 * phi);
        const double Byp = c.PDYP1 * (1 + c.PDYP2 * dfz) * cosAtan(c.PDYP3 * std::tan(alpha));
        const double rp = R0 * std::fabs(phi);
        zeta[2] = cosAtan(Byp * (rp + c.PDYP4 * std::sqrt(rp)));
        zeta[3] = cosAtan(c.PKYP1 * R0 * R0 * phi * phi);
        zeta[5] = cosAtan(c.QDTP1 * R0 * phi);
        zeta[6] = cosAtan(c.QBRP1 * R0 * phi);
    }

    /* The shifts of the curves (ply steer, conicity, camber thrust, the free-rolling force) are
     * what a rolling tire gives at zero slip; a tire that stands carries force only through its
     * deflection, which the stand-still slip stands for. Fading them out below VXLOW keeps them
     * from pushing a standing car against the soft stand-still spring. The residual aligning
     * moment fades with them: its sign follows the speed's and would chatter at rest. */
    /* whole from VXLOW on: a rolling tire tests that inline (a standing one is in the ramp) */
    const double shiftFade = !Small && std::fabs(in.vx) >= c.VXLOW
                                 ? 1.0
                                 : Num_CosRamp(in.vx, c.VXLOW);

    /* longitudinal, pure slip */
    double Fx0 = 0, Kxk = 0, SHx = 0, SVx = 0, Dx = 0;
    if (digit != 2) {
        SHx = (c.PHX1 + c.PHX2 * dfz) * c.LHX;
        const double kx = kappa + SHx * shiftFade;
        const double Cx = k.Cx;
        const double mux = (c.PDX1 + c.PDX2 * dfz) * P(k.pMux) *
                           (1 - c.PDX3 * gx * gx) * in.LMUX;
        Dx = mux * Fz * zeta[1];
        const double Ex = clampE((c.PEX1 + c.PEX2 * dfz + c.PEX3 * dfz * dfz) *
                                 (1 - c.PEX4 * sgn(kx)) * c.LEX);
        Kxk = Fz * (c.PKX1 + c.PKX2 * dfz) * std::exp(c.PKX3 * dfz) *
              P(k.pKxk) * c.LKX;
        /* kept as they are formed: nothing in the step reads them back */
        mf->Dx = Dx;
        mf->Kxk = Kxk;
        const double Bx = Kxk / (Cx * Dx + kEps);
        SVx = Fz * (c.PVX1 + c.PVX2 * dfz) * c.LVX * in.LMUX * zeta[1];
        Fx0 = magic<Small>(Bx, Cx, Dx, Ex, kx) + SVx * shiftFade;
    }

    /* lateral, pure slip */
    double Fy0 = 0, Kya = 0, KyaP = kEps, SHy = 0, SVy = 0, muy = 0, Dy = 0, By = 0, Cy = 0;
    if (digit != 1) {
        /* the 5.2 form's factor is 2 (PKY4) */
        const double xKy = Fz / ((c.PKY2 + c.PKY5 * gy * gy) * P(k.pKyaFz) * Fz0p);
        Kya = k.KyaFz0pP * (1 - c.PKY3 * std::fabs(gy)) *
              (v61 ? std::sin(c.PKY4 * std::atan(xKy))
                   : sin2Atan(xKy)) *
              zeta[3] * c.LKY;
        KyaP = Kya + (Kya < 0 ? -kEps : kEps);
        const double SVyg = Fz * (c.PVY3 + c.PVY4 * dfz) * gy * c.LKYC * in.LMUY * zeta[2];
        SVy = Fz * (c.PVY1 + c.PVY2 * dfz) * c.LVY * in.LMUY * zeta[2] + SVyg;
        const double Kyg0 = v61 ? Fz * (c.PKY6 + c.PKY7 * dfz) * k.pKyg * c.LKYC
                                : c.PHY3 * Kya + Fz * (c.PVY3 + c.PVY4 * dfz) * in.LMUY;
        muy = (c.PDY1 + c.PDY2 * dfz) * P(k.pMuy) *
              (1 - c.PDY3 * gy * gy) * in.LMUY;
        if constexpr (Turn) {
            const double Kyrp0 = Kyg0 / (1 - epsG);
            const double DHyp = (c.PHYP2 + c.PHYP3 * dfz) * sV;
            const double BHyp = Kyrp0 / KyaP / (c.PHYP1 * DHyp + kEps);
            const double SHyp = magic<Small>(BHyp, c.PHYP1, DHyp, c.PHYP4, R0 * in.phit);
            zeta[4] = 1 + SHyp - SVyg / KyaP;
        }
        const double SHyg = v61 ? (Kyg0 * gy - SVyg) / KyaP : c.PHY3 * gy;
        SHy = ((c.PHY1 + c.PHY2 * dfz) * c.LHY + SHyg * zeta[0] + zeta[4] - 1) * shiftFade;
        SVy *= shiftFade;
        const double ay = alpha + SHy;
        Cy = k.Cy;
        Dy = muy * Fz * zeta[2];
        const double Ey = clampE((c.PEY1 + c.PEY2 * dfz) *
                                 (1 + c.PEY5 * gy * gy - (c.PEY3 + c.PEY4 * gy) * sgn(ay)) *
                                 c.LEY);
        By = Kya / (Cy * Dy + kEps);
        Fy0 = magic<Small>(By, Cy, Dy, Ey, ay) + SVy;
    }

    /* combined slip */
    double Fx = Fx0, Fy = Fy0, SVyk = 0, Gyk = 1;
    if (combined) {
        if (digit != 2) {
            const double Bxa = (c.RBX1 + c.RBX3 * gx * gx) * cosAtan(c.RBX2 * kappa) * c.LXAL;
            const double Exa = clampE(c.REX1 + c.REX2 * dfz);
            /* without the shift the curve's value at zero is cos(0), one */
            const auto cosMagicX = [&](double x) {
                return cosS<Small>(c.RCX1 * atanS<Small>(magicArgFlatInline<Small>(Exa, Bxa * x)));
            };
            const double G0 = c.RHX1 == 0 && std::isfinite(Bxa) ? 1.0 : cosMagicX(c.RHX1);
            const double G = cosMagicX(alpha + c.RHX1);
            Fx = std::max(G / (G0 + kEps), 1e-10) * Fx0;
        }
        if (digit != 1) {
            /* A zero coefficient makes the argument a signed zero, which atan and sin return
             * as it is: the tire files that leave these terms out skip the calls. */
            const double a6 = c.RVY6 * kappa;
            const double cos4 = cosAtan(c.RVY4 * alpha);
            const double sin56 = a6 == 0 ? c.RVY5 * a6 : std::sin(c.RVY5 * std::atan(a6));
            const double DVyk = muy * Fz * (c.RVY1 + c.RVY2 * dfz + c.RVY3 * gy) * cos4 * zeta[2];
            SVyk = DVyk * sin56 * c.LVYKA;
            const double SHyk = c.RHY1 + c.RHY2 * dfz;
            const double Eyk = clampE(c.REY1 + c.REY2 * dfz);
            const double Byk = (c.RBY1 + c.RBY4 * gy * gy) *
                               cosAtan(c.RBY2 * (alpha - c.RBY3)) * c.LYKA;
            const double G0 = cosMagic<kShifted>(Byk, c.RCY1, Eyk, SHyk);
            Gyk = std::max(cosMagic<kShifted>(Byk, c.RCY1, Eyk, kappa + SHyk) / (G0 + kEps), 1e-10);
            Fy = Gyk * Fy0 + SVyk;
        }
    }

    /* aligning moment */
    double Mz = 0, Mx = 0;
    if (digit != 1) {
        const double SHt = c.QHZ1 + c.QHZ2 * dfz + (c.QHZ3 + c.QHZ4 * dfz) * gz;
        const double SHf = SHy + SVy / KyaP;
        const double at = alpha + SHt;
        const double ar = alpha + SHf;
        const double Bt = (c.QBZ1 + c.QBZ2 * dfz + c.QBZ3 * dfz * dfz) *
                          (1 + c.QBZ4 * gz + c.QBZ5 * std::fabs(gz) + c.QBZ6 * gz * gz) * c.LKY /
                          LMUYd;
        const double Ct = c.QCZ1;
        const double Dt = Fz * k.R0Fz0p * (c.QDZ1 + c.QDZ2 * dfz) * k.pDt *
                          c.LTR * sV *
                          (1 + c.QDZ3 * (v61 ? std::fabs(gz) : gz) + c.QDZ4 * gz * gz) * zeta[5];
        const double Et = clampE((c.QEZ1 + c.QEZ2 * dfz + c.QEZ3 * dfz * dfz) *
                                 (1 + (c.QEZ4 + c.QEZ5 * gz) * (2 / kPi) *
                                          std::atan(Bt * Ct * at)));
        const double Br = (k.Br0 + c.QBZ10 * By * Cy) * zeta[6];
        const double cosA = cosS<Small>(alpha);
        if constexpr (Turn) {
            const double Mzp_inf = c.QCRP1 * std::fabs(muy) * R0 * Fz * std::sqrt(Fz / Fz0p) *
                                   c.LMP;
            const double Mzp90 = Mzp_inf * (2 / kPi) * atanS<Small>(c.QCRP2 * R0 * std::fabs(in.phi)) *
                                 Gyk;
            const double CDrp = c.QDRP1;
            const double DDrp = Mzp_inf / std::sin(0.5 * kPi * CDrp);
            const double Kzgr0 = Fz * R0 *
                                 ((c.QDZ8 + c.QDZ9 * dfz) * k.pDr +
                                  (c.QDZ10 + c.QDZ11 * dfz) * std::fabs(gz)) * c.LKZC;
            const double BDrp = Kzgr0 / (CDrp * DDrp * (1 - epsG) + kEps);
            const double Drp = magic<Small>(BDrp, CDrp, DDrp, c.QDRP2, R0 * in.z);
            zeta[7] = (2 / kPi) *
                      std::acos(std::clamp(Mzp90 / (std::fabs(Drp) + kEps), -1.0, 1.0));
            zeta[8] = 1 + Drp;
            mf->kSpin = DDrp != 0 ? Drp / DDrp : 0;
        }
        const double Dr = Fz * R0 *
                              ((c.QDZ6 + c.QDZ7 * dfz) * c.LRES * zeta[2] +
                               ((c.QDZ8 + c.QDZ9 * dfz) * k.pDr +
                                (c.QDZ10 + c.QDZ11 * dfz) * std::fabs(gz)) *
                                   gz * c.LKZC * zeta[0]) *
                              in.LMUY * sV * cosA * shiftFade +
                          zeta[8] - 1;

        double atEq = at, arEq = ar, FyP = Fy0, sFx = 0;
        if (combined) {
            const double q = Kxk / KyaP * kappa;
            atEq = Tire_SqrtNonNeg(at * at + q * q) * sgn(at);
            arEq = Tire_SqrtNonNeg(ar * ar + q * q) * sgn(ar);
            FyP = Fy - SVyk;
            const double s = R0 * (c.SSZ1 + c.SSZ2 * (Fy / Fz0p) + (c.SSZ3 + c.SSZ4 * dfz) * gz) *
                             c.LS;
            sFx = s * Fx;
        }
        const double t = Dt * cosMagic<kShifted>(Bt, Ct, Et, atEq) * cosA;
        /* without turn slip zeta[7] is 1 */
        const double Mzr =
            Dr * (Turn ? cosS<Small>(zeta[7] * atanS<Small>(Br * arEq)) : cosAtan(Br * arEq));
        Mz = -t * FyP + Mzr + sFx;

        /* overturning moment */
        const double g = in.gamma;
        if (v61) {
            const double Fn = c.FNOMIN;
            Mx = R0 * Fz * c.LMX *
                     (c.QSX1 * c.LVMX - c.QSX2 * g * k.pMx + c.QSX3 * Fy / Fn +
                      c.QSX4 * std::cos(c.QSX5 * std::atan(std::pow(c.QSX6 * Fz / Fn, 2))) *
                          std::sin(c.QSX7 * g + c.QSX8 * std::atan(c.QSX9 * Fy / Fn)) +
                      c.QSX10 * std::atan(c.QSX11 * Fz / Fn) * g) +
                 R0 * c.LMX * (Fy * (c.QSX13 + c.QSX14 * std::fabs(g)) -
                               Fz * c.QSX12 * g * std::fabs(g));
        } else {
            Mx = R0 * Fz * (c.QSX1 * c.LVMX + (c.QSX3 * Fy / c.FNOMIN - c.QSX2 * g) * c.LMX);
        }
    }

    /* rolling resistance */
    double My = 0;
    if (digit != 2) {
        const double vxr = in.vx * mf->LONGVLInv;
        const int roll = mf->RollKind;
        /* the usual form asked first */
        if (roll == kRollConst && std::isfinite(Fx) && std::fabs(vxr) < 1e60) {
            /* the zero terms are signed zeros here, which QSY1 (not zero) absorbs */
            My = Fz * R0 * c.QSY1 * c.LMY;
        } else if (roll == kRollLoadVel) {
            const double v = std::fabs(in.IF->vBelt * 3.6);
            My = std::fabs(std::pow(c.RollPress, c.RollAlpha) * std::pow(Fz, c.RollBeta) *
                           (c.RollA + c.RollB * v + c.RollC * v * v)) *
                 in.IF->rLoaded;
        } else if (roll == kRollShifts) {
            My = R0 * (SVx + Kxk * SHx);
        } else if (v61) {
            const double Fn = c.FNOMIN;
            My = std::pow(in.p / c.NOMPRES, c.QSY8) * std::pow(Fz / Fn, c.QSY7) *
                 ((c.QSY5 + c.QSY6 * Fz / Fn) * in.gamma * in.gamma + c.QSY1 +
                  c.QSY2 * Fx / Fn + c.QSY3 * std::fabs(vxr) + pow4Term(c.QSY4, vxr)) *
                 c.LMY * R0 * Fn;
        } else {
            My = Fz * R0 *
                 (c.QSY1 + c.QSY2 * Fx / c.FNOMIN + c.QSY3 * std::fabs(vxr) +
                  pow4Term(c.QSY4, vxr)) *
                 c.LMY;
        }
    }

    mf->Fx = digit == 2 ? 0 : Fx;
    mf->Fy = Fy;
    if (digit == 2) {
        mf->Dx = Dx;
        mf->Kxk = Kxk;
    }
    mf->Dy = Dy;
    mf->Kya = Kya;
    if constexpr (Turn)
        std::copy(zeta, zeta + 9, mf->zeta);
    return {Mx, My, Mz};
}

template <bool Small, bool V61, bool Turn>
int mfStep(void* inst, void* vIF, double dt)
{
    auto* mf = static_cast<tTireMF*>(inst);
    auto* IF = static_cast<tTireIF*>(vIF);
    const tTireMFCoeffs& c = mf->c;
    constexpr bool v61 = V61;
    const int mode = IF->TireCalcMode;
    const double R0 = c.UNLOADED_RADIUS;
    const double Omega = IF->Rim_rotv;
    const double vx = IF->P_v0_W[0];
    const double ax = std::fabs(vx);

    /* 1. friction */
    Inputs in{};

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
        return 0;
    }

    /* 4., 5. load and rolling radius */
    double Fz = std::max(IF->Frc_W[2], 1e-8);
    if (c.RangeConsider)
        Fz = std::min(Fz, c.FZMAX);
    in.Fz = Fz;
    in.dfz = (Fz - mf->Fz0p) / mf->Fz0p;
    const double Re = ROm - k.FnCz *
                                (c.FREFF * Fz / c.FNOMIN +
                                 c.DREFF * std::atan(c.BREFF * Fz / c.FNOMIN));
    IF->vBelt = Re * Omega;
    IF->rBelt_eff = Re;   /* here: nothing in the step reads it */

    /* 6. slip from the stand-still model (inline in a standing tire's step) */
    if constexpr (Small)
        TireStandStill_Step(mf->Common.StandStill, IF, dt);
    else
        TireStandStill_CalcRolling(mf->Common.StandStill, IF, dt);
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
                   : (turnv - std::sin(gamma) * Omega * (1 - epsG)) / vref;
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
            sk = (c.PTX1 + c.PTX2 * in.dfz) * std::exp(k.mPTX3 * in.dfz) *
                 R0 * Fz / c.FNOMIN *
                 c.LSGKP;
            sa = c.PTY1 * sin2Atan(Fz / k.SaFz0p) *
                 (1 - c.PKY3 * std::fabs(gamma)) * R0 * c.LFZO * c.LSGAL;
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
            double rate = (turnv - Omega * (1 - epsG) * std::sin(gamma) - ax * mf->zSpin) / mf->a;
            if (ax < c.VXLOW && rate * mf->zSpin >= 0) {
                const double fade = (1 + std::cos(kPi * vx / c.VXLOW)) / 2;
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
    const Moments m = evalForces<Turn, Small, V61>(mf, in);
    /* slips this small are a standing tire's: the next step takes the tiny-argument path */
    mf->SmallSlip = std::fabs(kappa) < kSmallSlip && std::fabs(alpha) < kSmallSlip;

    /* 13. */
    IF->Frc_W[0] = mf->Fx;
    IF->Frc_W[1] = mf->Fy * sM;
    IF->Trq_W[0] = m.Mx * sM;
    IF->Trq_W[1] = IF->vBelt >= 0 ? -m.My : m.My;
    IF->Trq_W[2] = m.Mz * sM;
    TireStandStill_FadeRollTrq(mf->Common.StandStill, IF);
    return 0;
}

/* The step's code per fit type and turn slip, and the standing tire's (Small) apart: indexed by
 * SmallSlip and StepKind. */
using tStepFunc = int (*)(void*, void*, double);
template <int I>
constexpr tStepFunc kStepOf = mfStep<(I & 4) != 0, (I & 2) != 0, (I & 1) != 0>;
template <int... I>
constexpr std::array<tStepFunc, sizeof...(I)> stepTable(std::integer_sequence<int, I...>)
{
    return {kStepOf<I>...};
}
constexpr auto kSteps = stepTable(std::make_integer_sequence<int, 8>{});

int mfCalc(void* inst, void* vIF, double dt)
{
    const auto* mf = static_cast<const tTireMF*>(inst);
    /* shortcut (standing tire): slips this small take the step that skips the library's calls
     * on arguments where they give their argument or 1 (680 instructions a cycle in DemoRun,
     * where the demo car stands; 10 to 20 more in a run whose car rolls) */
    const int small = KS_SHORTCUTS ? mf->SmallSlip : 0;
    return kSteps[small * 4 + mf->StepKind](inst, vIF, dt);
}

void registerKind(const KindInfo& k, tTireNewFunc newFn)
{
    tModelClassDescr d{};
    d.Version = k.version;
    d.CompatVersion = k.compat;
    Model_SetSlot(&d, MODEL_SLOT_NEW, newFn);
    Model_SetSlot(&d, MODEL_SLOT_CALC, mfCalc);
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
