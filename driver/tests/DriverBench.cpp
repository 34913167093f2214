#include "driver/tests/DriverBench.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/traffic/ZORDrvTrf.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWheelBase = 2.7, kRatio = 16, kG = 9.81;
/* longitudinal plant */
constexpr double kRw = 0.3078, kIdrive = 5.0;            /* m, overall ratio of the fixed gear */
constexpr double kCr = 0.012, kCdA = 0.7, kRho = 1.2;   /* rolling coefficient, m^2, kg/m^3 */
constexpr double kTrqBrakeMax = 4000;                   /* Nm at full pedal, all wheels */
constexpr double kTEng = 0.15, kTBrake = 0.08;          /* s, lags */
/* manual box */
constexpr double kGears[] = {0, 3.58, 2.05, 1.35, 0.95, 0.76};
constexpr double kRwM = 0.3, kFinal = 3.84, kRev = 3.5;
constexpr double kJEng = 0.15;                          /* kg m^2 */
constexpr double kClutchMax = 400;                      /* Nm, fully closed */
constexpr double kPark = 3000;                          /* Nm at the wheels */
constexpr double kRpm = 0.104719755;
/* wheel loads and slips */
constexpr double kHcog = 0.55, kTrack = 1.5;            /* m */
constexpr double kSlipStiff = 20;                       /* longitudinal force per load and unit slip */
/* The front axle's share of the brake force: a car's front bias, so that the front slip leads the
 * rear's up to the full pedal (1.17 g; the load-ideal share there is 0.74). Split evenly, the
 * unloaded rear pair slipped 2.9 times the front's, as in no production car. */
constexpr double kBrakeFront = 0.75;

/* Full-load torque (Nm) over engine speed (rad/s); a dome peaking at 220 Nm near 3300 rpm. */
double fullLoad(double n)
{
    return std::max(60.0, 220.0 - 0.0015 * (n - 350) * (n - 350));
}

void speedFunc(void* data, tZORDrvUserLod* rec)
{
    const auto* b = static_cast<const DriverBench*>(data);
    rec->v = b->targetSpeed(b->time());
    rec->a = 0;
    /* A host speed source obeys the remote-control speed order as the road profile does: a
     * following or a host order caps the function's speed. */
    const tZORDrvInst* d = b->inst();
    if (d != nullptr && (d->ReCon.DriveMode == 1 || d->ReCon.DriveMode == 3) &&
        rec->v > std::fabs(d->ReCon.Speed)) {
        rec->v = std::fabs(d->ReCon.Speed);
    }
}

int roadCb(void* data, tZORDrvCbReq* req)
{
    const auto* r = static_cast<const DriverBenchRoute*>(data);
    driverBenchRoute(*r, req->s, &req->x, &req->y, &req->dx, &req->dy, &req->Curv);
    return 0;
}

} // namespace

void driverBenchRoute(const DriverBenchRoute& r, double s, double* x, double* y, double* tx, double* ty, double* curv)
{
    const double R = r.radius;
    if (r.kind == 2) {
        *x = s;
        *y = 0;
        *tx = 1;
        *ty = 0;
        *curv = 0;
        return;
    }
    if (r.kind == 0) {
        const double a = s / R;
        *x = R * std::sin(a);
        *y = R * (1 - std::cos(a));
        *tx = std::cos(a);
        *ty = std::sin(a);
        *curv = 1 / R;
        return;
    }
    /* Oval: straight along +x from the origin, half circle to the left, straight back, half circle. */
    const double L = r.straight, arc = M_PI * R, lap = 2 * (L + arc);
    double u = std::fmod(s, lap);
    if (u < 0)
        u += lap;
    if (u < L) {
        *x = u, *y = 0, *tx = 1, *ty = 0, *curv = 0;
    } else if (u < L + arc) {
        const double a = (u - L) / R;
        *x = L + R * std::sin(a), *y = R * (1 - std::cos(a)), *tx = std::cos(a), *ty = std::sin(a), *curv = 1 / R;
    } else if (u < 2 * L + arc) {
        *x = L - (u - L - arc), *y = 2 * R, *tx = -1, *ty = 0, *curv = 0;
    } else {
        const double a = (u - 2 * L - arc) / R;
        *x = -R * std::sin(a), *y = R * (1 + std::cos(a)), *tx = -std::cos(a), *ty = -std::sin(a), *curv = 1 / R;
    }
}

