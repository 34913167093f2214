/*
 * Tests the adapters that let an FMU take the place of a suspension force, aerodynamics or
 * suspension kinematics model. A register function installs a proxy for its model class, holding
 * the variable list and a model descriptor; the tests look variables up by name and direction, or
 * create, step and delete an instance. A test double plays the FMU and records the parameter
 * addresses, step sizes and user data it is given. SimCore.State decides whether some adapters
 * step at all, so tests set it before a calculation. Failures are checked through the return value
 * and the captured log.
 */
#include "vehicle/VhclFMU.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/testing/FMUTestDouble.h"
#include "params/Info.h"
#include "vehicle/Car.h"
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/SuspKnC.h"

#include <gtest/gtest.h>

#include <optional>
#include <cstddef>
#include <string>
#include <vector>

namespace {


class VhclFMU : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        // The capture is opened after the log reset and closed before the last one in TearDown(),
        // which is why it is an optional and not a plain member.
        log.emplace();
        ErrClass_SetWarnLimit(EC_Init, 1000, 1);
        FMU_Init();
        fmu_double::Reset();
        // The adapters hand this step size to the FMU at creation; the tests expect it back as the
        // instance's dt.
        SimCore.DeltaT = 0.002;
        SimCore.State = SCState_Simulate;
        inf = InfoCreate();
    }
    void TearDown() override
    {
        InfoDestroy(inf);
        fmu_double::Reset();
        FMU_Cleanup();
        SimCore.State = SCState_Unknown;
        ErrClass_ResetDefaults();
        log.reset();
        Log_Reset();
    }

    // Needs a registered class, since the proxy is dereferenced at once; the same holds for var()
    // and count().
    const tModelClassDescr& adapter(int cls) { return FMU_GetProxy(cls)->Descr; }
    // The mask limits the search to parameters, inputs or outputs; ~0 searches under all flags.
    // Gives nullptr when the name is not declared there.
    const tFMU_IFVar* var(int cls, const char* name, int mask)
    {
        return FMU_FindIFVar(FMU_GetProxy(cls)->Var, name, mask);
    }
    // Counts the variables that have at least one bit of the mask set.
    int count(int cls, int mask)
    {
        const tFMU_Proxy* p = FMU_GetProxy(cls);
        int n = 0;
        for (int i = 0; i < p->nVar; i++)
            n += (p->Var[i].Flags & mask) ? 1 : 0;
        return n;
    }

    tInfo* inf = nullptr;
    std::optional<fmu_double::LogLines> log;
};

using tSuspNew = void*(tInfo*, const tSuspExtFrcsCfg*, const char*);

