/*
 * Stand-in for the suspension until it is built: every corner is a rigid carrier that moves
 * only vertically along its own coordinate q0 against a linear spring and damper. Mounted bodies
 * stay rigid. Each function goes when the suspension part that owns it is built.
 *
 * The tire coupling of the corners (CarCorner_TireIn, CarCorner_TireCalc) needs the tire's road
 * contact and is not stood in for here.
 */
#include "vehicle/Suspension.h"

#include "numerics/MassBody.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"

#include <cstdio>

namespace {

const char* const ShortName[CAR_NWHEELS] = {"fl", "fr", "rl", "rr", "rl2", "rr2", "fl2", "fr2"};

constexpr double StandInStiffness = 30000.0;   /* N/m */
constexpr double StandInDamping = 4000.0;      /* N s/m */
constexpr double Placeholder = 1e-9;           /* mass and inertia of an inactive mount */

int nCorners(void)
{
    const int n = Vehicle.nWheels;
    return n >= 4 && n <= CAR_NWHEELS ? n : 4;
}

void identity(double M[9])
{
    for (int i = 0; i < 9; i++)
        M[i] = i % 4 == 0 ? 1.0 : 0.0;
}

} // namespace

int CarSusp_ReadAxles(tInfo* inf)
{
    int rv = 0;
    for (int i = 0; i < nCorners(); i++) {
        tSuspCorner* c = car.Corner[i];
        char key[64];
        snprintf(key, sizeof key, "WheelCarrier.%s", ShortName[i]);
        if (MassBody_Read(inf, key, &c->carrier) < 0)
            rv = -1;
        snprintf(key, sizeof key, "Wheel.%s", ShortName[i]);
        if (MassBody_Read(inf, key, &c->wheel) < 0)
            rv = -1;
        for (int k = 0; k < 3; k++) {
            c->carrier.pos[k] -= car.RefPointInputSystem[k];
            c->wheel.pos[k] -= car.RefPointInputSystem[k];
        }
        MassBody_Add(&c->carrier, &c->wheel);
        for (int k = 0; k < 3; k++)
            c->carrierPos[k] = c->carrier.pos[k];
        c->coordFlags = SUSP_COORD_Q0;
        snprintf(key, sizeof key, "Vehicle_Fr2%s", Vehicle_WheelNameByClass(1, i));
        if (!BodyFrame_Register(key, &c->frame))
            rv = -1;
    }
    return rv;
}

int CarSusp_NewExtFrcs(tInfo* inf)
{
    (void)inf;
    return 0;
}

void CarSusp_DeleteExtFrcs(void)
{
}

int CarCorner_CalcKin(double dt)
{
    (void)dt;
    for (int i = 0; i < nCorners(); i++) {
        tSuspCorner* c = car.Corner[i];
        identity(c->eqIn.rot);
        for (int k = 0; k < 3; k++) {
            c->eqIn.trans[k] = 0.0;
            c->eqIn.transDq0[k] = 0.0;
            c->eqIn.omegaDq0[k] = 0.0;
            c->transDq[0][k] = 0.0;
        }
        c->eqIn.trans[2] = c->q[0];
        c->eqIn.transDq0[2] = 1.0;
        c->transDq[0][2] = 1.0;
        for (double& b : c->eqIn.bias)
            b = 0.0;
    }
    return 0;
}

void SuspCorner_AddRelVel(tSuspCorner* c)
{
    /* carrier axes: the frame's Tr2Fr0 columns are those axes in Fr0 */
    const tBodyFrame& f = c->frame;
    for (int i = 0; i < 3; i++) {
        c->frame.v_1[i] = f.Tr2Fr0[i] * f.v_0[0] + f.Tr2Fr0[3 + i] * f.v_0[1]
            + f.Tr2Fr0[6 + i] * f.v_0[2];
        c->frame.omega_1[i] = f.Tr2Fr0[i] * f.omega_0[0] + f.Tr2Fr0[3 + i] * f.omega_0[1]
            + f.Tr2Fr0[6 + i] * f.omega_0[2];
    }
}

int CarCorner_CalcFrcElems(double dt)
{
    (void)dt;
    for (int i = 0; i < nCorners(); i++) {
        tSuspCorner* c = car.Corner[i];
        c->GenFrc[0] = -StandInStiffness * c->q[0] - StandInDamping * c->q[1];
    }
    return 0;
}

int CarCorner_CalcGenFrc(void)
{
    return 0;
}

int SuspExtFrcs_In(void)
{
    return 1;   /* no external force model */
}

int SuspExtFrcs_CalcCar(double dt)
{
    (void)dt;
    return 0;
}

void Mount_CalcFrc(void)
{
}

void SuspCorner_SumFrc(tSuspCorner* c)
{
    (void)c;
}

int Mount_ReadAll(tInfo* inf)
{
    (void)inf;
    for (int m = 0; m < MOUNT_N; m++) {
        tMount& mt = car.Mount[m];
        mt.Active = 0;
        mt.RelBody.mass = Placeholder;
        for (int k = 0; k < 3; k++)
            mt.RelBody.I[k][k] = Placeholder;
        car.MountTab[m] = &mt;
    }
    car.MountFirstActive = MOUNT_N;
    return 0;
}

int Mount_DeclQuants(void)
{
    return 0;
}

void Mount_DeleteFrcElems(void)
{
}

void CarCorner_DeleteTires(void)
{
}

void CarCorner_PrintTireStatus(const char* title)
{
    (void)title;
}

void Car_PrintComments(const char* title)
{
    (void)title;
}
