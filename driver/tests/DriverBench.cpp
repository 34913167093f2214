#include "driver/tests/DriverBench.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWheelBase = 2.7, kRatio = 16, kG = 9.81;
/* longitudinal plant */
constexpr double kRw = 0.3078, kIdrive = 5.0;            /* m, overall ratio of the fixed gear */
constexpr double kCr = 0.012, kCdA = 0.7, kRho = 1.2;   /* rolling coefficient, m^2, kg/m^3 */
constexpr double kTrqBrakeMax = 4000;                   /* Nm at full pedal, all wheels */
constexpr double kTEng = 0.15, kTBrake = 0.08;          /* s, lags */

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
        d->Lod.ControlMode = 3;
        d->Lod.UserLodData = this;
        d->Lod.UserLodFunc = speedFunc;
        ZORDrv_LongDynInit(d);
    }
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
    d->nEng = v / kRw * kIdrive;
    d->ay_l = ay;
    d->aAbs = std::fabs(ay);
    d->axVehicle = -yawRate * d->vy_l;
    d->ayVehicle = yawRate * v;
    d->YawRate = yawRate;
    d->MoveDir = d->DrvDir = 1;
    for (double& f : d->Fz)
        f = 3000;
    d->YawProFac = 1;
    /* the dynamic preview gain of the state preparation above 15 m/s */
    d->PreDynGain = d->tPreDynW * (1 - 0.5 * std::fabs(1 - d->ReactFac));
    d->Steer.AngAct = d->Steer.Ang;   /* the host applied the last angle */
    const double wheel = d->Steer.Ang / kRatio;
    d->SideSlipFront = wheel - kWheelBase * (v > 0.1 ? yawRate / v : 0);
}

void DriverBench::control()
{
    ZORDrv_LatDynCoCo(d_);
    if (set_.longitudinal)
        ZORDrv_LongDynCoCo(d_);
}

void DriverBench::move()
{
    const double dt = set_.dt;
    if (set_.longitudinal) {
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
    ay = std::clamp(v * v * curv, -set_.mu * kG, set_.mu * kG);
    yawRate = v > 0.01 ? ay / v : 0;
    psi += yawRate * dt;
    x += v * std::cos(psi) * dt;
    y += v * std::sin(psi) * dt;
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
