/*
 * The powertrain's share of the vehicle model check: the kind's model description and the
 * drive-force characteristic, measured on a virtual test rig. The powertrain of the test run is
 * stepped alone with a simple tire law and the longitudinal vehicle mass; a driver opens the
 * throttle and shifts, a speed controller brakes the wheels to hold each target speed, and once
 * the rig is steady the absorbed brake power is the drive power at that speed.
 *
 * The vehicle control, the operator, the gear-shift speeds and the masses of the car and the
 * trailers stand above the powertrain: the caller hands them in with the check (tPTModelCheckRig),
 * and the rig holds them only while the check runs.
 *
 * Test-run start thread, while no cycle runs: the rig writes the powertrain, the manoeuvre
 * commands and the vehicle's wheel inputs; PowerTrain is restored from a copy at the end and the
 * vehicle flag PTModelCheck is set while the rig runs.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/VehicleRecord.h"
#include "records/VehicleState.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>


namespace {

// Also the floor for the start speed of the engine sweeps and the start speed of the electric
// ones.
constexpr double MinStart = 1.3888888888888888;   /* m/s, 5 km/h */
constexpr double Gravity = 9.806;                 /* m/s2 */
constexpr double VelMax = 125.0;                  /* m/s, no sweep goes beyond */
// These numbers are written to the control unit as its target mode and compared with the mode it
// reports, so they must agree with its own numbering.
constexpr int ModeElecDrive = 4, ModeLoadShift = 5, ModeAssist = 6, ModeBoost = 7, ModeEngDrive = 8;

// Filled by readSettings before the first step. The file gives dVel and dVelAtEnd in km/h; they
// are held here in m/s.
struct tMCSettings {
    std::string OutFName;
    double dt, eps_vel, eps_acc, Pwr_charge, slope_Gas, dVelAtEnd, Pwr_drive_min, dVel;
    double P_Trq, I_Trq, Trq_Brake, T_limit;
};

// Cleared with memset at the start of each sweep, so members must stay plain data; a std::string
// or a vector here would be corrupted.
struct tRig {
    double v;                              /* m/s, the rig's vehicle speed */
    double sf[PT_NWHEELS];                 /* filtered slip */
    double sInt[PT_NWHEELS];               /* low-speed slip integrator */
    double Ib[PT_NWHEELS];                 /* brake controller integrator, Nm */
    double TrqBrake[PT_NWHEELS];           /* Nm */
    double rotvPrev[PT_NWHEELS];           /* rad/s of the previous step */
    int    phase;                          /* manual driver: 0 launch, 1 choice, 2 shift, 3 engage */
    int    nextGear;
    double demand;                         /* the manual driver's clutch demand */
    bool   braking;
};

struct tMCOut {
    double vVehicle, Frc_drive, Pwr_drive;   /* SI: m/s, N, W */
};

tMCSettings S;
tRig Rig;
tMCOut Out;
/* The caller's rig while PowerTrain_ModelCheck_Run or _DriveChar runs; null between checks. */
const tPTModelCheckRig* Above = nullptr;

/* Holds the rig of one check for the functions it steps. */
class RigInUse {
public:
    // Remembering the previous pointer makes nesting work: a sweep started by
    // PowerTrain_ModelCheck_Run takes the rig a second time, and when it ends Above points to the
    // outer rig again. The next sweep and the final switch-off still need it.
    explicit RigInUse(const tPTModelCheckRig& rig) : prev_(Above) { Above = &rig; }
    ~RigInUse() { Above = prev_; }
    RigInUse(const RigInUse&) = delete;
    RigInUse& operator=(const RigInUse&) = delete;

private:
    const tPTModelCheckRig* prev_;
};

/* The three a drive-force characteristic cannot go without. */
bool rigComplete(const tPTModelCheckRig& rig)
{
    // These three are used further on without a test. CarMass and TrailerMass may be null, as
    // vehicleMass checks them itself.
    if (rig.VehicleControlCalc && rig.OperatorCalc && rig.GearBox)
        return true;
    LogErrF(EC_General, "ModelCheck PowerTrain failed: no vehicle control given for the rig");
    return false;
}

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

