/* The FMU proxies of the powertrain classes against the catalogue and instance test double. */
#include "powertrain/fmu/PTFMU.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/testing/FMUTestDouble.h"
#include "numerics/LinMap.h"
#include "params/Info.h"
#include "powertrain/fmu/ptFMUInt.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Takes the same arguments as std::calloc so it can be assigned to the ptFMU_Calloc hook. A null
// return is how calloc reports exhausted memory, so New takes its out-of-memory path without
// memory really running short.
void* failingCalloc(size_t, size_t)
{
    return nullptr;
}

// Gives each test freshly registered proxies, an empty catalogue and three separate parameter
// sets. A test usually calls offer(), then a New function, and then reads what reached the double
// through fmu_double::Last() or Instances().
class PTFMU : public ::testing::Test {
protected:
    // The order matters: the log capture opens before anything can report, and FMU_Init runs
    // before PowerTrain_Init, which fills the proxies that FMU_GetProxy returns later.
    void SetUp() override
    {
        Log_Reset();
        log.emplace();
        ErrClass_SetWarnLimit(EC_Init, 1000, 1);
        FMU_Init();
        fmu_double::Reset();
        PowerTrain_Init();
        // The cycle step and the component step (DeltaT_Comp, 0.0005) differ on purpose. The dt
        // recorded by an instance therefore shows which of the two its class was given.
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Simulate;
        powerTrain.DeltaT_Comp = 0.0005;
        inf = InfoCreate();
        pinf = InfoCreate();
        vhcl = InfoCreate();
        SimCore.VehicleInf = vhcl;
        /* the keys the readers of common parameters require */
        for (const char* body : {"PowerTrain.PowerSupply.Batt.Bdy.0", "PowerTrain.PowerSupply.Batt.Bdy.1",
                                 "PowerTrain.Motor.Bdy", "PowerTrain.GearBox.Bdy"}) {
            // The body name and the suffix are joined to a full key, for example
            // "PowerTrain.Motor.Bdy.mass". The temporary string lives until the call returns, so
            // passing c_str() is fine here.
            InfoSetString(pinf, (std::string(body) + ".mass").c_str(), "20");
            InfoSetString(pinf, (std::string(body) + ".I").c_str(), "1 1 1");
        }
        InfoSetString(pinf, "PowerTrain.Motor.VoltageLevel", "HV1");
        // The text is an array of lines ended by a null pointer; without that end the reader would
        // run past the array. Both rows carry 100 in the second column, so the map has the same
        // value at 0 and at 1000.
        const char* const map[] = {"0 100", "1000 100", nullptr};
        InfoSetText(pinf, "PowerTrain.Motor.Mot.TrqMap", map);
        InfoSetText(pinf, "PowerTrain.Motor.Gen.TrqMap", map);
        InfoSetString(pinf, "PowerTrain.PTKind", "Generic");
        InfoSetString(pinf, "PowerTrain.GearBox.GBKind", "NoGearBox");
        InfoSetString(pinf, "PowerTrain.GearBox.ClKind", "Friction");
    }
    // GoogleTest also runs this after a fatal assertion has left the test body early. Global
    // changes such as the allocation hook, the simulation state and the vehicle set are therefore
    // undone here and not in the tests.
    void TearDown() override
    {
        ptFMU_Calloc = std::calloc;
        // Cleared before the set is destroyed, so that the global never points at a freed tInfo.
        SimCore.VehicleInf = nullptr;
        InfoDestroy(vhcl);
        InfoDestroy(pinf);
        InfoDestroy(inf);
        fmu_double::Reset();
        FMU_Cleanup();
        SimCore.State = SCState_Unknown;
        ErrClass_ResetDefaults();
        log.reset();
        Log_Reset();
    }

    /* A data set naming kind "<name>" under key, and that FMU in the catalogue. */
    void offer(int cls, const char* key, const char* name)
    {
        // With key "PowerTrain.GearBox" and name "GB" this writes "PowerTrain.GearBox.Kind = GB"
        // into inf, and the catalogue entry then carries the same name "GB". Each entry made here
        // shares pinf, so a pluginfo key set by a test is visible to every FMU it offers.
        InfoSetString(inf, (std::string(key) + ".Kind").c_str(), name);
        fmu_double::AddEntry(cls, name, nullptr, pinf);
    }
    // Reaches New through the registered slot and not by its name, which also covers the
    // registration. F is the plain function type without the pointer and must match the registered
    // function exactly, since calling through a different type is undefined.
    template <class F>
    F* slotNew(int cls) { return Model_SlotFunc<F>(&FMU_GetProxy(cls)->Descr, MODEL_SLOT_NEW); }

    // With all = 0 a variable counts if it has at least one bit of mask; otherwise it needs every
    // bit. A port that is both input and output therefore counts under IN, under OUT and again in
    // the combined count. PTEngineCU, with 10 in, 7 out and 2 both, has 10 + 7 - 2 = 15 distinct
    // ports.
    static int count(int cls, int mask, int all = 0)
    {
        const tFMU_Proxy* p = FMU_GetProxy(cls);
        int n = 0;
        for (int i = 0; i < p->nVar; i++)
            n += all ? ((p->Var[i].Flags & mask) == mask) : ((p->Var[i].Flags & mask) != 0);
        return n;
    }

