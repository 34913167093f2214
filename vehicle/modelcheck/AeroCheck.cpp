/*
 * The aerodynamics check of the car's model check: the coefficient table as the vehicle
 * parameters give it ("<base>_in"), and a sweep of the flow angle in which the car's active
 * model is evaluated under a wind of constant speed turning around the standing car
 * ("<base>"). Only the coefficient kind "Coeff6x1" can be checked; any other active kind is
 * reported and skipped. Nothing goes into "ModelCheck.txt".
 *
 * Test-run start thread (ModelCheckInt.h).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "vehicle/Aero.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Fills one shared sample record in two passes and writes it out row by row. The output quantities
// are registered with the addresses of its fields, so each OutQuant_WriteSample call puts out what
// they hold at that moment. The first pass copies table rows into the record; the second sets the
// wind, lets Car_CalcAero evaluate the model and derives the axle values from its coefficients.
// Both rely on the support check made before them. The wind lives in Vehicle, outside the copied
// car record, so both ways out clear it separately.
constexpr double DegToRad = 0.017453292;
constexpr double KmhToMs = 0.2777777777777778;
constexpr double Dt = 0.001;   /* s, the aerodynamics step of the sweep */

/* What the file quantities point at. */
struct tAeroSample {
    double c[6];                 /* cDragF, cSideF, cLiftF, cRollTrq, cPitchTrq, cYawTrq */
    double liftF, liftR, sideF, sideR;
    double dragA;                /* m^2 */
    double tau;                  /* rad */
};

// The order ties three things together: entry k names tAeroSample::c[k], is filled from table
// column k + 1, and matches index k of the array from Aero_Coeff6x1_GetCoeffs.
const char* const CoeffNames[6] = {"cDragF", "cSideF", "cLiftF", "cRollTrq", "cPitchTrq", "cYawTrq"};

// The table from iGetTable is released with free, so the default delete of unique_ptr would not
// fit.
struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};

/* m, the x of an axle (mean of its carriers in Fr1) from the aerodynamic reference point. */
double axleX(int i0)
{
    // Elements 0, 3 and 6 project the offset in Fr0 onto the x axis of Fr1, so the result does not
    // depend on how the car is turned on the road.
    const double* R = car.Fr1.Tr2Fr0;
    double x = 0.0;
    for (int i = i0; i < i0 + 2; i++) {
        const double* t = car.Corner[i]->frame.t_0;
        const double d[3] = {t[0] - car.Fr1.t_0[0], t[1] - car.Fr1.t_0[1], t[2] - car.Fr1.t_0[2]};
        x += 0.5 * (R[0] * d[0] + R[3] * d[1] + R[6] * d[2]);
    }
    return x - car.AeroMarker_1[0];
}

// Puts back the whole car record, which the sweep's Car_CalcAero calls have changed, and the phase
// the caller saved. carCopy is null when no check run holds a copy; car then stays as it is.
void restore(int phase)
{
    if (carModelCheck.carCopy != nullptr)
        std::memcpy(&car, carModelCheck.carCopy, sizeof car);
    for (double& w : Vehicle.Wind_v)
        w = 0.0;
    Car_SetSimPhase(phase);
}

// Ends a pass that could not be set up or read. The car record is not copied back here, because
// Car_ModelCheck does that whatever the checks return.
int failPass(void)
{
    for (double& w : Vehicle.Wind_v)
        w = 0.0;
    OutQuant_Cleanup();
    return -1;
}

} // namespace