bool withEngine(int mode)
{
    return mode == ModeLoadShift || mode == ModeAssist || mode == ModeBoost || mode == ModeEngDrive;
}

bool manualGearBox(void)
{
    return powerTrain.PT.CfgIF.GBKind == GBKind_Manual;
}

/* The longitudinal mass: the built-in car's body (else the configuration summary's) and the
 * attached trailers. */
double vehicleMass(void)
{
    // Dereferences Above, so a RigInUse must be alive; this holds for readSettings too, which
    // calls this function.
    const tPTModelCheckRig& rig = *Above;
    const double carMass = Vehicle.KindUsed == VhclKind_BuiltIn && rig.CarMass ? rig.CarMass() : 0.0;
    double m = carMass > 0.0 ? carMass : Vehicle.BodyMassCopy;
    if (SimCore.TrailerAttached && rig.TrailerMass) {
        if (Vehicle_nTrailer >= 1)
            m += rig.TrailerMass(0);
        if (Vehicle_nTrailer >= 2)
            m += rig.TrailerMass(1);
    }
    return m;
}

double wheelRadius(int i)
{
    const double r = Vehicle.WheelCfg[PT_VhclWheelIdx(i)].NomRadius;
    return r > 0.0 ? r : Vehicle.WhlRadius;
}

void readSettings(tInfo* inf)
{
    // A heavy vehicle gets ten times the brake controller gains and brake torque and twice the
    // time limit as defaults; keys given in the file take precedence.
    const bool heavy = Vehicle_nAxle > 0 || vehicleMass() >= 3500.0;
    const char* name = iGetStringDef(inf, "PowerTrain.OutFName", "PowerTrain");
    S.OutFName = name ? name : "PowerTrain";
    S.dt = iGetDoubleDef(inf, "PowerTrain.dt", 0.001);
    S.eps_vel = iGetDoubleDef(inf, "PowerTrain.eps_vel", 0.001);
    S.eps_acc = iGetDoubleDef(inf, "PowerTrain.eps_acc", 1e-05);
    S.Pwr_charge = iGetDoubleDef(inf, "PowerTrain.Pwr_charge", 4000000.0);
    S.slope_Gas = iGetDoubleDef(inf, "PowerTrain.slope_Gas", 1.0);
    S.dVelAtEnd = iGetDoubleDef(inf, "PowerTrain.dVelAtEnd", 0.05) * PT_KmhToMS;
    S.Pwr_drive_min = iGetDoubleDef(inf, "PowerTrain.Pwr_drive_min", 500.0);
    S.dVel = iGetDoubleDef(inf, "PowerTrain.dVel", 1.0) * PT_KmhToMS;
    S.P_Trq = iGetDoubleDef(inf, "PowerTrain.P_Trq", heavy ? 10000.0 : 1000.0);
    S.I_Trq = iGetDoubleDef(inf, "PowerTrain.I_Trq", heavy ? 500.0 : 50.0);
    S.Trq_Brake = iGetDoubleDef(inf, "PowerTrain.Trq_Brake", heavy ? 10000.0 : 1000.0);
    S.T_limit = iGetDoubleDef(inf, "PowerTrain.T_limit", heavy ? 60.0 : 30.0);
    // Written as a negation so that NaN is caught as well. With a step of 0 the time loops would
    // never reach T_limit.
    if (!(S.dt > 0.0))
        S.dt = 0.001;
}

void setQuant(const char* name, double v)
{
    // A quantity the present control unit does not declare is skipped without a message.
    if (tDDictEntry* e = DDictFind(name))
        DDictWrite(e, v);
}

/* One rig step of vehicle control and powertrain. */
void stepPowerTrain(void)
{
    // The rig's speed is published first, so that the vehicle control and the powertrain both work
    // with the speed of this step.
    Vehicle.v = Rig.v;
    Above->VehicleControlCalc();
    PowerTrain_Calc(S.dt);
}

