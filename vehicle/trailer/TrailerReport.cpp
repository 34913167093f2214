/*
 * The trailer's three log reports: the check report (geometry, loads, axle loads, masses), the
 * equation system of one step and the state of wheels, suspensions, body and hitch. Formats are
 * fixed; every line goes through Log.
 *
 * Threads: the thread that built or steps the trailer (test-run start thread or simulation
 * thread with a high log verbosity); read-only on the records.
 */
#include "vehicle/Trailer.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>

namespace {

// Writes the trailer's records to the log as text, computing only what the records don't hold
// directly, such as static axle loads and reduced masses. The check report covers geometry and
// masses, the equation report sets matrix, accelerations and right side next to each other, and
// the state report walks from tires through suspension and body to the hitch. They share a clamped
// wheel count and a helper that builds one line with a column per wheel. The records must be wired
// first, because wheels and tires are reached through the pointer tables.
constexpr double R2D = 57.29577951;

// Clamps the count to 0..TRAILER_NWHEELS, so loops over it stay inside the per-wheel tables
// whatever nWheel holds.
int wheelCount(const tTrailerModel* tr)
{
    const int n = tr->nWheel;
    return n < 0 ? 0 : n > TRAILER_NWHEELS ? TRAILER_NWHEELS : n;
}

void line3(const char* fmt, const double* v)
{
    Log(fmt, v[0], v[1], v[2]);
}

/* One line: the head, then one formatted value per wheel. */
template <class F>
void perWheel(const tTrailerModel* tr, const char* head, const char* fmt, F value)
{
    char buf[512];
    int len = std::snprintf(buf, sizeof buf, "%s", head);
    // snprintf returns the length it wanted to write, so len can pass the buffer size after a cut.
    // The test on len then ends the loop before sizeof buf - len could wrap to a huge size. The
    // line is logged cut off, still terminated.
    for (int i = 0; i < wheelCount(tr) && len > 0 && len < static_cast<int>(sizeof buf); i++)
        len += std::snprintf(buf + len, sizeof buf - len, fmt, value(i));
    Log("%s\n", buf);
}

double width(const tTrailerModel* tr, int axle)
{
    // The record keeps the reciprocal of the track width. A zero means no width is set and prints
    // as 0 instead of dividing by zero.
    const double inv = tr->TrackInv[axle];
    return inv != 0 ? 1.0 / inv : 0.0;
}

} // namespace

