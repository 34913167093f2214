/*
 * The car's status and comments reports (see CarReport.h). Both only read the records and
 * write informational log lines; angles are printed in degrees, speeds of the powertrain in rpm.
 *
 * Per-wheel rows: a 16-character label, one column per wheel in wheel order, then "\n". Twin
 * columns cover the wheels 2 up to the smaller of the wheel count and 6, minus one.
 */
#include "vehicle/CarReport.h"

#include "brake_steer/Brake.h"
#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Mount.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Static storage, so every field is zero until the parameter reader fills it; printAxles guards
// its divisions for that state.
tCarGeom CarGeom;

namespace {

constexpr double RadToDeg = 57.29577951;
// 60 / (2 pi): 100 rad/s prints as 954.93 rpm.
constexpr double RadsToRpm = 9.549296586;
// Turns the axle loads of printAxles from N back into kg; the loads themselves come from the
// body's weight and not from this constant.
constexpr double Gravity = 9.806;

/* Stands for a corner or tire the car has not wired (a report must not fault on a half-built
 * car). */
const tSuspCorner NoCorner{};
const tTireIF NoTire{};

int nWheels(void)
{
    return std::clamp<int>(Vehicle.nWheels, 4, CAR_NWHEELS);
}

// Takes a wheel index below CAR_NWHEELS without checking it; the loops get theirs from nWheels or
// wheelsInAxleOrder. The result refers to the live corner, so values are those at the moment of
// printing.
const tSuspCorner& corner(int i)
{
    return car.Corner[i] != nullptr ? *car.Corner[i] : NoCorner;
}

// The same fallback for tires, where a missing twin is an ordinary case: a wheel without one
// prints the values of the empty record.
const tTireIF& tire(int i, bool twin)
{
    const tTireIF* t = twin ? car.TireTwin[i] : car.Tire[i];
    return t != nullptr ? *t : NoTire;
}

/* One per-wheel row: label, then fmt of value(i) for the wheels first .. last - 1. */
template <class F>
void row(const char* label, const char* fmt, int first, int last, F value)
{
    // The row is put together from several Log calls and ends only with the newline. fmt gets
    // exactly one argument per wheel, so it must hold one conversion that fits the type value
    // returns; the compiler can't check this, as the format is a variable.
    Log("%-16s", label);
    for (int i = first; i < last; i++)
        Log(fmt, value(i));
    Log("\n");
}

template <class F>
void wheelRow(const char* label, const char* fmt, F value)
{
    row(label, fmt, 0, nWheels(), value);
}

// Four wheels give the columns 2 and 3, eight wheels give 2 to 5, so the front wheels 0, 1, 6 and
// 7 have none. No blanks are printed for the skipped wheels: the first twin column stands under
// that of wheel 0.
template <class F>
void twinRow(const char* label, const char* fmt, F value)
{
    row(label, fmt, 2, std::min(nWheels(), 6), value);
}

// One line with position, speed and acceleration of one axis. With angle set all three are taken
// as radians and converted, so 0.1 prints as 5.7296 deg. The label is printed as it is, so callers
// pad it themselves to keep the columns in line.
void motion3(const char* label, double p, double v, double a, bool angle)
{
    if (angle)
        Log("%s%12.4f deg %12.4f deg/s  %12.4f deg/s^2\n", label, p * RadToDeg, v * RadToDeg,
            a * RadToDeg);
    else
        Log("%s%12.4f m   %12.4f m/s    %12.4f m/s^2\n", label, p, v, a);
}

/* Mounted bodies present in this test run. */
bool mounted(int idx)
{
    return car.Mount[idx].Active != 0;
}

void printForceElements(void)
{
    // Static, so that the lambda below can use it without a capture.
    static const char* const DqRows[3] = {"           dq0: ", "           dq1: ",
                                          "           dq2: "};
    // Prints how kinematic entry k changes with each of the three generalized coordinates. The
    // inner lambda refers to q and k, which is valid because wheelRow calls it before it returns.
    auto dqRows = [](int k) {
        for (int q = 0; q < 3; q++)
            wheelRow(DqRows[q], "%12.4f  ", [&](int i) { return corner(i).dq[q][k]; });
    };
    // Places of the force elements in the corner's tot and velTot and in the second index of dq.
    // They follow the six wheel motions tx to rz at 0 to 5, which printSuspensions prints; a
    // change of that layout must be made here too.
    enum { L_SPRING = 6, L_DAMP = 7, L_BUF = 8, L_STABI = 9 };
    wheelRow("Spring     tot: ", "%12.4f N  ", [](int i) { return corner(i).spring.frcTot; });
    wheelRow("           int: ", "%12.4f N  ", [](int i) { return corner(i).spring.frc; });
    wheelRow("           ext: ", "%12.4f N  ", [](int i) { return corner(i).spring.frcExt; });
    wheelRow("             l: ", "%12.4f m  ", [](int i) { return corner(i).tot[L_SPRING]; });
    dqRows(L_SPRING);
    wheelRow("Damp       tot: ", "%12.4f N  ", [](int i) { return corner(i).damp.frcTot; });
    wheelRow("           int: ", "%12.4f N  ", [](int i) { return corner(i).damp.frc; });
    wheelRow("           ext: ", "%12.4f N  ", [](int i) { return corner(i).damp.frcExt; });
    // The damper row shows the velocity at its index, where spring, buffer and stabilizer show the
    // length from tot.
    wheelRow("             v: ", "%12.4f m/s  ", [](int i) { return corner(i).velTot[L_DAMP]; });
    dqRows(L_DAMP);
    wheelRow("Buf           : ", "%12.4f N  ", [](int i) { return corner(i).buf.frcTot; });
    wheelRow("             l: ", "%12.4f m  ", [](int i) { return corner(i).tot[L_BUF]; });
    dqRows(L_BUF);
    wheelRow("Stabi         : ", "%12.4f N  ", [](int i) { return corner(i).stabi.frcTot; });
    wheelRow("             l: ", "%12.4f m  ", [](int i) { return corner(i).tot[L_STABI]; });
    dqRows(L_STABI);
    wheelRow("Trq_B2C       : ", "%12.4f Nm  ", [](int i) { return corner(i).trqB2WC; });
}

void printMountForces(void)
{
    for (int idx = 0; idx < MOUNT_N; idx++) {
        if (!mounted(idx))
            continue;
        const tMount& m = car.Mount[idx];
        const char* name = Mount_ShortName(idx);
        // This joint kind is held by five force elements: 0 to 2 are the forces along x, y and z,
        // 3 and 4 the torques about x and y. The other kinds print forces per point instead.
        if (m.JointKind == MountJoint_GenFrc) {
            Log("%s Joint Frc: x=%12.4f y=%12.4f z=%12.4f N  Trq: x=%12.4f y=%12.4f Nm\n", name,
                m.GenFrcEl[0].El.Frc, m.GenFrcEl[1].El.Frc, m.GenFrcEl[2].El.Frc,
                m.GenFrcEl[3].El.Frc, m.GenFrcEl[4].El.Frc);
            continue;
        }
        Log("%s FreeFrc: \n", name);
        // For the other kinds the value of JointKind is also the number of points with a force: a
        // kind of 3 prints Frc_0 to Frc_2. The second test keeps the index inside FrcOnBody, and a
        // kind of 0 leaves just the heading.
        for (int e = 0; e < m.JointKind && e < MOUNT_NPOINTS; e++) {
            const double* f = m.FrcOnBody[e].Frc;
            Log("Frc_%d x=%12.4f y=%12.4f z=%12.4f N  ", e, f[0], f[1], f[2]);
        }
        Log("\n");
    }
}

void printBodyMotion(void)
{
    const tBodyFrame& F = car.Fr1;
    motion3("Fr1      tx: ", F.t_0[0], F.v_0[0], F.a_0[0], false);
    motion3("         ty: ", F.t_0[1], F.v_0[1], F.a_0[1], false);
    motion3("         tz: ", F.t_0[2], F.v_0[2], F.a_0[2], false);
    motion3("         rx: ", F.r_zyx[0], F.rv_zyx[0], F.ra_zyx[0], true);
    motion3("         ry: ", F.r_zyx[1], F.rv_zyx[1], F.ra_zyx[1], true);
    motion3("         rz: ", F.r_zyx[2], F.rv_zyx[2], F.ra_zyx[2], true);
    // Only the flexible-frame model has a second body frame with its own motion; its rows are the
    // two angles rx and ry.
    if (VehicleModelId == 1) {
        motion3("Fr1B     rx: ", Car.Fr1B.r[0], Car.Fr1B.rv[0], Car.Fr1B.ra[0], true);
        motion3("         ry: ", Car.Fr1B.r[1], Car.Fr1B.rv[1], Car.Fr1B.ra[1], true);
    }
    for (int idx = 0; idx < MOUNT_N; idx++) {
        if (!mounted(idx))
            continue;
        const tMount& m = car.Mount[idx];
        Log("Fr%s      tx: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", Mount_ShortName(idx), m.t[0],
            m.v[0], m.a[0]);
        motion3("          ty: ", m.t[1], m.v[1], m.a[1], false);
        motion3("          tz: ", m.t[2], m.v[2], m.a[2], false);
        motion3("          rx: ", m.rx, m.rvx, m.rax, true);
        motion3("          ry: ", m.ry, m.rvy, m.ray, true);
    }
    // Printed for every vehicle model, unlike the Fr1B angles above. The first row carries the x
    // label, the loop below adds y and z without one.
    const tBodySensor& con = car.PartB.Con.Sensor;
    Log("ConBdy1B x_0: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", con.Pos_0[0], con.Vel_0[0],
        con.Acc_0[0]);
    for (int k = 1; k < 3; k++)
        Log("              %12.4f m   %12.4f m/s    %12.4f m/s^2\n", con.Pos_0[k], con.Vel_0[k],
            con.Acc_0[k]);
    const double* h = car.HitchMount.Pos_0;
    Log("Hitch pos_0: %12.4f m   %12.4f m      %12.4f m\n", h[0], h[1], h[2]);
    const double* p = car.PoI.Pos_0;
    Log("PoI pos_0:   %12.4f m   %12.4f m      %12.4f m\n", p[0], p[1], p[2]);
}

void printSuspensions(void)
{
    static const char* const Kin[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    for (int i = 0; i < nWheels(); i++) {
        const tSuspCorner& c = corner(i);
        // q holds three values per generalized coordinate, in the order position, speed,
        // acceleration: coordinate j starts at 3 * j, so the speed of q1 is q[4].
        Log("Susp%s   q0: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", Vehicle_WheelName(i), c.q[0],
            c.q[1], c.q[2]);
        Log("%6s   q1: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", "", c.q[3], c.q[4], c.q[5]);
        Log("%6s   q2: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", "", c.q[6], c.q[7], c.q[8]);
        // Entries 0 to 2 of tot and vel are translations in m, 3 to 5 rotations in rad, hence the
        // two loops with different units.
        for (int k = 0; k < 3; k++)
            Log("         %s: %12.4f m   %12.4f m/s\n", Kin[k], c.tot[k], c.vel[k]);
        for (int k = 3; k < 6; k++)
            Log("         %s: %12.4f deg %12.4f deg/s\n", Kin[k], c.tot[k] * RadToDeg,
                c.vel[k] * RadToDeg);
    }
}

void printDriveAndControls(void)
{
    const tPTEngineIF& eng = PowerTrain.EngineIF;
    const tPTClutchIF& cl = PowerTrain.ClutchIF;
    const tPTGearBoxIF& gb = PowerTrain.GearBoxIF;
    // Only the engine speed is printed in rpm; the clutch, gearbox and wheel output speeds below
    // are in deg/s.
    Log("PT Engine  : %12.4f deg %12.4f rpm   %12.4f Nm\n", eng.rot * RadToDeg,
        eng.rotv * RadsToRpm, eng.Trq);
    auto shaft = [](const char* label, double rot, double rotv, double trq) {
        Log("%s%12.4f deg %12.4f deg/s %12.4f Nm\n", label, rot * RadToDeg, rotv * RadToDeg, trq);
    };
    shaft("PT Clutch i: ", cl.rot_in, cl.rotv_in, cl.Trq_in);
    shaft("          o: ", cl.rot_out, cl.rotv_out, cl.Trq_out);
    shaft("PT GearBoxi: ", gb.rot_in, gb.rotv_in, gb.Trq_in);
    shaft("        out: ", gb.rot_out, gb.rotv_out, gb.Trq_out);
    Log("PT Gear    : %8d    %12.8f\n", gb.GearNo, gb.i);
    wheelRow("PT         rot: ", "%12.4f deg  ",
             [](int i) { return PowerTrain.IF.WheelOut[i].rot * RadToDeg; });
    wheelRow("          rotv: ", "%12.4f deg/s  ",
             [](int i) { return PowerTrain.IF.WheelOut[i].rotv * RadToDeg; });
    Log("Steering   : %12.4f deg %12.4f deg/s  %12.4f deg/s^2\n", Steering.WhlAng * RadToDeg,
        Steering.WhlAngVel * RadToDeg, Steering.WhlAngAcc * RadToDeg);
    Log("DM   Ctrls : Key=%d SST=%d Selector=%2d\n", (int)DrivMan.Key, DrivMan.SST,
        DrivMan.SelectorCtrl);
    Log("DM    GBCG : %5.3f %5.3f %5.3f %2d\n", DrivMan.Gas, DrivMan.Brake, DrivMan.Clutch,
        DrivMan.GearNo);
    // The blank line closes the whole status report, as this is the last part
    // CarCorner_PrintTireStatus calls.
    Log("\n");
}

/* ---------------- comments ---------------- */

void posLine(const char* label, const double p[3], const char* frame)
{
    // frame is only the text at the end of the line; nothing is transformed, so the caller must
    // name the frame in which p is already given. A label over 21 characters is not cut but shifts
    // the columns.
    Log("%-21s%12g m    %12g m    %12g m  %s\n", label, p[0], p[1], p[2], frame);
}

// fmt must hold exactly one %s, which arg fills. A label beyond 63 characters is cut by snprintf
// and still terminated.
void posLineF(const char* fmt, const char* arg, const double p[3], const char* frame)
{
    char label[64];
    std::snprintf(label, sizeof label, fmt, arg);
    posLine(label, p, frame);
}

/* The load groups of the comments, each with its sum, single loads and trim loads. */
struct tLoadGroup {
    // All members point into the car record or to literals; a group owns nothing and is used only
    // while printLoads runs.
    const char* prefix;
    const tMassBody* loads;
    const tMassBody* single;   /* CAR_NLOADS */
    const tMassBody* trim;
};

// Fills all four entries and returns their number. Cab and platform are listed whether or not they
// are mounted; their masses alone decide what printLoads shows.
int loadGroups(tLoadGroup out[4])
{
    out[0] = {"A.", &car.PartA.VhclLoads, car.PartA.VhclLoad, &car.PartA.TrimLoads};
    out[1] = {"B.", &car.PartB.VhclLoads, car.PartB.VhclLoad, &car.PartB.TrimLoads};
    out[2] = {"Cab.", &car.MountLoads[MOUNT_CAB].VhclLoads, car.MountLoads[MOUNT_CAB].VhclLoad,
              &car.MountLoads[MOUNT_CAB].TrimLoads};
    out[3] = {"Plf.", &car.MountLoads[MOUNT_PLF].VhclLoads, car.MountLoads[MOUNT_PLF].VhclLoad,
              &car.MountLoads[MOUNT_PLF].TrimLoads};
    return 4;
}

void printLoads(void)
{
    tLoadGroup g[4];
    const int n = loadGroups(g);
    // One group with mass is enough to print the sums of all four, those without mass included,
    // while single loads appear only with a mass of their own. "not defined" therefore means that
    // no group has a load.
    bool any = false;
    for (int k = 0; k < n; k++)
        any = any || g[k].loads->mass != 0;
    if (any) {
        for (int k = 0; k < n; k++) {
            const double* p = g[k].loads->pos;
            Log("%sLoad:             %10g m    %10g m    %10g m  Fr1\n", g[k].prefix, p[0], p[1],
                p[2]);
            for (int j = 0; j < CAR_NLOADS; j++) {
                const tMassBody& s = g[k].single[j];
                if (s.mass != 0)
                    Log("  %sLoad%d:          %10g m    %10g m    %10g m  Fr1\n", g[k].prefix, j,
                        s.pos[0], s.pos[1], s.pos[2]);
            }
        }
    } else {
        Log("Load:             not defined\n");
    }
    // Trim loads are decided separately, so a car can have loads and no trim loads or the reverse.
    any = false;
    for (int k = 0; k < n; k++)
        any = any || g[k].trim->mass != 0;
    if (any) {
        for (int k = 0; k < n; k++) {
            const double* p = g[k].trim->pos;
            Log("%sTrimLoad:         %10g m    %10g m    %10g m  Fr1\n", g[k].prefix, p[0], p[1],
                p[2]);
        }
    } else {
        Log("TrimLoad:         not defined\n");
    }
}

void printAxles(void)
{
    const double F = CarGeom.lFront, R = CarGeom.lRear;
    const double L = F + R != 0 ? F + R : 1.0;
    Log("WheelBase:        %10g m\n", CarGeom.WheelBase);
    Log("               F: %10g m\n", F);
    Log("               R: %10g m\n", R);
    Log("TrackWidth:    F: %10g m\n", CarGeom.TrackWidth[0]);
    // Vehicle_nAxle is not the number of axles: 0 means two, 1 adds the second rear axle, 2 adds
    // the second front axle as well. The track widths are stored in another order than they are
    // printed, hence the indices 0, 3, 1, 2.
    if (Vehicle_nAxle == 2)
        Log("              F2: %10g m\n", CarGeom.TrackWidth[3]);
    Log("               R: %10g m\n", CarGeom.TrackWidth[1]);
    if (Vehicle_nAxle != 0)
        Log("              R2: %10g m\n", CarGeom.TrackWidth[2]);
    Log("Length:        F: %10g m   F/(F+R): %g\n", F, F / L);
    Log("               R: %10g m   \n", R);
    Log("             F+R: %10g m   \n", F + R);

    const tMassBody& gen = car.GenBdy1;
    // The sign is turned so that a weight stored as a negative force along z gives positive axle
    // loads.
    const double W = -gen.weight;
    // Lever rule: each axle carries the share of the other one's distance. With F = 1.2 m, R = 1.8
    // m and W = 15000 N the front gets 0.6 W = 9000 N and the rear 6000 N. The FW and RW values
    // are half of these, so their total of 7500 N is one side of the car.
    const double FA = (1 - F / L) * W, RA = (1 - R / L) * W;
    Log("AxleFz   :    FW: %10g N     RW: %10g N      (total %g N)\n", FA / 2, RA / 2,
        (FA + RA) / 2);
    Log("              FA: %10g N     RA: %10g N      (total %g N)\n", FA, RA, FA + RA);
    Log("AxleMass :     F: %10g kg     R: %10g kg     (total %g kg)\n", FA / Gravity,
        RA / Gravity, FA / Gravity + RA / Gravity);

    // Replaces the body by three point masses at front axle, rear axle and centre that keep its
    // mass, centre of mass and pitch inertia. With m = 1500 kg, Iyy = 2160 kgm^2, F = 1.2 m and R
    // = 1.8 m they are 600, 400 and 500 kg. mC becomes negative once Iyy exceeds m * F * R, here
    // 3240. A distance of zero gives 0 instead of a division by zero.
    const double m = gen.mass, Iyy = gen.I[1][1];
    const double mF = F != 0 ? Iyy / (L * F) : 0.0;
    const double mR = R != 0 ? Iyy / (L * R) : 0.0;
    const double mC = F * R != 0 ? m - Iyy / (F * R) : 0.0;
    Log("Red.Masses :   F: %10g kg     R: %10g kg     C: %10g kg    (total %g kg)\n", mF, mR, mC,
        mF + mR + mC);
    Log("\n");
}

// Prints one body part as a tree: the leading blanks of each name show which body contains which.
// Every format takes the prefix as its one argument, and the name buffer is reused from line to
// line.
void printPart(const char* prefix, const tCarBodyPart& P)
{
    char name[32];
    auto print = [&](const tMassBody& b, const char* fmt) {
        std::snprintf(name, sizeof name, fmt, prefix);
        MassBody_Print(&b, name);
    };
    print(P.GenBdy1, "  %sGenBdy1");
    print(P.ConBdy1, "   %sConBdy1");
    // The part's Mass member is what the reports call ConBdy1Frozen; the geometry list in
    // Car_PrintComments uses it in the same way.
    print(P.Mass, "    %sConBdy1Frozen");
    print(P.Body, "     %sBdy1");
    print(P.TrimLoads, "     %sTrimLoad");
    print(P.VhclLoads, "    %sLoad");
    for (int j = 0; j < CAR_NLOADS; j++) {
        if (P.VhclLoad[j].mass == 0)
            continue;
        std::snprintf(name, sizeof name, "     %sLoad%i", prefix, j);
        MassBody_Print(&P.VhclLoad[j], name);
    }
}

/* The carriers in the masses list: front, second front, rear, second rear axle. */
int wheelsInAxleOrder(int out[CAR_NWHEELS])
{
    // Gives 4, 6 or 8 entries for a Vehicle_nAxle of 0, 1 or 2. The last case yields 0 1 6 7 2 3 4
    // 5, because the second front axle has the highest wheel numbers although it stands behind the
    // first.
    int n = 0;
    out[n++] = 0;
    out[n++] = 1;
    if (Vehicle_nAxle == 2) {
        out[n++] = 6;
        out[n++] = 7;
    }
    out[n++] = 2;
    out[n++] = 3;
    if (Vehicle_nAxle != 0) {
        out[n++] = 4;
        out[n++] = 5;
    }
    return n;
}

void printMasses(void)
{
    Log("--- Masses (kg) and Inertias (kgm^2/s): Fr0\n");
    MassBody_Print(&car.GenBdy1, "GenBdy1");
    MassBody_Print(&car.ConBdy1, " ConBdy1");
    MassBody_Print(&car.ConBdy1Frozen, " ConBdy1Frozen");
    printPart("A.", car.PartA);
    printPart("B.", car.PartB);
    // Relies on the mount indices from cab to platform being consecutive. The engine is handled
    // after the loop, where only its body is printed.
    for (int idx = MOUNT_CAB; idx <= MOUNT_PLF; idx++) {
        if (!mounted(idx))
            continue;
        const char* s = Mount_ShortName(idx);
        const tMount& m = car.Mount[idx];
        char name[32];
        std::snprintf(name, sizeof name, "   %s.Bdy", s);
        MassBody_Print(&m.Body, name);
        std::snprintf(name, sizeof name, "   %s.TrimLoad", s);
        MassBody_Print(&m.TrimLoad, name);
        std::snprintf(name, sizeof name, "   %s.Load", s);
        MassBody_Print(&m.Load, name);
        for (int j = 0; j < CAR_NLOADS; j++) {
            const tMassBody& l = car.MountLoads[idx].VhclLoad[j];
            if (l.mass == 0)
                continue;
            std::snprintf(name, sizeof name, "    %s.Load%i", s, j);
            MassBody_Print(&l, name);
        }
    }
    if (mounted(MOUNT_ENG))
        MassBody_Print(&car.Mount[MOUNT_ENG].Body, "   Eng.Bdy");
    int order[CAR_NWHEELS];
    const int n = wheelsInAxleOrder(order);
    for (int k = 0; k < n; k++) {
        const int i = order[k];
        char name[32];
        std::snprintf(name, sizeof name, " C%s+Wheel", Vehicle_WheelName(i));
        MassBody_Print(&corner(i).carrier, name);
    }
}

} // namespace

// Slip and slip angle are read from the tire objects, the forces from the corner records; the
// sections below then go from the wheel to the body and on to the drive. Nothing is changed, so it
// can be called at any point of a cycle and shows the state reached there.
void CarCorner_PrintTireStatus(const char* title)
{
    if (title != nullptr)
        Log("*** %s\n", title);
    else
        Log("*** t = %g s, n = %d\n", SimCore.Time, (int)SimCore.CycleNo);

    // Slip is stored as a ratio: 0.05 prints as 5 %.
    wheelRow("Slip            ", "%12.4f %%  ", [](int i) { return tire(i, false).Slp * 100; });
    twinRow("SlipTwin        ", "%12.4f %%  ", [](int i) { return tire(i, true).Slp * 100; });
    wheelRow("SideSlipAng     ", "%12.4f deg  ",
             [](int i) { return tire(i, false).Alpha * RadToDeg; });
    twinRow("SideSlipAngTwin ", "%12.4f deg  ",
            [](int i) { return tire(i, true).Alpha * RadToDeg; });

    static const char* const FrW[3] = {"TFrc     FrW.x: ", "         FrW.y: ", "         FrW.z: "};
    static const char* const TwinFrW[3] = {"TwinTFrc FrW.x: ", "         FrW.y: ",
                                           "         FrW.z: "};
    for (int k = 0; k < 3; k++)
        wheelRow(FrW[k], "%12.4f N  ", [k](int i) { return corner(i).tire.Frc_W[k]; });
    for (int k = 0; k < 3; k++)
        twinRow(TwinFrW[k], "%12.4f N  ", [k](int i) { return corner(i).tireTwin.Frc_W[k]; });

    static const char* const Fr2[3] = {"Frc2C    Fr2.x: ", "         Fr2.y: ", "         Fr2.z: "};
    static const char* const Fr1[3] = {"Frc2C    Fr1.x: ", "         Fr1.y: ", "         Fr1.z: "};
    for (int k = 0; k < 3; k++)
        wheelRow(Fr2[k], "%12.4f N  ", [k](int i) { return corner(i).Frc2C_2[k]; });
    for (int k = 0; k < 3; k++)
        wheelRow(Fr1[k], "%12.4f N  ", [k](int i) { return corner(i).Frc2C_1[k]; });

    static const char* const Inert[3] = {"GenInert0       ", "GenInert1       ",
                                         "GenInert2       "};
    static const char* const Gen[3] = {"GenFrc0         ", "GenFrc1         ", "GenFrc2         "};
    static const char* const DKin[3] = {"dKin_tz/dq0     ", "dKin_tz/dq1     ",
                                        "dKin_tz/dq2     "};
    for (int q = 0; q < 3; q++)
        wheelRow(Inert[q], "%12.4f kg  ", [q](int i) { return corner(i).GenInert[q]; });
    for (int q = 0; q < 3; q++)
        wheelRow(Gen[q], "%12.4f N  ", [q](int i) { return corner(i).GenFrc[q]; });
    wheelRow("AxleFrc     Fz: ", "%12.4f N  ", [](int i) { return corner(i).AxleFrc; });
    // Index 2 is the vertical wheel motion tz, the third of the six motions listed by
    // printSuspensions.
    for (int q = 0; q < 3; q++)
        wheelRow(DKin[q], "%12.4f  ", [q](int i) { return corner(i).dq[q][2]; });

    printForceElements();

    const double* f = car.Aero.IF.Frc_1;
    const double* t = car.Aero.IF.Trq_1;
    Log("Aero    x_1: %12.4f N   %12.4f Nm\n", f[0], t[0]);
    Log("        y_1: %12.4f N   %12.4f Nm\n", f[1], t[1]);
    Log("        z_1: %12.4f N   %12.4f Nm\n", f[2], t[2]);

    wheelRow("PT DL2W       : ", "%12.4f Nm  ", [](int i) { return PowerTrain.IF.WheelOut[i].Trq_Drive; });
    wheelRow("Brake  Trq_tot: ", "%12.4f Nm  ", [](int i) { return Brake.Trq_tot[i]; });
    wheelRow("        Trq_WB: ", "%12.4f Nm  ", [](int i) { return Brake.Trq_WB[i]; });
    wheelRow("        Trq_PB: ", "%12.4f Nm  ", [](int i) { return Brake.Trq_PB[i]; });
    wheelRow("       Trq_ext: ", "%12.4f Nm  ", [](int i) { return Brake.Trq_ext[i]; });

    // The torque between the two frame halves is printed only for the flexible-frame model.
    if (VehicleModelId == 1)
        Log("A/B Trq_B2A: %12.4f Nm  %12.4f Nm FrB\n", car.FlexJoint.Trq_B2A[0],
            car.FlexJoint.Trq_B2A[1]);

    printMountForces();
    printBodyMotion();
    printSuspensions();
    printDriveAndControls();
}

int Car_PrintComments(const char* comment)
{
    // Comes before the first record is read, so that the report below shows the values this call
    // leaves behind.
    Car_FormGenInertias();
    Log("--- Comments --------------------------------------------------- Start ---\n");
    tInfo* tr = SimCore.TestRunInf;
    /* a tire is named by the test run or, failing that, by the vehicle data set (as the car
     * reads it) */
    tInfo* vhcl = SimCore.VehicleInf;
    // Looks the key up in the test run first. Only keys that begin with "Tire." go on to the
    // vehicle data set when the result is empty: "Tire.0" missing in the test run is taken from
    // there, while a missing "Vehicle" prints as unknown at once. Either data set may be null.
    auto file = [tr, vhcl](const char* key) {
        const char* s = tr != nullptr ? iGetStringDef(tr, key, "") : "";
        if ((s == nullptr || *s == '\0') && vhcl != nullptr && strncmp(key, "Tire.", 5) == 0)
            s = iGetStringDef(vhcl, key, "");
        return s != nullptr && *s != '\0' ? s : "- unknown -";
    };
    Log("Vehicle          :  %s\n", file("Vehicle"));
    Log("Tire front left  :  %s\n", file("Tire.0"));
    Log("Tire front right :  %s\n", file("Tire.1"));
    // Tires are listed from front to rear, so 6 and 7 come before 2 and 3, as in
    // wheelsInAxleOrder.
    if (Vehicle_nAxle == 2) {
        Log("Tire front2  left  :  %s\n", file("Tire.6"));
        Log("Tire front2  right :  %s\n", file("Tire.7"));
    }
    Log("Tire rear  left  :  %s\n", file("Tire.2"));
    Log("Tire rear  right :  %s\n", file("Tire.3"));
    if (Vehicle_nAxle != 0) {
        Log("Tire rear2  left  :  %s\n", file("Tire.4"));
        Log("Tire rear2  right :  %s\n", file("Tire.5"));
    }
    Log("\n");
    // Null leaves the line out; an empty text still prints it.
    if (comment != nullptr)
        Log("Comment: %s\n", comment);

    Log("--- Geometry:\n");
    posLine("RefPo.Inp.System:", car.RefPointInputSystem, "FrD");
    posLine("JointFr1Fr1B:", car.FlexJoint.pos, "Fr1");
    posLine("GenBody1:", car.GenBdy1.pos, "Fr1");
    posLine("ConBody1:", car.ConBdy1.pos, "Fr1");
    posLine("ConBody1Frozen:", car.ConBdy1Frozen.pos, "Fr1");
    const struct { const char* prefix; const tCarBodyPart* part; const char* frame; } parts[] = {
        {"A.", &car.PartA, "Fr1A"}, {"B.", &car.PartB, "Fr1B"}};
    // Each part's bodies are given in the frame of that part, so the A and B positions can't be
    // compared directly.
    for (const auto& p : parts) {
        posLineF("%sGenBody1:", p.prefix, p.part->GenBdy1.pos, p.frame);
        posLineF("%sConBody1:", p.prefix, p.part->ConBdy1.pos, p.frame);
        posLineF("%sConBody1Frozen:", p.prefix, p.part->Mass.pos, p.frame);
        posLineF("%sBdy1:", p.prefix, p.part->Body.pos, p.frame);
        posLineF("%sTrimLoad:", p.prefix, p.part->TrimLoads.pos, p.frame);
        posLineF("%sLoad:", p.prefix, p.part->VhclLoads.pos, p.frame);
    }
    for (int idx = 0; idx < MOUNT_N; idx++) {
        if (!mounted(idx))
            continue;
        const tMount& m = car.Mount[idx];
        const char* s = Mount_ShortName(idx);
        posLineF("JointFr1Fr%s:", s, m.JointPos, "Fr1");
        // The position comes from RelBody, which is given in the mount's frame, whereas
        // printMasses lists Body.
        posLineF("%s.Bdy1:", s, m.RelBody.pos, "FrM");
        posLineF("%s.TrimLoad:", s, m.TrimLoad.pos, "FrM");
        posLineF("%s.Load:", s, m.Load.pos, "FrM");
    }
    // Goes by wheel number, unlike the carriers in printMasses, which follow the axle order.
    for (int i = 0; i < nWheels(); i++)
        posLineF("C%s+Wheel:", Vehicle_WheelName(i), corner(i).frame.t_0, "Fr0");

    printLoads();
    printAxles();

    Log("Hitch:            %10g m    %10g m    %10g m  Fr1\n", car.HitchMount.pos[0],
        car.HitchMount.pos[1], car.HitchMount.pos[2]);
    // The second row is the same point in the global frame, as last stored in Pos_0; it moves with
    // the car while the Fr1 row does not.
    Log("                  %10g m    %10g m    %10g m  Fr0\n", car.HitchMount.Pos_0[0],
        car.HitchMount.Pos_0[1], car.HitchMount.Pos_0[2]);
    Log("PoI:              %10g m    %10g m    %10g m  Fr1\n", car.PoI.pos[0], car.PoI.pos[1],
        car.PoI.pos[2]);
    Log("                  %10g m    %10g m    %10g m  Fr0\n", car.PoI.Pos_0[0], car.PoI.Pos_0[1],
        car.PoI.Pos_0[2]);
    Log("\n");

    printMasses();
    Log("--- Comments --------------------------------------------------- End -----\n\n");
    Log("\n");
    // Ends with the heading of the next section; no powertrain rows are printed here, so what is
    // logged after the return appears under it.
    Log("--- PowerTrain:\n");
    return 0;
}
