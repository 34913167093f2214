/* The dynamic stiffness test of the engine mount: result files, values against the python
 * reference (vehicle/tests/oracle_hydromount.py) and the refusals. */
#include "vehicle/Mount.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "vehicle/Car.h"
#include "vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int XZ[3] = {1, 0, 1};
const int Z[3] = {0, 0, 1};

class MountDynStiffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("ks_dynstiff_" + std::to_string(getpid()) + "_"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", dir.c_str());
        SimCore.SimParam = InfoCreate();
        SimCore.DeltaT = 0.001;
        std::memset(&car.Mount[MOUNT_ENG], 0, sizeof car.Mount[MOUNT_ENG]);
    }
    void TearDown() override
    {
        Mount_DeleteFrcElems();
        std::memset(&car.Mount[MOUNT_ENG], 0, sizeof car.Mount[MOUNT_ENG]);
        InfoDestroy(SimCore.SimParam);
        SimCore.SimParam = nullptr;
        SimCore.Dir.ModelCheck[0] = '\0';
        fs::remove_all(dir);
    }
    /* An engine on a joint of the kind with Coeff elements c, d everywhere. */
    tMount& engine(int kind, double c, double d)
    {
        tMount& m = car.Mount[MOUNT_ENG];
        m.Active = 1;
        m.JointKind = kind;
        auto set = [&](tMountFrcEl& el) {
            el.Kind = MountFrcEl_Coeff;
            el.c = c;
            el.d = d;
            el.cAmplify = el.dAmplify = 1;
        };
        for (tMountGenFrcEl& g : m.GenFrcEl)
            set(g.El);
        for (tMountFrcPoint& p : m.FrcPoint)
            for (tMountFrcEl& el : p.El)
                set(el);
        return m;
    }
    /* Rows of a result file (after its name and unit lines). */
    std::vector<std::vector<double>> rows(const std::string& name)
    {
        std::ifstream in(dir / (name + ".dat"));
        std::string line;
        std::vector<std::vector<double>> out;
        for (int n = 0; std::getline(in, line); n++) {
            if (n < 2)
                continue;
            std::istringstream w(line);
            std::vector<double> r;
            for (double v; w >> v;)
                r.push_back(v);
            out.push_back(r);
        }
        return out;
    }
    std::string info(const std::string& name)
    {
        std::ifstream in(dir / (name + ".dat.info"));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int run(const std::vector<double>& f, const std::vector<double>& a, const int* comps,
            int pointNo = 0, int nSim = 30, int nEval = 1)
    {
        return Mount_DynStiffSim(f.data(), (int)f.size(), a.data(), (int)a.size(), 0.001, nSim,
                                 nEval, pointNo, comps, 3, "DynStiff", "ModelCheck Drive Unit Mount");
    }
    fs::path dir;
};

TEST_F(MountDynStiffTest, LinearElementAgainstTheReference)
{
    const auto ref = fixtureRows("hydromount_dynstiff.dat");
    for (int i = 0; i < 2; i++) {
        const double c = std::stod(ref[i][0]), d = std::stod(ref[i][1]);
        engine(MountJoint_3xFrc, c, d);
        ASSERT_EQ(run({10}, {1}, Z, 2), 0);
        const auto r = rows("DynStiff_COMP_02_AMPL_00");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0][0], 10, 1e-6);
        EXPECT_NEAR(r[0][1], std::stod(ref[i][3]), 1e-3) << d;
        EXPECT_NEAR(r[0][2], std::stod(ref[i][4]), 1e-3) << d;
    }
    /* with d 1000 the force leads by about 32.4 degrees at 118.1 N/mm */
    const auto r = rows("DynStiff_COMP_02_AMPL_00");
    EXPECT_NEAR(r[0][1], 118.1, 0.05);
    EXPECT_NEAR(r[0][2], 32.4, 0.05);
    /* the element keeps the last step's values */
    EXPECT_NE(car.Mount[MOUNT_ENG].FrcPoint[2].El[2].Frc, 0.0);
}