/* The operation state target reached within T_limit: 0, or -1. */
int switchTo(int state)
{
    DrivMan.OperatorActive = 1;
    DrivMan.OperationState_trg = static_cast<uint32_t>(state);
    // Returns at once when the state is already reached. Only the powertrain is stepped, not the
    // tire law, so the rig's speed stays as it is during the switch.
    for (double t = 0.0; PowerTrain.IF.OperationState != state; t += S.dt) {
        if (t > S.T_limit)
            return -1;
        Above->OperatorCalc(S.dt);
        stepPowerTrain();
    }
    return 0;
}

void setWheelInputs(int i, double trqT2W, double trqBrake)
{
    if (tVehicleWheel* W = Vehicle.Wheel[PT_VhclWheelIdx(i)]) {
        W->Trq_T2W = trqT2W;
        W->Trq_Brake = trqBrake;
    }
}

/* The tire law of the rig: tire torques from the wheel slips, the rig speed advanced. */
void rigStep(int n, double m)
{
    double Fsum = 0.0;
    const double v = Rig.v, av = std::fabs(v);
    for (int i = 0; i < n; i++) {
        const double r = wheelRadius(i);
        double s = PowerTrain.IF.WheelOut[i].rotv * r - v;
        // Above 0.25 m/s the slip is relative to the speed: a tread speed of 10.5 m/s at 10 m/s
        // gives 0.05. The integrator is emptied so that it starts afresh at the next low speed.
        if (av > 0.25) {
            s /= av;
            Rig.sInt[i] = 0.0;
        } else {
            // Near standstill the division by the speed would blow up, so the slip blends into an
            // integrator. At 0.25 m/s k is 0 and s * 4 equals s / 0.25, which joins the other
            // branch without a jump; at 0.125 m/s k is 0.5; at rest only the integrator counts.
            const double k = (0.25 - av) * 4.0;
            Rig.sInt[i] += s * S.dt * 0.01;
            s = s * (1.0 - k) * 4.0 + k * Rig.sInt[i];
        }
        // The two time constants meet at 2 m/s, where 0.05 / 2 is 0.025 s. The filter's factor dt
        // / (tau + dt) stays below 1, so a large step cannot make it overshoot.
        const double tau = av > 2.0 ? 0.05 / av : 0.025;
        Rig.sf[i] += (s - Rig.sf[i]) * S.dt / (tau + S.dt);
        const double sf = Rig.sf[i];
        // The force rises with slip and saturates at 0.9 of the wheel's equal share of the weight.
        // A filtered slip of 0.05 gives 1 - exp(-1.65) = 0.81, thus about 0.73 of that share.
        const double F = (1.0 - std::exp(-33.0 * std::fabs(sf))) * 0.9 * (m * Gravity / n) * (sf < 0.0 ? -1.0 : 1.0) -
                         0.1 * std::fabs(sf);
        // The tire pushes the vehicle with F, so the wheel receives the opposite torque. The
        // powertrain sees it, and the brake torque passed along, in the next step.
        setWheelInputs(i, -F * r, Rig.TrqBrake[i]);
        Fsum += F;
    }
    // Advanced after the loop, so that all wheels compute their slip from the same speed.
    Rig.v += Fsum / m * S.dt;
}

bool slipping(int mode)
{
    const tPowerTrainPriv& P = powerTrain;
    const tPowerTrain& PT = PowerTrain;
    auto friction = [](int k) { return k == ClKind_Friction || k == ClKind_DualFriction; };
    if (withEngine(mode)) {
        // A converter slips by its nature; counting that would keep the brakes from ever being
        // applied.
        if (P.Clutch.CfgIF.ClKind == ClKind_Converter)
            return false;
        return (P.Clutch.CfgIF.ClKind == ClKind_Friction && PT.ClutchIF.Pos >= 0.0001) ||
               (friction(P.GearBox.CfgIF.ClKind) && PT.GearBoxIF.ClutchIn.Pos >= 0.0001);
    }
    // Without the engine only the clutches at the motors' gearboxes matter. The count is clamped
    // to the array's size.
    const int nMotor = std::clamp(P.Control.CfgIF.nMotor, 0, static_cast<int>(PT_NGEARBOXM));
    for (int k = 0; k < nMotor; k++)
        if (friction(P.GearBoxM[k].CfgIF.ClKind) && PT.GearBoxMIF[k].ClutchIn.Pos >= 0.0001)
            return true;
    return false;
}

