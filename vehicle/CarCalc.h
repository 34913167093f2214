/*
 * The built-in car's cycle: the per-cycle calculation with its helpers, the glue between the
 * car records and the generated equations, and the car's road handles with the embedded road
 * sensor under the front axle.
 *
 * Threads: the cycle functions run in the simulation thread, and in the test-run start thread
 * while the start conditions and model checks call them (no cycle runs then). The road handles
 * are made in the start thread and released in the end thread. The module state here (the debug
 * line's counter, the once-per-run flag of the state check) is written only by Car_Calc, the
 * last body and load sums only by Car_CalcMassSums and Car_UpdateMassProps, the record of which flow angles
 * a reader takes only by Car_CalcAero (the side slip's gate by Vhcl_MV_Out), in whichever of
 * those threads
 * runs the cycle functions then; the main thread reads none of it meanwhile. No locks.
 */
#ifndef KS_VEHICLE_CARCALC_H
#define KS_VEHICLE_CARCALC_H

#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "vehicle/Aero.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <cstddef>

struct tInfo;

/* ---------------- Per-cycle calculation ---------------- */

/* One car step of dt seconds: 0, or -1 when the steering step or the corner kinematics failed
 * (the step still runs to its end). Limit violations are logged errors, not results. */
int  Car_Calc(double dt);
void Car_CalcBodyKin(void);
void Car_UpdateMassProps(void);
/* The sums of the bodies with their loads formed anew from the terms as they are now. */
void Car_CalcMassSums(int withDisplacement);
/* Whoever writes a term of the mass sums (a part's Mass or VhclLoads, a mounted body's
 * VhclLoads) says so here: the cycle (Car_UpdateMassProps) keeps its last sums until then. */
inline void Car_MassTermsChanged(void)
{
    car.MassTermsChanged = 1;
}
/* The generalized bodies' inertias, which Car_UpdateMassProps leaves out (in the simulation
 * phase without a reader of the generalized body's sensor their masses and centres too): formed
 * from the carriers and the parts' sums as they are now. Every reader of an inertia, a mass
 * sum's whole record or its print of A's, B's or the car's GenBdy1, and in the simulation phase
 * every reader of their masses or centres, asks for it first. */
void Car_FormGenInertias(void);
/* The aerodynamics model's result; 0 in the phases 1 to 3. */
int  Car_CalcAero(double dt);
void Car_IdleClear(void);
void Car_SlotCarRouteEval(void);
/* "Jack %d: " into buf (at least 16 bytes). */
void Car_JackMsgPrefix(char* buf, size_t size, int jack);

/* Whether a reader takes one of a set of the car's quantities that feed nothing else: outside
 * the simulation phase, in a model check and on the test rig always; else the dictionary is asked
 * again only when its read generation changed since the gate's last answer. One gate per set. */
struct tCarReadGate {
    bool     Valid = false;
    unsigned Gen = 0;
    bool     Read = true;
};
/* Car_ReadGateOpen's question to the dictionary, for the read generation gen. */
bool Car_ReadGateAsk(tCarReadGate* gate, const char* const* names, int n, unsigned gen);

inline bool Car_ReadGateOpen(tCarReadGate* gate, const char* const* names, int n)
{
    if (Car.SimPhase != SP_Sim || AppStartInfo.ModelCheck != 0 || SimCore.ModelCheckInf != nullptr
        || Vehicle.RigMode != 0)
        return true;
    const unsigned gen = DDictReadGen();
    if (gate->Valid && gate->Gen == gen)
        return gate->Read;
    return Car_ReadGateAsk(gate, names, n, gen);
}

/* ---------------- Glue to the generated equations ---------------- */

void Vhcl_MV_InSteer(void);
void Vhcl_MV_InCorners(void);
void Vhcl_MV_InHitch(void);
void Vhcl_MV_InMass(void);
void Vhcl_MV_Out(void);

/* ---------------- Road handles and embedded road sensor ---------------- */

/* Resets the road record; the environment's route start as sRoad; FrontAxle_x. 0. */
int  Car_InitRoadData(tInfo* vhcl);
/* The jack, slot-car, sensor and tire handles on the environment's road: 0 or -1. */
int  Car_GetRoadHandles(tInfo* vhcl);
void Car_DeleteRoadHandles(void);
void Car_CalcWheelFrame(void);
void Car_CalcYawFrame(void);
void Car_EvalFARoadSensor(void);

#endif