    tInfo* inf = nullptr;    /* the vehicle data set's class parameters */
    tInfo* pinf = nullptr;   /* the FMU's pluginfo file */
    // Installed as SimCore.VehicleInf. The tests of the pseudo operation state put their switch
    // here and not in inf.
    tInfo* vhcl = nullptr;
    // Optional so that the capture can start after Log_Reset in SetUp and end before the one in
    // TearDown, independent of the fixture's own lifetime.
    std::optional<fmu_double::LogLines> log;
};

/* PowerTrain_Init registers all seventeen proxies with the counts of their tables. */
TEST_F(PTFMU, InitDeclaresEveryClassWithItsCounts)
{
    // The in and out columns include the ports counted in inout. A port added to a class's table,
    // or a changed loop count in it, has to be followed here.
    const struct {
        int cls, param, in, out, inout, docs;
    } rows[] = {
        {ModelClass_PTBattery, 5, 1, 5, 0, 9},       {ModelClass_PTBatteryCU, 8, 24, 16, 11, 0},
        {ModelClass_PTClutch, 1, 5, 6, 0, 1},        {ModelClass_PTControl, 72, 213, 96, 0, 2},
        {ModelClass_PTControlOSM, 10, 14, 3, 0, 0},  {ModelClass_PTEngine, 5, 6, 3, 0, 10},
        {ModelClass_PTEngineCU, 4, 10, 7, 2, 0},     {ModelClass_PTGearBox, 4, 10, 23, 0, 6},
        {ModelClass_PTDriveLine, 14, 20, 53, 0, 10}, {ModelClass_PTDriveLineXWD, 3, 10, 28, 0, 2},
        {ModelClass_PTGenCoupling, 2, 2, 1, 0, 1},   {ModelClass_PTMotor, 4, 4, 3, 0, 8},
        {ModelClass_PTMotorCU, 16, 31, 16, 5, 0},    {ModelClass_PTPowerSupply, 8, 4, 19, 0, 10},
        {ModelClass_PTTransmCU, 23, 156, 37, 31, 1}, {ModelClass_PowerTrain, 16, 33, 42, 0, 9},
        {ModelClass_PowerTrainXWD, 69, 96, 216, 0, 84},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cls);
        const tFMU_Proxy* p = FMU_GetProxy(r.cls);
        // Fatal, because the checks below and count() dereference the proxy.
        ASSERT_TRUE(p && p->Registered);
        EXPECT_EQ(count(r.cls, FMU_IFVAR_PARAM), r.param);
        EXPECT_EQ(count(r.cls, FMU_IFVAR_IN), r.in);
        EXPECT_EQ(count(r.cls, FMU_IFVAR_OUT), r.out);
        EXPECT_EQ(count(r.cls, FMU_IFVAR_IN | FMU_IFVAR_OUT, 1), r.inout);
        EXPECT_EQ(p->nCfg, r.docs);
        /* New, Calc and Delete only, version pair 0 */
        EXPECT_EQ(p->Descr.Version, 0);
        EXPECT_EQ(p->Descr.CompatVersion, 0);
        // Slots are numbered from 1 while the array starts at 0, hence the s - 1 in both loops.
        for (int s = 1; s <= 3; s++)
            EXPECT_NE(p->Descr.Slot[s - 1].Func, nullptr) << s;
        for (int s = 4; s <= MODEL_NSLOTS; s++)
            EXPECT_EQ(p->Descr.Slot[s - 1].Func, nullptr) << s;
    }
    // The capture was opened before PowerTrain_Init ran, so messages from the registration itself
    // are covered as well.
    EXPECT_FALSE(log->Has("redefine"));
}