/* The driver's pedals and gear for one step. */
void driverStep(int direction)
{
    tDrivMan& D = DrivMan;
    const double dt = S.dt;
    if (!manualGearBox()) {
        // The throttle is not closed between target speeds, so the ramp is run once per sweep:
        // with slope 1 and a step of 0.001 s it is full after 1000 steps.
        D.Gas = std::min(1.0, D.Gas + S.slope_Gas * dt);
        return;
    }
    const double rotv = PowerTrain.IF.Engine_rotv;
    const int gear = std::abs(D.GearNo);
    switch (Rig.phase) {
    case 0: {
        D.Gas += 0.5 * dt;
        double extra = 0.0;
        // Below idle speed the clutch is opened again to relieve the engine, from closed to fully
        // open in 0.1 s.
        if (rotv < powerTrain.PT.CfgIF.Engine_rotv_idle) {
            Rig.demand += 10.0 * dt;
        } else {
            const tPTClutchIF& C = PowerTrain.ClutchIF;
            const double s = C.rotv_in - C.rotv_out;
            if (s <= 10.4719755) {
                Rig.demand -= 15.0 * dt;
                // From second gear on, extra closes the clutch a little further in proportion to
                // the slip. It is added only to the pedal and not kept in the demand.
                if (gear >= 2)
                    extra = -0.002 * s;
            } else if (gear <= 1) {
                Rig.demand -= 0.0002 * (C.Trq_in - C.Trq_out);
            } else {
                Rig.demand -= 4e-05 * s;
                extra = -0.02 * s;
            }
        }
        Rig.demand = clamp01(Rig.demand);
        D.Clutch = clamp01(Rig.demand + extra);
        // The launch is over once the clutch is closed and some throttle is given; only then are
        // gears chosen.
        if (D.Clutch <= 0.0 && D.Gas >= 0.1) {
            Rig.demand = 0.0;
            Rig.phase = 1;
        }
        break;
    }
    case 1: {
        D.Gas += dt;
        const int nGears = direction > 0 ? powerTrain.PT.CfgIF.nFGears : powerTrain.PT.CfgIF.nBGears;
        const int g = std::clamp(gear, 0, 42);
        const auto& lim = direction > 0 ? Above->GearBox->LimitF[g] : Above->GearBox->LimitB[g];
        int next = gear;
        // The downshift is tested first and needs at least second gear, so the driver never shifts
        // into neutral by himself. At most one gear is changed per shift.
        if (gear >= 2 && rotv < lim.Down)
            next = gear - 1;
        else if (gear < nGears && rotv > lim.Up)
            next = gear + 1;
        if (next != gear) {
            // Backward gears are negative in GearNo, while the choice above works on the
            // magnitude.
            Rig.nextGear = direction > 0 ? next : -next;
            Rig.phase = 2;
        }
        break;
    }
    case 2:
        // Opening the clutch and closing the throttle each take half a second over the full range;
        // the shift waits until both are done.
        D.Clutch += 2.0 * dt;
        D.Gas -= 2.0 * dt;
        if (D.Clutch >= 0.999 && D.Gas <= 0.001) {
            D.Gas = 0.0;
            D.Clutch = 1.0;
            Rig.demand = 1.0;
            Rig.phase = 3;
        }
        break;
    default:
        // The gear is requested in each step until the powertrain reports it engaged. Phase 0 then
        // closes the clutch again and reopens the throttle from 0.
        D.GearNo = Rig.nextGear;
        if (PowerTrain.IF.GearNo == Rig.nextGear)
            Rig.phase = 0;
        break;
    }
    D.Gas = clamp01(D.Gas);
    D.Clutch = clamp01(D.Clutch);
}

