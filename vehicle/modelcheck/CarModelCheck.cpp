/*
 * The built-in car's share of the model check: places the car at the test run's start point,
 * brings it into the check's equilibrium, keeps a copy of the whole private record car and runs
 * the selected checks in their fixed order; every way out from the copy on writes car back from
 * it and switches the ignition off, so the test run afterwards starts from the state the check
 * found. The selection object is written back as "ModelCheck" into the check's output folder
 * when the run reached its end.
 *
 * Test-run start thread, while no cycle runs (ModelCheckInt.h).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "route/EnvRoute.h"
#include "records/VehicleControlRecord.h"
#include "numerics/NumUtil.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

/* car is copied and restored as one block of bytes. */
static_assert(std::is_trivially_copyable_v<tCarPriv>);

void (*ModelCheck_TestHook)(int stage) = nullptr;

namespace {

constexpr double StartStep = 0.001;      /* s, the car step in the start configuration */
constexpr double RackTestAngle = 50.0;   /* rad, steering-wheel angle of the rack check */
constexpr double RackMotionMin = 1e-6;   /* m, least mean rack travel that counts as motion */

/* The debug switches of the sweeps from the simulation parameter "ModelCheck.Log". */
void readLogSwitches(void)
{
    const char* s = SimCore.SimParam != nullptr ? iGetStringDef(SimCore.SimParam, "ModelCheck.Log", "") : "";
    if (s == nullptr)
        s = "";
    const bool all = s[0] == '*';
    carModelCheck.logKin = all || std::strstr(s, "VariationKin") != nullptr;
    carModelCheck.logFrc = all || std::strstr(s, "VariationFrc") != nullptr;
}

/* The copy of car and the sweep table for one run; carModelCheck points to them while they
 * live, and to nothing afterwards. */
class CheckStore {
public:
    /* false when either cannot be made */
    bool make(int nWheels)
    {
        try {
            if (ModelCheck_TestHook != nullptr)
                ModelCheck_TestHook(0);
            copy_ = std::make_unique<tCarPriv>();
            table_.assign(static_cast<size_t>(nWheels), tKnCSweepCorner{});
        } catch (const std::bad_alloc&) {
            copy_.reset();
            table_.clear();
            return false;
        }
        std::memcpy(copy_.get(), &car, sizeof car);
        carModelCheck.carCopy = copy_.get();
        carModelCheck.sweepTable.n = nWheels;
        carModelCheck.sweepTable.row = table_.data();
        if (ModelCheck_TestHook != nullptr)
            ModelCheck_TestHook(1);
        return true;
    }
    void restoreCar(void) const { std::memcpy(&car, copy_.get(), sizeof car); }
    ~CheckStore()
    {
        carModelCheck.carCopy = nullptr;
        carModelCheck.sweepTable.n = 0;
        carModelCheck.sweepTable.row = nullptr;
    }

private:
    std::unique_ptr<tCarPriv> copy_;
    std::vector<tKnCSweepCorner> table_;
};

/* Steps 8 to 12 of the run: the selected checks in their order; -1 at the first failure. */
int runChecks(tInfo* inf)
{
    if (iGetInt(inf, "VehicleChar_BeforePre.DoIt") == 1) {
        if (ModelCheck_VehicleCharBeforePre() < 0)
            return -1;
        ModelCheck_AddProgress(1);
    }

    const int phaseRig = static_cast<int>(Car.SimPhase);
    const int doKnC = iGetIntDef(inf, "SuspKnC.DoIt", 0);
    if ((iGetIntDef(inf, "SPMM.DoIt", 0) != 0 || doKnC != 0) && ModelCheck_SteerRackCheck() < 0)
        return -1;
    /* the rig reads its own selection and answers 0 when it has nothing to do */
    if (SPMM_ModelCheck(inf) != 0) {
        OutQuant_Cleanup();
        return -1;
    }
    if (doKnC == 1) {
        if (ModelCheck_SuspKnCSweeps(inf) < 0)
            return -1;
        Car_SetSimPhase(phaseRig);
    }

    for (int (*check)(tInfo*) : {ModelCheck_Aero, ModelCheck_EngineTrq, ModelCheck_Tire})
        if (check(inf) < 0)
            return -1;

    const int phaseFrc = static_cast<int>(Car.SimPhase);
    if (iGetIntDef(inf, "SuspForceEl.DoIt", 0) == 1) {
        if (ModelCheck_SuspForceElSweeps(inf) < 0)
            return -1;
        Car_SetSimPhase(phaseFrc);
    }
    if (iGetIntDef(inf, "DriveUnitMount.DoIt", 0) == 1 && ModelCheck_DriveUnitMount(inf) < 0)
        return -1;
    return 0;
}

} // namespace