/* Each suspension proxy: parameters, the first four wheels only, and every variable at its field. */
TEST_F(VhclFMU, SuspensionProxiesDeclareTheFirstFourWheelsAtTheirFields)
{
    SuspExtFrcs_FMU_Register();
    SuspEF_Spring_FMU_Register();
    SuspEF_Damper_FMU_Register();
    SuspEF_Buffer_FMU_Register();
    SuspEF_Stabi_FMU_Register();

    // Byte offset of one wheel's value in an array of doubles, with wheels in the order FL, FR,
    // RL, RR. With 8-byte doubles, vBuf_RR is wheel 3 and lies 24 bytes after the start of vBuf.
    const auto at = [](size_t field, int wheel) { return (int)(field + wheel * sizeof(double)); };
    const struct {
        int cls;
        const char* name;
        int flag;
        const char* unit;
        int offset;
    } cases[] = {
        {ModelClass_SuspExtFrcs, "lSpring_FL", FMU_IFVAR_IN, "m", at(offsetof(tSuspExtFrcsIF, lSpring), 0)},
        {ModelClass_SuspExtFrcs, "vBuf_RR", FMU_IFVAR_IN, "m/s", at(offsetof(tSuspExtFrcsIF, vBuf), 3)},
        {ModelClass_SuspExtFrcs, "lStabi_RL", FMU_IFVAR_IN, "m", at(offsetof(tSuspExtFrcsIF, lStabi), 2)},
        {ModelClass_SuspExtFrcs, "FrcSpring_FL", FMU_IFVAR_OUT, "N", at(offsetof(tSuspExtFrcsIF, FrcSpring), 0)},
        {ModelClass_SuspExtFrcs, "FrcDamp_FR", FMU_IFVAR_OUT, "N", at(offsetof(tSuspExtFrcsIF, FrcDamp), 1)},
        {ModelClass_SuspEF_Spring, "vSpring_FR", FMU_IFVAR_IN, "m/s", at(offsetof(tSuspEFIF, v), 1)},
        {ModelClass_SuspEF_Damper, "lDamp_RR", FMU_IFVAR_IN, "m", at(offsetof(tSuspEFIF, l), 3)},
        {ModelClass_SuspEF_Buffer, "FrcBuf_RL", FMU_IFVAR_OUT, "N", at(offsetof(tSuspEFIF, Frc), 2)},
        {ModelClass_SuspEF_Stabi, "FrcStabi_FL", FMU_IFVAR_OUT, "N", at(offsetof(tSuspEFIF, Frc), 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tFMU_IFVar* v = var(c.cls, c.name, c.flag);
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v->Unit, c.unit);
        EXPECT_EQ(v->Offset, c.offset);
        // No fixed address: inputs and outputs are described by their offset in the interface
        // record, which is passed in with each calculation.
        EXPECT_EQ(v->Addr, nullptr);
    }
    for (int cls : {ModelClass_SuspExtFrcs, ModelClass_SuspEF_Spring, ModelClass_SuspEF_Damper,
                    ModelClass_SuspEF_Buffer, ModelClass_SuspEF_Stabi}) {
        SCOPED_TRACE(cls);
        const bool all = cls == ModelClass_SuspExtFrcs;
        EXPECT_EQ(count(cls, FMU_IFVAR_PARAM), 2);
        // A length and a velocity per element and wheel: 2 * 4 elements * 4 wheels = 32 for the
        // combined model, 2 * 4 = 8 for a single element. With one force each, the outputs are 16
        // and 4.
        EXPECT_EQ(count(cls, FMU_IFVAR_IN), all ? 32 : 8);
        EXPECT_EQ(count(cls, FMU_IFVAR_OUT), all ? 16 : 4);
        const tFMU_IFVar* n = var(cls, "CfgIF.nWheels", FMU_IFVAR_PARAM);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Type, (unsigned)DDT_Int);
        EXPECT_STREQ(n->Unit, "");
        EXPECT_EQ(Model_NewFunc(&adapter(cls)) != nullptr, true);
        // Slot numbers count from 1 while the array counts from 0, hence the - 1. The slot is
        // empty: these adapters declare no quantities of their own.
        EXPECT_EQ(adapter(cls).Slot[MODEL_SLOT_DECLQUANTS - 1].Func, nullptr);
    }
    EXPECT_EQ(var(ModelClass_SuspExtFrcs, "lSpring_RL2", FMU_IFVAR_IN), nullptr);

    /* a second registration replaces the proxy, with a warning */
    log->Clear();
    SuspExtFrcs_FMU_Register();
    EXPECT_TRUE(log->Has("FMU_Register_Proxy(): redefine already-registered SuspExtFrcs-proxy"));
    // Still 32 and not 64: the variables of the second registration do not add to those of the
    // first.
    EXPECT_EQ(count(ModelClass_SuspExtFrcs, FMU_IFVAR_IN), 32);
}

