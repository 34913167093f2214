/*
 * The two vehicle-characteristics sections of "ModelCheck.txt": the design configuration
 * (parameter sets, positions of bodies, loads, carriers and hitch, axle geometry with loads and
 * reduced masses, mass table) and the equilibrium configuration after pre-processing (frames,
 * reference points, per-wheel carrier positions, coordinates, angles and wheel forces).
 *
 * Both only read the car's records: they run on the model check's equilibrium or the test run's
 * start state and change nothing. A missing corner, contact record or tire reads as zeros.
 * Test-run start thread (ModelCheckInt.h).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// RadToMin is RadToDeg times 60, so the same angle can be printed in degrees and in minutes of
// arc: 0.01 rad gives 0.573 deg and 34.377 min.
constexpr double RadToDeg = 57.29577951;
constexpr double RadToMin = 3437.7467706;
// Only turns the axle forces of axlePass into the AxleMass row. The forces themselves come from
// the weight of ConBdy1, so another value here changes AxleMass but not AxleFz.
constexpr double Gravity = 9.806;
constexpr const char* Hashes = "#############################################################################\n";
// Serves both as printed text and as the marker for a missing key: tireRow passes it as the
// default and compares the result with it.
constexpr const char* Unknown = "-- unknown --";
constexpr const char* VhclParamSet = "(vehicle parameter set)";
// The three point rows differ only in the frame name at the end. Keep their widths equal, since
// point() prints them below each other with an empty label from the second row on.
constexpr const char* FrDRow = "%-20s:       %10.3f m    %10.3f m    %10.3f m  FrD\n";
constexpr const char* Fr1Row = "%-20s:       %10.3f m    %10.3f m    %10.3f m  Fr1\n";
constexpr const char* Fr0Row = "%-20s:       %10.3f m    %10.3f m    %10.3f m  Fr0\n";

// Fallbacks that corner(), contact() and contactTwin() return by reference for a null pointer, so
// callers can read fields without testing. They are const and shared by all wheels.
const tSuspCorner NoCorner{};
const tCornerTireOut NoContact{};

// Limits the wheel count to the size of the per-wheel arrays. A negative count gives 0, so the
// wheel loops of the report print no columns.
int nWheels(void)
{
    return std::clamp<int>(Vehicle.nWheels, 0, CAR_NWHEELS);
}

// Tests the pointer but not the index: i must lie in 0..CAR_NWHEELS-1. Wheel loops get this from
// nWheels(), cornerMass() from its fixed indices.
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

/* Fr1 to Fr0 and back, through the body frame. */
void fr1ToFr0(const double p1[3], double p0[3])
{
    // T is a 3x3 matrix stored row by row. With a yaw of 90 degrees its rows are (0,-1,0),
    // (1,0,0), (0,0,1), so the point (2,0,0) of Fr1 lands at the origin of Fr1 plus (0,2,0).
    const double* T = car.Fr1.Tr2Fr0;
    for (int k = 0; k < 3; k++)
        p0[k] = car.Fr1.t_0[k] + T[3 * k] * p1[0] + T[3 * k + 1] * p1[1] + T[3 * k + 2] * p1[2];
}

// Undoes fr1ToFr0: first the origin is subtracted, then the transposed matrix is applied by
// reading T column by column. The transpose equals the inverse only while Tr2Fr0 is a pure
// rotation.
void fr0ToFr1(const double p0[3], double p1[3])
{
    const double* T = car.Fr1.Tr2Fr0;
    const double d[3] = {p0[0] - car.Fr1.t_0[0], p0[1] - car.Fr1.t_0[1], p0[2] - car.Fr1.t_0[2]};
    for (int k = 0; k < 3; k++)
        p1[k] = T[k] * d[0] + T[3 + k] * d[1] + T[6 + k] * d[2];
}

const double* designRef(void)
{
    return car.RefPointInputSystem;
}

/* A point of Fr1 as a FrD row with its label, a Fr1 row and, withFr0, a Fr0 row; then "\n"
 * unless the caller closes the block itself. */
void point(FILE* fp, const char* label, const double p[3], bool withFr0, bool blank = true)
{
    // FrD and Fr1 are treated as parallel, so a shift by the design reference point is the whole
    // conversion. Only Fr0 needs the rotation.
    const double* d = designRef();
    ModelCheck_FPrintf(fp, FrDRow, label, p[0] + d[0], p[1] + d[1], p[2] + d[2]);
    ModelCheck_FPrintf(fp, Fr1Row, "", p[0], p[1], p[2]);
    if (withFr0) {
        double p0[3];
        fr1ToFr0(p, p0);
        ModelCheck_FPrintf(fp, Fr0Row, "", p0[0], p0[1], p0[2]);
    }
    if (blank)
        ModelCheck_FPrintf(fp, "\n");
}

