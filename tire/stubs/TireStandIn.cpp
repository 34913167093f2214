/*
 * Stand-in for the tire class until the tire kinds are built: every tire gets the values of the
 * built-in kind Dummy, whatever its file names, and the data set the car reads its wheel bodies
 * from is the built-in dummy data set. Road contact and the force transformation follow once
 * the road library evaluates the surface; so does the tire's road evaluation handle.
 *
 * Ownership: a main tire's data set belongs to the parameter binding of its wheel (bound again
 * at the next start); a twin tire's data set, and that of a wheel without a binding, belongs to
 * the tire and goes with Tire_Delete.
 */
#include "tire/Tire.h"

#include "core/Log.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "vehicle/Vehicle.h"

#include <cstdio>
#include <memory>

namespace {

/* Parameter-file id of a main tire by tire index: the car's wheels, then both trailers'. */
int tireParamId(int tireNo)
{
    if (tireNo >= 0 && tireNo <= 7)
        return InfoParamId_TireFL + tireNo;
    if (tireNo >= 10 && tireNo <= 15)
        return InfoParamId_TrTireFL + tireNo - 10;
    if (tireNo >= 20 && tireNo <= 25)
        return InfoParamId_Tr2TireFL + tireNo - 20;
    return InfoParamId_None;
}

void dummyDelete(void* inst)
{
    std::unique_ptr<tTireCommon>(static_cast<tTireCommon*>(inst));
}

tTireCommon* dummyNew(int tireNo, int side, int twin)
{
    auto tc = std::make_unique<tTireCommon>();
    tc->TireNo = tireNo;
    tc->Side = side;
    tc->Twin = twin;
    tc->KinRollRadius = 0.31;
    tc->RadialStiffness = 200000;
    tc->RadialDamping = 2000;
    tc->RollResistKind = TireRollResist_None;
    tc->FLoadMax = 6000;
    tc->NomWidth = 0.2;
    tc->NomRadius = 0.31;
    tc->RimRadius = 0.2;
    return tc.release();
}

} // namespace

void Tire_WriteDummyDataSet(tInfo* inf)
{
    if (!inf)
        return;
    InfoSetString(inf, "FileIdent", "Kestrion-Tire-Dummy 1");
    InfoSetString(inf, "Wheel.mass", "0.001");
    InfoSetString(inf, "Wheel.I", "0.0\t0.0\t0.0");
    InfoSetString(inf, "Carrier.mass", "0.0");
    InfoSetString(inf, "Carrier.I", "0.0\t0.0\t0.0");
    InfoSetString(inf, "WheelCarrier.mass", "0.0");
    InfoSetString(inf, "WheelCarrier.I", "0.0\t0.0\t0.0");
}

int Tire_New(tTire* tire, const char* fname, int tireNo, int side, int twin)
{
    if (!tire)
        return -3;
    *tire = tTire{};
    tire->tireFile = InfoCreate();
    if (!tire->tireFile)
        return -3;
    Tire_WriteDummyDataSet(tire->tireFile);
    const int rv = fname && *fname ? 0 : -1;

    Model_SetSlot(&tire->Descr, MODEL_SLOT_DELETE, dummyDelete);
    Model_SetSlotInt(&tire->Descr, TIRE_SLOT_OWNROADCONTACT, 0);
    tire->instance = dummyNew(tireNo, side, twin ? 1 : 0);

    if (!twin) {
        const int id = tireParamId(tireNo);
        InfoParam_Bind(id, tire->tireFile);
        InfoParam_MarkForDeletion(id);
    }
    if (rv == 0)
        Tire_SetInstance(tireNo, twin, tire);
    return rv;
}

void Tire_Delete(tTire* tire)
{
    if (!tire)
        return;
    tModelClassDescr& d = tire->Descr;
    d.Slot[MODEL_SLOT_NEW - 1].Func = nullptr;
    d.Slot[MODEL_SLOT_CALC - 1].Func = nullptr;

    bool ownsFile = false;
    if (auto* tc = static_cast<tTireCommon*>(tire->instance)) {
        ownsFile = tc->Twin || tireParamId(tc->TireNo) == InfoParamId_None;
        if (tTireCPMod* cp = tc->CPMod) {
            if (cp->Delete && cp->instance)
                cp->Delete(cp->instance);
            std::unique_ptr<tTireCPMod>{cp};
            tc->CPMod = nullptr;
        }
        TireCommon_FreeRoad(tc);
        if (auto del = Model_DeleteFunc(&d))
            del(tire->instance);
    }
    d.Slot[MODEL_SLOT_DELETE - 1].Func = nullptr;
    tire->instance = nullptr;
    if (ownsFile) {
        InfoDestroy(tire->tireFile);
        tire->tireFile = nullptr;
    }
}

int Tire_GetRoadHandle(tTireCommon* tc)
{
    if (!tc)
        return -1;
    if (tc->RoadHandle)
        return 0;
    /* The road library has no evaluation handles yet, so none can be had. */
    LogErrF(EC_Init, "Tire %d: failed to get road handle", tc->TireNo);
    return -1;
}

void TireCommon_FreeRoad(tTireCommon* tc)
{
    /* Without evaluation handles in the road library nothing can have been allocated here. */
    if (tc)
        tc->RoadHandle = nullptr;
}
