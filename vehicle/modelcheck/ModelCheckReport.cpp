/*
 * The car model check's shared state, its text helpers and the two report blocks that the
 * design-configuration report and the report in equilibrium configuration share: total and
 * sprung masses, and the per-axle table. The blocks only read the car's records (the mass block
 * has the generalized bodies' inertias formed first); a corner, contact record or tire the car
 * has not wired reads as zeros, so that a half-built car still gives a report.
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

// Writes the plain-text blocks of the check's reports from the global records car, Car and
// Vehicle, and holds the state and formatting helpers that the check's procedures share. Both
// blocks take their wheel count from nWheels and read corners and contacts through accessors that
// stand in a zero record for a null pointer, so the printing code needs no null checks of its own.
// They rely on the fixed wheel order, in which axle a, counted from 1, owns wheels 2(a-1) on the
// left and 2(a-1)+1 on the right. Values stay in SI units and radians until they are printed.
tCarModelCheck carModelCheck;

namespace {

constexpr double RadToDeg = 57.29577951;
constexpr const char* Rule = "______________________________________________________________________________\n";

// Static storage lets the accessors below return a reference for a missing record without it
// dangling.
const tSuspCorner NoCorner{};
const tCornerTireOut NoContact{};

int nWheels(void)
{
    // The clamp keeps each wheel index inside the per-wheel arrays; a negative count gives 0, so
    // the wheel loops do not run.
    return std::clamp<int>(Vehicle.nWheels, 0, CAR_NWHEELS);
}

const tSuspCorner& corner(int i)
{
    return car.Corner[i] != nullptr ? *car.Corner[i] : NoCorner;
}

const tCornerTireOut& contact(int i)
{
    return car.Contact[i] != nullptr ? *car.Contact[i] : NoContact;
}

const tCornerTireOut& contactTwin(int i)
{
    return car.ContactTwin[i] != nullptr ? *car.ContactTwin[i] : NoContact;
}

/* N/m, the radial stiffness of the wheel's tire instance; 0 without one. */
double tireRate(int i)
{
    // The cast is unchecked: a non-null instance has to be a tTireCommon.
    const auto* tc = static_cast<const tTireCommon*>(car.TireObj[i].instance);
    return tc != nullptr ? tc->RadialStiffness : 0.0;
}

/* z in Fr0 of a point given in Fr1. */
double zInFr0(const double p_1[3])
{
    // Only the third row of the row-major matrix is needed for a height. On a pitched body the
    // point's x offset therefore changes the result too.
    const double* T = car.Fr1.Tr2Fr0;
    return car.Fr1.t_0[2] + T[6] * p_1[0] + T[7] * p_1[1] + T[8] * p_1[2];
}

// The label order is bound to the print order: mass, weight, roll, pitch and yaw inertia, then the
// two heights. The last label is read only with withFr0 set.
void massLines(FILE* fp, const tMassBody& b, const char* const label[7], int withFr0)
{
    ModelCheck_FPrintf(fp, "%s%10.3f\n", label[0], b.mass);
    ModelCheck_FPrintf(fp, "%s%10.3f\n", label[1], -b.weight);
    ModelCheck_FPrintf(fp, "%s%10.3f\n", label[2], b.I[0][0]);
    ModelCheck_FPrintf(fp, "%s%10.3f\n", label[3], b.I[1][1]);
    ModelCheck_FPrintf(fp, "%s%10.3f\n", label[4], b.I[2][2]);
    /* FrD = Fr1 + the design reference point */
    ModelCheck_FPrintf(fp, "%s%10.3f\n", label[5], b.pos[2] + car.RefPointInputSystem[2]);
    if (withFr0)
        ModelCheck_FPrintf(fp, "%s%10.3f\n", label[6], zInFr0(b.pos));
}

/* The mean of two wheels' contact points, Fr0. */
void axleCentre(int l, int r, double out[3])
{
    // A wheel without a contact record enters as the origin, so with both missing the centre is
    // exactly zero, which the wheelbase warning relies on.
    for (int k = 0; k < 3; k++)
        out[k] = 0.5 * (contact(l).P_t_0[k] + contact(r).P_t_0[k]);
}

