/*
 * Builds chains of vehicle-control models from parameter keys and checks which models run, in what
 * order, and what the shared record VehicleControl holds afterwards. The test kinds append to the
 * lists calls and newKeys when they are created, run or deleted, so a test can compare plain lists
 * of strings. The fixture registers the kinds and creates two parameter sets; a test fills these,
 * starts the chain with newChain and then runs it with cycle. The fixture empties the lists in
 * SetUp only, so a test with several chains clears them itself or counts on.
 */
#include "maneuver/VehicleControl.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/testing/FMUTestDouble.h"
#include "maneuver/DrivMan.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

/* Test kinds: each writes its gas value, returns its result and leaves a trace. */
struct TestKind {
    const char* name;
    double gas;
    int result;
};
// The position in this table is the template argument of kindNew and registerKind, so a further
// row also needs its own registerKind call in SetUp. The gas values all differ, so the final Gas
// tells which kind wrote last.
const TestKind Kinds[] = {{"GasA", 0.4, 0}, {"GasB", 0.6, 0}, {"Fail", 0.9, -1}, {"Plus", 0.2, 5}};

// The instance behind the void pointer that kindNew returns; kindCalc and kindDelete cast it back.
struct Handle {
    const TestKind* kind;
    std::string key;
};
std::vector<std::string> calls;     /* "<kind>" per Calc, "~<kind>" per Delete */
std::vector<std::string> newKeys;   /* keys given to New */
// Owns the instances. Each sits in its own allocation, so the pointers given out by kindNew stay
// valid when the vector grows.
std::vector<std::unique_ptr<Handle>> handles;

// The arguments do not say directly which kind was asked for, so the table index is compiled into
// one function per kind.
template <int I>
void* kindNew(tInfo*, const char* key)
{
    newKeys.push_back(key);
    handles.push_back(std::make_unique<Handle>(Handle{&Kinds[I], key}));
    return handles.back().get();
}
int kindCalc(void* h, double dt)
{
    auto* k = static_cast<Handle*>(h);
    EXPECT_EQ(dt, SimCore.DeltaT);
    calls.push_back(k->kind->name);
    VehicleControl.Gas = k->kind->gas;
    return k->kind->result;
}
// Leaves its trace but frees nothing: the instance stays in handles until TearDown clears them.
void kindDelete(void* h)
{
    calls.push_back(std::string("~") + static_cast<Handle*>(h)->kind->name);
}
void kindDeclQuants(void*) {}

template <int I>
void registerKind()
{
    tModelClassDescr d{};
    d.Version = 9;   /* the version separate files of the program's own kinds carry */
    // The keys in the tests ask for version 1 and the separate file asks for version 9; both have
    // to be accepted with this pair of numbers.
    d.CompatVersion = 1;
    Model_SetSlot(&d, MODEL_SLOT_NEW, kindNew<I>);
    Model_SetSlot(&d, MODEL_SLOT_CALC, kindCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, kindDelete);
    Model_SetSlot(&d, MODEL_SLOT_DECLQUANTS, kindDeclQuants);
    Model_RegisterStd(ModelClass_VehicleControl, Kinds[I].name, &d);
}

class VehicleControlChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        log.emplace();
        Model_Init();
        FMU_Cleanup();   /* proxies an earlier test left registered */
        FMU_Init();
        fmu_double::Reset();
        Model_SetFMULookup(FMU_ModelLookup);
        DDict_Init();
        registerKind<0>();
        registerKind<1>();
        registerKind<2>();
        registerKind<3>();
        calls.clear();
        newKeys.clear();
        DrivMan = tDrivMan{};
        Vehicle.Ignition = 1;
        Vehicle.GBKind = 1;
        SimCore.DeltaT = 0.001;
        SimCore.Time = 0;
        SimCore.VhclClass = 1;
        // VehicleControl_New is given only the test run's set, so the vehicle's keys reach the
        // chain through SimCore. A test that replaces a set must change the global and the member
        // together, because TearDown destroys what the member points to.
        SimCore.VehicleInf = vhcl = InfoCreate();
        SimCore.TestRunInf = tr = InfoCreate();
        // Declares the VC names before any chain exists, so they can be looked up from the start
        // of a test.
        VehicleControl_Init();
        VehicleControl_DeclQuants();
    }
    void TearDown() override
    {
        // Some tests have already deleted their chain, so this call must also cope with an empty
        // one.
        VehicleControl_Delete();
        // Counted before fmu_double::Reset, so that an FMU instance the chain failed to release
        // still shows.
        EXPECT_EQ(fmu_double::LiveCount(), 0);
        InfoParam_Bind(InfoParamId_VehicleControl, nullptr);
        SimCore.VehicleInf = SimCore.TestRunInf = nullptr;
        InfoDestroy(vhcl);
        InfoDestroy(tr);
        DVA_ReleaseAll();
        DDict_Cleanup();
        Model_SetFMULookup(nullptr);
        fmu_double::Reset();
        FMU_Cleanup();
        Model_Cleanup();
        // Comes after VehicleControl_Delete, which still reads the instances through kindDelete.
        handles.clear();
        Vehicle.Ignition = 0;
        Vehicle.GBKind = 0;
        log.reset();
        Log_Reset();
    }
    /* the mask is made only while a reader takes it: the tests read it from the start */
    int newChain()
    {
        const int rv = VehicleControl_New(tr);
        // The look-up itself makes the reader, so its result is not needed.
        DDictFind("VC.Lights.bm");
        return rv;
    }
    /* one cycle as the application runs it, with the place VC's jobs between */
    int cycle()
    {
        int rv = VehicleControl_Calc();
        // Direct access writes over the lamp values that VehicleControl_Calc has just made, and
        // VehicleControl_CalcLights then forms the mask from them. A written lamp therefore shows
        // in the mask of the same cycle.
        DVA_ApplyAtPlace(DVA_VC);
        VehicleControl_CalcLights();
        SimCore.Time += SimCore.DeltaT;
        return rv;
    }
    uint32_t mask()
    {
        // Looked up anew on each call, because the name moves to another address when a chain is
        // created or deleted. 0xdead stands for a missing name and differs from every whole mask
        // the tests expect.
        const tDDictEntry* e = DDictFind("VC.Lights.bm");
        return e ? static_cast<uint32_t>(DDictRead(e)) : 0xdeadu;
    }

    tInfo* vhcl = nullptr;
    tInfo* tr = nullptr;
    std::optional<fmu_double::LogLines> log;
};

/* Without vehicle-control keys the record is the manoeuvre commands, field by field. */
TEST_F(VehicleControlChain, WithoutKindsTheRecordCopiesTheManoeuvreCommands)
{
    ASSERT_EQ(newChain(), 0);
    DrivMan.SST = 1;
    DrivMan.Key = 4;
    for (int i = 0; i < 5; i++)
        DrivMan.UserSignal[i] = i % 2;
    DrivMan.GearNo = 3;
    DrivMan.SelectorCtrl = 2;
    // Each control from here on gets its own value, so two fields swapped in the copy would fail
    // the comparison below.
    DrivMan.Brake = 0.11;
    DrivMan.BrakePark = 0.12;
    DrivMan.BrakeLever = 0.13;
    DrivMan.Clutch = 0.14;
    DrivMan.Gas = 0.15;
    DrivMan.Steer = {0.21, 0.22, 0.23, 0.24};
    DrivMan.Rider = {0.31, 0.32};
    ASSERT_EQ(cycle(), 0);
    const tVehicleControl& vc = VehicleControl;
    EXPECT_EQ(vc.SST, 1);
    EXPECT_EQ(vc.Key, 4);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(vc.UserSignal[i], i % 2);
    EXPECT_EQ(vc.GearNo, 3);
    EXPECT_EQ(vc.SelectorCtrl, 2);
    const double got[] = {vc.Brake, vc.BrakePark, vc.BrakeLever, vc.Clutch, vc.Gas,
                          vc.Steering.Ang, vc.Steering.AngVel, vc.Steering.AngAcc, vc.Steering.Trq,
                          vc.Rider.RollAng, vc.Rider.RollAngVel};
    const double want[] = {0.11, 0.12, 0.13, 0.14, 0.15, 0.21, 0.22, 0.23, 0.24, 0.31, 0.32};
    for (size_t i = 0; i < std::size(want); i++)
        EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_TRUE(calls.empty());
}