/* Ports sit at their fields of the interface record; parameters have neither address nor offset. */
TEST_F(PTFMU, PortsPointAtTheirFields)
{
    // The rows pin the mapping from name parts to array indices: FR is wheel 1, RL is 2, RR is 3,
    // and the component ry is element 1 of its vector. Parameters have 0 in the off column because
    // they are bound by address at New and not by a place in the record.
    const struct {
        int cls;
        const char* name;
        int flags;
        const char* unit;
        unsigned type;
        size_t off;
    } rows[] = {
        {ModelClass_PTGearBox, "CfgIF.GBKind", FMU_IFVAR_PARAM, "", DDT_Int, 0},
        {ModelClass_PTGearBox, "Inert_in", FMU_IFVAR_IN, "kgm2", DDT_Double, offsetof(tPTGearBoxIF, Inert_in)},
        {ModelClass_PTGearBox, "set_parkBrake", FMU_IFVAR_IN, "", DDT_Int, offsetof(tPTGearBoxIF, set_parkBrake)},
        {ModelClass_PTGearBox, "ClutchOut.Trq_out", FMU_IFVAR_OUT, "Nm", DDT_Double, offsetof(tPTGearBoxIF, ClutchOut.Trq_out)},
        {ModelClass_PTEngineCU, "Load", FMU_IFVAR_IN | FMU_IFVAR_OUT, "", DDT_Double, offsetof(tPTEngineCUIF, Load)},
        {ModelClass_PTTransmCU, "GearBoxM_Out.GB_m3.set_ParkBrake", FMU_IFVAR_IN | FMU_IFVAR_OUT, "", DDT_Int,
         offsetof(tPTTransmCUIF, GearBoxM_Out[3].set_ParkBrake)},
        {ModelClass_PTMotorCU, "MotorOut.m2.Load", FMU_IFVAR_IN | FMU_IFVAR_OUT, "", DDT_Double, offsetof(tPTMotorCUIF, MotorOut[2].Load)},
        {ModelClass_PTDriveLine, "DriveOut.d1.i_D2W.RL", FMU_IFVAR_OUT, "", DDT_Double, offsetof(tPTDriveLineIF, DriveOut[1].i_D2W[2])},
        {ModelClass_PTDriveLine, "Trq_Supp2BdyEng.ry", FMU_IFVAR_OUT, "Nm", DDT_Double, offsetof(tPTDriveLineIF, Trq_Supp2BdyEng[1])},
        {ModelClass_PTControl, "UserSignal.s1", FMU_IFVAR_IN, "", DDT_Int, offsetof(tPTControlIF, UserSignal[1])},
        {ModelClass_PTControl, "DriveSrcIn.7.Trq_trg", FMU_IFVAR_IN, "Nm", DDT_Double, offsetof(tPTControlIF, DriveSrcIn[7].Trq_trg)},
        {ModelClass_PTControl, "BCU_Status", FMU_IFVAR_IN, "", DDT_Int, offsetof(tPTControlIF, BCU_Status)},
        {ModelClass_PowerTrain, "WheelOut.FR.Trq_Drive", FMU_IFVAR_OUT, "Nm", DDT_Double, offsetof(tPowerTrainIF, WheelOut[1].Trq_Drive)},
        {ModelClass_PowerTrain, "DL_iDiff_mean", FMU_IFVAR_OUT, "", DDT_Double, offsetof(tPowerTrainIF, DL_iDiff_mean)},
        {ModelClass_PowerTrainXWD, "MotorOut.m3.i_M2W.RR", FMU_IFVAR_OUT, "", DDT_Double, offsetof(tPowerTrainXWDIF, MotorOut.m[3].i_M2W[3])},
        {ModelClass_PowerTrainXWD, "DL_iDiff_mean", FMU_IFVAR_OUT, "", DDT_Double, offsetof(tPowerTrainXWDIF, DL_iDiff_mean)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const tFMU_IFVar* v = FMU_FindIFVar(FMU_GetProxy(r.cls)->Var, r.name, r.flags);
        ASSERT_NE(v, nullptr);
        // Compared as a whole and not as a mask, so a port such as Load must carry both direction
        // bits and a pure input must not carry the output bit.
        EXPECT_EQ(v->Flags, r.flags);
        EXPECT_STREQ(v->Unit, r.unit);
        EXPECT_EQ(v->Type, r.type);
        // The interface record is only known when Calc receives it, so a port stores just the
        // offset inside that record.
        EXPECT_EQ(v->Addr, nullptr);
        EXPECT_EQ(v->Offset, (int)r.off);
    }
    /* the fifth wheel, motor and motor gearbox are not coupled */
    for (auto [cls, name] : {std::pair{ModelClass_PowerTrain, "WheelOut.RR2.rot"}, {ModelClass_PTMotorCU, "MotorIn.m4.Trq"},
                             {ModelClass_PTTransmCU, "GearBoxM_In.GB_m4.GearNo"}})
        EXPECT_EQ(FMU_FindIFVar(FMU_GetProxy(cls)->Var, name, FMU_IFVAR_IN | FMU_IFVAR_OUT), nullptr) << name;
}

/* What the plug-interfaces file shows of the proxies. */
TEST_F(PTFMU, PlugInterfacesListPortsBothWaysAndDocumentation)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs that execute at the same time out of each other's directory.
    // The removal that follows clears what an earlier process with the same id may have left
    // behind.
    const fs::path dir = fs::temp_directory_path() / ("ks_ptfmu_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path path = dir / "PlugInterfaces";
    // The directory does not exist at this point, so a result of 0 followed by readable content
    // also shows that the writer creates it.
    ASSERT_EQ(FMU_WritePlugInterfaces(path.c_str(), "test"), 0);
    std::stringstream ss;
    ss << std::ifstream(path).rdbuf();
    const std::string text = ss.str();
    // The whole file is already in text, so the directory can go before the checks, and a failing
    // one leaves nothing behind.
    fs::remove_all(dir);

    // Cuts out one block: from its heading to the next blank line, or to the next line starting
    // with "Modelclass." if that comes first. A missing heading gives an empty string, which makes
    // the later find() checks fail. The newline that ends the last entry is not part of the
    // result, so callers append "\n" where the wanted entry may be the last one.
    const auto section = [&](const std::string& head) {
        const size_t at = text.find(head + ":\n");
        if (at == std::string::npos)
            return std::string();
        const size_t end = text.find("\n\n", at);
        std::string s = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t next = s.find("\nModelclass.", 1);
        return next == std::string::npos ? s : s.substr(0, next);
    };
    const std::string gbIn = section("Modelclass.PTGearBox.FromKS");
    const std::string gbOut = section("Modelclass.PTGearBox.ToKS");
    EXPECT_NE(gbIn.find("\tCfgIF.GBKind \"\"\n"), std::string::npos) << gbIn;
    EXPECT_NE(gbIn.find("\tInert_in \"kgm2\"\n"), std::string::npos) << gbIn;
    EXPECT_NE((gbOut + "\n").find("\tClutchOut.Trq_out \"Nm\"\n"), std::string::npos) << gbOut;
    // Load is input and output at once, so the same line has to appear in both the FromKS and the
    // ToKS block.
    EXPECT_NE((section("Modelclass.PTEngineCU.FromKS") + "\n").find("\tLoad \"\"\n"), std::string::npos);
    EXPECT_NE((section("Modelclass.PTEngineCU.ToKS") + "\n").find("\tLoad \"\"\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.PTGearBox.Param.0.Name = PowerTrain.GearBox.GBKind\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.PTGearBox.Param.0.Kind = string\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.PTGearBox.Param.0.Doc:\n\tSpecifies the gearbox kind.\n"), std::string::npos);
    EXPECT_NE(text.find("Modelclass.PTMotor.Param.3.Kind = text\n"), std::string::npos);
    // Documentation entries are numbered from 0, so 83 is the last of the 84 that the count table
    // expects for this class.
    EXPECT_NE(text.find("Modelclass.PowerTrainXWD.Param.83.Name = PowerTrain.PowerSupply.BattHV.SOC_max\n"), std::string::npos);
}

TEST_F(PTFMU, NewFailsWithoutCatalogueEntryOrWithABadPluginfo)
{
    using tECUNew = void*(tInfo*, tPTEngineCUCfgIF*, const char*);
    // Sets the kind by hand and not through offer(), so the data set names an FMU that the
    // catalogue does not have. The lookup then fails, and its message joins key and kind with
    // "::".
    InfoSetString(inf, "PowerTrain.ECU.Kind", "MyECU");
    tPTEngineCUCfgIF ecu {};
    EXPECT_EQ(slotNew<tECUNew>(ModelClass_PTEngineCU)(inf, &ecu, "PowerTrain.ECU"), nullptr);
    EXPECT_TRUE(log->Has("Internal error, FMU lookup failed: PowerTrain.ECU::MyECU"));
    EXPECT_TRUE(fmu_double::Instances().empty());

    /* the clutch reader refuses the kind before any instance exists */
    offer(ModelClass_PTClutch, "PowerTrain.Clutch", "MyClutch");
    InfoSetString(pinf, "PowerTrain.Clutch.ClKind", "Sticky");
    tPTClutchCfgIF cl {};
    EXPECT_EQ(PTClutch_FMU_New(inf, &cl, "PowerTrain.Clutch", ""), nullptr);
    EXPECT_TRUE(fmu_double::Instances().empty());
    InfoSetString(pinf, "PowerTrain.Clutch.ClKind", "Converter");
    void* inst = PTClutch_FMU_New(inf, &cl, "PowerTrain.Clutch", "");
    ASSERT_NE(inst, nullptr);
    // The text "Converter" from the pluginfo file arrives as the number 3 at the address bound for
    // the FMU. The pointer is read as int32_t because that is the width of an integer variable
    // here.
    EXPECT_EQ(*static_cast<int32_t*>(fmu_double::Last()->addr.at("CfgIF.ClKind")), 3);
    PTClutch_FMU_Delete(inst);

    /* a failing FMU_New */
    fmu_double::FailNew(true);
    // The pluginfo file holds a valid kind again, so the null result can only come from the
    // refused instance.
    EXPECT_EQ(PTClutch_FMU_New(inf, &cl, "PowerTrain.Clutch", ""), nullptr);
}

/* Instance prefixes and step sizes of the member table. */
TEST_F(PTFMU, PrefixesAndSteps)
{
    // Pairs an instance with the function that ends it, so that one loop can delete instances of
    // different classes.
    struct Made {
        void* inst;
        void (*del)(void*);
    };
    tPTBatteryCfg batt {};
    tPTMotorCfgIF mot {};
    tDLGenCplSlot cpl {};
    tPTControlCfgIF ctl {};
    tPTControlOSMCfg osm {};
    tPTBatteryCUCfg bcu {};
    tPTMotorCUCfgIF mcu {};
    // The catalogue entry has to exist before fn() runs, since New looks it up. The New functions
    // take different configuration types, so each row passes its call as a lambda; the delete
    // function is added by the table, which uses only inst from this result.
    const auto make = [&](int cls, const char* key, const char* name, auto fn) {
        offer(cls, key, name);
        return Made {fn(), nullptr};
    };
    // Must be set before the table below is built, because New already runs inside its
    // initialisers. "Lockable" comes back as type 2 in the slot and in the bound value.
    InfoSetString(pinf, "PowerTrain.DL.Cpl.CplType", "Lockable");
    // A braced list is evaluated from left to right, so the instances are created in row order and
    // rows[i] belongs to Instances()[i]. Reordering rows also moves the indices 1 (motor) and 2
    // (coupling) used below. The motor's expected prefix keeps its final dot although New got an
    // empty last argument.
    const struct {
        const char* prefix;
        double dt;
        Made m;
    } rows[] = {
        {"PowerTrain.PowerSupply.BattLV", 0.0005,
         {make(ModelClass_PTBattery, "PowerTrain.PowerSupply.BattLV", "B",
               [&] { return PTBattery_FMU_New(inf, &batt, "PowerTrain.PowerSupply.BattLV", "LV"); }).inst, PTBattery_FMU_Delete}},
        {"PowerTrain.Motor.", 0.0005,
         {make(ModelClass_PTMotor, "PowerTrain.Motor", "M", [&] { return PTMotor_FMU_New(inf, &mot, "PowerTrain.Motor", ""); }).inst,
          PTMotor_FMU_Delete}},
        {"PowerTrain.DL.Cpl.Front", 0.0005,
         {make(ModelClass_PTGenCoupling, "PowerTrain.DL.Cpl.Front", "C",
               [&] { return PTGenCoupling_FMU_New(inf, &cpl, "PowerTrain.DL.Cpl.Front", "PowerTrain.DL.Cpl.Front"); }).inst,
          PTGenCoupling_FMU_Delete}},
        {"PowerTrain.BCU", 0.0005,
         {make(ModelClass_PTBatteryCU, "PowerTrain.BCU", "U", [&] { return PTBatteryCU_FMU_New(inf, &bcu, "PowerTrain.BCU"); }).inst,
          PTBatteryCU_FMU_Delete}},
        {"PowerTrain.MCU", 0.0005,
         {make(ModelClass_PTMotorCU, "PowerTrain.MCU", "V", [&] { return PTMotorCU_FMU_New(inf, &mcu, "PowerTrain.MCU"); }).inst,
          PTMotorCU_FMU_Delete}},
        {"PowerTrain.Control", 0.001,
         {make(ModelClass_PTControl, "PowerTrain.Control", "P", [&] { return PTControl_FMU_New(inf, &ctl, "PowerTrain.Control"); }).inst,
          PTControl_FMU_Delete}},
        {"PowerTrain.ControlOSM", 0.001,
         {make(ModelClass_PTControlOSM, "PowerTrain.ControlOSM", "O",
               [&] { return PTControlOSM_FMU_New(inf, &osm, "PowerTrain.ControlOSM"); }).inst, PTControlOSM_FMU_Delete}},
    };
    // Fatal, since the accesses by index below rely on one instance for each row.
    ASSERT_EQ(fmu_double::Instances().size(), std::size(rows));
    /* the motor's maps belong to the caller (the class glue frees them) */
    EXPECT_EQ(*static_cast<int32_t*>(fmu_double::Instances()[1]->addr.at("CfgIF.Level")), 1);
    // Both map pointers may refer to one map; comparing them first avoids deleting it twice.
    if (mot.Gen.TrqMap != mot.Mot.TrqMap)
        LinMap_Delete(mot.Gen.TrqMap);
    LinMap_Delete(mot.Mot.TrqMap);
    /* the coupling type from the pluginfo file */
    EXPECT_EQ(cpl.CplType, 2);
    EXPECT_EQ(*static_cast<int32_t*>(fmu_double::Instances()[2]->addr.at("CfgIF.CplType")), 2);

    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].prefix);
        ASSERT_NE(rows[i].m.inst, nullptr);
        // The double keeps its record after the instance is deleted, which is what lets the loop
        // check deleted and userData after the call to del.
        const fmu_double::Instance& r = *fmu_double::Instances()[i];
        EXPECT_EQ(r.prefix, rows[i].prefix);
        EXPECT_EQ(r.dt, rows[i].dt);
        EXPECT_EQ(r.suffix, "");
        EXPECT_EQ(r.paramFile, inf);
        rows[i].m.del(rows[i].m.inst);
        EXPECT_TRUE(r.deleted);
        EXPECT_EQ(r.userData, nullptr);
    }
    /* flexible shafts: the component step is -1 */
    powerTrain.DeltaT_Comp = -1;
    // The step is passed on as it is: a negative component step reaches the instance unchanged and
    // is not replaced by the cycle step.
    void* inst = PTBatteryCU_FMU_New(inf, &bcu, "PowerTrain.BCU");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(fmu_double::Last()->dt, -1);
    PTBatteryCU_FMU_Delete(inst);
}