// The first column is whatever the caller passes: a mean for most rows, a sum for the normal
// force.
void row3(FILE* fp, const char* label, double mean, double left, double right)
{
    ModelCheck_FPrintf(fp, "%s%10.3f     %10.3f    %10.3f\n", label, mean, left, right);
}

} // namespace

int ModelCheck_SPrintf(char* buf, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsprintf(buf, fmt, ap);
    va_end(ap);
    return n;
}

int ModelCheck_FPrintf(FILE* fp, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(fp, fmt, ap);
    va_end(ap);
    return n;
}

int ModelCheck_FNamePrintf(char* ignored, const char* fmt, ...)
{
    (void)ignored;
    va_list ap;
    va_start(ap, fmt);
    // A name longer than the buffer is cut but stays terminated, and the result is then the full
    // length, so 4096 or more means truncation. The arguments must not point into fileName, which
    // is being overwritten.
    const int n = std::vsnprintf(carModelCheck.fileName, sizeof carModelCheck.fileName, fmt, ap);
    va_end(ap);
    return n;
}

int ModelCheck_Scan3Int(const char* text, const char* ignored, int* a, int* b, int* c)
{
    (void)ignored;
    const int n = std::sscanf(text, "%d %d %d", a, b, c);
    // Empty text makes sscanf return EOF, which becomes 0 here. Integers not read keep the
    // caller's values: "1 0" returns 2 and leaves c as it was.
    return n < 0 ? 0 : n;
}

void ModelCheck_PrintMassBlock(FILE* fp, int withFr0)
{
    Car_FormGenInertias();
    ModelCheck_FPrintf(fp, "\n%s\nBASIC PARAMETERS         UNIT          TOTAL\n%s\n", Rule, Rule);

    static const char* const total[7] = {
        "Total mass               kg         ", "Total weight             N          ",
        "Total roll inertia       kgm^2      ", "Total pitch inertia      kgm^2      ",
        "Total yaw inertia        kgm^2      ", "Total CoG height (FrD)   m          ",
        "Total CoG height (Fr0)   m          "};
    static const char* const sprung[7] = {
        "Sprung mass              kg         ", "Sprung weight            N          ",
        "Sprung roll inertia      kgm^2      ", "Sprung pitch inertia     kgm^2      ",
        "Sprung yaw inertia       kgm^2      ", "Sprung CoG height (FrD)  m          ",
        "Sprung CoG height (Fr0)  m          "};
    massLines(fp, car.GenBdy1, total, withFr0);
    ModelCheck_FPrintf(fp, "\n");
    massLines(fp, car.ConBdy1, sprung, withFr0);

    const int n = nWheels();
    double unsprung = 0.0;
    // Summed from the carriers rather than taken as total minus sprung mass, so the line covers
    // carrier masses alone.
    for (int i = 0; i < n; i++)
        unsprung += corner(i).carrier.mass;
    ModelCheck_FPrintf(fp, "\nUnsprung mass (total)    kg         %10.3f\n\n", unsprung);

    double front[3] = {0, 0, 0}, rear[3] = {0, 0, 0};
    // Below four wheels both centres stay zero, and the wheelbase prints as 0 with its warning.
    // The tests build on each other: eight wheels pass through all three.
    if (n >= 4) {
        axleCentre(0, 1, front);
        axleCentre(2, 3, rear);
    }
    // The rear reference becomes the midpoint of both rear axles. With rear axles at x = -3.6 and
    // -5.0 m it is -4.3 m, so a front axle at 0 gives a wheelbase of 4.3 m on an unrotated body.
    if (n >= 6) {
        double r2[3];
        axleCentre(4, 5, r2);
        for (int k = 0; k < 3; k++)
            rear[k] = 0.5 * (rear[k] + r2[k]);
    }
    if (n >= 8) {
        double f2[3];
        axleCentre(6, 7, f2);
        for (int k = 0; k < 3; k++)
            front[k] = 0.5 * (front[k] + f2[k]);
    }
    // Projecting on the body's x axis makes the wheelbase independent of heading. For a car yawed
    // by 90 degrees the difference (0, 3, 0) meets the axis (0, 1, 0) and still gives 3.
    const double* T = car.Fr1.Tr2Fr0;   /* its first column: Fr1's x axis in Fr0 */
    double wheelBase = 0.0;
    for (int k = 0; k < 3; k++)
        wheelBase += (front[k] - rear[k]) * T[3 * k];
    ModelCheck_FPrintf(fp, "Wheelbase                m          %10.3f\n", wheelBase);
    if (wheelBase == 0.0)
        ModelCheck_FPrintf(fp, "\nWARNING: Wheelbase zero due to missing road contact\n"
                               "        (too high wheel carrier z-position or too small tire radius)");
}