TEST_F(MountDynStiffTest, FilesPerComponentAndAmplitude)
{
    engine(MountJoint_GenFrc, 1e5, 0);
    ASSERT_EQ(run({10}, {1}, XZ, 4), 0);
    for (const char* name : {"DynStiff_COMP_00_AMPL_00", "DynStiff_COMP_02_AMPL_00"}) {
        EXPECT_EQ(rows(name).size(), 1u) << name;
        const std::string i = info(name);
        EXPECT_NE(i.find("ForceElement.No = 1"), std::string::npos) << i;
        EXPECT_NE(i.find("Amplitude.Value = 1"), std::string::npos) << i;
        EXPECT_NE(i.find("Amplitude.Unit = mm"), std::string::npos) << i;
        EXPECT_NE(i.find("Kestrion.Version"), std::string::npos) << i;
    }
    EXPECT_NE(info("DynStiff_COMP_02_AMPL_00").find("ComponentStr = z"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "DynStiff_COMP_01_AMPL_00.dat"));
    EXPECT_NE(car.Mount[MOUNT_ENG].GenFrcEl[0].El.Frc, 0.0);
    EXPECT_EQ(car.Mount[MOUNT_ENG].GenFrcEl[1].El.Frc, 0.0);

    /* three amplitudes and five frequencies: three files of five rows */
    engine(MountJoint_4xFrc, 1e5, 0);
    ASSERT_EQ(run({1, 2, 5, 10, 20}, {0.5, 1, 2}, Z, 3), 0);
    for (int k = 0; k < 3; k++) {
        const auto r = rows("DynStiff_COMP_02_AMPL_0" + std::to_string(k));
        ASSERT_EQ(r.size(), 5u) << k;
        for (const auto& row : r)   /* the sampled extremes miss the peak a little at 20 Hz */
            EXPECT_NEAR(row[1], 100, 0.25);
    }
    EXPECT_NE(info("DynStiff_COMP_02_AMPL_00").find("ForceElement.No = 4"), std::string::npos);
    /* no frequencies: files without rows */
    ASSERT_EQ(run({}, {1}, Z, 0), 0);
    EXPECT_TRUE(rows("DynStiff_COMP_02_AMPL_00").empty());
}

TEST_F(MountDynStiffTest, RigidEngineAndRefusals)
{
    {
        LogCatcher log;
        ASSERT_EQ(run({10}, {1}, Z), 0);
        EXPECT_TRUE(log.has("ModelCheck Drive Unit Mount: Option has no effect for rigid mounting"));
        EXPECT_TRUE(fs::exists(dir / "DriveUnitMount_rigid.dat"));
        EXPECT_NE(info("DriveUnitMount_rigid").find("Kestrion.Version"), std::string::npos);
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().string().find("_COMP_"), std::string::npos);
    }
    engine(MountJoint_3xFrc, 1e5, 0);
    const struct {
        int pointNo, nSim, nEval;
        const char* msg;
    } refused[] = {
        {0, 3, 4, "ModelCheck Drive Unit Mount: 4 evaluated periods, 1 to 3 simulated periods possible"},
        {0, 3, 0, "ModelCheck Drive Unit Mount: 0 evaluated periods"},
        {3, 30, 1, "ModelCheck Drive Unit Mount: Force element 3 not configured (0 to 2)"},
        {-1, 30, 1, "Force element -1 not configured"},
    };
    for (const auto& c : refused) {
        LogCatcher log;
        EXPECT_EQ(run({10}, {1}, Z, c.pointNo, c.nSim, c.nEval), -1) << c.msg;
        EXPECT_TRUE(log.has(c.msg)) << c.msg;
    }
    EXPECT_FALSE(fs::exists(dir / "DynStiff_COMP_02_AMPL_00.dat"));
}

TEST_F(MountDynStiffTest, HydromountFollowsItsTable)
{
    tMount& m = engine(MountJoint_3xFrc, 1e5, 0);
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Eng.Frc.0.Z.Kind", "Hydromount");
    InfoSetString(inf, "Eng.Frc.0.Z.Hydromount.Amplify", "1");
    const char* stat[] = {"-0.01 -2000", "0 0", "0.01 2000", nullptr};
    InfoSetText(inf, "Eng.Frc.0.Z.Hydromount.Static.Data", stat);
    std::vector<std::string> dyn;
    for (const auto& r : fixtureRows("hydromount_repro.dat"))
        dyn.push_back(r[0] + " " + r[1] + " " + r[2] + " " + r[3]);
    std::vector<const char*> p;
    for (const std::string& r : dyn)
        p.push_back(r.c_str());
    p.push_back(nullptr);
    InfoSetText(inf, "Eng.Frc.0.Z.Hydromount.Dynamic.Data", p.data());
    const double load[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, com = 0;
    ASSERT_EQ(Mount_ReadFrcElem(inf, MOUNT_ENG, "Eng.Frc.0.Z", &m.FrcPoint[0].El[2], &com, &com,
                                load, axis, 5 + 2),
              0);
    InfoDestroy(inf);

    std::vector<double> f, want;
    for (const auto& r : fixtureRows("hydromount_dynstiff.dat"))
        if (r[0] == "K") {
            f.push_back(std::stod(r[1]));
            want.push_back(std::stod(r[2]));
        }
    ASSERT_EQ(f.size(), 20u);
    ASSERT_EQ(run(f, {1}, Z, 0), 0);
    const auto r = rows("DynStiff_COMP_02_AMPL_00");
    ASSERT_EQ(r.size(), 20u);
    size_t peak = 0;
    for (size_t i = 0; i < r.size(); i++) {
        EXPECT_NEAR(r[i][1] / want[i], 1.0, 0.1) << f[i] << " Hz";
        if (r[i][1] > r[peak][1])
            peak = i;
    }
    EXPECT_NEAR(f[peak], 12, 1.5);
}

} // namespace