/* A battery below 1.1 SOC_min recharged through the auxiliary power of its level: 0, or -1
 * when the charge takes longer than T_limit. */
int recharge(double soc(void), double socMin, double socMax, double* aux)
{
    // A battery without a positive SOC_min is never recharged. With SOC_min 20 the charge starts
    // below 22 and runs up to SOC_max.
    if (!(socMin > 0.0) || soc() >= 1.1 * socMin)
        return 0;
    // The auxiliary power is borrowed as a charging source, its sign forced to negative whatever
    // the setting's sign, and put back on both ways out.
    const double old = *aux;
    *aux = -std::fabs(S.Pwr_charge);
    double t = 0.0;
    for (; soc() < socMax; t += S.dt) {
        if (t > S.T_limit) {
            *aux = old;
            return -1;
        }
        PowerTrain_Calc(S.dt);
    }
    // Two more seconds with the charging power still on. The rig's speed and wheel inputs are held
    // meanwhile, as only the powertrain is stepped.
    for (double t2 = 0.0; t2 < 2.0; t2 += S.dt)
        PowerTrain_Calc(S.dt);
    *aux = old;
    return 0;
}

double socLV(void)
{
    return PowerTrain.BatteryCUIF.SOC_LV;
}
double socHV(void)
{
    return PowerTrain.BatteryCUIF.SOC_HV;
}

int batteries(void)
{
    if (!powerTrain.BatteryCU.K.Inst && !Model_CalcFunc(&powerTrain.BatteryCU.K.Descr))
        return 0;
    auto& PS = powerTrain.PowerSupply;
    if (PS.Cfg.BattLV.Capacity > 0.0 && recharge(socLV, PS.Cfg.BattLV.SOC_min, PS.Cfg.BattLV.SOC_max, &PS.Pwr_HV1_aux) < 0)
        return -1;
    if (PS.Cfg.BattHV.Capacity > 0.0 && recharge(socHV, PS.Cfg.BattHV.SOC_min, PS.Cfg.BattHV.SOC_max, &PS.Pwr_HV2_aux) < 0)
        return -1;
    return 0;
}

/* One target speed: the steps until the rig is steady. 1 steady, 0 the point's time ran out,
 * -1 the control unit left the requested mode. */
int holdPoint(int mode, double vt, int n, double m, double* tSweep)
{
    // t counts the time of this point; tSweep runs on over all points of the sweep.
    for (double t = 0.0;; t += S.dt, *tSweep += S.dt) {
        driverStep(vt > 0.0 ? 1 : -1);
        stepPowerTrain();
        if (t > S.T_limit)
            return 0;
        // The control unit has the first 10 s of the sweep to enter the requested mode; after
        // that, leaving it ends the sweep.
        if (*tSweep > 10.0 && PowerTrain.ControlIF.StrategyMode != mode)
            return -1;
        rigStep(n, m);

        const bool slip = slipping(mode);
        // Until the rig has passed the target with its clutches closed it accelerates unbraked;
        // the brake controller then holds it there.
        if (!Rig.braking && !slip && std::fabs(Rig.v) > std::fabs(vt))
            Rig.braking = true;
        bool steady = false;
        if (Rig.braking) {
            bool calm = true;
            for (int i = 0; i < n; i++) {
                const double w = PowerTrain.IF.WheelOut[i].rotv;
                const double e = std::fabs(w * wheelRadius(i)) - std::fabs(vt);
                // The error is capped upwards only, so a fast overshoot cannot wind up the
                // integrator. For a light vehicle an error of 0.1 m/s adds 5 Nm here per step and
                // 100 Nm through the proportional part.
                Rig.Ib[i] += std::min(e, 0.2777777777777778) * S.I_Trq;
                Rig.TrqBrake[i] = std::max(0.0, Rig.Ib[i] + S.P_Trq * std::min(e, 1.0));
                calm = calm && std::fabs(w - Rig.rotvPrev[i]) <= S.eps_acc * S.dt;
            }
            // Brake torque against a slipping clutch would not measure the drive power, so the
            // brakes are released and the controller starts again from 0 once it has closed.
            if (slip) {
                for (int i = 0; i < n; i++)
                    Rig.TrqBrake[i] = Rig.Ib[i] = 0.0;
                Rig.braking = false;
            } else {
                // Steady means full throttle, the target speed met, and no wheel changing its
                // speed by more than eps_acc times the step since the previous one.
                steady = DrivMan.Gas >= 0.999 && std::fabs(Rig.v - vt) < S.eps_vel && calm;
            }
        }
        // Must follow the calm test above, which compares with the previous step's values.
        for (int i = 0; i < n; i++)
            Rig.rotvPrev[i] = PowerTrain.IF.WheelOut[i].rotv;
        if (steady)
            return 1;
    }
}