DriverBench::DriverBench(const DriverBenchSetup& setup) : set_(setup), route_(setup.route)
{
    v = set_.speed;
    d_ = ZORDrv_New();
    tZORDrvInst* d = d_;
    d->VehicleClass = set_.vehicleClass;
    d->Vehicle.Mass = set_.vehicleMass;
    d->VhclLength = kWheelBase;
    d->VhclWidth = 1.8;
    auto& k = d->Knowl.Lat;
    k.LimitSideSlip = 0.3;
    k.StWhlAngleMax = 10;
    k.StWhlAngleVelMax = 10;
    k.StWhlAngleAccMax = 100;
    k.StWhlTorqueMax = 20;
    k.StWhlTorqueVelMax = 200;
    k.tPreview = k.tYawPro = k.tPreDyn = -9999;
    if (set_.tPreview > 0) {
        k.tPreview = set_.tPreview;
        d->Learn.Remember = 1;
    }
    k.StWhlTorqueAmplify = k.StWhlTorqueAmplifyC = k.StWhlTorqueAmplifyV = k.RiderRollAmplify = -9999;
    d->Lat.AccuracyCoef = 1;
    d->Lat.StTrqRequestCompCoef = 0.001;
    d->Long.ayMax = 4;
    d->Lad.ControlMode = 2;
    d->ReCon.ADAS_LD_Coef = -99;   /* no outside pedal limit, as the host sends it */
    d->CbRoadEval = roadCb;
    d->CbUserData = &route_;

    double tx, ty, c;
    driverBenchRoute(route_, set_.s0, &x, &y, &tx, &ty, &c);
    x -= ty * set_.offset;
    y += tx * set_.offset;
    psi = std::atan2(ty, tx);
    loads();
    d->sRoad = set_.s0;
    d->dt = set_.dt;
    d->dtInv = 1 / set_.dt;
    prepare();
    t_ = 0;
    d->Time = d->TimeAcc = 0;
    ZORDrv_LatDynInit(d);
    if (set_.longitudinal) {
        d->Long.Active = 1;
        d->Long.axMax = 3;
        d->Long.axMin = -8;
        d->Long.CruisingSpeed = 60;
        d->Long.nGGExp = 2;
        d->Long.GGExp_v[0] = 13.888889f;
        d->Long.GGExp_v[1] = 23.888889f;
        d->Long.GGExp_Acc[0] = d->Long.GGExp_Acc[1] = 1;
        d->Long.GGExp_Brake[0] = d->Long.GGExp_Brake[1] = 1;
        d->Long.AccuracyCoef = 1;
        d->Long.SmoothThrottleLimit = 1;
        d->Long.dtAccBrake = 0.1;
        d->Long.dtAccBrakeKind = 1;
        auto& kl = d->Knowl.Long;
        kl.ThrottleAmp = kl.BrakeAmp = 0.4;
        kl.ThrottleVelRelease = kl.ThrottleVelPush = kl.BrakeVelRelease = kl.BrakeVelPush = 10;
        kl.ActuatorAccMax = 1000;
        kl.tPreviewAcc = 1.0;
        kl.tPreviewBra = 0.75;
        kl.tPreEngDyn = kl.tPreBraDyn = 0.1;
        d->Knowl.Vehicle.rWheel = kRw;
        d->Knowl.Vehicle.iDiff = kIdrive;
        if (set_.manual) {
            auto& kv = d->Knowl.Vehicle;
            kv.rWheel = kRwM;
            kv.iDiff = kFinal;
            kv.nFGear = 5;
            kv.nBGear = 1;
            for (int g = 1; g <= 5; ++g) {
                kv.iFGear[g] = kGears[g];
                d->nEngMin[g] = 1200 * kRpm;
                d->nEngMax[g] = 5500 * kRpm;
                d->nEngUp[g] = 2500 * kRpm;
                d->nEngDown[g] = 3500 * kRpm;
            }
            kv.iBGear[1] = kRev;
            d->nEngMin[0] = 1200 * kRpm;
            d->nEngMax[0] = 5500 * kRpm;
            d->GBKind = 0;
            d->DecShiftOn = 1;
            auto& ds = d->DecShift;
            ds.nFGears = 5;
            ds.nBGears = 1;
            ds.nEngineIdle = kIdle;
            ds.tSwitchGear = set_.tSwitchGear;
            ds.tSwitchGear_asCoef = 0;
            ds.tSwitchGear_asCoef_down = -99;
            ds.tSSNeutralGear = -1;
            ds.UseBrakePark = set_.useBrakePark;
            kl.tStart = set_.tStart;
            kl.tPreStart = 0.1;
            kl.StartRpmOffset = set_.startRpmOffset * kRpm;
            kl.ClutchAmp = 1;
            kl.tActionMin = 0.5;
            d->Learn.vIdle = kIdle * kRwM / (kGears[1] * kFinal);
            nEng = kIdle;
            d->Clutch = 1;   /* standing in neutral with the clutch pressed */
        }
        d->Lod.ControlMode = 3;
        d->Lod.UserLodData = this;
        d->Lod.UserLodFunc = speedFunc;
        ZORDrv_LongDynInit(d);
    }
    if (set_.idleRpm > 0 && !set_.manual)
        nEng = set_.idleRpm * kRpm;
    if (set_.learnLong)
        learnSetUp();
}

