// External suspension forces: no model, the kinds Dummy and SuspComponent (with test component
// kinds), unknown kinds, failing kinds and the car's per-cycle glue.
#include "quantities/DDict.h"
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/tests/suspTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

/* Test component kinds: a damper and a spring whose force is a fixed mix of length and rate. */
struct Counts {
    int made = 0, deleted = 0, calls = 0;
    std::string key;
    tSuspExtFrcsCfg cfg {};
    bool logError = false;       /* the New logs an error but still returns an instance */
};
Counts counts;

void* compNew(tInfo*, const tSuspExtFrcsCfg* cfg, const char* key)
{
    counts.made++;
    counts.key = key;
    counts.cfg = *cfg;
    if (counts.logError)
        LogErrF(EC_Init, "TestDamper: bad data");
    return std::make_unique<int>(0).release();
}

int compCalc(void*, void* vIF, double)
{
    counts.calls++;
    auto* IF = static_cast<tSuspEFIF*>(vIF);
    for (int i = 0; i < SUSPEXTFRCS_NWHEELS; i++)
        IF->Frc[i] = 100 * IF->l[i] + 1000 * IF->v[i];
    return -5;   /* ignored by SuspComponent */
}

void compDelete(void* inst)
{
    counts.deleted++;
    std::unique_ptr<int>(static_cast<int*>(inst));
}

/* A whole-class kind whose Calc writes forces and then fails. */
void* failingNew(tInfo*, const tSuspExtFrcsCfg*, const char*)
{
    return std::make_unique<int>(0).release();
}

int failingCalc(void*, void* vIF, double)
{
    static_cast<tSuspExtFrcsIF*>(vIF)->FrcBuf[1] = 321;
    return -3;
}

void failingDelete(void* inst)
{
    std::unique_ptr<int>(static_cast<int*>(inst));
}

void registerComponent(int cls, const char* name)
{
    tModelClassDescr d {};
    Model_SetSlot(&d, MODEL_SLOT_NEW, compNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, compCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, compDelete);
    ASSERT_EQ(Model_RegisterStd(cls, name, &d), 0);
}

class ExtFrcs : public SuspCar {
protected:
    void SetUp() override
    {
        SuspCar::SetUp();
        SuspExtFrcs_Dummy_Register();
        SuspExtFrcs_SuspComponent_Register();
        registerComponent(ModelClass_SuspEF_Damper, "TestDamper");
        registerComponent(ModelClass_SuspEF_Spring, "TestSpring");
        tModelClassDescr d {};
        Model_SetSlot(&d, MODEL_SLOT_NEW, failingNew);
        Model_SetSlot(&d, MODEL_SLOT_CALC, failingCalc);
        Model_SetSlot(&d, MODEL_SLOT_DELETE, failingDelete);
        ASSERT_EQ(Model_RegisterStd(ModelClass_SuspExtFrcs, "Failing", &d), 0);
        counts = Counts {};
        /* distinct lengths and rates per wheel and element; external forces marked */
        for (int i = 0; i < CAR_NWHEELS; i++) {
            tSuspCorner& c = C(i);
            for (int k = SUSP_LSPRING; k <= SUSP_LSTABI; k++) {
                c.tot[k] = 0.1 * (i + 1) + 0.01 * k;
                c.velTot[k] = 0.001 * (i + 1) + 0.0001 * k;
            }
            for (tSuspFrcChar* e : {&c.spring, &c.damp, &c.buf, &c.stabi})
                e->frcExt = 5;
        }
    }
    int make(int nWheels = 4)
    {
        Vehicle.nWheels = nWheels;
        return SuspExtFrcs_New(inf, &car.ExtFrcs, 1, nWheels);
    }
    void cycle(int expect)
    {
        EXPECT_EQ(SuspExtFrcs_In(), expect == 1 ? 1 : 0);
        EXPECT_EQ(SuspExtFrcs_CalcCar(0.001), expect);
    }
};

