/* DemoCar's wheels, carriers and tire around one multibody axle for the kinds' tests: the front
 * axle at x 1.9 m (corners 0 and 1) or the rear axle at x 0.1 m (corners 2 and 3, with twin
 * wheel bodies). SimCore's step is 1 ms and its state Idle while it lives and after. */
#ifndef KS_VEHICLE_MBS_SUSP_TESTS_AXLEENV_H
#define KS_VEHICLE_MBS_SUSP_TESTS_AXLEENV_H

#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "params/InfoAccess.h"
#include "vehicle/SuspKnC.h"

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

} // namespace susp_test

#endif