int Trailer_PrintCheck(const tTrailerModel* tr, const char* comment)
{
    Log("--- Trailer_Comments ---------------------------------------------------- Start ---\n");
    if (comment)
        Log("Comment: %s\n", comment);
    Log("--- Geometry:\n");
    line3("RefPo.Inp.System: %10g m    %10g m    %10g m\n", tr->RefPointInputSystem);
    line3("GenBody1:         %10g m    %10g m    %10g m  Fr0\n", tr->GenBdy1.pos);
    line3("ConBody1:         %10g m    %10g m    %10g m  Fr0\n", tr->ConBdy1.pos);
    line3("Bdy1:             %10g m    %10g m    %10g m  Fr0\n", tr->Body.pos);
    for (int i = 0; i < wheelCount(tr); i++) {
        const double* p = tr->Corner[i]->wheel.pos;
        Log("C%s+Wheel:        %10g m    %10g m    %10g m  Fr0\n", Trailer_WheelName(i), p[0], p[1], p[2]);
    }
    // A mass of zero counts as no load, and then the three partial loads are left out as well.
    if (tr->Load.mass != 0) {
        line3("Load:             %10g m    %10g m    %10g m  Fr1\n", tr->Load.pos);
        const tMassBody* loads[3] = {&tr->Load0, &tr->Load1, &tr->Load2};
        for (int j = 0; j < 3; j++)
            Log("  Load%d:          %10g m    %10g m    %10g m  Fr1\n", j, loads[j]->pos[0], loads[j]->pos[1],
                loads[j]->pos[2]);
    } else {
        Log("Load:             not defined\n");
    }
    if (tr->TrimLoad.mass != 0)
        line3("TrimLoad:         %10g m    %10g m    %10g m  Fr1\n", tr->TrimLoad.pos);
    else
        Log("TrimLoad:         not defined\n");

    // S is the divisor of the ratios below; 1 replaces a zero sum so that they come out as
    // numbers, with F/(F+R) printed as 0.
    double S = tr->LengthF + tr->LengthR;
    if (S == 0)
        S = 1;
    const double xb = tr->Body.pos[0];
    // Averaging the left and right carrier gives the axle's x position. Corners 0 to 3 are read
    // without regard to nWheel, so all four pointers must be set.
    auto cx = [tr](int i) { return tr->Corner[i]->carrier.pos[0]; };
    Log("WheelBase:        %10g m\n", tr->WheelBase);
    Log("               F: %10g m\n", std::fabs((cx(0) + cx(1)) / 2 - xb));
    Log("               R: %10g m\n", std::fabs((cx(2) + cx(3)) / 2 - xb));
    Log("TrackWidth:    F: %10g m\n", width(tr, 0));
    // Axle index 2 is printed as M and index 1 as R, so these lines don't follow the index order.
    Log("               M: %10g m\n", width(tr, 2));
    Log("               R: %10g m\n", width(tr, 1));
    Log("Length:        F: %10g m   F/(F+R): %g\n", tr->LengthF, tr->LengthF / S);
    Log("               R: %10g m   \n", tr->LengthR);
    Log("             F+R: %10g m   \n", tr->LengthF + tr->LengthR);

    const double W = -9.806 * tr->Body.mass;
    // Lever rule: each axle carries the share given by the other axle's distance. With 1000 kg,
    // LengthF 1 and LengthR 3, S is 4 and -W is 9806 N, so FA is 7354.5 N and RA 2451.5 N.
    const double FA = (1 - tr->LengthF / S) * -W;
    const double RA = tr->LengthR != 0 ? (1 - tr->LengthR / S) * -W : 0.0;
    Log("AxleFz   :    FW: %10g N     RW: %10g N    per wheel\n", FA / 2, RA / 2);
    Log("              FA: %10g N     RA: %10g N    per axle\n", FA, RA);
    Log("AxleMass :     F: %10g kg     R: %10g kg\n", FA / 9.806, RA / 9.806);
    const double m = tr->Body.mass, Iyy = tr->Body.I[1][1];
    // Replaces the body by three point masses, at the front, the rear and the centre of mass, that
    // keep its mass, centre and pitch inertia. With m 1000, Iyy 1200, LengthF 1 and LengthR 3, F
    // is 300, R is 100 and C is 600. C turns negative once Iyy exceeds m * LL.
    const double F = tr->LengthF != 0 ? Iyy / (tr->LengthF * S) : 0.0;
    const double R = tr->LengthR != 0 ? Iyy / (S * tr->LengthR) : 0.0;
    const double LL = tr->LengthF * tr->LengthR;
    const double C = LL != 0 ? m - Iyy / LL : 0.0;
    Log("Red.Masses :   F: %10g kg     R: %10g kg     C: %10g kg\n", F, R, C);
    Log("\n");

    line3("Hitch:            %10g m    %10g m    %10g m  Fr1\n", tr->Hitch.pos);
    line3("                  %10g m    %10g m    %10g m  Fr0\n", tr->Hitch.t_0);
    line3("Hitch2:           %10g m    %10g m    %10g m  Fr1\n", tr->Hitch2.pos);
    line3("                  %10g m    %10g m    %10g m  Fr0\n", tr->Hitch2.t_0);
    Log("\n");

    Log("--- Masses (kg) and Inertias (kgm^2/s): Fr0\n");
    MassBody_Print(&tr->GenBdy1, "GenBdy1");
    MassBody_Print(&tr->ConBdy1, " ConBdy1");
    MassBody_Print(&tr->Body, "  Bdy1");
    MassBody_Print(&tr->TrimLoad, "  TrimLoad");
    MassBody_Print(&tr->Load, "  Load");
    MassBody_Print(&tr->Load0, "   Load0");
    MassBody_Print(&tr->Load1, "   Load1");
    MassBody_Print(&tr->Load2, "   Load2");
    // Relies on the order of the model kinds: those above TrailerModel_Semi_3Axle have a pivot and
    // a drawbar.
    if (tr->ModelKind > TrailerModel_Semi_3Axle) {
        MassBody_Print(&tr->Pvt.Bdy, "  Pvt");
        MassBody_Print(&tr->Drw.Bdy, "  Drw");
    }
    for (int i = 0; i < wheelCount(tr); i++) {
        char name[24];
        std::snprintf(name, sizeof name, "C%s+Wheel", Trailer_WheelName(i));
        MassBody_Print(&tr->Corner[i]->carrier, name);
    }
    Log("--- TrailerCheck --------------------------------------------------- End -----\n\n");
    return 0;
}