TEST_F(VhclFMU, SuspEFAdapterRunsTheFMUFromTheStartPhase)
{
    SuspEF_Damper_FMU_Register();
    const tModelClassDescr& d = adapter(ModelClass_SuspEF_Damper);
    auto fNew = Model_SlotFunc<tSuspNew>(&d, MODEL_SLOT_NEW);
    // The kind names the FMU's catalogue entry, so this value comes back in the lookup message
    // below as Damper::MyDamper.
    InfoSetString(inf, "Damper.Kind", "MyDamper");
    // Vehicle class 1 and six wheels, as the parameter checks below read them back. The wheel
    // count reaches the FMU unchanged although only four wheels have variables.
    const tSuspExtFrcsCfg cfg {1, 6};

    /* no catalogue entry */
    EXPECT_EQ(fNew(inf, &cfg, "Damper"), nullptr);
    EXPECT_TRUE(log->Has("Internal error, FMU lookup failed: SuspExtFrcs.Damper::MyDamper"));
    EXPECT_TRUE(fmu_double::Instances().empty());

    fmu_double::AddEntry(ModelClass_SuspEF_Damper, "MyDamper");
    void* inst = fNew(inf, &cfg, "Damper");
    ASSERT_NE(inst, nullptr);
    fmu_double::Instance* rec = fmu_double::Last();
    EXPECT_EQ(rec->prefix, "SuspExtFrcs.Damper");
    EXPECT_EQ(rec->dt, 0.002);
    EXPECT_EQ(rec->paramFile, inf);
    // Checked first because the [] lookup on a missing name would give an empty entry, and the
    // next line would dereference null.
    ASSERT_EQ(rec->addr.count("CfgIF.nWheels"), 1u);
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr["CfgIF.nWheels"]), 6);
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr["CfgIF.VehicleClassId"]), 1);

    /* the FMU gets the interface record and writes the forces into it */
    fmu_double::SetStep([](fmu_double::Instance&, double, void* io) {
        static_cast<tSuspEFIF*>(io)->Frc[1] = 123;
        return 0;
    });
    tSuspEFIF IF {};
    // A marker: it stays 7 for as long as the FMU is not stepped and turns into 123 with the first
    // step.
    IF.Frc[1] = 7;
    auto calc = Model_CalcFunc(&d);
    // In these states the adapter reports success without stepping, so the forces already in the
    // record are left as they were.
    for (int s : {SCState_Idle, SCState_StartWait, SCState_StartWaitAnim}) {
        SimCore.State = static_cast<tSCState>(s);
        EXPECT_EQ(calc(inst, &IF, 0.002), 0);
    }
    EXPECT_TRUE(rec->stepDt.empty());
    EXPECT_EQ(IF.Frc[1], 7);
    // The first state here in which the FMU runs; exactly one step with the caller's dt is
    // recorded.
    SimCore.State = SCState_StartSim;
    EXPECT_EQ(calc(inst, &IF, 0.002), 0);
    EXPECT_EQ(IF.Frc[1], 123);
    EXPECT_EQ(rec->stepDt, std::vector<double> {0.002});
    fmu_double::FailSteps(true);
    EXPECT_EQ(calc(inst, &IF, 0.002), -1);

    // The double's record is still read after the delete: the instance no longer counts as live,
    // and its user data pointer must have been cleared.
    Model_DeleteFunc(&d)(inst);
    EXPECT_EQ(fmu_double::LiveCount(), 0);
    EXPECT_EQ(rec->userData, nullptr);
}

TEST_F(VhclFMU, AeroProxy)
{
    Aero_FMU_Register();
    EXPECT_EQ(count(ModelClass_Aero, FMU_IFVAR_IN), 4);
    EXPECT_EQ(count(ModelClass_Aero, FMU_IFVAR_OUT), 9);
    // Third double of the vector, hence 2 * 8 = 16 bytes after its start.
    EXPECT_EQ(var(ModelClass_Aero, "Trq_1.z", FMU_IFVAR_OUT)->Offset, (int)(offsetof(tAeroIF, Trq_1) + 16));
    EXPECT_EQ(var(ModelClass_Aero, "tau_1", FMU_IFVAR_IN)->Offset, (int)offsetof(tAeroIF, tau_1));

    const tModelClassDescr& d = adapter(ModelClass_Aero);
    InfoSetString(inf, "Aero.Kind", "Wind");
    fmu_double::AddEntry(ModelClass_Aero, "Wind");
    // This New takes no configuration block, unlike the suspension one, so the function type
    // differs. It must match the function stored in the slot, as the call goes through it. Without
    // a configuration no parameter addresses are bound either.
    void* inst = Model_SlotFunc<void*(tInfo*, const char*)>(&d, MODEL_SLOT_NEW)(inf, "Aero");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(fmu_double::Last()->prefix, "Aero");
    EXPECT_TRUE(fmu_double::Last()->addr.empty());
    tAeroIF IF {};
    SimCore.State = SCState_Idle;   /* the aerodynamics has no set-up exception */
    EXPECT_EQ(Model_CalcFunc(&d)(inst, &IF, 0.002), 0);
    EXPECT_EQ(fmu_double::Last()->stepDt.size(), 1u);
    Model_DeleteFunc(&d)(inst);
    EXPECT_EQ(fmu_double::LiveCount(), 0);
}

/* ---- kinematics and compliance ---- */

