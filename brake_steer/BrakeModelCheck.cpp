/*
 * Brake model check: runs the test run's brake kind alone in 1 ms steps. Phase 1 finds the
 * largest wheel-brake torque each wheel reaches at the check's pedal; phase 2 applies the pedal
 * from rest, records torques and gradients into "<Brake.OutFName>_FullActivation" and measures
 * per wheel the response and build-up times and the brake's activation and release times.
 *
 * Runs in the test-run start thread (model check) while no model cycle runs. The interface
 * fields it clears (CfgIF included) are put back at its end, and the kind is brought to rest
 * with 10 s of released pedal, so a simulation after the check starts as if it never ran.
 */
#include "brake_steer/Brake.h"
#include "brake_steer/BrakeKinds.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "records/CarRecord.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr double Step = 0.001;   /* s */
constexpr const char* WheelNames[BRAKE_NWHEELS] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};

/* The first ten fields of tBrakeIF (CfgIF .. Trq_DriveSrc_trg), which the check clears. */
constexpr size_t HeadSize = offsetof(tBrakeIF, Trq_tot);

void clearHead(tBrakeIF& b)
{
    std::memset(static_cast<void*>(&b), 0, HeadSize);
}

double largestTorque(const tBrakeIF& b)
{
    double m = 0;
    for (double t : b.Trq_WB)
        m = std::max(m, t);
    return m;
}

struct tCheck {
    double Pedal = 1.0;        /* full activation */
    double Inc = 1.0, Dec = 1.0;   /* pedal change per step */
    std::array<double, BRAKE_NWHEELS> Max{}, Thres{}, Prev{}, Grad{}, Resp{}, Build{};
    double tActivation = 0, tRelease = 0;
    double Tau = 0;            /* s, the check's time, the file's "Time" */
};

/* Phase 1: the stationary maxima. 0, or -1 without a build-up within 10 s. */
int findMaxima(tCheck& c)
{
    clearHead(Brake);
    SimCore.Time = 0;
    double t = 0, M = 0, statSum = 0;
    bool prevStat = false;
    int releaseSteps = -1;   /* steps left after the release, -1 before it */
    for (;;) {
        if (releaseSteps >= 0) {
            Brake.Pedal = std::max(0.0, Brake.Pedal - 0.01);
        } else if (t > 1.0) {
            /* one step may pass the target; the next puts it back */
            Brake.Pedal = Brake.Pedal < c.Pedal ? Brake.Pedal + 0.01 : c.Pedal;
        }
        Brake_KindCalc(Step);
        if (releaseSteps > 0 && --releaseSteps == 0)
            return 0;
        if (releaseSteps >= 0)
            continue;
        const double Mprev = M;
        for (int i = 0; i < BRAKE_NWHEELS; i++) {
            c.Max[i] = std::max(c.Max[i], Brake.Trq_WB[i]);
            M = std::max(M, c.Max[i]);
        }
        const bool stat = t > 1.0 && M > 0 && M <= Mprev + 1e-5;
        if (stat || prevStat)
            statSum += Step;
        prevStat = stat;
        if (statSum > 2.0) {
            releaseSteps = 20001;
            continue;
        }
        t += Step;
        if (t > 10.0) {
            Log("\t No Brake Pressure BuildUp, Check model\n");
            return -1;
        }
    }
}

int defineOutput(tCheck& c, const char* outName)
{
    if (OutQuant_Init(0) != 0)
        return -1;
    OutQuant_DefDouble(nullptr, "Time", "s", &c.Tau);
    OutQuant_DefDouble4(nullptr, "Brake.Pedal", "", &Brake.Pedal);
    OutQuant_DefDouble4(nullptr, "Brake.Park", "", &Brake.Park);
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        OutQuant_DefDouble4(nullptr, (std::string("Brake.Trq_WB_") + WheelNames[i]).c_str(), "Nm", &Brake.Trq_WB[i]);
        OutQuant_DefDouble4(nullptr, (std::string("Brake.Trq_PB_") + WheelNames[i]).c_str(), "Nm", &Brake.Trq_PB[i]);
    }
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        OutQuant_DefDouble4(nullptr, (std::string("Brake.trqGrad_") + WheelNames[i]).c_str(), "Nm/s", &c.Grad[i]);
    return ModelCheck_OpenData((std::string(outName) + "_FullActivation").c_str()) != 0 ? -1 : 0;
}