void DriverBench::learnSetUp()
{
    tZORDrvInst* d = d_;
    auto& Ln = d->Learn;
    Ln.VehicleLimits = set_.learnVehicleLimits;
    Ln.ControllerDyn = set_.learnControllerDyn;
    Ln.nEngineIdle = kIdle;
    Ln.nEngineMax = 6000 * kRpm;
    Ln.G2GearNo = 2;
    Ln.G3GearNo = 3;
    Ln.axAccG2 = 2.5;
    Ln.WeakSide = 1;
    Ln.JerkYRed = 0.5;
    d->Knowl.Vehicle.LimitSpeed = 100;
    d->Knowl.Lat.LimitSideSlip = 0.3;
    d->OLSRampTime = 25;
    /* nothing known of the shift speeds yet: no economy upshift against the learning's gear */
    for (int g = 1; g <= 5; ++g)
        d->nEngUp[g] = 6000 * kRpm;
    auto& B = d->LearnBlk;
    for (int i = 0; i < ZORDrv_nPwrMap; ++i)
        B.PowerMap.nEng[i] = (float)(500.0 * (i + 1) * kRpm);
    B.CH_MinInd = 100;
    B.CH_MaxInd = 0;
    B.Phase = ZORDrv_LPhase_Idle;
    B.tPhase = 0;
    B.sLearnEnd = 1e9;
    d->Lod.ControlMode = 0;
    d->Lod.UserLodFunc = nullptr;
    ZORDrv_LearnStart(d);
}

DriverBench::~DriverBench()
{
    d_->Learn.VehicleLimits = d_->Learn.ControllerDyn = d_->Learn.MaxSpeed = 0;
    ZORDrv_Finish(d_);
}

void DriverBench::prepare()
{
    tZORDrvInst* d = d_;
    t_ += set_.dt;
    d->Time = d->TimeAcc = t_;
    d->dt = set_.dt;
    d->dtInv = 1 / set_.dt;
    d->NewTimeStep = 1;
    /* The sample timers the host's step advances each cycle (after the controllers there): the
     * learning records its speed-bin map only when the sample timer has run out, so without them
     * the learning measured nothing and its limits stayed 0. */
    d->Lod.tLearnSample += set_.dt;
    d->Lod.tLearnAero = d->Lod.tLearnAeroC = d->Lod.tLearnAeroC + set_.dt;
    d->xVhcl = x;
    d->yVhcl = y;
    d->Yaw = d->Heading = psi;
    d->cosYaw = std::cos(psi);
    d->sinYaw = std::sin(psi);
    d->vAbs = d->vx_l = v;
    d->vy_l = 0;
    d->ax_lOld = d->ax_l;
    d->ay_lOld = d->ay_l;
    d->ax_l = set_.longitudinal ? ax : 0;
    d->nEng = set_.manual ? nEng : v / kRw * kIdrive;
    if (set_.idleRpm > 0 && !set_.manual)
        d->nEng = nEng;   /* the idling engine of the plant without gear changes */
    if (set_.manual) {
        d->ClutchHost = d->Clutch;   /* the host follows the clutch at once */
        d->ReCon.GearNoReq = -99;    /* no gear requested: the driver chooses */
        d->GearNo = gear;            /* the box reports the engaged gear */
        if (set_.vBackOrder > 0) {
            d->ReCon.DriveMode = 3;
            d->ReCon.Speed = set_.vBackOrder;
            d->ReCon.Accel = 1;
        }
        d->DrvDir = set_.vBackOrder > 0 ? -1 : 1;
        d->MoveDir = v < 0 ? -1 : 1;
        d->vAbs = std::fabs(v);
    }
    d->ay_l = ay;
    d->aAbs = std::fabs(ay);
    d->axVehicle = -yawRate * d->vy_l;
    d->ayVehicle = yawRate * v;
    d->YawRate = yawRate;
    if (!set_.manual)
        d->MoveDir = d->DrvDir = 1;
    for (int i = 0; i < 4; ++i) {
        d->Fz[i] = fz[i];
        d->SlipWheel[i] = std::fabs(slip[i]);
        d->SlipAngWhl[i] = alpha;
        d->SlipAngWhlAbs[i] = std::fabs(alpha);
    }
    for (int i = 0; i < 4; ++i)
        d->Dr.Slip[i] = slip[i];   /* signed, as the host hands them over */
    d->RollVhcl = roll + rollAdd;
    d->vxG = v * std::cos(psi);
    d->vyG = v * std::sin(psi);
    const double axNow = set_.longitudinal ? ax : 0;
    d->axG = axNow * std::cos(psi) - ay * std::sin(psi);
    d->ayG = axNow * std::sin(psi) + ay * std::cos(psi);
    d->ayJerk = ayJerk;
    d->YawAcc = yawAcc;
    d->YawProFac = 1;
    /* the dynamic preview gain of the state preparation above 15 m/s */
    d->PreDynGain = d->tPreDynW * (1 - 0.5 * std::fabs(1 - d->ReactFac));
    d->Steer.AngAct = d->Steer.Ang;   /* the host applied the last angle */
    const double wheel = d->Steer.Ang / kRatio;
    d->SideSlipFront = wheel - kWheelBase * (v > 0.1 ? yawRate / v : 0);
}

