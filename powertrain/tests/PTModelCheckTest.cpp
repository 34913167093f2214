/* The powertrain model check: its selection, the skipped kinds, a powertrain that never reaches
 * Drive, and the drive-force characteristic of the demo car on the rig (its files, the power
 * balance of every line, the forward maximum from the engine's full load and the drive line's
 * efficiencies, no backward file without a backward gear). */
#include "powertrain/tests/ptTestKinds.h"

#include "maneuver/DrivMan.h"
#include "maneuver/VehicleControl.h"
#include "maneuver/VhclOperator.h"
#include "quantities/ModelCheck.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace ptmctest {

struct tDat {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
    int col(const std::string& n) const
    {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == n)
                return static_cast<int>(i);
        return -1;
    }
};

/* An ascii data file: the names, a line of units, then the samples. */
tDat readDat(const fs::path& p)
{
    tDat d;
    std::ifstream in(p);
    std::string line;
    for (int n = 0; std::getline(in, line); n++) {
        std::istringstream ls(line);
        if (n == 0) {
            for (std::string w; ls >> w;)
                d.names.push_back(w);
            continue;
        }
        std::vector<double> r;
        for (double v; ls >> v;)
            r.push_back(v);
        if (!r.empty() && r.size() == d.names.size())
            d.rows.push_back(r);
    }
    return d;
}

/* A selection object with the given "key = value" pairs. */
struct Sel {
    Sel(std::initializer_list<std::pair<const char*, const char*>> keys) : inf(InfoCreate())
    {
        for (const auto& k : keys)
            InfoSetString(inf, k.first, k.second);
    }
    ~Sel() { InfoDestroy(inf); }
    Sel(const Sel&) = delete;
    Sel& operator=(const Sel&) = delete;
    tInfo* inf;
};

class PTModelCheck : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        dir_ = fs::temp_directory_path() / ("ks_ptmc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", dir_.string().c_str());
        SimCore.State = SCState_Start;
    }
    void TearDown() override
    {
        VhclOperator_Delete();
        SimCore.Dir.ModelCheck[0] = '\0';
        if (!HasFailure())
            fs::remove_all(dir_);
        PTFixture::TearDown();
    }
    /* the program's rig without the vehicle's masses */
    static tPTModelCheckRig rig(void)
    {
        return {VehicleControl_Calc, VhclOperator_Calc, &drivMan.GearBox, nullptr, nullptr};
    }
    fs::path dir_;
};

TEST_F(PTModelCheck, SelectionAndSkippedKinds)
{
    PTParams p;
    p.genericKeys();
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
    struct Case {
        std::vector<std::pair<const char*, const char*>> keys;
        int ptKind;
        int run;   /* PowerTrain_ModelCheck_Run */
    } const cases[] = {
        {{{"EngineTrq.DoIt", "0"}}, PTKind_Generic, 1},
        {{{"EngineTrq.DoIt", "0"}, {"PowerTrain.DoIt", "0"}}, PTKind_Generic, 1},
        {{{"PowerTrain.DoIt", "1"}}, PTKind_HEV_Any, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ptKind);
        tInfo* sel = InfoCreate();
        for (const auto& k : c.keys)
            InfoSetString(sel, k.first, k.second);
        powerTrain.PT.CfgIF.PTKind = c.ptKind;
        Tk.trace.clear();
        EXPECT_EQ(PowerTrain_ModelCheck_Run(sel, rig()), c.run);
        EXPECT_EQ(PowerTrain_ModelCheck(sel, rig()), 0);
        EXPECT_TRUE(Tk.trace.empty());   /* nothing was stepped */
        EXPECT_TRUE(fs::is_empty(dir_));
        InfoDestroy(sel);
    }
}

