/* What the multibody kinds' tests share: DemoCar's wheels, carriers and tire around one axle,
 * the front axle at x 1.9 m (corners 0 and 1) or the rear axle at x 0.1 m (corners 2 and 3, with
 * twin wheel bodies), with SimCore's step 1 ms and its state Idle while it lives and after; an
 * axle file read with the coarsest grids; a cleared corner record; a big-endian float. */
#ifndef KS_VEHICLE_MBS_SUSP_TESTS_AXLEENV_H
#define KS_VEHICLE_MBS_SUSP_TESTS_AXLEENV_H

#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "params/InfoAccess.h"
#include "params/Info.h"
#include "vehicle/SuspKnC.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace susp_test {

struct AxleEnv {
    enum Axle { Front, Rear };
    tMassBody wheel[2] {}, twin[2] {}, carrier[2] {};
    tInfo* tire = nullptr;
    tSuspKnCCfg cfg {};

    explicit AxleEnv(Axle axle)
    {
        const bool rear = axle == Rear;
        for (int s = 0; s < 2; s++) {
            wheel[s].mass = 20;
            wheel[s].I[0][0] = 0.4, wheel[s].I[1][1] = 1.0, wheel[s].I[2][2] = 0.4;
            wheel[s].pos[0] = rear ? 0.1 : 1.9, wheel[s].pos[1] = s ? -1.0 : 1.0;
            wheel[s].pos[2] = 0.298;
            carrier[s] = wheel[s];
        }
        tire = InfoCreate();
        InfoSetString(tire, "NomRadius", "0.3135");
        InfoSetString(tire, "RimRadius", "0.2032");
        InfoSetString(tire, "Radial.Stiffness", "210000");
        cfg.SuspNo = rear ? 2 : 0;
        cfg.WheelBdy = &wheel[0], cfg.WheelBdyOpp = &wheel[1];
        if (rear)
            cfg.TwinWheelBdy = &twin[0], cfg.TwinWheelBdyOpp = &twin[1];
        cfg.WCBdy = &carrier[0], cfg.WCBdyOpp = &carrier[1];
        cfg.TireInf = cfg.TireInfOpp = tire;
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Idle;
    }
    ~AxleEnv()
    {
        InfoDestroy(tire);
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Idle;
    }
    AxleEnv(const AxleEnv&) = delete;
    AxleEnv& operator=(const AxleEnv&) = delete;
};

/* An axle file; small: the coarsest grids (also over the steering when steered), which keep the
 * many New calls quick. */
inline tInfo* readAxle(const std::string& path, bool small, bool steered)
{
    tInfo* inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    InfoRead(&msgs, inf, path.c_str());
    if (small) {
        InfoSetString(inf, "Cfg.nSteps_qComp", "3");
        if (steered)
            InfoSetString(inf, "Cfg.nSteps_qSteer", "3");
        InfoSetString(inf, "Cfg.nSteps_Frc", "3");
    }
    return inf;
}

inline void clearIF(tSuspKnCIF* r) { std::memset(r, 0, sizeof *r); }

inline float beFloat(const unsigned char* p)
{
    const uint32_t u = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

} // namespace susp_test

#endif