/* An auxiliary kind of class 40 whose instance begins with the step code the adapter writes. */
struct tAux {
    // Has to stay the first member: the adapter knows nothing of tAux and writes the step code to
    // the start of the instance.
    int code;
    int result;
    // The history of code, which is overwritten before the next call.
    std::vector<int> codes;
    std::vector<double> seenKinTx;   /* Main Kin.tx as each call saw it */
};
// Instances in order of creation, not owned here. The adapter deletes them through auxDelete(),
// after which an entry may be counted but no longer dereferenced.
std::vector<tAux*> gAux;
// Copied into the instance by auxNew(), so a test has to set it before create(); a later change
// does not reach an existing instance.
int gAuxResult = 1;
bool gAuxDeleted = false;

void* auxNew(tInfo*, tSuspKnCCfg*, const char*, const char*)
{
    gAux.push_back(new tAux {0, gAuxResult, {}, {}});
    return gAux.back();
}
// Notes the code and the main side's Kin.tx at the time of the call, then returns the chosen
// result, which steers what the adapter does next.
int auxCalc(void* m, tSuspKnCIF* IF, tSuspKnCIF*, double)
{
    auto* a = static_cast<tAux*>(m);
    a->codes.push_back(a->code);
    a->seenKinTx.push_back(IF->Kin[0]);
    return a->result;
}
void auxDelete(void* m)
{
    delete static_cast<tAux*>(m);
    gAuxDeleted = true;
}

// Adds to the base fixture a model registry with the auxiliary kind "Aux", an FMU parameter file
// with valid switches, and a corner configuration. A test still has to add the catalogue entry
// "KnCUnit" itself before create() can succeed.
class SuspKnCFMU : public VhclFMU {
protected:
    void SetUp() override
    {
        // Comes first because it creates inf and starts the FMU registry, both used below.
        // TearDown() goes the other way round and ends with the base.
        VhclFMU::SetUp();
        Model_Init();
        tModelClassDescr d {};
        Model_SetSlot(&d, MODEL_SLOT_NEW, &auxNew);
        Model_SetSlot(&d, MODEL_SLOT_CALC, &auxCalc);
        Model_SetSlot(&d, MODEL_SLOT_DELETE, &auxDelete);
        Model_RegisterStd(ModelClass_SuspKnC, "Aux", &d);
        gAux.clear();
        gAuxResult = 1;
        gAuxDeleted = false;
        SuspKnC_FMU_Register();
        fmuParams = InfoCreate();
        setSwitches("FREEYZX", "FrW");
        InfoSetString(inf, "SuspF.Kind", "KnCUnit");
        body.mass = 20;
        // Only one of the two mirrored entries is set, so swapped indices in the parameter I_2_1
        // would read 0 instead of 0.5.
        body.I[2][1] = 0.5;
        cfg.SuspNo = 1;
        // Both pointers name the same body, and the other body pointers of cfg stay null; creation
        // has to cope with bodies that are not there.
        cfg.WheelBdy = &body;
        cfg.WCBdyOpp = &body;
    }
    void TearDown() override
    {
        InfoDestroy(fmuParams);
        Model_Cleanup();
        VhclFMU::TearDown();
    }
    // Varies only the joint type and the force frame. The three yes/no switches are fixed, written
    // as 1, yes and 0 to cover both spellings of a set switch.
    void setSwitches(const char* joint, const char* frame)
    {
        InfoSetString(fmuParams, "SuspKnC.DoubleSided", "1");
        InfoSetString(fmuParams, "SuspKnC.Use_qSteer", "yes");
        InfoSetString(fmuParams, "SuspKnC.Use_qCompOpp", "0");
        InfoSetString(fmuParams, "SuspKnC.JointType", joint);
        InfoSetString(fmuParams, "SuspKnC.FrcFrame", frame);
    }
    // Gives nullptr on failure; a successful result must go to SuspKnC_FMU_Delete(). On the way
    // the switches are written into cfg.
    void* create() { return SuspKnC_FMU_New(inf, &cfg, "SuspF", "SuspF."); }

    tInfo* fmuParams = nullptr;
    tMassBody body {};
    tSuspKnCCfg cfg {};
};

