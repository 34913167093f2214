/*
 * The car's records, its simulation phase and the choice of its generated equations.
 *
 * The variant is a row of a table keyed by frame kind, axle code and mounted bodies; choosing
 * it writes all four pointers together, so the kinematics, dynamics, rotation and print always
 * belong to one variant.
 */
#include "vehicle/Car.h"

#include "base/Log.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/VhclEquations.h"


void (*Vhcl_MV_Kin_Calc)(void) = Vhcl_Car_MV_Kin_Calc;
void (*Vhcl_MV_Dyn_Calc)(void) = Vhcl_Car_MV_Dyn_Calc;
void (*Vhcl_MV_Fr1_Tr2Fr0_Calc)(void) = Vhcl_Car_MV_Fr1_Tr2Fr0_Calc;
void (*Vhcl_Log_AnB)(const char* title) = Vhcl_Car_Log_AnB;

namespace {

/* Mounted bodies as far as they choose the variant. */
enum tMountSel { Sel_None = 0, Sel_Cab = 1, Sel_Eng = 2, Sel_Any = 3 };

struct tEqVariant {
    int       modelId;    /* 0 rigid, 1 flexible frame */
    int       axleCode;   /* 0, 1, 2 */
    tMountSel mounts;
    void (*kin)(void);
    void (*dyn)(void);
    void (*rot)(void);
    void (*log)(const char* title);
};

#define KS_EQ_VARIANT(id, axle, sel, V) \
    { id, axle, sel, Vhcl_##V##_MV_Kin_Calc, Vhcl_##V##_MV_Dyn_Calc, \
      Vhcl_##V##_MV_Fr1_Tr2Fr0_Calc, Vhcl_##V##_Log_AnB }

const tEqVariant EqVariants[] = {
    KS_EQ_VARIANT(0, 0, Sel_Cab, CarCab),
    KS_EQ_VARIANT(0, 0, Sel_Eng, CarEng),
    KS_EQ_VARIANT(0, 0, Sel_None, Car),
    KS_EQ_VARIANT(0, 1, Sel_Any, Car3Axle),
    KS_EQ_VARIANT(0, 2, Sel_Any, Car4Axle),
    KS_EQ_VARIANT(1, 0, Sel_Cab, CarFlexCab),
    KS_EQ_VARIANT(1, 0, Sel_Eng, CarFlexEng),
    KS_EQ_VARIANT(1, 0, Sel_None, CarFlex),
    KS_EQ_VARIANT(1, 1, Sel_Any, Car3AxleFlex),
    KS_EQ_VARIANT(1, 2, Sel_Any, Car4AxleFlex),
};

#undef KS_EQ_VARIANT

/* A cab or a platform outranks the engine. */
tMountSel mountSel(void)
{
    if (car.Mount[MOUNT_CAB].Active || car.Mount[MOUNT_PLF].Active)
        return Sel_Cab;
    if (car.Mount[MOUNT_ENG].Active)
        return Sel_Eng;
    return Sel_None;
}

} // namespace

void Car_SetSimPhase(int phase)
{
    if (Car.SimPhase != static_cast<uint32_t>(phase)) {
        Car.SimPhase = static_cast<uint32_t>(phase);
        /* the balance's answers kept belong to the phase left */
        powerBalance.KeptForms = powerBalance.StepForms = -1;
    }
}

void Car_SelectEquations(void)
{
    int modelId = VehicleModelId;
    if (modelId != 0 && modelId != 1) {
        LogErrF(EC_Init, "Unknown VehicleModelId %d", modelId);
        modelId = 0;
    }
    const tMountSel sel = mountSel();
    for (const tEqVariant& v : EqVariants) {
        if (v.modelId != modelId || v.axleCode != Vehicle_nAxle)
            continue;
        if (v.mounts != Sel_Any && v.mounts != sel)
            continue;
        Vhcl_MV_Kin_Calc = v.kin;
        Vhcl_MV_Dyn_Calc = v.dyn;
        Vhcl_MV_Fr1_Tr2Fr0_Calc = v.rot;
        Vhcl_Log_AnB = v.log;
        return;
    }
    /* An axle code outside 0..2 matches no row: the pointers stay. */
}

int Car_VehicleCharAfterPre(tInfo* inf)
{
    return ModelCheck_VehicleCharAfterPre(inf) < 0 ? -1 : 0;
}