/* Phase 2: full activation from rest. 0, or -1. */
int fullActivation(tCheck& c, const char* outName)
{
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        c.Thres[i] = 0.75 * c.Max[i];
    if (defineOutput(c, outName) < 0)
        return -1;
    c.Tau = 0;
    SimCore.Time = 0;
    const int nErr0 = Log_nError;
    clearHead(Brake);
    double p = 0, prevLargest = 10, Q = 10;
    bool activating = false, released = false;
    for (;;) {
        if (c.Tau > 0.2 && Q < 0.005 && c.tActivation == 0) {
            c.tActivation = c.Tau;
            activating = true;
        }
        if (activating)
            p = std::min(p + c.Inc, c.Pedal);
        if (released && c.Tau >= c.tRelease) {
            p = std::max(0.0, p - c.Dec);
            activating = false;
            if (Q < 0.05)
                return 0;
        }
        Brake.T_env = Env.Temperature;
        Brake.Pedal = p;
        Brake_KindCalc(Step);

        for (int i = 0; i < BRAKE_NWHEELS; i++) {
            const double trq = Brake.Trq_WB[i];
            c.Grad[i] = (trq - c.Prev[i]) / Step;
            c.Prev[i] = trq;
            if (c.Tau > 0.2) {
                if (c.Resp[i] == 0 && c.Grad[i] > 0)
                    c.Resp[i] = c.Tau - c.tActivation;
                if (c.Build[i] == 0 && trq > c.Thres[i])
                    c.Build[i] = c.Tau - c.tActivation - c.Resp[i];
            }
        }
        const double largest = largestTorque(Brake);
        Q = std::min(largest, prevLargest);
        prevLargest = largest;

        if (!released) {
            bool all = true;
            for (int i = 0; i < BRAKE_NWHEELS; i++)
                all = all && Brake.Trq_WB[i] >= c.Thres[i] * 1.3266666666666667;
            if (all) {
                released = true;
                c.tRelease = c.Tau + 0.1;
            }
        }
        c.Tau += Step;
        SimCore.Time = c.Tau;
        OutQuant_WriteSample();
        if (Log_nError != nErr0 || (c.Tau > 10.0 && !released))
            return -1;
    }
}

void writeInfo(const tCheck& c)
{
    ModelCheck_WriteHeader();
    OutQuant_AddInfoLine("Brake.ActivationTime = %f", c.tActivation);
    OutQuant_AddInfoLine("Brake.ReleaseTime = %f", c.tRelease);
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        OutQuant_AddInfoLine("Brake.ResponseTime.%d = %f", i, c.Resp[i]);
        OutQuant_AddInfoLine("Brake.BuildUpTime.%d  = %f", i, c.Build[i]);
    }
    int nAxle = 0;
    for (int i = 0; i < BRAKE_NWHEELS; i += 2)
        nAxle += c.Resp[i] > 0;
    OutQuant_AddInfoLine("Brake.nAxle = %d", nAxle);
}

} // namespace

int Brake_ModelCheck(tInfo* inf, tBrakeSetSimPhaseFunc setSimPhase)
{
    auto setPhase = [setSimPhase](int phase) {
        if (setSimPhase)
            setSimPhase(phase);
    };
    const int phase0 = (int)Car.SimPhase;
    if (iGetIntDef(inf, "Brake.DoIt", 1) != 1)
        return 1;
    setPhase(SP_Sim);
    if (!Brake_KindHasCalc()) {
        Log("\tNo Brake System Model\n");
        setPhase(phase0);
        return -1;
    }

    tCheck c;
    const std::string outName = iGetStringDef(inf, "Brake.OutFName", "Brake");
    c.Pedal = iGetDoubleDef(inf, "Brake.Pedal", 1.0);
    const double incDt = iGetDoubleDef(inf, "Brake.IncreaseDt", 0);
    const double decDt = iGetDoubleDef(inf, "Brake.DecreaseDt", 0);
    c.Inc = incDt > 0 ? Step / incDt : 1.0;
    c.Dec = decDt > 0 ? Step / decDt : 1.0;

    unsigned char head[HeadSize];
    std::memcpy(head, static_cast<const void*>(&Brake), HeadSize);

    int rv = findMaxima(c);
    if (rv == 0)
        rv = fullActivation(c, outName.c_str());
    if (rv == 0) {
        writeInfo(c);
        ModelCheck_AddProgress(3);
    }

    OutQuant_Cleanup();
    Brake.Pedal = 0;
    for (int k = 0; k < 10000; k++)
        Brake_KindCalc(Step);
    setPhase(phase0);
    std::memcpy(static_cast<void*>(&Brake), head, HeadSize);
    return rv;
}