TEST_F(VehicleControlChain, SlotsRunInOrderAcrossGapsAndTheLastWriterWins)
{
    // The kind null takes slot 0 without creating a test kind, which is why newKeys begins with
    // slot 1.
    InfoSetString(vhcl, "VehicleControl.0.Kind", "null 1");
    InfoSetString(vhcl, "VehicleControl.2.Kind", "GasB 1");
    InfoSetString(tr, "VehicleControl.1.Kind", "GasA 1");
    InfoSetString(tr, "VehicleControl.5.Kind", "Plus");
    ASSERT_EQ(newChain(), 0);
    EXPECT_EQ(newKeys, (std::vector<std::string>{"VehicleControl.1.Kind", "VehicleControl.2.Kind",
                                                 "VehicleControl.5.Kind"}));
    // Gas goes from 0.05 by the manoeuvre to 0.4, 0.6 and finally 0.2 as slots 1, 2 and 5 write in
    // turn.
    DrivMan.Gas = 0.05;
    ASSERT_EQ(cycle(), 0);   /* a positive result is success */
    EXPECT_EQ(calls, (std::vector<std::string>{"GasA", "GasB", "Plus"}));
    EXPECT_EQ(VehicleControl.Gas, 0.2);

    /* the chain outlives the cycle and goes at the next start, in slot order */
    calls.clear();
    // Both sets are replaced while the first chain still lives. Its models are deleted inside the
    // next VehicleControl_New, so calls then holds nothing but the three delete traces.
    InfoDestroy(tr);
    SimCore.TestRunInf = tr = InfoCreate();
    InfoDestroy(vhcl);
    SimCore.VehicleInf = vhcl = InfoCreate();
    InfoSetString(tr, "VehicleControl.3.Kind", "GasA 1");
    ASSERT_EQ(newChain(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"~GasA", "~GasB", "~Plus"}));
    calls.clear();
    ASSERT_EQ(cycle(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"GasA"}));

    /* after a delete the last slot of all still runs */
    VehicleControl_Delete();
    calls.clear();
    // The test run's set still has slot 3, so the new chain is GasA followed by GasB.
    InfoSetString(tr, "VehicleControl.9.Kind", "GasB 1");
    ASSERT_EQ(newChain(), 0);
    calls.clear();
    ASSERT_EQ(cycle(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"GasA", "GasB"}));
}

// Slot 1 is named in both sets and only the vehicle's GasA runs. The key without a number fills
// slot 0, ahead of slot 1, and is handed to New just as it is written.
TEST_F(VehicleControlChain, TheVehicleDataSetGoesBeforeTheTestRun)
{
    InfoSetString(vhcl, "VehicleControl.1.Kind", "GasA 1");
    InfoSetString(tr, "VehicleControl.1.Kind", "GasB 1");
    InfoSetString(vhcl, "VehicleControl.Kind", "Plus 1");   /* older single controller: slot 0 only */
    ASSERT_EQ(newChain(), 0);
    ASSERT_EQ(cycle(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"Plus", "GasA"}));
    EXPECT_EQ(newKeys[0], "VehicleControl.Kind");
}

// Slot 1 is created, slot 4 fails, and slot 6 is not reached. The failed start does not undo slot
// 1, so its model waits for VehicleControl_Delete.
TEST_F(VehicleControlChain, AnUnknownKindFailsTheStartAndKeepsTheSlotsBefore)
{
    InfoSetString(tr, "VehicleControl.1.Kind", "GasA 1");
    InfoSetString(tr, "VehicleControl.4.Kind", "Foo 1");
    InfoSetString(tr, "VehicleControl.6.Kind", "GasB 1");
    EXPECT_EQ(newChain(), -1);
    EXPECT_TRUE(log->Has("VehicleControl: Unknown kind 'Foo', version 1"));
    EXPECT_EQ(newKeys, std::vector<std::string>{"VehicleControl.1.Kind"});
    VehicleControl_Delete();
    EXPECT_EQ(calls, std::vector<std::string>{"~GasA"});
}

TEST_F(VehicleControlChain, AFailingModelSkipsTheRestOfTheCycle)
{
    InfoSetString(tr, "VehicleControl.1.Kind", "GasA 1");
    InfoSetString(tr, "VehicleControl.2.Kind", "Fail 1");
    InfoSetString(tr, "VehicleControl.3.Kind", "GasB 1");
    ASSERT_EQ(newChain(), 0);
    // Well above the pedal value that lights the lamp, so the lamp staying at 0 shows that its
    // step was skipped. As cycle calls VehicleControl_CalcLights even after a failure, that step
    // must belong to VehicleControl_Calc.
    DrivMan.Brake = 0.5;
    EXPECT_EQ(cycle(), -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"GasA", "Fail"}));
    EXPECT_EQ(VehicleControl.Lights.Brake, 0);   /* the lamp steps come after the chain */
}