void ModelCheck_PrintAxleBlock(FILE* fp)
{
    ModelCheck_FPrintf(fp, "\n%s\nBASIC PARAMETERS         UNIT      AVERAGE/TOTAL       LEFT         RIGHT\n",
                       Rule);
    static const char* const axleName[4] = {"Front", "Rear", "Second Rear", "Second Front"};
    const int n = nWheels();
    // Integer division drops an unpaired last wheel: five wheels print two axles. The four names
    // cover up to eight wheels.
    for (int a = 1; n > 1 && a <= n / 2; a++) {
        const int L = 2 * (a - 1), R = L + 1;
        ModelCheck_FPrintf(fp, "%s\n", Rule);
        ModelCheck_FPrintf(fp, "%s axle:\n\n", axleName[a - 1]);

        const double* pL = contact(L).P_t_0;
        const double* pR = contact(R).P_t_0;
        // This is the full spatial distance, not just the lateral one: 1.5 m across with 0.2 m of
        // longitudinal offset gives 1.513 m.
        const double track = std::sqrt((pL[0] - pR[0]) * (pL[0] - pR[0]) + (pL[1] - pR[1]) * (pL[1] - pR[1])
                                       + (pL[2] - pR[2]) * (pL[2] - pR[2]));
        ModelCheck_FPrintf(fp, "Track width              m          %10.3f\n", track);

        // The factor converts all three columns alike. Toe angles of 0.002 and 0.004 rad print as
        // mean 0.172, left 0.115 and right 0.229 deg.
        auto meanRow = [fp](const char* label, double l, double r, double f) {
            row3(fp, label, 0.5 * (l + r) * f, l * f, r * f);
        };
        meanRow("Toe Angle                deg        ", Car.Carrier[L].Toe, Car.Carrier[R].Toe, RadToDeg);
        meanRow("Camber Angle             deg        ", Car.Wheel[L].Camber, Car.Wheel[R].Camber, RadToDeg);
        ModelCheck_FPrintf(fp, "\n");
        if (a == 1) {
            const tSuspCorner& cl = corner(L);
            const tSuspCorner& cr = corner(R);
            meanRow("Caster Angle             deg        ", cl.CastorAng, cr.CastorAng, RadToDeg);
            meanRow("Caster Offset            mm         ", cl.CastorOffset, cr.CastorOffset, 1000.0);
            meanRow("Kingpin Angle            deg        ", cl.KingpinAng, cr.KingpinAng, RadToDeg);
            meanRow("Kingpin Offset           mm         ", cl.KingpinOffset, cr.KingpinOffset, 1000.0);
            ModelCheck_FPrintf(fp, "\n");
        }

        /* twin tires: rear axle (a 2) and second rear axle (a 3) */
        const bool twin = (a == 2 && car.TwinTiresOn[0]) || (a == 3 && car.TwinTiresOn[1]);
        // With twin tires the loads of a side add up while the radii are averaged: 12000 and 13000
        // N give 25000 N, 0.50 and 0.48 m give 0.49 m.
        double fzL = contact(L).Frc_W[2], fzR = contact(R).Frc_W[2];
        double rL = contact(L).CP_dist, rR = contact(R).CP_dist;
        if (twin) {
            fzL += contactTwin(L).Frc_W[2];
            fzR += contactTwin(R).Frc_W[2];
            rL = 0.5 * (rL + contactTwin(L).CP_dist);
            rR = 0.5 * (rR + contactTwin(R).CP_dist);
        }
        // Calls row3 directly because the first column has to be the axle's total load, which
        // meanRow would halve.
        row3(fp, "Normal force             N          ", fzL + fzR, fzL, fzR);
        meanRow("Loaded tire radius       m          ", rL, rR, 1.0);
        meanRow("Tire rate                N/mm       ", tireRate(L), tireRate(R), 0.001);
    }
    ModelCheck_FPrintf(fp, "%s\n", Rule);
}
