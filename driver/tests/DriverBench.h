/*
 * A bench for the driver's lateral controller: one driver instance on an analytic route given
 * through the host road callback (course source 2: a circle, an oval, or a straight), closed by a
 * single-track plant at a set speed (wheel base 2.7 m, steering ratio 16, linear tyres of
 * understeer gradient K, lateral acceleration saturating at mu g). Each cycle prepares the vehicle
 * state the controller reads (and advances the sample timers the host's step advances), steps the
 * controller and moves the plant with its steering angle.
 * With `longitudinal` set the longitudinal controller runs as well and drives a longitudinal plant:
 * a point mass with rolling resistance and drag, an engine of full-load torque over speed behind one
 * fixed overall ratio, brake torque per pedal, first-order engine and brake lags. Its target is a
 * user speed function of time (vTrg0, from tStep on vTrg1).
 * With `manual` set as well the driver shifts itself and the plant gains a clutch (friction torque
 * up to 400 Nm, 0 = closed, 1 = open), a five-gear manual box (3.58, 2.05, 1.35, 0.95, 0.76, final
 * drive 3.84, wheel 0.3 m), an engine of its own inertia with an idle governor (800 rpm), a stall
 * below half the idle speed, and a parking brake (3000 Nm at the wheels when fully set).
 * The plant also reports a roll angle (linear in the lateral acceleration, plus rollAdd), four
 * wheel loads from the static load and the lateral and longitudinal load transfer, rear-wheel
 * drive slips (braking slips on all four, 75 % of the brake force on the front axle) from a linear
 * slip stiffness, equal tyre side-slip angles linear in the lateral acceleration the steering asks
 * for (so that they grow beyond the plant's limit), the global velocity and acceleration, the
 * lateral jerk and the yaw acceleration. With
 * `learnLat` the lateral learning procedure steers instead of the lateral controller, with the
 * learn phases set directly by the test. With `traffic` the traffic step runs first each cycle;
 * the speed function obeys the remote-control speed order of drive modes 1 and 3, as the road
 * profile of course source 0 does.
 * Used by the tests and the benchmark; single-threaded.
 */
#ifndef KS_DRIVER_TESTS_DRIVERBENCH_H
#define KS_DRIVER_TESTS_DRIVERBENCH_H

struct tZORDrvInst;

struct DriverBenchRoute {
    int    kind = 0;        /* 0 circle (left turn), 1 oval (straight, left half circle, ...), 2 straight */
    double radius = 100;    /* m */
    double straight = 200;  /* m, oval only */
};

struct DriverBenchSetup {
    DriverBenchRoute route;
    double speed = 20;      /* m/s */
    double s0 = 10;         /* m, start on the route */
    double offset = 0;      /* m, start beside the route, left positive */
    double K = 0.0025;      /* understeer gradient: wheel angle = curvature (L + K v^2) */
    double mu = 1.0;
    double dt = 0.001;      /* s */
    double vehicleMass = 1160;
    bool   staticLoads = false;  /* the wheel loads stay at rest's: no wheel ever lifts */
    int    vehicleClass = 0;
    double tPreview = -9999;   /* s, knowledge; a value keeps it (no basic values) */
    bool   longitudinal = false;
    double vTrg0 = 20, vTrg1 = 20, tStep = 1e9;   /* m/s, m/s, s: the speed function */
    double swing = 0;              /* s: a value > 0 alternates vTrg0 and vTrg1 every swing seconds */
    bool   manual = false;
    double startRpmOffset = 400;   /* rpm, the launch's engine-speed rise */
    double tStart = 0.5;           /* s, the start's brake hold */
    double tSwitchGear = 0.6;      /* s */
    int    useBrakePark = 0;
    double vBackOrder = 0;         /* m/s: a value > 0 drives backwards (remote-control mode 3) */
    bool   learnLat = false;       /* ZORDrv_LearnProcLat steers */
    bool   traffic = false;        /* the traffic step runs before the controllers (host function
                                      and parameters from the test); the host's orders are
                                      copied into the remote-control fields every cycle */
    /* A whole learning run from phase 1 with these switches: the lateral procedure steers and the
     * longitudinal procedure of the plant (with shifting on the manual box) drives. */
    bool   learnLong = false;
    int    learnVehicleLimits = 1, learnControllerDyn = 1;
    /* rpm: a value > 0 gives the plant without gear changes (not manual) an engine that idles:
     * its speed never falls below this one (a slipping coupling at low speed), and with the gas
     * released the coupling's creep torque, creepTrq (1 - n/idle) at the engine, drives the car */
    double idleRpm = 0;
    double creepTrq = 30;   /* Nm */
};

class DriverBench {
public:
    explicit DriverBench(const DriverBenchSetup& setup);
    ~DriverBench();
    DriverBench(const DriverBench&) = delete;
    DriverBench& operator=(const DriverBench&) = delete;

    /* Prepares the vehicle state of the next cycle (time advanced). */
    void prepare();
    /* The controller's step on the prepared state. */
    void control();
    /* Moves the plant over one cycle with the controller's steering angle. */
    void move();
    void step() { prepare(); control(); move(); }
    void run(double seconds);

    tZORDrvInst* inst() const { return d_; }
    double time() const { return t_; }
    double swaSteady(double radius) const;   /* 16 (L + K v^2) / R */

    /* Plant state: position, heading, lateral acceleration. */
    double x = 0, y = 0, psi = 0, ay = 0, yawRate = 0;
    /* Roll (rad; rollAdd is added), wheel loads FL FR RL RR (N), wheel slips, tyre side-slip
     * angles (rad), the lateral acceleration the steering asks for, jerk and yaw acceleration. */
    double roll = 0, rollAdd = 0, fz[4] = {0, 0, 0, 0}, slip[4] = {0, 0, 0, 0}, alpha = 0;
    double ayDemand = 0, ayJerk = 0, yawAcc = 0;
    static constexpr double kRollGain = 0.01;     /* rad per m/s^2 */
    static constexpr double kAlphaGain = 0.02;    /* rad per m/s^2 of the demanded lateral acceleration */
    /* Longitudinal plant: speed, acceleration, engine and brake torque after their lags. */
    double v = 0, ax = 0, trqEng = 0, trqBrake = 0;
    /* Manual box: engine speed (rad/s), clutch torque (Nm), engaged gear, stalled engine. */
    double nEng = 0, trqClutch = 0;
    int    gear = 0;
    bool   stalled = false;
    static constexpr double kIdle = 800 * 0.104719755;   /* rad/s */
    double targetSpeed(double t) const
    {
        if (set_.swing > 0)
            return ((long)(t / set_.swing)) % 2 == 0 ? set_.vTrg0 : set_.vTrg1;
        return t < set_.tStep ? set_.vTrg0 : set_.vTrg1;
    }

private:
    void moveManual();
    void moveFixedIdle();
    void learnSetUp();
    void loads();
    DriverBenchSetup set_;
    DriverBenchRoute route_;
    tZORDrvInst* d_ = nullptr;
    double t_ = 0;
};

/* The route at s: point, unit tangent and curvature. */
void driverBenchRoute(const DriverBenchRoute& r, double s, double* x, double* y, double* tx, double* ty,
                      double* curv);

#endif