// Returns 1 when not selected, 0 when done or skipped for an unsupported model, and -1 on failure;
// runChecks stops only at negative values.
int ModelCheck_Aero(tInfo* inf)
{
    if (iGetIntDef(inf, "Aero.DoIt", 0) != 1)
        return 1;
    const int phase = static_cast<int>(Car.SimPhase);
    Car_SetSimPhase(SP_Sim);
    carModelCheck.nErrorStart = Log_nError;
    const char* base = iGetStringDef(inf, "Aero.OutFName", "Aero");
    carModelCheck.baseName = base ? base : "Aero";

    double range[2] = {-180.0, 180.0};
    int rows = 0;
    iGetTableBufOpt(inf, "Aero.tau", range, 2, 1, &rows);
    const int steps = iGetIntDef(inf, "Aero.tau.Steps", 101);
    const double windKmh = iGetDoubleDef(inf, "Aero.WindVel", 100.0);
    const double v = windKmh * KmhToMs;
    const double start = range[0] * DegToRad, end = range[1] * DegToRad;

    // Distances from the aerodynamic reference point, normally positive for the front axle and
    // negative for the rear. They are taken before the sweep, with the car in its start position.
    double xF = axleX(0), xR = axleX(2);
    // Written as a negation so that NaN is caught too. The substitutes give a distance of 2, which
    // keeps the later divisions by xF - xR defined.
    if (!(xF - xR > 0.0)) {
        LogErrF(EC_General, "Front axle must be in front of rear axle");
        xF = 1.0;
        xR = -1.0;
    }

    const tModelClassDescr* d = Model_Lookup(ModelClass_Aero, "Coeff6x1");
    // The active model is recognised by its calculation function. This must hold before the sweep,
    // since Aero_Coeff6x1_GetCoeffs is handed the model's instance.
    if (d == nullptr || car.Aero.Calc.Func == nullptr || car.Aero.Calc.Func != d->Slot[MODEL_SLOT_CALC - 1].Func) {
        Log("ModelCheck Aero: Unsupported aerodynamics model active\n");
        ModelCheck_AddProgress(1);
        restore(phase);
        return 0;
    }

    // Declared outside the loop because the registered quantities point into it; the assignment in
    // each pass clears the values but keeps the addresses.
    tAeroSample s{};
    for (int pass = 0; pass < 2; pass++) {
        s = tAeroSample{};
        if (OutQuant_Init(0) != 0)
            return failPass();
        OutQuant_DefDouble4(nullptr, "tau", "deg", &s.tau);
        for (int k = 0; k < 6; k++)
            OutQuant_DefDouble4(nullptr, CoeffNames[k], "", &s.c[k]);
        if (pass == 1) {
            OutQuant_DefDouble4(nullptr, "cDragA", "m^2", &s.dragA);
            OutQuant_DefDouble4(nullptr, "cLiftF_front", "", &s.liftF);
            OutQuant_DefDouble4(nullptr, "cLiftF_rear", "", &s.liftR);
            OutQuant_DefDouble4(nullptr, "cSideF_front", "", &s.sideF);
            OutQuant_DefDouble4(nullptr, "cSideF_rear", "", &s.sideR);
            OutQuant_DefVecDouble4(nullptr, "Frc_1", "N", car.Aero_Frc_1);
            OutQuant_DefVecDouble4(nullptr, "Trq_1", "Nm", car.Aero_Trq_1);
            OutQuant_DefVecDouble4(nullptr, "vres_1", "m/s", car.Aero_vres_1);
            OutQuant_DefDouble4(nullptr, "tau_1", "deg", &car.Aero_tau_1);
            OutQuant_DefDouble4(nullptr, "tau2_1", "deg", &car.Aero_tau2_1);
            if (auto decl = reinterpret_cast<tModelDeclQuantsFunc>(car.Aero.DeclQuants.Func)) {
                // While the hook is set, the quantities the model declares go to the output
                // definitions. It is taken off directly afterwards so that later declarations are
                // not diverted.
                DDictSetDefineHook(OutQuant_DDictDef);
                decl(car.Aero.Instance);
                DDictSetDefineHook(nullptr);
            }
        }
        ModelCheck_WriteHeader();
        tInfo* vh = SimCore.VehicleInf;
        const double ax = iGetDouble(vh, "Aero.Ax");
        OutQuant_AddInfoLine("Aero.WindVel =  %g", windKmh);
        OutQuant_AddInfoLine("Aero.Ax =       %g", ax);
        ModelCheck_FNamePrintf(carModelCheck.fileName, "%s%s", carModelCheck.baseName,
                               pass == 0 ? "_in" : "");
        if (ModelCheck_OpenData(carModelCheck.fileName) != 0)
            return failPass();

        if (pass == 0) {
            int n = 0;
            std::unique_ptr<double, FreeDeleter> tab(iGetTable(vh, "Aero.Coeff", 7, &n));
            if (!tab || n < 0) {
                LogErrF(EC_General,
                        "ModelCheck Aerodynamics is not possible due to missed 'Aero.Coeff' parameter");
                return failPass();
            }
            /* the table is stored column by column */
            const double* t = tab.get();
            // The range may be given from high to low, so the bounds are sorted before the rows
            // are filtered.
            const double lo = std::fmin(start, end), hi = std::fmax(start, end);
            for (int r = 0; r < n; r++) {
                const double tau = t[r] * DegToRad;
                if (tau < lo || tau > hi)
                    continue;
                s.tau = tau;
                // Column 0 holds the angles, so coefficient k starts at (k + 1) * n. With n = 3,
                // cDragF of row 1 is t[4].
                for (int k = 0; k < 6; k++)
                    s.c[k] = t[(k + 1) * n + r];
                OutQuant_WriteSample();
            }
        } else {
            // Both ends are included: -180 to 180 degrees in 101 steps gives 3.6 degrees each. A
            // single step evaluates just the start angle and avoids dividing by zero.
            const double inc = steps > 1 ? (end - start) / (steps - 1) : end - start;
            const double wb = car.WheelBase;
            const double dx = xF - xR, kx = wb / dx;
            for (int i = 0; i < steps && Log_nError == carModelCheck.nErrorStart; i++) {
                // Adding the yaw makes the angle relative to the car. The minus signs below make
                // the wind blow from direction a, so a swept angle of 0 is a headwind.
                const double a = Vehicle.Yaw + start + i * inc;
                Vehicle.Wind_v[0] = -v * std::cos(a);
                Vehicle.Wind_v[1] = -v * std::sin(a);
                Vehicle.Wind_v[2] = 0.0;
                Car_CalcAero(Dt);
                double c[6];
                Aero_Coeff6x1_GetCoeffs(car.Aero.Instance, &car.Aero.IF, c);
                // Drag, side force, pitch and yaw change sign for the output. The axle values
                // below use the converted ones, so this has to come first.
                s.c[0] = -c[0];
                s.c[1] = -c[1];
                s.c[2] = c[2];
                s.c[3] = c[3];
                s.c[4] = -c[4];
                s.c[5] = -c[5];
                s.dragA = s.c[0] * ax;
                // Lever rule about the reference point, with the moment coefficient scaled by
                // wheelbase over axle distance. For xF = 1.2, xR = -1.5 and a wheelbase of 2.7,
                // the front gets 0.556 of the lift plus the pitch coefficient, the rear 0.444
                // minus it. The two always add up to the total, and side force and yaw are split
                // the same way.
                s.liftF = s.c[2] * (-xR / dx) + s.c[4] * kx;
                s.liftR = s.c[2] * (xF / dx) - s.c[4] * kx;
                s.sideF = s.c[1] * (-xR / dx) + s.c[5] * kx;
                s.sideR = s.c[1] * (xF / dx) - s.c[5] * kx;
                // The angle is read back from the car after the calculation, so the row shows what
                // the model worked with and not the commanded direction, which includes the yaw.
                s.tau = car.Aero_tau_1;
                OutQuant_WriteSample();
            }
        }
        OutQuant_Cleanup();
    }
    ModelCheck_AddProgress(1);
    restore(phase);
    return 0;
}