void DriverBench::control()
{
    if (set_.learnLong) {
        ZORDrv_LearnProcLat(d_);
        if (d_->DecShiftOn)
            ZORDrv_LearnProcLod_DecSHift(d_);
        else
            ZORDrv_LearnProcLod_NoDShift(d_);
        return;
    }
    if (set_.traffic) {
        /* the host's per-cycle copy of its orders, then the traffic step that may replace them */
        auto& rc = d_->ReCon;
        rc.DriveMode = d_->Dr.DriveMode;
        rc.Speed = d_->Dr.Speed;
        rc.Accel = std::max(0.01, std::fabs(d_->Dr.Accel));
        rc.Decel = std::max(0.01, std::fabs(d_->Dr.Decel));
        rc.StopTime = d_->Dr.StopTime;
        ZORDrv_TrfSensor_Get(d_);
    }
    if (set_.learnLat)
        ZORDrv_LearnProcLat(d_);
    else
        ZORDrv_LatDynCoCo(d_);
    if (set_.longitudinal)
        ZORDrv_LongDynCoCo(d_);
}

void DriverBench::move()
{
    const double dt = set_.dt;
    if (set_.longitudinal && set_.manual) {
        moveManual();
    } else if (set_.longitudinal && set_.idleRpm > 0) {
        moveFixedIdle();
    } else if (set_.longitudinal) {
        const double m = set_.vehicleMass, n = v / kRw * kIdrive;
        const double gas = d_->Gas, brake = d_->Brake;
        const double trqEngTrg = gas > 0 ? gas * fullLoad(n) : -15.0;   /* drag of the closed throttle */
        trqEng += (trqEngTrg - trqEng) * dt / (kTEng + dt);
        trqBrake += (brake * kTrqBrakeMax - trqBrake) * dt / (kTBrake + dt);
        const double Fres = kCr * m * kG + 0.5 * kRho * kCdA * v * v;
        double F = trqEng * kIdrive / kRw - Fres;
        const double Fb = trqBrake / kRw;
        F = v > 0.01 ? F - Fb : std::max(0.0, F - Fb);
        ax = F / m;
        v = std::max(0.0, v + ax * dt);
    }
    const double wheel = d_->Steer.Ang / kRatio;
    const double curv = wheel / (kWheelBase + set_.K * v * v);
    const double ayOld = ay, rOld = yawRate;
    ayDemand = v * v * curv;
    ay = std::clamp(ayDemand, -set_.mu * kG, set_.mu * kG);
    yawRate = v > 0.01 ? ay / v : 0;
    ayJerk = (ay - ayOld) / dt;
    yawAcc = (yawRate - rOld) / dt;
    psi += yawRate * dt;
    x += v * std::cos(psi) * dt;
    y += v * std::sin(psi) * dt;
    loads();
}

void DriverBench::loads()
{
    const double m = set_.vehicleMass, axNow = set_.longitudinal && !set_.staticLoads ? ax : 0;
    const double dLat = set_.staticLoads ? 0 : m * ay * kHcog / kTrack / 2;   /* per axle, towards the outer side */
    const double dLong = m * axNow * kHcog / kWheelBase / 2;      /* per side, towards the rear */
    const double f0 = m * kG / 4;
    fz[0] = std::max(0.0, f0 - dLat - dLong);
    fz[1] = std::max(0.0, f0 + dLat - dLong);
    fz[2] = std::max(0.0, f0 - dLat + dLong);
    fz[3] = std::max(0.0, f0 + dLat + dLong);
    roll = kRollGain * ay;
    alpha = kAlphaGain * std::fabs(ayDemand);
    /* rear-wheel drive; braking on all four wheels, front-biased */
    const double F = m * axNow;
    for (int i = 0; i < 4; ++i) {
        const double share = F >= 0 ? (i >= 2 ? F / 2 : 0.0) : F * (i < 2 ? kBrakeFront : 1 - kBrakeFront) / 2;
        slip[i] = fz[i] > 1 ? share / (kSlipStiff * fz[i]) : 0.0;
    }
}