void Trailer_PrintAnB(const tTrailerModel* tr, const char*)
{
    const bool drawbar = tr->ModelKind > TrailerModel_Semi_3Axle;
    // Six rows belong to the body, two more to pivot and drawbar, and one to each wheel: six
    // wheels with a drawbar give 14.
    int n = wheelCount(tr) + (drawbar ? 8 : 6);
    // The cap keeps i and j inside A, B and qpp.
    n = n > TRAILER_NROWS ? TRAILER_NROWS : n;
    /* accelerations in the order of the generalized coordinates */
    double qpp[TRAILER_NROWS] = {};
    // The fill order must match the rows of A and B: body translation, body rotation, pivot,
    // drawbar, then wheels. The first wheel lands in row 6, or in row 8 with a drawbar.
    int k = 0;
    for (int a = 0; a < 3; a++)
        qpp[k++] = tr->Fr1.a_0[a];
    for (int a = 0; a < 3; a++)
        qpp[k++] = tr->Fr1.ra_zyx[a];
    if (drawbar) {
        qpp[k++] = tr->Pvt.rza;
        qpp[k++] = tr->Drw.rya;
    }
    for (int i = 0; i < wheelCount(tr) && k < TRAILER_NROWS; i++)
        qpp[k++] = tr->Corner[i]->q[2];

    Log("Trailer: A * qpp = B:\n");
    for (int i = 0; i < n; i++) {
        char buf[512];
        int len = std::snprintf(buf, sizeof buf, "%2d: ", i);
        // Only the lower triangle of A is read; places above the diagonal print as 0. This loop
        // relies on the size of buf: a column takes at least 13 characters, so 14 columns and the
        // row number need 186.
        for (int j = 0; j < n; j++)
            len += std::snprintf(buf + len, sizeof buf - len, "  %11g", j <= i ? tr->A[i][j] : 0.0);
        Log("%s  %11g  =  %11g\n", buf, qpp[i], tr->B[i]);
    }
}