TEST_F(SuspKnCFMU, DeclaresBothSidesBodiesAndSwitches)
{
    EXPECT_EQ(count(ModelClass_SuspKnC, FMU_IFVAR_PARAM), 85);
    // Both sides declare the same set: 16 inputs and 51 outputs for Main and again for Opp.
    EXPECT_EQ(count(ModelClass_SuspKnC, FMU_IFVAR_IN), 2 * 16);
    EXPECT_EQ(count(ModelClass_SuspKnC, FMU_IFVAR_OUT), 2 * 51);
    // The added bytes pick a double within an array: 8 is the second (y), 32 the fifth (ry), 40
    // the sixth (rz) and 72 the tenth (Stabi). Parameters have offset 0, as they are bound by
    // address for each instance.
    const struct {
        const char* name;
        int flag;
        const char* unit;
        int offset;
    } cases[] = {
        {"Cfg.SuspNo", FMU_IFVAR_PARAM, "", 0},
        {"Cfg.WCBdy.I_2_1", FMU_IFVAR_PARAM, "kgm2", 0},
        {"Cfg.WheelBdyOpp.G", FMU_IFVAR_PARAM, "N", 0},
        {"Cfg.TwinWheelBdy.pos.z", FMU_IFVAR_PARAM, "m", 0},
        {"Main.Frc2WC.y", FMU_IFVAR_IN, "N", (int)(offsetof(tSuspKnCFMUIO, Main) + offsetof(tSuspKnCIF, Frc2WC) + 8)},
        {"Opp.qppSteer", FMU_IFVAR_IN, "m/s^2", (int)(offsetof(tSuspKnCFMUIO, Opp) + offsetof(tSuspKnCIF, qppSteer))},
        {"Main.Kin.tx", FMU_IFVAR_OUT, "m", (int)(offsetof(tSuspKnCFMUIO, Main) + offsetof(tSuspKnCIF, Kin))},
        {"Main.Com.rz", FMU_IFVAR_OUT, "rad", (int)(offsetof(tSuspKnCFMUIO, Main) + offsetof(tSuspKnCIF, Com) + 40)},
        {"Opp.dqCompOpp.Stabi", FMU_IFVAR_OUT, "",
         (int)(offsetof(tSuspKnCFMUIO, Opp) + offsetof(tSuspKnCIF, dqCompOpp) + 72)},
        {"Opp.dqSteer.ry", FMU_IFVAR_OUT, "rad/m",
         (int)(offsetof(tSuspKnCFMUIO, Opp) + offsetof(tSuspKnCIF, dqSteer) + 32)},
        {"Main.FrcSecSpring", FMU_IFVAR_OUT, "N",
         (int)(offsetof(tSuspKnCFMUIO, Main) + offsetof(tSuspKnCIF, FrcSecSpring))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tFMU_IFVar* v = var(ModelClass_SuspKnC, c.name, c.flag);
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v->Unit, c.unit);
        EXPECT_EQ(v->Offset, c.offset);
    }
    // The configuration pointer inside the interface block must not be visible to the FMU under
    // any flag.
    EXPECT_EQ(var(ModelClass_SuspKnC, "Main.Cfg", ~0), nullptr);
    const tFMU_Proxy* p = FMU_GetProxy(ModelClass_SuspKnC);
    ASSERT_EQ(p->nCfg, 5);
    EXPECT_STREQ(p->Cfg[0].Name, "SuspKnC.DoubleSided");
    EXPECT_STREQ(p->Cfg[4].Name, "SuspKnC.FrcFrame");
}

TEST_F(SuspKnCFMU, SwitchesFromTheFMUParameterFile)
{
    // The spelling is case-sensitive. The joint type is read before the force frame: a bad joint
    // leaves JointType at the -1 set before the call, while a bad frame is found only after
    // JointType has become 0.
    const struct {
        const char* joint;
        const char* frame;
        const char* error;   /* nullptr: New succeeds */
        int jointType, frcFrame;
    } cases[] = {
        {"FREEYZX", "FrW", nullptr, 1, 1},
        {"FREEZXY", "Fr1", nullptr, 0, 2},
        {"FREEZXY", "Fr2", nullptr, 0, 0},
        {"freeyzx", "Fr2", "SuspKnC.JointType: Unexpected value 'freeyzx'", -1, -1},
        {"FREEZXY", "fr1", "SuspKnC.FrcFrame: Unexpected value 'fr1'", 0, -1},
    };
    fmu_double::AddEntry(ModelClass_SuspKnC, "KnCUnit", nullptr, fmuParams);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.joint) + " " + c.frame);
        setSwitches(c.joint, c.frame);
        log->Clear();
        cfg.JointType = cfg.FrcFrame = -1;
        void* A = create();
        EXPECT_EQ(A != nullptr, c.error == nullptr);
        if (c.error) {
            EXPECT_TRUE(log->Has(c.error));
        }
        EXPECT_EQ(cfg.JointType, c.jointType);
        if (!c.error) {
            EXPECT_EQ(cfg.FrcFrame, c.frcFrame);
            EXPECT_EQ(cfg.DoubleSided, 1);
            EXPECT_EQ(cfg.Use_qSteer, 1);
            EXPECT_EQ(cfg.Use_qCompOpp, 0);
        }
        // Also called with the nullptr of the failed cases, which Delete has to accept.
        SuspKnC_FMU_Delete(A);
    }
    EXPECT_EQ(fmu_double::LiveCount(), 0);

    /* a missing switch is reported by its getter and fails the corner */
    InfoRemoveKey(fmuParams, "SuspKnC.Use_qCompOpp");
    log->Clear();
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(log->Has("SuspKnC.Use_qCompOpp"));
}