void ModelCheck_ClearSteeringIF(void)
{
    tSteeringIF& s = Steering;
    s.SteerBy = SteerBy_Unknown;
    s.WhlAng = s.WhlAngVel = s.WhlAngAcc = 0;
    s.WhlTrq = s.WhlTrqStatic = 0;
    s.AssistFrc = s.AssistTrqCol = s.AssistTrqPin = 0;
    s.AssistFrc_Ext = s.AssistTrqCol_Ext = s.AssistTrqPin_Ext = 0;
    s.L = tSteeringIFWheel{};
    s.R = tSteeringIFWheel{};
    s.RL.Frc = s.RL.Inert = s.RL.q = 0;
}

double ModelCheck_MeanRackPos(void)
{
    return 0.5 * (Steering.L.q + Steering.R.q);
}

int ModelCheck_SteerRackCheck(void)
{
    const int phase = static_cast<int>(Car.SimPhase);
    Car_SetSimPhase(SP_Sim);
    VehicleControl.Steering.Ang = 0;
    ModelCheck_ClearSteeringIF();
    DrivMan.SteerBy = SteerBy_Angle;
    CarCorner_SteerLoads();
    Steering_Calc(0.0);
    const double m0 = ModelCheck_MeanRackPos();

    VehicleControl.Steering.Ang = RackTestAngle;
    CarCorner_SteerLoads();
    Steering_Calc(0.0);
    const double m1 = ModelCheck_MeanRackPos();

    VehicleControl.Steering.Ang = 0;
    CarCorner_SteerLoads();
    Steering_Calc(0.0);
    ModelCheck_ClearSteeringIF();
    Car_SetSimPhase(phase);
    if (std::fabs(m0 - m1) < RackMotionMin) {
        LogErrF(EC_General, "ModelCheck KnC: None steering rack motion");
        OutQuant_Cleanup();
        return -1;
    }
    return 0;
}

int Car_ModelCheck(tInfo* inf)
{
    const int phase0 = static_cast<int>(Car.SimPhase);

    /* Fr1 at the start point, its axes those of the road there. The start point is moved as the
     * start conditions move it: a car whose rear wheels would stand before the route's beginning
     * (a truck's rear axles behind a start at s = 0) lost them off the road in the check's first
     * car step, and the check aborted a run that starts cleanly without it. */
    double pos[3], ex[3], ey[3];
    if (Env_GetStartPos("ModelCheck: ", Car_StartRouteOffset(), 0.0, pos, ex, ey, nullptr) < 0)
        return -1;
    for (int k = 0; k < 3; k++)
        car.Fr1.t_0[k] = pos[k];
    Num_AnglesZYXFromAxes(ex, ey, &car.Fr1.r_zyx[0], &car.Fr1.r_zyx[1], &car.Fr1.r_zyx[2]);

    if (Car_StartCondMC() < 0)
        return -1;
    Car_SetSimPhase(SP_Sim);
    Car_Calc(StartStep);
    Car_SetSimPhase(phase0);

    CheckStore store;
    if (!store.make(std::clamp<int>(Vehicle.nWheels, 0, CAR_NWHEELS))) {
        LogErrF(EC_Init, "ModelCheck: not enough memory for the copy of the car and the sweep table");
        return -1;
    }
    readLogSwitches();
    Vehicle.Ignition = 1;

    const int rv = runChecks(inf);

    store.restoreCar();
    Vehicle.Ignition = 0;
    Steering_ModelCheck(inf);
    carModelCheck.baseName = "ModelCheck";
    if (rv < 0)
        return -1;

    const std::string path = EnvUtils_PathJoin(2, SimCore.Dir.ModelCheck, "ModelCheck");
    if (iWriteFile(inf, path.c_str()) != 0)
        LogErrF(EC_Init, "Can't write modelcheck file '%s'", path.c_str());
    return 0;
}