/* The rig braked to standstill and the driver set to neutral. */
void stopRig(int mode, int n, double m)
{
    DrivMan.Gas = 0.0;
    // In the engine modes the drive is taken out before braking; an electric sweep keeps its
    // selector position until the rig has stopped.
    if (withEngine(mode)) {
        if (manualGearBox()) {
            DrivMan.GearNo = 0;
            DrivMan.Clutch = 1.0;
        } else {
            DrivMan.SelectorCtrl = 0;
        }
    }
    setQuant("PT.Control.StrategyMode_trg.SetManual", 0.0);
    // Ends after T_limit even if the rig still rolls.
    for (double t = 0.0; std::fabs(Rig.v) > S.eps_vel && t < S.T_limit; t += S.dt) {
        for (int i = 0; i < n; i++)
            Rig.TrqBrake[i] = S.Trq_Brake;
        stepPowerTrain();
        rigStep(n, m);
    }
    for (int i = 0; i < n; i++) {
        Rig.TrqBrake[i] = 0.0;
        setWheelInputs(i, 0.0, 0.0);
    }
    if (manualGearBox()) {
        DrivMan.GearNo = 0;
        DrivMan.Clutch = 1.0;
    } else {
        DrivMan.SelectorCtrl = 0;
    }
}

const char* modeWord(int mode)
{
    // Any mode but engine drive and boost yields "Elec"; the word goes into the name of the data
    // file.
    return mode == ModeEngDrive ? "Engine" : mode == ModeBoost ? "Boost" : "Elec";
}

} // namespace