TEST_F(ExtFrcs, WithoutKeyThereIsNoModel)
{
    ASSERT_EQ(make(), 0);
    EXPECT_EQ(car.ExtFrcs, nullptr);
    cycle(1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(C(i).damp.frcExt, 5) << i;

    set("SuspExtFrcs.Kind", "");
    ASSERT_EQ(make(), 0);
    EXPECT_EQ(car.ExtFrcs, nullptr);
}

/* Found by name whatever the version: every external force 0 in each cycle. */
TEST_F(ExtFrcs, DummyGivesZeroForces)
{
    for (const char* kind : {"Dummy", "Dummy 7"}) {
        set("SuspExtFrcs.Kind", kind);
        ASSERT_EQ(make(), 0) << kind;
        ASSERT_NE(car.ExtFrcs, nullptr);
        EXPECT_EQ(car.ExtFrcs->present, 1);
        for (int n = 0; n < 2; n++) {
            C(0).spring.frcExt = C(3).stabi.frcExt = 5;
            cycle(0);
            for (int i = 0; i < 4; i++)
                for (tSuspFrcChar* e : {&C(i).spring, &C(i).damp, &C(i).buf, &C(i).stabi})
                    EXPECT_EQ(e->frcExt, 0) << kind << " " << i;
        }
        SuspExtFrcs_Delete(&car.ExtFrcs);
        EXPECT_EQ(car.ExtFrcs, nullptr);
    }
}

TEST_F(ExtFrcs, UnknownKindFailsTheStart)
{
    set("SuspExtFrcs.Kind", "Foo 2");
    LogCatcher log;
    EXPECT_EQ(make(), -1);
    EXPECT_TRUE(log.has("SuspExtFrcs: Unknown kind 'Foo', version 2")) << log.text();
    EXPECT_EQ(car.ExtFrcs, nullptr);
    cycle(1);

    /* through the car's glue, after the corners' other force elements */
    for (const char* S : {"SuspF", "SuspR"})
        for (const char* e : {".Damp_Push", ".Damp_Pull"})
            set((std::string(S) + e).c_str(), "3000");
    EXPECT_EQ(CarSusp_NewExtFrcs(inf), -3);
}

/* Only a damper kind: each wheel's damper length and rate reach it, its force reaches the
 * corner's damper, the other elements get 0. */
TEST_F(ExtFrcs, SuspComponentWithOnlyADamper)
{
    set("SuspExtFrcs.Kind", "SuspComponent");
    set("SuspExtFrcs.Damper.Kind", "TestDamper");
    ASSERT_EQ(DDict_Init(), 0);
    SuspCorner_DeclQuants(&C(0), "Car.", "FL");
    ASSERT_EQ(make(), 0);
    EXPECT_EQ(counts.made, 1);
    EXPECT_EQ(counts.key, "SuspExtFrcs.Damper.Kind");
    EXPECT_EQ(counts.cfg.VehicleClassId, 1);
    EXPECT_EQ(counts.cfg.nWheels, 4);
    cycle(0);
    EXPECT_EQ(counts.calls, 1);
    for (int i = 0; i < 4; i++) {
        const tSuspCorner& c = C(i);
        EXPECT_DOUBLE_EQ(c.damp.frcExt, 100 * c.tot[SUSP_LDAMP] + 1000 * c.velTot[SUSP_LDAMP]) << i;
        EXPECT_EQ(c.spring.frcExt, 0) << i;
        EXPECT_EQ(c.buf.frcExt, 0) << i;
        EXPECT_EQ(c.stabi.frcExt, 0) << i;
    }
    const tDDictEntry* e = DDictFind("Car.DampFL.Frc_ext");
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->Read(e->Addr), 100 * C(0).tot[SUSP_LDAMP] + 1000 * C(0).velTot[SUSP_LDAMP]);
    DDict_Cleanup();
    SuspExtFrcs_Delete(&car.ExtFrcs);
    EXPECT_EQ(counts.deleted, 1);
}

TEST_F(ExtFrcs, SixWheelCarFillsItsSixEntriesOnly)
{
    set("SuspExtFrcs.Kind", "SuspComponent");
    set("SuspExtFrcs.Spring.Kind", "TestSpring");
    ASSERT_EQ(make(6), 0);
    cycle(0);
    const tSuspExtFrcsIF& IF = car.ExtFrcs->IF;
    for (int i = 0; i < CAR_NWHEELS; i++) {
        const tSuspCorner& c = C(i);
        if (i < 6) {
            EXPECT_EQ(IF.lStabi[i], c.tot[SUSP_LSTABI]) << i;
            EXPECT_EQ(IF.vBuf[i], c.velTot[SUSP_LBUF]) << i;
            EXPECT_DOUBLE_EQ(c.spring.frcExt, 100 * c.tot[SUSP_LSPRING] + 1000 * c.velTot[SUSP_LSPRING])
                << i;
        } else {
            EXPECT_EQ(IF.lSpring[i], 0) << i;
            EXPECT_EQ(IF.FrcSpring[i], 0) << i;
            EXPECT_EQ(c.spring.frcExt, 5) << i;
            EXPECT_EQ(c.damp.frcExt, 5) << i;
        }
    }
}

/* A later component that cannot be made takes the ones already made with it. */
TEST_F(ExtFrcs, FailingComponentDeletesThoseAlreadyMade)
{
    set("SuspExtFrcs.Kind", "SuspComponent");
    set("SuspExtFrcs.Spring.Kind", "TestSpring");
    set("SuspExtFrcs.Damper.Kind", "TestDamper");
    set("SuspExtFrcs.Stabi.Kind", "Bar 3");
    LogCatcher log;
    EXPECT_EQ(make(), -1);
    EXPECT_TRUE(log.has("SuspExtFrcs.Stabi: Unknown kind 'Bar', version 3")) << log.text();
    EXPECT_EQ(counts.made, 2);
    EXPECT_EQ(counts.deleted, 2);
    EXPECT_EQ(car.ExtFrcs, nullptr);
}

/* An error logged by a kind's New fails the start although it made an instance. */
TEST_F(ExtFrcs, ErrorLoggedDuringNewFailsTheStart)
{
    set("SuspExtFrcs.Kind", "SuspComponent");
    set("SuspExtFrcs.Damper.Kind", "TestDamper");
    counts.logError = true;
    LogCatcher log;
    EXPECT_EQ(make(), -1);
    EXPECT_EQ(counts.made, 1);
    EXPECT_EQ(counts.deleted, 1);
    EXPECT_EQ(car.ExtFrcs, nullptr);
}

/* A failing Calc: -1 from the car's step, its forces copied all the same. */
TEST_F(ExtFrcs, FailingCalcStillCopiesTheForces)
{
    set("SuspExtFrcs.Kind", "Failing");
    ASSERT_EQ(make(), 0);
    cycle(-1);
    EXPECT_EQ(C(1).buf.frcExt, 321);
    EXPECT_EQ(C(0).buf.frcExt, 0);
}

} // namespace