void columnHead(FILE* fp)
{
    ModelCheck_FPrintf(fp, "%-20s:            %-10s      %-10s      %s\n", "", "x", "y", "z");
}

/* ---------------- Design configuration ---------------- */

void paramRow(FILE* fp, const char* label, const char* value)
{
    // A null value prints as an empty field, because passing null to %s is undefined.
    ModelCheck_FPrintf(fp, "%-18s:  %s\n", label, value != nullptr ? value : "");
}

// Gives def when no vehicle data set is loaded as well as when the key is missing from it, so the
// caller sees one result for both.
const char* vehicleKey(const char* key, const char* def)
{
    return SimCore.VehicleInf != nullptr ? iGetStringDef(SimCore.VehicleInf, key, def) : def;
}

/* The test run's "Tire.<i>", or the vehicle's when the test run names none. */
void tireRow(FILE* fp, const char* label, int i)
{
    char key[32];
    std::snprintf(key, sizeof key, "Tire.%d", i);
    const char* v = SimCore.TestRunInf != nullptr ? iGetStringDef(SimCore.TestRunInf, key, Unknown) : Unknown;
    // An empty entry counts as not named, like a missing key. If the vehicle has no entry either,
    // the row shows the Unknown text.
    if (v == nullptr || v[0] == '\0' || std::strcmp(v, Unknown) == 0)
        v = vehicleKey(key, Unknown);
    paramRow(fp, label, v);
}

void parameterSets(FILE* fp)
{
    ModelCheck_FPrintf(fp, "Parameter Sets\n\n");
    const char* car0 = SimCore.TestRunInf != nullptr ? iGetStringDef(SimCore.TestRunInf, "Car", Unknown) : Unknown;
    // The value of "Car" is the default for "Vehicle", so "Vehicle" wins, "Car" comes next and the
    // Unknown text is last.
    const char* vhcl = SimCore.TestRunInf != nullptr ? iGetStringDef(SimCore.TestRunInf, "Vehicle", car0) : car0;
    paramRow(fp, "Vehicle", vhcl);
    paramRow(fp, "Susp Front", vehicleKey("SuspF.Kin.0.FName", VhclParamSet));
    // Vehicle_nAxle is a code, not the number of axles: 0 prints one front and one rear row, 1
    // adds the second rear axle, 2 adds the second front axle as well.
    if (Vehicle_nAxle == 2)
        paramRow(fp, "Susp Front2", vehicleKey("SuspF2.Kin.0.FName", VhclParamSet));
    paramRow(fp, "Susp Rear", vehicleKey("SuspR.Kin.0.FName", VhclParamSet));
    if (Vehicle_nAxle >= 1)
        paramRow(fp, "Susp Rear2", vehicleKey("SuspR2.Kin.0.FName", VhclParamSet));
    tireRow(fp, "Tire front left", 0);
    tireRow(fp, "Tire front right", 1);
    if (Vehicle_nAxle == 2) {
        // The second front axle has wheel indices 6 and 7 but is printed right after the first
        // one. The rows follow the position on the vehicle, not the index.
        tireRow(fp, "Tire front2 left", 6);
        tireRow(fp, "Tire front2 right", 7);
    }
    tireRow(fp, "Tire rear left", 2);
    tireRow(fp, "Tire rear right", 3);
    if (Vehicle_nAxle >= 1) {
        tireRow(fp, "Tire rear2 left", 4);
        tireRow(fp, "Tire rear2 right", 5);
    }
}

/* A centre of mass as a point when the body has mass, else "-- not defined --". */
void loadPoint(FILE* fp, const char* label, const tMassBody& b)
{
    if (b.mass != 0.0)
        point(fp, label, b.pos, false);
    else
        ModelCheck_FPrintf(fp, "%-20s:    -- not defined --\n\n", label);
}

// Prints only the load slots that carry mass. The label keeps the slot number, so with slots 0 and
// 2 filled the rows read Load..0 and Load..2 with a gap between them.
void singleLoads(FILE* fp, const char* name, const tMassBody* loads)
{
    for (int j = 0; j < CAR_NLOADS; j++) {
        if (loads[j].mass == 0.0)
            continue;
        char label[32];
        std::snprintf(label, sizeof label, "   Load%s%d CoM", name, j);
        point(fp, label, loads[j].pos, false);
    }
}