/* Parameters are bound to a copy made at New; a failing step gives -1. */
TEST_F(PTFMU, GearBoxParametersAreACopyOfNew)
{
    offer(ModelClass_PTGearBox, "PowerTrain.GearBox", "GB");
    // The counts follow from the lists: four forward ratios give nFGears = 4 and one backward
    // ratio gives nBGears = 1. The prefix is the key followed directly by New's last argument,
    // "PowerTrain.GearBox" + "2".
    InfoSetString(pinf, "PowerTrain.GearBox.GBKind", "Manual");
    InfoSetString(pinf, "PowerTrain.GearBox.iForwardGears", "3.5 2.1 1.4 1.0");
    InfoSetString(pinf, "PowerTrain.GearBox.iBackwardGears", "-3.2");
    tPTGearBoxCfgIF cfg {};
    void* inst = PTGearBox_FMU_New(inf, &cfg, "PowerTrain.GearBox", "2");
    ASSERT_NE(inst, nullptr);
    fmu_double::Instance& r = *fmu_double::Last();
    EXPECT_EQ(r.prefix, "PowerTrain.GearBox2");
    ASSERT_EQ(r.addr.size(), 4u);
    EXPECT_EQ(cfg.nFGears, 4);
    EXPECT_EQ(*static_cast<int32_t*>(r.addr.at("CfgIF.nFGears")), 4);
    EXPECT_EQ(*static_cast<int32_t*>(r.addr.at("CfgIF.nBGears")), 1);
    EXPECT_EQ(*static_cast<int32_t*>(r.addr.at("CfgIF.GBKind")), GBKind_Manual);
    /* the copy is the user data: its first value after the pseudo-state slot */
    EXPECT_EQ(static_cast<tPTFMUValue*>(r.userData) + 1, r.addr.at("CfgIF.GBKind"));
    // Changing the caller's record after New must not show through the bound address, which still
    // reads 4. A caller may therefore alter or drop its configuration while the instance lives.
    cfg.nFGears = 6;
    EXPECT_EQ(*static_cast<int32_t*>(r.addr.at("CfgIF.nFGears")), 4);

    tPTGearBoxIF IF {};
    EXPECT_EQ(PTGearBox_FMU_Calc(inst, &IF, 0.0005), 0);
    // Whatever the step reports, Calc turns a failure into -1. The failed step is recorded too, so
    // stepDt has two entries.
    fmu_double::FailSteps(true);
    EXPECT_EQ(PTGearBox_FMU_Calc(inst, &IF, 0.0005), -1);
    ASSERT_EQ(r.stepDt.size(), 2u);
    EXPECT_EQ(r.stepDt[0], 0.0005);
    PTGearBox_FMU_Delete(inst);
}