// Goes through the failures in the order creation meets them: no catalogue entry, an unknown
// auxiliary kind, and an FMU that cannot be created although the auxiliary model already exists.
TEST_F(SuspKnCFMU, NewFailures)
{
    log->Clear();
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(log->Has("Internal error, FMU lookup failed: SuspKnC::KnCUnit"));

    fmu_double::AddEntry(ModelClass_SuspKnC, "KnCUnit", "NoSuchKind", fmuParams);
    log->Clear();
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(log->Has("SuspKnC: Unknown model 'NoSuchKind'"));

    /* the auxiliary instance goes when the FMU cannot be made */
    fmu_double::Reset();
    fmu_double::AddEntry(ModelClass_SuspKnC, "KnCUnit", "Aux", fmuParams);
    fmu_double::FailNew(true);
    EXPECT_EQ(create(), nullptr);
    EXPECT_EQ(gAux.size(), 1u);
    EXPECT_TRUE(gAuxDeleted);
}

TEST_F(SuspKnCFMU, InstanceGetsCopiesOfTheConfiguration)
{
    fmu_double::AddEntry(ModelClass_SuspKnC, "KnCUnit", nullptr, fmuParams);
    void* A = create();
    ASSERT_NE(A, nullptr);
    fmu_double::Instance* rec = fmu_double::Last();
    EXPECT_EQ(rec->prefix, "SuspKnC");
    EXPECT_EQ(rec->dt, 0.002);
    // The user data is one block with the configuration, copies of the bodies and both sides'
    // interface records. The copied configuration points at the bodies inside this block, not at
    // the caller's, so the parameter addresses given to the FMU last as long as the instance.
    auto* io = static_cast<tSuspKnCFMUIO*>(rec->userData);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(rec->addr["Cfg.SuspNo"], &io->Cfg.SuspNo);
    EXPECT_EQ(io->Cfg.SuspNo, 1);
    EXPECT_EQ(io->Cfg.WheelBdy, &io->WheelBdy);
    EXPECT_EQ(io->Cfg.WCBdyOpp, &io->WCBdyOpp);
    EXPECT_EQ(io->Cfg.JointType, 1);
    EXPECT_EQ(*static_cast<double*>(rec->addr["Cfg.WheelBdy.mass"]), 20);
    EXPECT_EQ(*static_cast<double*>(rec->addr["Cfg.WCBdyOpp.I_2_1"]), 0.5);
    // The parameter G is bound to the field weight.
    EXPECT_EQ(rec->addr["Cfg.WCBdyOpp.G"], &io->WCBdyOpp.weight);
    // Equal to the number of declared parameters: the bodies that cfg leaves null have bound
    // addresses too.
    EXPECT_EQ(rec->addr.size(), 85u);
    body.mass = 99;   /* a copy: the FMU keeps what it got at New */
    EXPECT_EQ(io->WheelBdy.mass, 20);
    SuspKnC_FMU_Delete(A);
}

/* The FMU sees both corners' inputs and returns both corners' outputs. */
void stepWritesKin(double mainTx, double oppTx)
{
    // Captures by value, because the step runs long after this function has returned. Adding qComp
    // proves that inputs arrive: 1 + 0.25 = 1.25 for Main and 2 + 0.5 = 2.5 for Opp. FrcSecSpring
    // takes the other side's force, 3000, to show that both sides share one block.
    fmu_double::SetStep([=](fmu_double::Instance&, double, void* p) {
        auto* io = static_cast<tSuspKnCFMUIO*>(p);
        io->Main.Kin[0] = mainTx + io->Main.qComp;
        io->Opp.Kin[0] = oppTx + io->Opp.qComp;
        io->Main.FrcSecSpring = io->Opp.Frc2WC[2];
        return 0;
    });
}