void geometry(FILE* fp)
{
    ModelCheck_FPrintf(fp, "### Geometry in Design Configuration\n\n");
    columnHead(fp);
    const double* d = designRef();
    ModelCheck_FPrintf(fp, FrDRow, "RefPointDesign", d[0], d[1], d[2]);
    point(fp, "VhclPoI", car.PoI.pos, false);

    point(fp, "GenBdy1 CoM", car.GenBdy1.pos, false);
    point(fp, "ConBdy1A CoM", car.PartA.ConBdy1.pos, false);
    point(fp, "ConBdy1B CoM", car.PartB.ConBdy1.pos, false);
    point(fp, "JointFr1Fr1B", car.FlexJoint.pos, false);
    point(fp, "Bdy1A CoM", car.PartA.Body.pos, false);
    point(fp, "Bdy1B CoM", car.PartB.Body.pos, false);
    point(fp, "BdyCab CoM", car.Mount[MOUNT_CAB].Body.pos, false);
    point(fp, "BdyPlf CoM", car.Mount[MOUNT_PLF].Body.pos, false);

    loadPoint(fp, "TrimLoadA CoM", car.PartA.TrimLoads);
    loadPoint(fp, "TrimLoadB CoM", car.PartB.TrimLoads);
    loadPoint(fp, "TrimLoadCab CoM", car.MountLoads[MOUNT_CAB].TrimLoads);
    loadPoint(fp, "TrimLoadPlf CoM", car.MountLoads[MOUNT_PLF].TrimLoads);
    loadPoint(fp, "LoadA CoM", car.PartA.VhclLoads);
    loadPoint(fp, "LoadB CoM", car.PartB.VhclLoads);
    loadPoint(fp, "LoadCab CoM", car.MountLoads[MOUNT_CAB].VhclLoads);
    loadPoint(fp, "LoadPlf CoM", car.MountLoads[MOUNT_PLF].VhclLoads);
    singleLoads(fp, "A", car.PartA.VhclLoad);
    singleLoads(fp, "B", car.PartB.VhclLoad);
    singleLoads(fp, "Cab", car.MountLoads[MOUNT_CAB].VhclLoad);
    singleLoads(fp, "Plf", car.MountLoads[MOUNT_PLF].VhclLoad);

    for (int i = 0, n = nWheels(); i < n; i++) {
        char label[32];
        std::snprintf(label, sizeof label, " WC %s", ModelCheck_WheelName(i));
        double p1[3];
        // The wheel centre is held in Fr0, while point() expects Fr1 coordinates, so it is
        // transformed back first. Passing t_0 directly would add the design offset to a world
        // position.
        fr0ToFr1(corner(i).frame.t_0, p1);
        point(fp, label, p1, false);
    }

    ModelCheck_FPrintf(fp, "\n");
    // The hitch keeps its position in both frames, so the two rows are read from the record and
    // not computed through fr1ToFr0.
    const double* h1 = car.HitchMount.pos;
    const double* h0 = car.HitchMount.Pos_0;
    ModelCheck_FPrintf(fp, Fr1Row, "Hitch", h1[0], h1[1], h1[2]);
    ModelCheck_FPrintf(fp, "%-20s        %10.3f m    %10.3f m    %10.3f m  Fr0\n", "", h0[0], h0[1], h0[2]);
}