/* Motor control: the motors' configuration values in the copy, doubles and ints at their places. */
TEST_F(PTFMU, MotorControlBindsEachMotorsValues)
{
    offer(ModelClass_PTMotorCU, "PowerTrain.MCU", "MCU");
    tPTMotorCUCfgIF cfg {};
    // Each value differs from its neighbours, with ratios 1, 2, 3 and so on, so a value bound to
    // the wrong motor or read with the wrong type is noticed. The loop fills PT_NMOTORS entries,
    // while the checks cover motors 0 to 3.
    cfg.nMotor = 2;
    cfg.ISG.rotv_Gen_max = 500;
    for (int i = 0; i < PT_NMOTORS; i++)
        cfg.Motor[i].Ratio = 1 + i;
    void* inst = PTMotorCU_FMU_New(inf, &cfg, "PowerTrain.MCU");
    ASSERT_NE(inst, nullptr);
    auto& a = fmu_double::Last()->addr;
    ASSERT_EQ(a.size(), 16u);
    EXPECT_EQ(*static_cast<int32_t*>(a.at("CfgIF.nMotor")), 2);
    EXPECT_EQ(*static_cast<double*>(a.at("CfgIF.ISG.rotv_Gen_max")), 500);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(*static_cast<double*>(a.at("CfgIF.Motor.m" + std::to_string(i) + ".Ratio")), 1 + i);
    PTMotorCU_FMU_Delete(inst);
}