TEST_F(VehicleControlChain, BrakeAndReverseLampsFollowPedalAndGear)
{
    ASSERT_EQ(newChain(), 0);
    // The pedal limit is exclusive: 0.01 leaves the brake lamp off and 0.0101 lights it. The order
    // of the rows matters, since the two with the ignition off expect the lamps that the fifth row
    // left on.
    struct Case {
        int ignition, gbKind, gear, selector;
        double brake;
        int brakeLamp, reverseLamp;
    } cases[] = {
        {1, 1, -1, 0, 0.01, 0, 1},     /* manual: the gear decides */
        {1, 1, 1, -1, 0.0101, 1, 0},
        {1, 2, 1, -1, 0, 0, 1},        /* automatic: the selector decides, whatever the gear */
        {1, 3, -1, 1, 0, 0, 0},
        {1, 3, -1, -1, 0.3, 1, 1},
        {0, 1, 1, 0, 0, 1, 1},         /* ignition off: both keep the previous case's values */
        {0, 1, -1, 0, 0.3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gbKind " << c.gbKind << " brake " << c.brake);
        Vehicle.Ignition = c.ignition;
        Vehicle.GBKind = c.gbKind;
        DrivMan.GearNo = c.gear;
        DrivMan.SelectorCtrl = c.selector;
        DrivMan.Brake = c.brake;
        ASSERT_EQ(cycle(), 0);
        EXPECT_EQ(VehicleControl.Lights.Brake, c.brakeLamp);
        EXPECT_EQ(VehicleControl.Lights.Reverse, c.reverseLamp);
        // Bit 0x400 is the brake lamp and 0x800 the reverse lamp, so the fifth row, with both lit,
        // gives 0xC00.
        EXPECT_EQ(mask() & 0xC00u, (c.brakeLamp ? 0x400u : 0u) | (c.reverseLamp ? 0x800u : 0u));
    }
}

TEST_F(VehicleControlChain, ManualLampsKeepWhatDirectAccessWrote)
{
    for (int manual : {0, 1}) {
        SCOPED_TRACE(manual);
        InfoSetString(vhcl, "VehicleControl.Lights.Brake.SetManual", "0");
        // With 0 in the vehicle's set and 1 in the test run's the lamp is manual, so here the
        // vehicle's value does not win as it does for the kinds.
        InfoSetString(tr, "VehicleControl.Lights.Brake.SetManual", manual ? "1" : "0");
        ASSERT_EQ(newChain(), 0);
        ASSERT_EQ(DVA_WriteQuantValue(DDictFind("VC.Lights.Brake"), 1), 0);
        cycle();
        EXPECT_EQ(mask() & 0x400u, 0x400u);
        // The pedal is at 0, so without manual mode VehicleControl_Calc sets the lamp back to 0;
        // in manual mode it leaves the written 1.
        cycle();   /* the one-shot write is over */
        EXPECT_EQ(mask() & 0x400u, manual ? 0x400u : 0u);
    }
}

TEST_F(VehicleControlChain, TheMaskIsMadeWhileAReaderTakesIt)
{
    // Called directly because newChain would already look the mask up.
    ASSERT_EQ(VehicleControl_New(tr), 0);   /* no reader yet */
    DrivMan.Lights.MainLight = 2;
    cycle();
    EXPECT_EQ(mask(), 0u);   /* not made; the look-up makes a reader, the next cycle the mask */
    cycle();
    EXPECT_EQ(mask(), 0x1u);
}

TEST_F(VehicleControlChain, EgoLightsFollowTheManoeuvreSwitches)
{
    ASSERT_EQ(newChain(), 0);
    DrivMan.Lights.MainLight = 2;
    DrivMan.Lights.HighBeam = 1;
    cycle();
    EXPECT_EQ(VehicleControl.Lights.LowBeam, 1);
    EXPECT_EQ(VehicleControl.Lights.HighBeam, 1);
    EXPECT_EQ(mask(), 0x3u);
    DrivMan.Lights.Indicator = 9;   /* clamped: still the left side */
    cycle();
    EXPECT_EQ(VehicleControl.Lights.IndL, 2);
    EXPECT_EQ(VehicleControl.Lights.IndR, 0);
    // The switches of the first cycle still stand, so the left indicator adds 0x20 to the 0x3 of
    // low and high beam.
    EXPECT_EQ(mask(), 0x23u);
}

TEST_F(VehicleControlChain, QuantitiesOfTheRecordAndTheLampMask)
{
    EXPECT_EQ(DDictFind("VC.BrakeLever"), nullptr);
    EXPECT_EQ(DDictFind("VC.Rider.RollAng"), nullptr);
    const tDDictEntry* key = DDictFind("VC.Key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->nStates, 5);
    EXPECT_EQ(key->Place, DVA_VC);
    int type = 0;
    // Without a chain the name points to a dummy. It moves to the chain's record at the start and
    // has to return on delete, or readers would be left with a freed address.
    void* dummyMask = DDictLookup("VC.Lights.bm", &type, nullptr, nullptr);
    ASSERT_NE(dummyMask, nullptr);   /* named before any test run */
    ASSERT_EQ(newChain(), 0);
    void* mask = DDictLookup("VC.Lights.bm", &type, nullptr, nullptr);
    EXPECT_NE(mask, dummyMask);
    VehicleControl_Delete();   /* the name leaves the freed record */
    EXPECT_EQ(DDictLookup("VC.Lights.bm", &type, nullptr, nullptr), dummyMask);
    // The class is read when the quantities are declared, so a second declaration is needed for
    // the lever and rider names to appear.
    SimCore.VhclClass = 2;
    VehicleControl_DeclQuants();
    EXPECT_NE(DDictFind("VC.BrakeLever"), nullptr);
    EXPECT_NE(DDictFind("VC.Rider.RollVel"), nullptr);
}

/* A kind whose parameters are a separate file gets the key "FileIdent", in slot 0 and after it. */
TEST_F(VehicleControlChain, SeparateFilesGiveTheFileIdentKey)
{
    // The process number keeps test processes running side by side from sharing one file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vc_sep_" + std::to_string(::getpid()))).string();
    {
        // The inner block closes the stream, so the text is written out before newChain reads the
        // file.
        std::ofstream f(path);
        f << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-VehicleControl-GasB 9\n";
    }
    InfoSetString(tr, "VehicleControl.0.FName", path.c_str());
    InfoSetString(tr, "VehicleControl.2.FName", path.c_str());
    ASSERT_EQ(newChain(), 0);
    EXPECT_EQ(newKeys, (std::vector<std::string>{"FileIdent", "FileIdent"}));
    ASSERT_EQ(newChain(), 0);   /* again, after the first chain and its files went */
    // newKeys is not cleared between the two starts: two slots, started twice, give 4.
    EXPECT_EQ(newKeys.size(), 4u);
    std::filesystem::remove(path);
}

TEST_F(VehicleControlChain, AnFMUKindRunsThroughTheProxy)
{
    // A variable that is both input and output is also found when only the input flag is asked
    // for. Its address is the field of the global record, so the FMU works on VehicleControl
    // itself.
    const tFMU_IFVar* key = FMU_FindIFVar(FMU_GetProxy(ModelClass_VehicleControl)->Var, "Key", FMU_IFVAR_IN);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Flags, FMU_IFVAR_IN | FMU_IFVAR_OUT);
    EXPECT_EQ(key->Type, (unsigned)DDT_UInt);
    EXPECT_EQ(key->Addr, &VehicleControl.Key);
    EXPECT_EQ(FMU_GetProxy(ModelClass_VehicleControl)->nVar, 32);

    // The entry must exist before newChain, which finds MyAcc through the look-up set in SetUp.
    fmu_double::AddEntry(ModelClass_VehicleControl, "MyAcc");
    fmu_double::SetStep([](fmu_double::Instance&, double, void* io) {
        EXPECT_EQ(io, nullptr);
        VehicleControl.Gas = 0.77;
        return 0;
    });
    InfoSetString(tr, "VehicleControl.1.Kind", "MyAcc 1");
    InfoSetString(tr, "VehicleControl.2.Kind", "GasA 1");
    ASSERT_EQ(newChain(), 0);
    ASSERT_NE(fmu_double::Last(), nullptr);
    EXPECT_EQ(fmu_double::Last()->prefix, "VehicleControl");
    EXPECT_EQ(fmu_double::Last()->dt, SimCore.DeltaT);
    // The FMU step sets Gas to 0.77, then GasA in slot 2 overwrites it with 0.4.
    ASSERT_EQ(cycle(), 0);
    EXPECT_EQ(fmu_double::Last()->stepDt.size(), 1u);
    EXPECT_EQ(VehicleControl.Gas, 0.4);   /* slot 2 after the FMU */
    // A failing FMU step ends the cycle with -1, just as a failing test kind does.
    fmu_double::FailSteps(true);
    EXPECT_EQ(cycle(), -1);
}

} // namespace