double dist(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/* One pass of the axle geometry over the points the caller gives per wheel. */
void axlePass(FILE* fp, const double (*pts)[3], bool wc)
{
    // pts must hold at least nWheels() points in Fr0. The caller runs this twice: with the contact
    // points (wc false) and with the wheel centres (wc true), which also prints the reduced
    // masses.
    const int n = nWheels();
    // Midpoint between a left and a right wheel. If either index is beyond the wheel count the
    // result is the zero point, so a vehicle without wheels ends in the L == 0 branch.
    auto mean2 = [&](int l, int r, double out[3]) {
        for (int k = 0; k < 3; k++)
            out[k] = l < n && r < n ? 0.5 * (pts[l][k] + pts[r][k]) : 0.0;
    };
    double F[3], R[3];
    mean2(0, 1, F);
    mean2(2, 3, R);
    // With a second rear axle, R moves to the middle between both rear axles, so wheelbase and
    // loads refer to the axle group. The front does the same from eight wheels on.
    if (n >= 6) {
        double R2[3];
        mean2(4, 5, R2);
        for (int k = 0; k < 3; k++)
            R[k] = 0.5 * (R[k] + R2[k]);
    }
    if (n >= 8) {
        double F2[3];
        mean2(6, 7, F2);
        for (int k = 0; k < 3; k++)
            F[k] = 0.5 * (F[k] + F2[k]);
    }
    const double* T = car.Fr1.Tr2Fr0;
    // The first column of T is the x axis of Fr1 expressed in Fr0. Projecting on it measures along
    // the vehicle, so sideways and vertical offsets do not count when the vehicle stands level.
    const double e[3] = {T[0], T[3], T[6]};
    double C[3];
    fr1ToFr0(car.ConBdy1.pos, C);
    double L = 0, a = 0, b = 0;
    // L is the wheelbase, a the signed distance from the centre of mass to the front and b to the
    // rear. With x positions F = 3.6, R = 0.9 and C = 2.4 along the axis, L = 2.7, a = 1.2 and b =
    // -1.5; b is negative because the rear lies behind.
    for (int k = 0; k < 3; k++) {
        L += (F[k] - R[k]) * e[k];
        a += (F[k] - C[k]) * e[k];
        b += (R[k] - C[k]) * e[k];
    }

    /* the track of one axle pair, averaged with the second pair by their differences */
    auto track = [&](int l, int r, int l2, int r2, bool second) {
        // The right wheel has the higher index of the pair, so testing it covers both wheels. A
        // missing pair has track 0.
        if (r >= n)
            return 0.0;
        double dv[3];
        for (int k = 0; k < 3; k++)
            dv[k] = pts[l][k] - pts[r][k];
        // Averages the difference vectors and takes the length afterwards. For parallel axles with
        // tracks 1.60 and 1.50 this gives 1.55.
        if (second && r2 < n)
            for (int k = 0; k < 3; k++)
                dv[k] = 0.5 * (dv[k] + pts[l2][k] - pts[r2][k]);
        const double z[3] = {0, 0, 0};
        return dist(dv, z);
    };
    const double trackF = track(0, 1, 6, 7, n >= 8);
    const double trackR = track(2, 3, 4, 5, n >= 6);

    // The sign is turned so that a weight held as a negative, downward force gives positive axle
    // loads.
    const double G = -car.ConBdy1.weight;
    double NF = 0, NR = 0;
    // L is the divisor of everything below, so the exact zero is caught here. The loads stay 0 and
    // a and b are cleared, which makes the distance rows read 0 as well.
    if (L == 0.0) {
        ModelCheck_FPrintf(fp, "\nWARNING: No road contact in Design Configuration due to\n"
                               "         high wheel carrier z-position or too small tire radius\n");
        ModelCheck_FPrintf(fp, "\n");
        a = b = 0;
    } else {
        ModelCheck_FPrintf(fp, "\n");
        // Moment balance about the opposite axle. With G = 14709 N, a = 1.2, b = -1.5 and L = 2.7
        // the front carries 14709 * 1.5 / 2.7 = 8171.7 N and the rear 6537.3 N, together G again.
        NF = G * -b / L;
        NR = G * a / L;
    }
    const double aRel = L != 0.0 ? a / L : 0.0, bRel = L != 0.0 ? b / L : 0.0;
    ModelCheck_FPrintf(fp, "%-20s:       %10.3f m         (respective to ConBdy1)\n",
                       wc ? "WheelBase (WC)" : "WheelBase (P)", L);
    ModelCheck_FPrintf(fp, "%-20s     F: %10.3f m   F/WB: %+g\n", "", a, aRel);
    ModelCheck_FPrintf(fp, "%-20s     R: %10.3f m   R/WB: %+g\n", "", b, bRel);
    ModelCheck_FPrintf(fp, "%-20s:    F: %10.3f m\n", wc ? "TrackWidth (WC)" : "TrackWidth (P)", trackF);
    ModelCheck_FPrintf(fp, "%-20s:    R: %10.3f m\n", "", trackR);
    ModelCheck_FPrintf(fp, "\n");
    // NF and NR are loads of a whole axle or axle group; half of each is the share of one side.
    ModelCheck_FPrintf(fp, "%-20s:    F: %10.3f N     RW: %10.3f N  (per susp)\n", "AxleFz", NF / 2, NR / 2);
    ModelCheck_FPrintf(fp, "%-20s     F: %10.3f N     RA: %10.3f N  (per axle)\n", "", NF, NR);
    ModelCheck_FPrintf(fp, "%-20s:    F: %10.3f kg     R: %10.3f kg\n", "AxleMass", NF / Gravity, NR / Gravity);
    if (!wc)
        return;

    /* three-mass substitute of the sprung body in pitch; zero distances or mass stay visible as
     * non-finite figures */
    const double m = car.ConBdy1.mass;
    // Squared radius of gyration about the y axis. The three masses keep total mass and pitch
    // inertia when the centre of mass lies between the axles. For m = 1500, I = 2430, a = 1.2 and
    // b = -1.5, k2 is 1.62 and the masses are 750, 600 and 150 kg: the sum is 1500 and 750 * 1.44
    // + 600 * 2.25 = 2430.
    const double k2 = car.ConBdy1.I[1][1] / m;
    const double mF = m * k2 / (std::fabs(a) * L);
    const double mR = m * k2 / (std::fabs(b) * L);
    const double mC = m * (1 - k2 / (std::fabs(b) * a));
    ModelCheck_FPrintf(fp, "\n");
    ModelCheck_FPrintf(fp, "%-20s:    F: %10.3f kg     R: %10.3f kg     C: %10.3f kg\n", "Red.Masses", mF, mR, mC);
    ModelCheck_FPrintf(fp, "%-20s:    m: %10.3f kg     I: %10.3f kg*m^2 (respective to ConBdy1)\n", "     total",
                       mF + mR + mC, mF * a * a + mR * b * b);
}

// One body takes four lines: mass and centre of mass, then the inertia tensor row by row, with the
// first row on the labelled line.
void massBody(FILE* fp, const char* label, const tMassBody& b)
{
    ModelCheck_FPrintf(fp, "%-15s %3s :    %8g kg  %10.3f m    %10.3f m    %10.3f m  Fr1\n", label, "CoM", b.mass,
                       b.pos[0], b.pos[1], b.pos[2]);
    ModelCheck_FPrintf(fp, "%19s :                 %10.3f      %10.3f      %10.3f\n", "I", b.I[0][0], b.I[0][1],
                       b.I[0][2]);
    for (int r = 1; r < 3; r++)
        ModelCheck_FPrintf(fp, "%-20s                  %10.3f      %10.3f      %10.3f\n", "", b.I[r][0], b.I[r][1],
                           b.I[r][2]);
}

void partMasses(FILE* fp, const char* P, const tCarBodyPart& part)
{
    char label[32];
    std::snprintf(label, sizeof label, " %s.ConBdy1", P);
    massBody(fp, label, part.ConBdy1);
    std::snprintf(label, sizeof label, "  %s.Bdy1", P);
    massBody(fp, label, part.Body);
    std::snprintf(label, sizeof label, "  %s.TrimLoad", P);
    massBody(fp, label, part.TrimLoads);
    std::snprintf(label, sizeof label, "  %s.Load", P);
    massBody(fp, label, part.VhclLoads);
    // Unlike singleLoads, every slot is printed here, including those without mass, so the table
    // has the same number of rows for each part.
    for (int j = 0; j < CAR_NLOADS; j++) {
        std::snprintf(label, sizeof label, "   %s.Load%d", P, j);
        massBody(fp, label, part.VhclLoad[j]);
    }
}

// k selects the body and its loads together: Mount and MountLoads share the same index.
void mountMasses(FILE* fp, const char* P, int k)
{
    char label[32];
    std::snprintf(label, sizeof label, "   %s.Bdy", P);
    massBody(fp, label, car.Mount[k].Body);
    std::snprintf(label, sizeof label, "   %s.TrimLoad", P);
    massBody(fp, label, car.MountLoads[k].TrimLoads);
    std::snprintf(label, sizeof label, "   %s.Load", P);
    massBody(fp, label, car.MountLoads[k].VhclLoads);
    for (int j = 0; j < CAR_NLOADS; j++) {
        std::snprintf(label, sizeof label, "    %s.Load%d", P, j);
        massBody(fp, label, car.MountLoads[k].VhclLoad[j]);
    }
}

void cornerMass(FILE* fp, int i)
{
    char label[32];
    std::snprintf(label, sizeof label, " C%s+Wheel", ModelCheck_WheelName(i));
    massBody(fp, label, corner(i).carrier);
}

void masses(FILE* fp)
{
    Car_FormGenInertias();
    massBody(fp, "GenBdy1", car.GenBdy1);
    massBody(fp, "ConBdy1", car.ConBdy1);
    partMasses(fp, "A", car.PartA);
    partMasses(fp, "B", car.PartB);
    if (car.Mount[MOUNT_CAB].Active)
        mountMasses(fp, "Cab", MOUNT_CAB);
    if (car.Mount[MOUNT_PLF].Active)
        mountMasses(fp, "Plf", MOUNT_PLF);
    // For the engine only the body is listed; the load rows are printed for cab and platform
    // alone.
    if (car.Mount[MOUNT_ENG].Active)
        massBody(fp, "   Eng.Bdy", car.Mount[MOUNT_ENG].Body);
    cornerMass(fp, 0);
    cornerMass(fp, 1);
    // The rows depend on the axle code and not on the wheel count. A corner that does not exist is
    // still printed, with the zeros of NoCorner.
    if (Vehicle_nAxle == 2) {
        cornerMass(fp, 6);
        cornerMass(fp, 7);
    }
    cornerMass(fp, 2);
    cornerMass(fp, 3);
    if (Vehicle_nAxle >= 1) {
        cornerMass(fp, 4);
        cornerMass(fp, 5);
    }
}

/* ---------------- Equilibrium configuration ---------------- */

void frameLegend(FILE* fp)
{
    static const char* const legend[10][2] = {
        {"Fr0", "frame absolut"},
        {"Fr1", "frame 1, vehicle frame"},
        {"FrW", "road tangential frame in tire contact point"},
        {"FrD", "design or input coordinate system"},
        {"Start-Off", "in starting configuration, time=0"},
        {"GenBdy1", "generalized body (total mass)"},
        {"ConBdy1", "connected body (sprung mass)"},
        {"CoM", "center of mass, CoG"},
        {"PoA", "point of attack"},
        {"Mnt", "mount point (of suspension)"},
    };
    for (const auto& l : legend)
        ModelCheck_FPrintf(fp, "%-20s:    %s\n", l[0], l[1]);
}

// Tells whether a wheel has a twin column: flag 0 covers wheels 2 and 3, flag 1 wheels 4 and 5.
// Heads and force values both ask here, which keeps a force under its own head.
bool twinAfter(int i)
{
    return ((i == 2 || i == 3) && car.TwinTiresOn[0]) || ((i == 4 || i == 5) && car.TwinTiresOn[1]);
}

void wheelHeads(FILE* fp, bool withTwins)
{
    ModelCheck_FPrintf(fp, "%-20s:    ", "");
    for (int i = 0, n = nWheels(); i < n; i++) {
        ModelCheck_FPrintf(fp, "  %-12s  ", Vehicle_WheelName(i));
        if (withTwins && twinAfter(i))
            ModelCheck_FPrintf(fp, "  Twin%-8s  ", Vehicle_WheelName(i));
    }
    ModelCheck_FPrintf(fp, "\n");
}

// Each line holds one component for all wheels, so the component is the outer loop. which picks
// the source: 0 the wheel centre in FrD, 1 in Fr1, 2 in Fr0, 3 the translation in the corner's tot
// array. frame is only the printed name and must be chosen to match.
void carrierBlock(FILE* fp, const char* label, const char* frame, int which)
{
    static const char* const comp[3] = {"tx", "ty", "tz"};
    const int n = nWheels();
    for (int k = 0; k < 3; k++) {
        ModelCheck_FPrintf(fp, "%-15s %3s :  ", k == 0 ? label : "", comp[k]);
        for (int i = 0; i < n; i++) {
            const tSuspCorner& c = corner(i);
            double v;
            if (which == 3) {
                // Relies on the y and z entries following SUSP_TX directly in tot.
                v = c.tot[SUSP_TX + k];
            } else if (which == 2) {
                v = c.frame.t_0[k];
            } else {
                double p1[3];
                fr0ToFr1(c.frame.t_0, p1);
                v = p1[k] + (which == 0 ? designRef()[k] : 0.0);
            }
            ModelCheck_FPrintf(fp, "  %12.7f m", v);
        }
        ModelCheck_FPrintf(fp, "  %s\n", frame);
    }
    ModelCheck_FPrintf(fp, "\n");
}

// value is called with the corner record and the wheel index. mark is the unit, padded to two
// characters so that rows with "m" and "-" line up.
template <class F> void coordRow(FILE* fp, const char* label, const char* mark, F value)
{
    ModelCheck_FPrintf(fp, "%-20s:    ", label);
    for (int i = 0, n = nWheels(); i < n; i++)
        ModelCheck_FPrintf(fp, "%12.7f %-2s ", value(corner(i), i), mark);
    ModelCheck_FPrintf(fp, "\n");
}

// value must return radians for a wheel index. It is called twice per wheel, once for the degree
// row and once for the row in minutes, so it must be free of side effects.
template <class F> void angleRows(FILE* fp, const char* label, F value)
{
    const int n = nWheels();
    ModelCheck_FPrintf(fp, "%-20s:    ", label);
    for (int i = 0; i < n; i++)
        ModelCheck_FPrintf(fp, "%12.7f deg ", value(i) * RadToDeg);
    ModelCheck_FPrintf(fp, "\n");
    ModelCheck_FPrintf(fp, "%-20s:    ", "");
    for (int i = 0; i < n; i++)
        ModelCheck_FPrintf(fp, "%12.7f min ", value(i) * RadToMin);
    ModelCheck_FPrintf(fp, "\n\n");
}

/* One force component of every wheel, the twin's beside it where the heads show one. */
void forceValues(FILE* fp, bool road, int k)
{
    for (int i = 0, n = nWheels(); i < n; i++) {
        // road selects the components Frc_W, otherwise FrcC is read. A twin that is switched on
        // but has no record prints zeros, so the columns stay in place.
        const tCornerTireOut& t = contact(i);
        ModelCheck_FPrintf(fp, "%12.4f N   ", road ? t.Frc_W[k] : t.FrcC[k]);
        if (twinAfter(i)) {
            const tCornerTireOut& tt = contactTwin(i);
            ModelCheck_FPrintf(fp, "%12.4f N   ", road ? tt.Frc_W[k] : tt.FrcC[k]);
        }
    }
}

// The frame name is printed after the Fx line only and holds for all three components.
void forceBlock(FILE* fp, const char* label, bool road, const char* frame)
{
    ModelCheck_FPrintf(fp, "%-15s %3s :  ", label, "Fx");
    forceValues(fp, road, 0);
    ModelCheck_FPrintf(fp, "%s\n", frame);
    ModelCheck_FPrintf(fp, "%19s :  ", "Fy");
    forceValues(fp, road, 1);
    ModelCheck_FPrintf(fp, "\n");
    ModelCheck_FPrintf(fp, "%19s :  ", "Fz");
    forceValues(fp, road, 2);
    ModelCheck_FPrintf(fp, "\n\n");
}

void closingRule(FILE* fp)
{
    for (int i = 0; i < 79; i++)
        ModelCheck_FPrintf(fp, "-");
    ModelCheck_FPrintf(fp, "\n");
    ModelCheck_FPrintf(fp, "\n\n");
}

} // namespace