/* A group declares all its rows for one element before the next, each name the group's and the
 * row's, each offset the element's and the field's; New binds looped parameters likewise. */
namespace grouped {
// Element type of the port group. It mixes a double with an int array, so expanding it needs a
// loop inside a loop and two data types.
struct Sub {
    double a;
    int    b[4];
};
struct Machine {
    double r;
};
struct Cfg {
    int     n;
    Machine m[3];
};
// The pointer in front gives s an offset above zero, so a lost base offset would show. Of the
// eight elements of w the table declares only two, which shows that the count comes from the row
// and not from the array.
struct IF {
    Cfg*   cfg;
    Sub    s[2];
    double w[8];
};
// Names and offsets here are relative to one Sub; the group row in Vars adds the prefix and the
// element's place. The %s is filled with wheel names, FL to RR for four elements.
constexpr tPTFMUVar SubRows[] = {
    PTFMU_PORT(Sub, "a", "m", DDT_Double, PTFMU_IN, a),
    PTFMU_PORTS(Sub, "b.%s", "", DDT_Int, PTFMU_OUT, b, 4),
};
constexpr tPTFMUVar MachineRows[] = {PTFMU_PARAM(Machine, "r", "", DDT_Double, r)};
// The order of rows is the order of declaration. They expand to 1 + 3 + 2 * 5 + 2 = 16 variables,
// of which the first four are parameters and take a place in New's copy.
constexpr tPTFMUVar Vars[] = {
    PTFMU_PARAM(Cfg, "CfgIF.n", "", DDT_Int, n),
    PTFMU_SUBS(Cfg, "CfgIF.m%i.", Machine, m, 3, MachineRows),
    PTFMU_SUBS(IF, "S.%i.", Sub, s, 2, SubRows),
    PTFMU_PORTS(IF, "W.w%i", "", DDT_Double, PTFMU_IN, w, 2),
};
constexpr tPTFMUClass Class = {ModelClass_PTControlOSM, "G", "", PTFMU_STEP_CYCLE, nullptr, "G: Out of memory.", Vars, {}, 0};

// Checked at compile time: a looped name needs a conversion and a single one must not have any. Of
// the conversions shown, %i and %s pass and %d does not, and %s is refused for eight elements.
static_assert(ptFMU_NameFits("S.%i.", 2) && ptFMU_NameFits("b.%s", 4) && ptFMU_NameFits("a", 1));
static_assert(!ptFMU_NameFits("b.%s", 8) && !ptFMU_NameFits("S.", 2) && !ptFMU_NameFits("a.%i", 1) &&
              !ptFMU_NameFits("a.%d", 2));
} // namespace grouped