void Trailer_PrintState(const tTrailerModel* tr, const char* comment)
{
    // Without a comment the simulation time and cycle number identify the output instead.
    if (comment)
        Log("*** Trailer: %s\n", comment);
    else
        Log("*** Trailer: t = %g s, n = %d\n", SimCore.Time, static_cast<int>(SimCore.CycleNo));
    const tTire* const* T = tr->Tire;
    const tSuspCorner* const* C = tr->Corner;
    // Slip is held as a fraction, so 0.05 prints as 5 %.
    perWheel(tr, "Slip            ", "%12.4f %%  ", [&](int i) { return 100 * T[i]->IF.Slp; });
    // The twin of wheel i sits TRAILER_NWHEELS places further on in the tire table. It is read for
    // every wheel, even on an axle without twin tires, so those pointers must be set too.
    perWheel(tr, "SlipTwin        ", "%12.4f %%  ", [&](int i) { return 100 * T[TRAILER_NWHEELS + i]->IF.Slp; });
    perWheel(tr, "SideSlipAng     ", "%12.4f deg  ", [&](int i) { return R2D * T[i]->IF.Alpha; });
    perWheel(tr, "SideSlipAngTwin ", "%12.4f deg  ", [&](int i) { return R2D * T[TRAILER_NWHEELS + i]->IF.Alpha; });
    static const char* const fHeads[2][3] = {{"WheelC       Fx: ", "             Fy: ", "             Fz: "},
                                             {"WheelCTwin   Fx: ", "             Fy: ", "             Fz: "}};
    // Prints the FrcC components of the main tires first, then those of the twins, one line per
    // axis. The block below does the same with Frc_W.
    for (int tw = 0; tw < 2; tw++)
        for (int a = 0; a < 3; a++)
            perWheel(tr, fHeads[tw][a], "%12.4f N  ", [&](int i) { return (tw ? C[i]->tireTwin : C[i]->tire).FrcC[a]; });
    static const char* const rHeads[2][3] = {{"WheelRo      Fx: ", "             Fy: ", "             Fz: "},
                                             {"TwinWheelRo   Fx: ", "             Fy: ", "             Fz: "}};
    for (int tw = 0; tw < 2; tw++)
        for (int a = 0; a < 3; a++)
            perWheel(tr, rHeads[tw][a], "%12.4f N  ", [&](int i) { return (tw ? C[i]->tireTwin : C[i]->tire).Frc_W[a]; });
    perWheel(tr, "AxleFrz  Fz: ", "%12.4f N  ", [&](int i) { return C[i]->AxleFrc; });
    perWheel(tr, "Spring     : ", "%12.4f N  ", [&](int i) { return C[i]->spring.frcTot; });
    // The tot array holds more than the corner's position: the spring and stabilizer lengths have
    // their own places in it, with their rates in velTot.
    perWheel(tr, "       l   : ", "%12.4f m  ", [&](int i) { return C[i]->tot[SUSP_LSPRING]; });
    perWheel(tr, "Damp       : ", "%12.4f N  ", [&](int i) { return C[i]->damp.frcTot; });
    perWheel(tr, "       v   : ", "%12.4f m/s  ", [&](int i) { return C[i]->velTot[SUSP_LSPRING]; });
    perWheel(tr, "Stabi      : ", "%12.4f N  ", [&](int i) { return C[i]->stabi.frcTot; });
    perWheel(tr, "       tz  : ", "%12.4f m  ", [&](int i) { return C[i]->tot[SUSP_LSTABI]; });

    const tBodyFrame& F = tr->Fr1;
    static const char* const ax[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; a++)
        Log("Fr1      t%s: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", ax[a], F.t_0[a], F.v_0[a], F.a_0[a]);
    for (int a = 0; a < 3; a++)
        Log("Fr1      r%s: %12.4f deg  %12.4f deg/s  %12.4f deg/s^2\n", ax[a], R2D * F.r_zyx[a], R2D * F.rv_zyx[a],
            R2D * F.ra_zyx[a]);
    if (tr->ModelKind > TrailerModel_Semi_3Axle) {
        Log("Pvt      rz: %12.4f deg  %12.4f deg/s  %12.4f deg/s^2\n", R2D * tr->Pvt.rz, R2D * tr->Pvt.rzv,
            R2D * tr->Pvt.rza);
        Log("Dwr      ry: %12.4f deg  %12.4f deg/s  %12.4f deg/s^2\n", R2D * tr->Drw.ry, R2D * tr->Drw.ryv,
            R2D * tr->Drw.rya);
    }
    // The first row stands alone because it carries the label; the loop then starts at y.
    const tBodySensor& S = tr->ConBdy1Sensor;
    Log("ConBdy1 x_0: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", S.Pos_0[0], S.Vel_0[0], S.Acc_0[0]);
    for (int a = 1; a < 3; a++)
        Log("             %12.4f m   %12.4f m/s    %12.4f m/s^2\n", S.Pos_0[a], S.Vel_0[a], S.Acc_0[a]);
    for (int i = 0; i < wheelCount(tr); i++) {
        const tSuspCorner& c = *C[i];
        Log("C%s      q0: %12.4f     %12.4f 1/s    %12.4f 1/s^2\n", Trailer_WheelName(i), c.q[0], c.q[1], c.q[2]);
        for (int a = 0; a < 3; a++)
            Log("         t%s: %12.4f m   %12.4f m/s\n", ax[a], c.tot[a], c.vel[a]);
        // Entries 3 to 5 of tot and vel are the rotations about x, y and z, following the three
        // translations. They are held in radians.
        for (int a = 0; a < 3; a++)
            Log("         r%s: %12.4f deg %12.4f deg/s\n", ax[a], R2D * c.tot[3 + a], R2D * c.vel[3 + a]);
    }
    for (int i = 0; i < wheelCount(tr); i++) {
        const tTrWheelRot& w = tr->WheelRot[i];
        Log("W%s      ry: %12.4f deg %12.4f deg/s  %12.4f deg/s^2\n", Trailer_WheelName(i), R2D * w.rot, R2D * w.rotv,
            R2D * w.rota);
    }
    const auto& H = tr->Hitch;
    Log("\n");
    // Position and velocity are shown for the towing side first, then for the trailer side. The
    // dt_0 and dv_0 lines print the stored differences and don't recompute them from the two rows
    // above, so a mismatch between them stays visible.
    line3("Hitch pos_0:  %12.4f m   %12.4f m    %12.4f m    Vhcl side\n", tr->Vhcl.Hitch.t_0);
    line3("      pos_0:  %12.4f m   %12.4f m    %12.4f m\n", H.t_0);
    line3("       dt_0:  %12.4f m   %12.4f m    %12.4f m\n", H.dt_0);
    line3("      vel_0:  %12.4f m/s %12.4f m/s  %12.4f m/s  Vhcl side\n", tr->Vhcl.Hitch.v_0);
    line3("      vel_0:  %12.4f m/s %12.4f m/s  %12.4f m/s\n", H.v_0);
    line3("       dv_0:  %12.4f m/s %12.4f m/s  %12.4f m/s\n", H.dv_0);
    line3("      Frc_0:  %12.4f N   %12.4f N    %12.4f N\n", H.Frc2Tr_0);
    line3("      Trq_0:  %12.4f Nm  %12.4f Nm   %12.4f Nm\n", H.Trq2Tr_0);
    Log("\n");
}