// Never returns null: an index out of range gives an empty string, so the result can go straight
// into a format. The strings are static and must not be freed.
const char* ModelCheck_WheelName(int i)
{
    static const char* const names[CAR_NWHEELS] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
    return i >= 0 && i < CAR_NWHEELS ? names[i] : "";
}

// Returns 0 after printing and -1 when no report file is open; in that case nothing is written and
// the error is logged.
int ModelCheck_VehicleCharBeforePre(void)
{
    FILE* fp = ModelCheck_GetFile();
    if (fp == nullptr) {
        LogErrF(EC_Init, "ModelCheck not initialized");
        return -1;
    }
    ModelCheck_FPrintf(fp, "%s# Vehicle Characteristics in Design Configuration\n%s", Hashes, Hashes);
    char date[64];
    SysStrFTime(date, sizeof date, "%Y-%m-%d  %H:%M:%S", nullptr);
    ModelCheck_FPrintf(fp, "\n%-18s:  %s\n", "Creation Date", date);
    ModelCheck_FPrintf(fp, "\n");
    parameterSets(fp);

    ModelCheck_PrintMassBlock(fp, 0);
    ModelCheck_PrintAxleBlock(fp);
    ModelCheck_FPrintf(fp, "\n\n");

    geometry(fp);

    const int n = nWheels();
    // Starts as zeros and is used for both passes. Only the first n entries are filled, and
    // axlePass uses no index at or above n.
    double pts[CAR_NWHEELS][3] = {};
    for (int i = 0; i < n; i++)
        std::memcpy(pts[i], contact(i).P_t_0, sizeof pts[i]);
    axlePass(fp, pts, false);
    for (int i = 0; i < n; i++)
        std::memcpy(pts[i], corner(i).frame.t_0, sizeof pts[i]);
    // Must come after the contact point pass, since pts has been overwritten with the wheel
    // centres by now.
    axlePass(fp, pts, true);

    ModelCheck_FPrintf(fp, "\n\n\n");
    ModelCheck_FPrintf(fp, "### Masses (kg) and Inertias (kgm^2), Fr1 (design configuration)\n\n");
    masses(fp);
    ModelCheck_FPrintf(fp, "\n\n");
    closingRule(fp);
    return 0;
}

