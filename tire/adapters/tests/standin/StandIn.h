/*
 * The stand-in tire libraries of the adapter tests: shared libraries with the entry points of
 * the TameTire, MF-Swift and FTire libraries, a linear tire law, and a state record that each
 * exports as "standin_state" so the tests can read the calls it saw and tell it to fail. The
 * state starts fresh at every load; the entry point named by the environment variable
 * KS_STANDIN_FAIL at load time answers failure (KS_STANDIN_FAILCODE, default -1).
 */
#ifndef KS_TIRE_ADAPTERS_TESTS_STANDIN_STANDIN_H
#define KS_TIRE_ADAPTERS_TESTS_STANDIN_STANDIN_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define KS_STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

/* Slip stiffnesses of the linear law, N per unit slip and N/rad: those of the demo car's Magic
 * Formula tire at its static load, so that a car on a stand-in brakes like on that tire. */
constexpr double StandIn_CSlip = 56700.0;
constexpr double StandIn_CAlpha = 61900.0;
/* Relaxation lengths of the slips, m, and the speed below which the slips no longer stiffen. */
constexpr double StandIn_SigmaSlip = 0.2;
constexpr double StandIn_SigmaAlpha = 0.4;
constexpr double StandIn_VLow = 0.5;

/* Plain data, so the libraries' state records need no start-up code of their own. */
struct tStandInFail {
    char Entry[64];
    int  Code;
    void fromEnv()
    {
        const char* e = std::getenv("KS_STANDIN_FAIL");
        const char* c = std::getenv("KS_STANDIN_FAILCODE");
        std::snprintf(Entry, sizeof Entry, "%s", e != nullptr ? e : "");
        Code = c != nullptr ? std::atoi(c) : -1;
    }
    bool is(const char* name) const { return std::strcmp(Entry, name) == 0; }
};

/* The deflections of the contact patch that carry the slips through their relaxation, m. */
struct tStandInSlip {
    double U, V;
};

/* Linear tire law with the forces limited to mu Fz: longitudinal slip from the belt speed
 * against the contact point's speed, slip angle from its lateral speed. With dt > 0 the slips
 * follow through their relaxation lengths (a step that stays stable however slowly the wheel
 * rolls, as a real tire's slips do at walking speed); dt 0 gives the steady slips. */
inline void StandIn_Law(tStandInSlip* st, double dt, double vx, double vy, double vBelt, double fz,
                        double mu, double* fx, double* fy, double* slip, double* alpha)
{
    const double vref = std::max(std::fabs(vx), StandIn_VLow);
    if (dt > 0) {
        st->U = (st->U + dt * (vBelt - vx)) / (1 + dt * vref / StandIn_SigmaSlip);
        st->V = (st->V + dt * vy) / (1 + dt * vref / StandIn_SigmaAlpha);
    } else {
        st->U = StandIn_SigmaSlip * (vBelt - vx) / vref;
        st->V = StandIn_SigmaAlpha * vy / vref;
    }
    const double lim = std::max(fz, 0.0) * mu;
    /* A sliding patch deflects no further than the friction carries. */
    const double uMax = lim / StandIn_CSlip * StandIn_SigmaSlip;
    const double vMax = lim / StandIn_CAlpha * StandIn_SigmaAlpha;
    st->U = std::clamp(st->U, -uMax, uMax);
    st->V = std::clamp(st->V, -vMax, vMax);
    *slip = st->U / StandIn_SigmaSlip;
    *alpha = std::atan(st->V / StandIn_SigmaAlpha);
    *fx = std::clamp(StandIn_CSlip * *slip, -lim, lim);
    *fy = std::clamp(-StandIn_CAlpha * std::tan(*alpha), -lim, lim);
}

struct tTireIF;

struct tTameStandIn {
    tStandInFail Fail;
    int    nInit, nReinit, nUse, nEnd;
    int    LastSide;
    char   LastPath[256];
    double Reinit[3];         /* degC: air, core, surface */
    double Fz, Time, Heading, Dt, TempAmb, TempTrack, TempRim, RimRotv;
    double FzSeenInIF;        /* Frc_W.z of the interface during the call */
};

struct tMFSwiftStandIn {
    tStandInFail Fail;
    int    nSimCreate, nSimTerminate, nTireCreate, nTireTerminate, nUpdate;
    int    RoadType, TireSide, ContactMode, Dynamics, MFMode, SolverMode;
    int    HasCallback;
    char   PropFile[256];
    double Input[21];         /* the last input record */
    double Times[8];          /* the times of the last eight inputs, newest last */
    int    CallbackAnswer;    /* what the road callback answered last */
    double RoadZ, RoadMu;     /* what it delivered */
    double Stiffness;         /* N/m of the vertical law */
};

struct tFTireStandIn {
    tStandInFail Fail;
    int    nInit, nClose, nLoad, nCloseTire, nCompute, nPressure;
    int    InitRecordOk;      /* message function first and 71 at byte 328 */
    int    Mode;              /* last mode code */
    double Pressure;          /* last inflation pressure set */
    double Rot[9];            /* last rim orientation, column by column */
    double RoadZ, RoadMu;     /* what the road callback delivered */
    int    RoadErr;
    double RoadTemp, AmbTemp, InitTemp;
    char   Version[32];
};

#endif