void DriverBench::run(double seconds)
{
    const int n = (int)std::lround(seconds / set_.dt);
    for (int i = 0; i < n; ++i)
        step();
}

double DriverBench::swaSteady(double radius) const
{
    return kRatio * (kWheelBase + set_.K * set_.speed * set_.speed) / radius;
}

/* The fixed gear with an idling engine: the engine turns with the wheels above its idle speed and
 * idles below it; there the coupling slips and, with the gas released, creeps. */
void DriverBench::moveFixedIdle()
{
    const double dt = set_.dt, m = set_.vehicleMass, nWhl = v / kRw * kIdrive;
    const double idle = set_.idleRpm * kRpm;
    const double gas = d_->Gas, brake = d_->Brake;
    double trqEngTrg = gas > 0 ? gas * fullLoad(std::max(nWhl, idle)) : -15.0;
    if (gas <= 0 && nWhl < idle)
        trqEngTrg = set_.creepTrq * (1 - nWhl / idle);
    trqEng += (trqEngTrg - trqEng) * dt / (kTEng + dt);
    trqBrake += (brake * kTrqBrakeMax - trqBrake) * dt / (kTBrake + dt);
    const double Fres = kCr * m * kG + 0.5 * kRho * kCdA * v * v;
    double F = trqEng * kIdrive / kRw - Fres;
    const double Fb = trqBrake / kRw;
    F = v > 0.01 ? F - Fb : std::max(0.0, F - Fb);
    ax = F / m;
    v = std::max(0.0, v + ax * dt);
    nEng = std::max(idle, v / kRw * kIdrive);
}

void DriverBench::moveManual()
{
    const double dt = set_.dt, m = set_.vehicleMass;
    gear = (int)std::lround(d_->GearNo);
    const double ratio = gear > 0 && gear <= 5 ? kGears[gear] * kFinal : gear < 0 ? -kRev * kFinal : 0.0;
    /* engine: full-load torque times throttle, drag when closed, an idle governor below idle */
    const double gas = d_->Gas;
    double trqTrg = gas > 0 ? gas * fullLoad(nEng) : -15.0;
    if (nEng < kIdle)
        trqTrg = std::max(trqTrg, std::min(60.0, 3.0 * (kIdle - nEng)));
    if (nEng > 6000 * kRpm)
        trqTrg = std::min(trqTrg, -15.0);   /* fuel cut */
    trqEng += (trqTrg - trqEng) * dt / (kTEng + dt);
    if (stalled)
        trqEng = 0;
    /* clutch: friction torque regularised over the slip speed */
    const double nWhl = v / kRwM * ratio;
    trqClutch = 0;
    if (ratio != 0)
        trqClutch = kClutchMax * std::clamp(1 - d_->Clutch, 0.0, 1.0) * std::tanh((nEng - nWhl) / 10.0);
    nEng += (trqEng - trqClutch) / kJEng * dt;
    if (!stalled && nEng < 0.5 * kIdle)
        stalled = true;
    if (stalled)
        nEng = std::max(0.0, nEng);
    /* vehicle */
    trqBrake += (d_->Brake * kTrqBrakeMax - trqBrake) * dt / (kTBrake + dt);
    const double Fdrive = trqClutch * ratio / kRwM;
    const double Fstop = (trqBrake + kPark * d_->BrakePark) / kRwM + kCr * m * kG;
    const double Faero = 0.5 * kRho * kCdA * v * std::fabs(v);
    double F = Fdrive - Faero;
    if (std::fabs(v) < 1e-3 && std::fabs(F) <= Fstop) {
        ax = 0;
        v = 0;
        return;
    }
    const double sgnv = std::fabs(v) >= 1e-3 ? (v > 0 ? 1.0 : -1.0) : (F > 0 ? 1.0 : -1.0);
    F -= sgnv * Fstop;
    ax = F / m;
    const double vNew = v + ax * dt;
    v = vNew * v < 0 ? 0.0 : vNew;   /* resistances stop the car, they never reverse it */
}