int ModelCheck_VehicleCharAfterPre(tInfo* inf)
{
    // The selection is tested before the file, so a report that is not wanted returns 1 without
    // logging an error. 0 means printed, -1 means no report file.
    if (iGetInt(inf, "VehicleChar_AfterPre.DoIt") != 1)
        return 1;
    FILE* fp = ModelCheck_GetFile();
    if (fp == nullptr) {
        LogErrF(EC_Init, "ModelCheck not initialized");
        return -1;
    }
    ModelCheck_FPrintf(fp, "\n\n\n%s# Vehicle Characteristics in Equilibrium Configuration\n%s", Hashes, Hashes);
    ModelCheck_PrintMassBlock(fp, 1);
    ModelCheck_PrintAxleBlock(fp);
    ModelCheck_FPrintf(fp, "\n");

    frameLegend(fp);
    ModelCheck_FPrintf(fp, "\n");
    ModelCheck_FPrintf(fp, "\n\n");
    ModelCheck_FPrintf(fp, "### Geometry (equilibrium or start-off configuration)\n\n");
    columnHead(fp);
    point(fp, "VhclPoI", car.PoI.pos, true);
    const double* o = car.Fr1.t_0;
    ModelCheck_FPrintf(fp, Fr0Row, "Fr1 Origin", o[0], o[1], o[2]);
    ModelCheck_FPrintf(fp, "%-20s:       %10.3f deg  Fr0.X\n", "Fr1 Roll", car.Fr1.r_zyx[0] * RadToDeg);
    ModelCheck_FPrintf(fp, "%-20s:       %10.3f deg  Fr0.Y\n", "Fr1 Pitch", car.Fr1.r_zyx[1] * RadToDeg);
    ModelCheck_FPrintf(fp, "%-20s:       %10.3f deg  Fr0.Z\n", "Fr1 Yaw", car.Fr1.r_zyx[2] * RadToDeg);
    ModelCheck_FPrintf(fp, "\n");
    ModelCheck_FPrintf(fp, "\n");
    point(fp, "GenBdy1", car.GenBdy1.pos, true);
    point(fp, "ConBdy1", car.ConBdy1.pos, true);

    // The carrier and coordinate rows have one column per wheel, so these heads leave the twins
    // out. The heads are printed again with twins before the force blocks.
    wheelHeads(fp, false);
    carrierBlock(fp, "carrier WC", "FrD", 0);
    carrierBlock(fp, "carrier WC", "Fr1", 1);
    carrierBlock(fp, "carrier WC", "Fr0", 2);
    carrierBlock(fp, "carrier Mnt", "Fr1", 3);

    ModelCheck_FPrintf(fp, "\n");
    coordRow(fp, "compression q0", "-", [](const tSuspCorner& c, int) { return c.q[0]; });
    coordRow(fp, "coordinate q1", "-", [](const tSuspCorner& c, int) { return c.q[3]; });
    coordRow(fp, "spring coord", "m", [](const tSuspCorner& c, int) { return c.tot[SUSP_LSPRING]; });
    coordRow(fp, "spring free length", "m", [](const tSuspCorner& c, int) { return c.spring.offset; });
    coordRow(fp, "damper coord", "m", [](const tSuspCorner& c, int) { return c.tot[SUSP_LDAMP]; });
    coordRow(fp, "buffer coord", "m", [](const tSuspCorner& c, int) { return c.tot[SUSP_LBUF]; });
    coordRow(fp, "stabi coord", "-", [](const tSuspCorner& c, int) { return c.tot[SUSP_LSTABI]; });

    ModelCheck_FPrintf(fp, "\n");
    // Car and car are two different objects. The angles are read from Car by wheel index, the rows
    // above from the corner records of car.
    angleRows(fp, "camber", [](int i) { return Car.Wheel[i].Camber; });
    angleRows(fp, "toe", [](int i) { return Car.Carrier[i].Toe; });
    angleRows(fp, "spin", [](int i) { return Car.Carrier[i].r[1]; });

    ModelCheck_FPrintf(fp, "\n");
    wheelHeads(fp, true);
    forceBlock(fp, "wheel center", false, "Fr1");
    forceBlock(fp, "wheel road", true, "FrW");

    closingRule(fp);
    // Reached only when the whole section has been printed; the early returns add no progress.
    ModelCheck_AddProgress(1);
    return 0;
}