TEST_F(PTFMU, GroupsDeclareEachElementInTurn)
{
    using namespace grouped;
    // Takes over the proxy of PTControlOSM for this test and replaces its variables, as the count
    // below proves. The next SetUp registers the real table again.
    ptFMU_Register(Class, &PTControlOSM_FMU_New, &PTControlOSM_FMU_Calc, &PTControlOSM_FMU_Delete);
    // An offset is the group's base, plus the element index times its size, plus the field. With
    // 8-byte pointers and 4-byte ints a Sub has 24 bytes, so S.1.b.FL lies at 8 + 24 + 8 = 40.
    const struct {
        const char* name;
        int flags;
        size_t off;
    } want[] = {
        {"CfgIF.n", FMU_IFVAR_PARAM, 0},
        {"CfgIF.m0.r", FMU_IFVAR_PARAM, 0},
        {"CfgIF.m1.r", FMU_IFVAR_PARAM, 0},
        {"CfgIF.m2.r", FMU_IFVAR_PARAM, 0},
        {"S.0.a", FMU_IFVAR_IN, offsetof(IF, s[0].a)},
        {"S.0.b.FL", FMU_IFVAR_OUT, offsetof(IF, s[0].b[0])},
        {"S.0.b.FR", FMU_IFVAR_OUT, offsetof(IF, s[0].b[1])},
        {"S.0.b.RL", FMU_IFVAR_OUT, offsetof(IF, s[0].b[2])},
        {"S.0.b.RR", FMU_IFVAR_OUT, offsetof(IF, s[0].b[3])},
        {"S.1.a", FMU_IFVAR_IN, offsetof(IF, s[1].a)},
        {"S.1.b.FL", FMU_IFVAR_OUT, offsetof(IF, s[1].b[0])},
        {"S.1.b.FR", FMU_IFVAR_OUT, offsetof(IF, s[1].b[1])},
        {"S.1.b.RL", FMU_IFVAR_OUT, offsetof(IF, s[1].b[2])},
        {"S.1.b.RR", FMU_IFVAR_OUT, offsetof(IF, s[1].b[3])},
        {"W.w0", FMU_IFVAR_IN, offsetof(IF, w[0])},
        {"W.w1", FMU_IFVAR_IN, offsetof(IF, w[1])},
    };
    const tFMU_Proxy* p = FMU_GetProxy(ModelClass_PTControlOSM);
    // Fatal, because the loop indexes want with the proxy's own count.
    ASSERT_EQ(p->nVar, (int)std::size(want));
    for (int i = 0; i < p->nVar; i++) {
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(p->Var[i].Name, want[i].name);
        EXPECT_EQ(p->Var[i].Flags, want[i].flags);
        EXPECT_EQ(p->Var[i].Offset, (int)want[i].off);
    }
    // Index 4 is S.0.a, the first variable after the four parameters; its unit comes from the row
    // inside the group.
    EXPECT_STREQ(p->Var[4].Unit, "m");

    offer(ModelClass_PTControlOSM, "G", "G");
    Cfg cfg {7, {{1.5}, {2.5}, {3.5}}};
    void* inst = ptFMU_New(Class, inf, &cfg, "G", nullptr);
    ASSERT_NE(inst, nullptr);
    // Slot 0 is reserved for the pseudo state, so n sits in slot 1 and the machines in slots 2 to
    // 4. For i = 2 the value is 1.5 + 2 = 3.5 in slot 4. Integers are read through member i and
    // doubles through member d.
    const auto* copy = static_cast<const tPTFMUValue*>(fmu_double::Last()->userData);
    auto& a = fmu_double::Last()->addr;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a.at("CfgIF.n"), &copy[1].i);
    EXPECT_EQ(copy[1].i, 7);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(a.at("CfgIF.m" + std::to_string(i) + ".r"), &copy[2 + i].d);
        EXPECT_EQ(copy[2 + i].d, 1.5 + i);
    }
    ptFMU_Delete(inst);
}