// Needs the settings read by readSettings. Returns -1 only when the sweep could not begin; a sweep
// that ends early still returns 0 and keeps the points written so far.
int PowerTrain_ModelCheck_DriveChar(int mode, int direction, double start, const tPTModelCheckRig& rig)
{
    if (!rigComplete(rig))
        return -1;
    const RigInUse inUse(rig);
    if (OutQuant_Init(0) != 0)
        return -1;
    ModelCheck_WriteHeader();
    const double m = vehicleMass();
    OutQuant_AddInfoLine("Vehicle.MassTotal =  %g", m);
    // The quantities are tied to the fields of Out, which must therefore be filled before each
    // sample is written.
    OutQuant_DefDouble4(nullptr, "vVehicle", "km/h", &Out.vVehicle);
    OutQuant_DefDouble4(nullptr, "Frc_drive", "N", &Out.Frc_drive);
    OutQuant_DefDouble4(nullptr, "Pwr_drive", "kW", &Out.Pwr_drive);
    const std::string name = S.OutFName + "_" + modeWord(mode) + (direction > 0 ? "_for" : "_back");
    if (ModelCheck_OpenData(name.c_str()) != 0) {
        OutQuant_Cleanup();
        return -1;
    }

    const int n = PT_nWheels();
    std::memset(&Rig, 0, sizeof Rig);
    Rig.v = 0.0;
    if (manualGearBox()) {
        Rig.phase = 0;
        DrivMan.GearNo = direction > 0 ? 1 : -1;
        // A manual launch starts with the clutch fully open; the demand must match the pedal, or
        // the first driver step would make it jump.
        DrivMan.Clutch = 1.0;
        Rig.demand = 1.0;
    } else {
        DrivMan.SelectorCtrl = direction > 0 ? 1 : -1;
    }
    const double step = direction > 0 ? S.dVel : -S.dVel;
    setQuant("PT.Control.StrategyMode_trg.SetManual", 1.0);
    setQuant("PT.Control.StrategyMode_trg", mode);

    double vt = start, dv = step, tSweep = 0.0;
    bool nearEnd = false;
    while (std::fabs(vt) < VelMax) {
        // Each target starts with the brakes released, while speed, throttle and gear carry over
        // from the point before.
        for (int i = 0; i < n; i++) {
            Vehicle.Trq_DriveSrc_trg[i] = PT_NOTSET;
            Rig.TrqBrake[i] = Rig.Ib[i] = 0.0;
            setWheelInputs(i, 0.0, 0.0);
        }
        Rig.braking = false;
        const int rv = holdPoint(mode, vt, n, m, &tSweep);
        if (rv < 0)
            break;
        if (rv == 0) {
            if (nearEnd)
                break;
            // The first target not held in time marks the end of the range as near: the sweep goes
            // back to the last point and on in fine steps. With steps of 1 and 0.05 km/h, a
            // failure at 180 leads to 179.05 next. A second failure ends the sweep.
            nearEnd = true;
            vt -= dv;
            dv = direction > 0 ? S.dVelAtEnd : -S.dVelAtEnd;
            vt += dv;
            continue;
        }
        double P = 0.0;
        for (int i = 0; i < n; i++)
            P += Rig.TrqBrake[i] * PowerTrain.IF.WheelOut[i].rotv;
        // Driving backward, the wheel speeds and thus the sum are negative. The force is power
        // over speed: 50 kW at 25 m/s give 2000 N.
        Out.Pwr_drive = std::fabs(P);
        Out.vVehicle = std::fabs(vt);
        Out.Frc_drive = Out.Pwr_drive / std::fabs(vt);
        OutQuant_WriteSample();
        if (batteries() < 0)
            break;
        // Tested after writing, so the point that falls below the minimum power is still in the
        // data.
        if (Out.Pwr_drive < S.Pwr_drive_min)
            break;
        vt += dv;
    }
    // Reached from every way out of the loop, so the next sweep or the switch-off finds the rig
    // braked and in neutral.
    stopRig(mode, n, m);
    OutQuant_Cleanup();
    return 0;
}