TEST_F(PTModelCheck, RigWithoutVehicleControlFails)
{
    /* a rig without the vehicle control must not report a characteristic */
    PTParams p;
    p.genericKeys();
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
    Sel sel{{"PowerTrain.DoIt", "1"}};
    Tk.trace.clear();
    tPTModelCheckRig partial = rig();
    partial.GearBox = nullptr;
    for (const tPTModelCheckRig& r : {tPTModelCheckRig{}, partial}) {
        EXPECT_EQ(PowerTrain_ModelCheck_Run(sel.inf, r), -1);
        EXPECT_EQ(PowerTrain_ModelCheck_DriveChar(8, 1, 2.0, r), -1);
    }
    EXPECT_TRUE(log.has("ModelCheck PowerTrain failed: no vehicle control given for the rig")) << log.all();
    EXPECT_TRUE(Tk.trace.empty());   /* nothing was stepped */
    EXPECT_EQ(Vehicle.PTModelCheck, 0);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(PTModelCheck, PowerTrainThatCannotStart)
{
    /* the test control unit never leaves the state it was given */
    PTParams p;
    p.genericKeys();
    PTLog log;
    ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
    const double rotv0 = PowerTrain.ClutchIF.rotv_in = 12.5;
    Sel sel{{"PowerTrain.DoIt", "1"}, {"PowerTrain.T_limit", "0.02"}};
    EXPECT_EQ(PowerTrain_ModelCheck(sel.inf, rig()), -1);
    EXPECT_TRUE(log.has("ModelCheck PowerTrain failed: PT could not be started")) << log.all();
    EXPECT_EQ(Vehicle.PTModelCheck, 0);
    EXPECT_EQ(PowerTrain.ClutchIF.rotv_in, rotv0);   /* the powertrain record is restored */
    EXPECT_FALSE(Tk.trace.empty());
}

/* The demo car's powertrain with its own kinds, alone on the rig. */
class PTModelCheckDemo : public PTModelCheck {
protected:
    void SetUp() override
    {
        PTModelCheck::SetUp();
        Model_Init();
        PowerTrain_RegisterAll();
        VhclOperator_Register_ZOROperator();
        for (int i = 0; i < 4; i++)
            Vehicle.WhlIyy[i] = 1.0;
        Vehicle.BodyMassCopy = 1160.0;
        for (auto& l : drivMan.GearBox.LimitF)
            l = {4500 * PT_Rpm, 1500 * PT_Rpm};
        for (auto& l : drivMan.GearBox.LimitB)
            l = {4500 * PT_Rpm, 1500 * PT_Rpm};
        tr_ = InfoCreate();
    }
    void TearDown() override
    {
        PTModelCheck::TearDown();
        InfoDestroy(tr_);
    }
    /* The demo car's powertrain, optionally without the backward gear, and the operator that
     * switches it on and off (it takes the gearbox kind from the vehicle). */
    void newDemo(PTParams& p, bool backward, PTLog& log)
    {
        ASSERT_EQ(InfoRead(nullptr, p.inf, KS_TEST_DATA_DIR "/../../../examples/demo/Data/Vehicle/DemoCar"), 0);
        if (!backward)
            InfoSetString(p.inf, "PowerTrain.GearBox.iBackwardGears", "");
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
        ASSERT_EQ(VhclOperator_New(tr_), 0) << log.all();
    }
    static constexpr double PT_Rpm = 0.104719755;
    tInfo* tr_ = nullptr;
};

TEST_F(PTModelCheckDemo, DriveForceCharacteristic)
{
    PTParams p;
    PTLog log;
    newDemo(p, true, log);
    Sel sel{{"PowerTrain.DoIt", "1"}};
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(PowerTrain_ModelCheck(sel.inf, rig()), 0) << log.all();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("wall_s", std::to_string(wall));
    std::printf("[ PTModelCheckDemo ] drive-force characteristic of DemoCar: %.2f s wall time\n", wall);
    EXPECT_EQ(log.errors(), 0) << log.all();

    double maxFwd = 0.0, maxBack = 0.0;
    for (const char* dirName : {"for", "back"}) {
        SCOPED_TRACE(dirName);
        const fs::path f = dir_ / (std::string("PowerTrain_Engine_") + dirName + ".dat");
        ASSERT_TRUE(fs::exists(f));
        PTParams info;
        ASSERT_EQ(InfoRead(nullptr, info.inf, (f.string() + ".info").c_str()), 0);
        EXPECT_EQ(iGetDoubleDef(info.inf, "Vehicle.MassTotal", 0.0), 1160.0);
        const tDat d = readDat(f);
        const int cv = d.col("vVehicle"), cf = d.col("Frc_drive"), cp = d.col("Pwr_drive");
        ASSERT_TRUE(cv >= 0 && cf >= 0 && cp >= 0);
        ASSERT_GE(d.rows.size(), 5u);
        for (const auto& r : d.rows) {
            EXPECT_NEAR(r[cf] * r[cv] / 3.6, 1000.0 * r[cp], 1e-5 * 1000.0 * r[cp] + 1e-3) << r[cv];
            EXPECT_LE(r[cv], 125.0 * 3.6);
            double& peak = dirName[0] == 'f' ? maxFwd : maxBack;
            peak = std::max(peak, std::fabs(r[cp]));
        }
    }
    /* the engine's 81.58 kW at 6008 rpm through the gearbox (0.97) and the differential (0.98) */
    EXPECT_NEAR(maxFwd, 77.55, 0.5);
    /* the same engine through the same losses in reverse: no more power than forwards */
    EXPECT_GT(maxBack, 0.5 * maxFwd);
    EXPECT_LE(maxBack, maxFwd + 0.01);
    EXPECT_EQ(Vehicle.PTModelCheck, 0);
}

TEST_F(PTModelCheckDemo, NoBackwardGearNoBackwardFile)
{
    PTParams p;
    PTLog log;
    newDemo(p, false, log);
    ASSERT_EQ(powerTrain.PT.CfgIF.nBGears, 0);
    /* a short forward sweep is enough here */
    Sel sel{{"PowerTrain.DoIt", "1"}, {"PowerTrain.dVel", "20"}};
    ASSERT_EQ(PowerTrain_ModelCheck(sel.inf, rig()), 0) << log.all();
    EXPECT_TRUE(fs::exists(dir_ / "PowerTrain_Engine_for.dat"));
    EXPECT_FALSE(fs::exists(dir_ / "PowerTrain_Engine_back.dat"));
}

TEST_F(PTModelCheckDemo, RigMassFromTheVehicleMasses)
{
    /* the car's body 1500 kg, the trailers 600 and 400 kg; the configuration summary's 1160 */
    static double carMass;
    tPTModelCheckRig withMasses = rig();
    withMasses.CarMass = [] { return carMass; };
    withMasses.TrailerMass = [](int k) { return k == 0 ? 600.0 : 400.0; };
    struct Case {
        bool masses;
        int kind;
        double car;
        int attached, nTrailer;
        double mass;
    } const cases[] = {
        {false, VhclKind_BuiltIn, 1500.0, 1, 2, 1160.0},
        {true, VhclKind_BuiltIn, 1500.0, 0, 2, 1500.0},
        {true, VhclKind_BuiltIn, 1500.0, 1, 2, 2500.0},
        {true, VhclKind_BuiltIn, 0.0, 1, 1, 1760.0},      /* no car body yet: the summary's */
        {true, VhclKind_Model, 1500.0, 1, 1, 1760.0},     /* a vehicle-class model: the summary's */
    };
    PTParams p;
    PTLog log;
    newDemo(p, false, log);
    Sel sel{{"PowerTrain.DoIt", "1"}, {"PowerTrain.dVel", "20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        carMass = c.car;
        Vehicle.KindUsed = c.kind;
        SimCore.TrailerAttached = c.attached;
        Vehicle_nTrailer = c.nTrailer;
        ASSERT_EQ(PowerTrain_ModelCheck(sel.inf, c.masses ? withMasses : rig()), 0) << log.all();
        PTParams info;
        ASSERT_EQ(InfoRead(nullptr, info.inf, (dir_ / "PowerTrain_Engine_for.dat.info").string().c_str()), 0);
        EXPECT_EQ(iGetDoubleDef(info.inf, "Vehicle.MassTotal", 0.0), c.mass);
    }
    SimCore.TrailerAttached = 0;
    Vehicle_nTrailer = 0;
}

} // namespace ptmctest