/* A failed copy: the message, an instance without user data or bindings that Delete still ends. */
TEST_F(PTFMU, OutOfMemoryLeavesAnUnboundInstance)
{
    // Only the copy made by New goes through this hook; the double still creates its instance.
    // That is why New returns a non-null pointer here, and why the caller still has to pass it to
    // Delete.
    ptFMU_Calloc = failingCalloc;
    offer(ModelClass_PTBattery, "PowerTrain.PowerSupply.BattHV", "B");
    tPTBatteryCfg cfg {};
    void* inst = PTBattery_FMU_New(inf, &cfg, "PowerTrain.PowerSupply.BattHV", "HV");
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(log->Has("Battery: Out of memory."));
    fmu_double::Instance& r = *fmu_double::Last();
    EXPECT_EQ(r.userData, nullptr);
    EXPECT_TRUE(r.addr.empty());
    PTBattery_FMU_Delete(inst);
    EXPECT_TRUE(r.deleted);
    EXPECT_EQ(fmu_double::LiveCount(), 0);

    /* the PowerTrain proxy without a copy overwrites nothing */
    InfoSetString(vhcl, "PowerTrain.Idle.UsePseudoOpState", "1");
    offer(ModelClass_PowerTrain, "PowerTrain", "PT");
    tPowerTrainCfgIF pcfg {};
    inst = PowerTrain_FMU_New(inf, &pcfg, "PowerTrain");
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(log->Has("PowerTrain: Out of memory."));
    SimCore.State = SCState_EndIdleGet;
    tPowerTrainIF IF {};
    IF.OperationState = 77;
    EXPECT_EQ(PowerTrain_FMU_Calc(inst, &IF, 0.001), 0);
    EXPECT_EQ(IF.OperationState, 77);
    PowerTrain_FMU_Delete(inst);
}

/* The pseudo operation state outside Simulate, only with the key. */
TEST_F(PTFMU, PowerTrainPseudoOperationState)
{
    offer(ModelClass_PowerTrain, "PowerTrain", "PT");
    // Plays the FMU's part by writing 77 into the record that Calc hands over. A replaced value
    // can thus be told from one the FMU delivered.
    fmu_double::SetStep([](fmu_double::Instance&, double, void* io) {
        static_cast<tPowerTrainIF*>(io)->OperationState = 77;
        return 0;
    });
    const struct {
        const char* key;   /* NULL: absent */
        int state;
        bool replaced;
    } rows[] = {
        {"1", SCState_EndIdleGet, true},
        {"1", SCState_StartSim, true},
        {"1", SCState_Simulate, false},
        {nullptr, SCState_EndIdleGet, false},
        {"0", SCState_EndIdleGet, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key ? row.key : "absent") + " " + std::to_string(row.state));
        // The key must be in place before New. All rows share one vehicle set, so the row without
        // a key has to remove the "1" left by the rows before it.
        if (row.key)
            InfoSetString(vhcl, "PowerTrain.Idle.UsePseudoOpState", row.key);
        else
            InfoRemoveKey(vhcl, "PowerTrain.Idle.UsePseudoOpState");
        tPowerTrainCfgIF cfg {};
        void* inst = PowerTrain_FMU_New(inf, &cfg, "PowerTrain");
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(fmu_double::Last()->dt, 0.001);
        // Set after New and before Calc, since the choice between the FMU's value and the pseudo
        // state depends on the simulation state at each Calc.
        SimCore.State = static_cast<tSCState>(row.state);
        tPowerTrainIF IF {};
        EXPECT_EQ(PowerTrain_FMU_Calc(inst, &IF, 0.001), 0);
        EXPECT_EQ(IF.OperationState, row.replaced ? PowerTrain_GetOperationState() : 77);
        PowerTrain_FMU_Delete(inst);
    }
    // If the real operation state happened to be 77, the replaced and the untouched rows would
    // look alike and the loop would prove nothing.
    ASSERT_NE(PowerTrain_GetOperationState(), 77);
    fmu_double::FailSteps(true);
    tPowerTrainCfgIF cfg {};
    void* inst = PowerTrain_FMU_New(inf, &cfg, "PowerTrain");
    tPowerTrainIF IF {};
    // A failing step gives -1 from this proxy's own Calc as well, just as for the gearbox.
    EXPECT_EQ(PowerTrain_FMU_Calc(inst, &IF, 0.001), -1);
    PowerTrain_FMU_Delete(inst);
}

} // namespace