int PowerTrain_ModelCheck_Run(tInfo* inf, const tPTModelCheckRig& rig)
{
    const int doIt = iGetIntDef(inf, "PowerTrain.DoIt", iGetIntDef(inf, "EngineTrq.DoIt", 1));
    const tPowerTrainCfgIF& cfg = powerTrain.PT.CfgIF;
    // 1 means that the check was not asked for or does not apply; PowerTrain_ModelCheck takes only
    // negative values as failure.
    if (doIt != 1 || cfg.PTKind == PTKind_HEV_Any)
        return 1;
    if (!Model_CalcFunc(&powerTrain.PT.K.Descr)) {
        ModelCheck_AddProgress(10);
        return 0;
    }
    if (!rigComplete(rig))
        return -1;
    const RigInUse inUse(rig);
    auto copy = std::make_unique<tPowerTrain>(PowerTrain);
    Vehicle.PTModelCheck = 1;
    // From here on each return must go through finish, or the flag stays set and PowerTrain keeps
    // the rig's state.
    auto finish = [&](int rv) {
        OutQuant_Cleanup();
        Vehicle.PTModelCheck = 0;
        std::memcpy(&PowerTrain, copy.get(), sizeof PowerTrain);
        Vehicle_ClearState();
        if (rv == 0)
            ModelCheck_AddProgress(10);
        return rv;
    };

    // The sweep starts 10 % above the speed at which first gear turns the engine at idle or at its
    // downshift limit, whichever is higher. With 100 rad/s, a radius of 0.3 m and a total ratio of
    // 12 that is 33 / 12 = 2.75 m/s.
    const double nMin = std::max(cfg.Engine_rotv_idle, rig.GearBox->LimitF[1].Down);
    const double u = nMin * cfg.WheelRadius * 1.1;
    auto startSpeed = [&](double ratio) {
        const double den = ratio * cfg.DL_iDiff_mean;
        // A ratio of 0 yields MinStart instead of a division by 0.
        return den != 0.0 ? std::max(std::fabs(u / den), MinStart) : MinStart;
    };
    const double fwd = startSpeed(cfg.iForwardGears[1]);
    /* without a backward gear there is no backward sweep (its start speed would divide by 0) */
    const bool hasBackward = cfg.nBGears > 0;
    const double bwd = -startSpeed(cfg.iBackwardGears[1]);

    // After the rig is taken, since the defaults depend on the vehicle mass, and before switchTo,
    // which needs the step and the time limit.
    readSettings(inf);
    std::memset(&Rig, 0, sizeof Rig);
    if (switchTo(PTOperState_Drive) < 0) {
        LogErrF(EC_General, "ModelCheck PowerTrain failed: PT could not be started");
        return finish(-1);
    }
    DrivMan.Brake = DrivMan.BrakePark = DrivMan.Gas = 0.0;

    struct tSweep {
        int mode, dir;
        double start;
    };
    std::vector<tSweep> sweeps;
    auto engineBack = [&] {
        if (hasBackward)
            sweeps.push_back({ModeEngDrive, -1, bwd});
    };
    switch (cfg.PTKind) {
    case PTKind_Generic:
        sweeps.push_back({ModeEngDrive, 1, fwd});
        engineBack();
        break;
    case PTKind_HEV_Parallel_P1:
        sweeps.push_back({ModeEngDrive, 1, fwd});
        engineBack();
        sweeps.push_back({ModeBoost, 1, fwd});
        break;
    case PTKind_HEV_Parallel_P2:
    case PTKind_HEV_AxleSplit:
        sweeps.push_back({ModeEngDrive, 1, fwd});
        engineBack();
        sweeps.push_back({ModeBoost, 1, fwd});
        sweeps.push_back({ModeElecDrive, 1, MinStart});
        break;
    case PTKind_HEV_PowerSplit:
        sweeps = {{ModeEngDrive, 1, fwd}, {ModeBoost, 1, fwd}, {ModeElecDrive, 1, MinStart},
                  {ModeElecDrive, -1, -MinStart}};
        break;
    default:
        sweeps = {{ModeElecDrive, 1, MinStart}, {ModeElecDrive, -1, -MinStart}};
        break;
    }
    // The first sweep that cannot begin ends the check. The powertrain's state, such as the
    // battery charge, carries over from one sweep to the next.
    for (const tSweep& s : sweeps)
        if (PowerTrain_ModelCheck_DriveChar(s.mode, s.dir, s.start, rig) < 0)
            return finish(-1);

    if (switchTo(PTOperState_Absent) < 0) {
        LogErrF(EC_General, "ModelCheck PowerTrain failed: PT could not be switched off");
        return finish(-1);
    }
    return finish(0);
}

int PowerTrain_ModelCheck(tInfo* inf, const tPTModelCheckRig& rig)
{
    int rv = 0;
    // The model description is written before the rig runs; its result is returned unless the rig
    // itself fails.
    if (iGetIntDef(inf, "VehicleChar_BeforePre.DoIt", 0) == 1)
        rv = PT_SlotModelCheck(powerTrain.PT.K, inf);
    return PowerTrain_ModelCheck_Run(inf, rig) < 0 ? -1 : rv;
}