TEST_F(SuspKnCFMU, AuxiliaryModelAroundTheStep)
{
    fmu_double::AddEntry(ModelClass_SuspKnC, "KnCUnit", "Aux", fmuParams);
    stepWritesKin(1, 2);
    tSuspKnCIF IF {}, IFopp {};
    IF.qComp = 0.25;
    IFopp.qComp = 0.5;
    IFopp.Frc2WC[2] = 3000;

    // The auxiliary model is called with code 42 before the step, and its result decides the rest.
    // 2 steps the FMU and calls it again with 43; 1 steps only; 0 skips the step in StartSim but
    // not in Simulate; -1 skips it and is returned as the error.
    const struct {
        int auxResult;
        int state;
        std::vector<int> codes;   /* what the auxiliary kind saw */
        bool stepped;
        int rv;
    } cases[] = {
        {2, SCState_StartSim, {42, 43}, true, 0},
        {1, SCState_StartSim, {42}, true, 0},
        {0, SCState_StartSim, {42}, false, 0},
        {0, SCState_Simulate, {42}, true, 0},
        {-1, SCState_Simulate, {42}, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.auxResult * 100 + c.state);
        gAuxResult = c.auxResult;
        SimCore.State = static_cast<tSCState>(c.state);
        // Cleared so that a skipped step shows as 0 and not as the outputs of the case before.
        IF.Kin[0] = IFopp.Kin[0] = IF.FrcSecSpring = 0;
        // A new instance per case, so the recorded codes and steps start empty, and gAuxResult set
        // above takes effect.
        void* A = create();
        ASSERT_NE(A, nullptr);
        fmu_double::Instance* rec = fmu_double::Last();
        EXPECT_EQ(SuspKnC_FMU_Calc(A, &IF, &IFopp, 0.002), c.rv);
        EXPECT_EQ(gAux.back()->codes, c.codes);
        EXPECT_EQ(rec->stepDt.size(), c.stepped ? 1u : 0u);
        EXPECT_EQ(IF.Kin[0], c.stepped ? 1.25 : 0);
        EXPECT_EQ(IFopp.Kin[0], c.stepped ? 2.5 : 0);
        EXPECT_EQ(IF.FrcSecSpring, c.stepped ? 3000 : 0);
        if (c.codes.size() == 2)   /* the second call sees the FMU's outputs */ {
            EXPECT_EQ(gAux.back()->seenKinTx, (std::vector<double> {0, 1.25}));
        }
        // Still true from the case before, so it is cleared to prove this delete.
        gAuxDeleted = false;
        SuspKnC_FMU_Delete(A);
        EXPECT_TRUE(gAuxDeleted);
    }
    EXPECT_EQ(fmu_double::LiveCount(), 0);
}

TEST_F(SuspKnCFMU, WithoutAuxiliaryModelTheFMUStepsInEveryCycle)
{
    fmu_double::AddEntry(ModelClass_SuspKnC, "KnCUnit", nullptr, fmuParams);
    stepWritesKin(1, 2);
    void* A = create();
    ASSERT_NE(A, nullptr);
    tSuspKnCIF IF {}, IFopp {};
    IF.Cfg = &cfg;
    SimCore.State = SCState_StartSim;
    // With no auxiliary model nothing can hold the step back, so the FMU runs already in StartSim,
    // where a result of 0 would have skipped it.
    EXPECT_EQ(SuspKnC_FMU_Calc(A, &IF, &IFopp, 0.002), 0);
    EXPECT_EQ(IF.Kin[0], 1);
    EXPECT_EQ(IF.Cfg, &cfg);   /* the output copy leaves the input block alone */
    SimCore.State = SCState_Simulate;
    fmu_double::FailSteps(true);
    EXPECT_EQ(SuspKnC_FMU_Calc(A, &IF, &IFopp, 0.002), -1);
    // The failed step is recorded too: one entry from StartSim and one from Simulate.
    EXPECT_EQ(fmu_double::Last()->stepDt, (std::vector<double> {0.002, 0.002}));
    SuspKnC_FMU_Delete(A);
    EXPECT_EQ(fmu_double::LiveCount(), 0);
}

}  // namespace
