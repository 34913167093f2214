/* Force elements of the mounted bodies: reading, default rest deflections, force laws and the
 * user function tables. */
#include "vehicle/Mount.h"

#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/InfoAccess.h"
#include "vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::pair<const char*, const char*>>;

/* Values with line breaks become text keys (tables of several rows). */
void setKeys(tInfo* inf, const Keys& keys)
{
    for (auto& [k, v] : keys) {
        if (std::strchr(v, '\n') == nullptr) {
            InfoSetString(inf, k, v);
            continue;
        }
        std::vector<std::string> lines;
        std::string s = v;
        for (size_t at; (at = s.find('\n')) != std::string::npos; s.erase(0, at + 1))
            lines.push_back(s.substr(0, at));
        lines.push_back(s);
        std::vector<const char*> ptrs;
        for (auto& l : lines)
            ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        InfoSetText(inf, k, ptrs.data());
    }
}

class MountFrcElTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimCore.State = SCState_Unknown;
        ErrClass_SetWarnLimit(EC_Init, 1000, 1);   /* every warning is looked at */
    }
    void TearDown() override
    {
        ErrClass_ResetDefaults();
        release(el);
        SimCore.State = SCState_Unknown;
        InfoDestroy(inf);
    }
    static void release(tMountFrcEl& e)
    {
        LinMap_Delete(e.SpringMap);
        LinMap_Delete(e.DamperMap);
        e.SpringMap = e.DamperMap = nullptr;
    }
    /* Reads the element E of body idx from keys; the load and axis as given. */
    int read(const Keys& keys, int idx, const char* E, int id, const double load[3],
             const double axis[3], double comX = 0, double comY = 0)
    {
        InfoDestroy(inf);
        inf = InfoCreate();
        setKeys(inf, keys);
        release(el);
        std::memset(&el, 0, sizeof el);
        return Mount_ReadFrcElem(inf, idx, E, &el, &comX, &comY, load, axis, id);
    }
    tInfo* inf = nullptr;
    tMountFrcEl el{};
};

const double NoAxis[3] = {0, 0, 0};
const double AxisZ[3] = {0, 0, 1};

TEST_F(MountFrcElTest, DefaultRestDeflectionsByElement)
{
    const double load[3] = {0, 0, 4903};
    const struct {
        Keys keys;
        int idx, id;
        const double* axis;
        double comX, comY;
        double preload, x0;
    } cases[] = {
        /* the weight carried by the spring at rest: 4903 N at l 0 */
        {{{"E.Spring.c", "200000"}, {"E.Damper.d", "1000"}}, MOUNT_CAB, 2, NoAxis, 0, 0, 4903,
         0.024515},
        {{{"E.Spring.c", "200000"}, {"E.Damper.d", "1"}, {"E.Spring.x0", "0.01"}}, MOUNT_CAB, 2,
         NoAxis, 0, 0, 4903, 0.01},
        {{{"E.Spring.c", "0"}, {"E.Damper.d", "1"}}, MOUNT_CAB, 3, NoAxis, 0.3, 0.2, 4903, 0},
        {{{"E.Spring.c", "1000"}, {"E.Damper.d", "1"}}, MOUNT_CAB, 3, NoAxis, 0.3, 0.2, 4903,
         -4903 * 0.2 / 1000},
        {{{"E.Kind", "DVA"}, {"E.Spring.c", "1000"}, {"E.Damper.d", "1"}}, MOUNT_ENG, 4, NoAxis,
         0.3, 0.2, 4903, -4903 * 0.3 / 1000},
        {{{"E.Spring.c", "1000"}, {"E.Damper.d", "1"}}, MOUNT_PLF, 0, NoAxis, 0.3, 0.2, 4903, 0},
        /* point elements: a share of the axis' z, not the load */
        {{{"E.Spring.c", "1000"}, {"E.Damper.d", "1"}}, MOUNT_CAB, 7, AxisZ, 0, 0, 4903, 0.2},
        {{{"E.Spring.c", "1000"}, {"E.Damper.d", "1"}}, MOUNT_PLF, 19, AxisZ, 0, 0, 4903, 0.2},
        {{{"E.Spring.c", "1000"}, {"E.Damper.d", "1"}}, MOUNT_ENG, 5, AxisZ, 0, 0, 4903, 0.1},
        /* a curve's stiffness is its slope at 0: 2000 N/m */
        {{{"E.Kind", "Curve"}, {"E.Spring.Data", "-1 -2000\n1 2000"}, {"E.Damper.Data", "-1 -5\n1 5"}},
         MOUNT_CAB, 2, NoAxis, 0, 0, 4903, 4903.0 / 2000},
    };
    for (const auto& c : cases) {
        LogCatcher log;
        ASSERT_EQ(read(c.keys, c.idx, "E", c.id, load, c.axis, c.comX, c.comY), 0) << c.id;
        EXPECT_NEAR(el.Preload, c.preload, 1e-9) << c.id;
        EXPECT_NEAR(el.x0, c.x0, 1e-12) << c.id;
        EXPECT_DOUBLE_EQ(el.cAmplify, 1.0);
        EXPECT_DOUBLE_EQ(el.dAmplify, 1.0);
        EXPECT_TRUE(LogCatcher::text().empty()) << LogCatcher::text();
    }
    /* Frc_Z at rest carries the weight. */
    ASSERT_EQ(read({{"E.Spring.c", "200000"}, {"E.Damper.d", "1000"}}, MOUNT_CAB, "E", 2, load,
                   NoAxis), 0);
    Mount_FrcElCalc(&el, 0, 0, 0.001);
    EXPECT_NEAR(el.Frc, 4903, 1e-9);
}

TEST_F(MountFrcElTest, PointPreloadIsTheLoadAlongTheAxis)
{
    const double load[3] = {0, 0, 1000};
    const double axis[3] = {0, 0.6, 0.8};
    ASSERT_EQ(read({{"E.Spring.c", "1"}, {"E.Damper.d", "1"}}, MOUNT_CAB, "E", 10, load, axis), 0);
    EXPECT_DOUBLE_EQ(el.Preload, 800);
    EXPECT_DOUBLE_EQ(el.x0, 0.8 * 0.2);
}

TEST_F(MountFrcElTest, ReadFailuresAndWarnings)
{
    const double load[3] = {0, 0, 100};
    {   /* falling deflections: the spring map fails, the damper table is read all the same */
        LogCatcher log;
        EXPECT_EQ(read({{"Cab.Frc_Z.Kind", "Curve"}, {"Cab.Frc_Z.Spring.Data", "1 0\n0 10"},
                        {"Cab.Frc_Z.Damper.Data", "-1 -5\n1 5"}},
                       MOUNT_CAB, "Cab.Frc_Z", 2, load, NoAxis), -1);
        EXPECT_TRUE(log.has("Can't initalize characteristic 'Cab.Frc_Z.Spring.Data'"));
        EXPECT_EQ(el.SpringMap, nullptr);
        EXPECT_NE(el.DamperMap, nullptr);
        EXPECT_DOUBLE_EQ(el.x0, 0.0);   /* no stiffness known */
    }
    {
        LogCatcher log;
        EXPECT_EQ(read({{"E.Kind", "Curve"}, {"E.Spring.Data", "-1 -5\n1 5"}}, MOUNT_CAB, "E", 2,
                       load, NoAxis), -1);
        EXPECT_TRUE(log.has("Missing characteristic 'E.Damper.Data'"));
    }
    {   /* falling characteristics are reported, the read goes on */
        LogCatcher log;
        const int nErr = Log_nError;
        EXPECT_EQ(read({{"E.Kind", "Curve"}, {"E.Spring.Data", "-1 5\n1 -5"},
                        {"E.Damper.Data", "-1 5\n1 -5"}}, MOUNT_CAB, "E", 2, load, NoAxis), 0);
        EXPECT_TRUE(log.has("Characteristic 'E.Spring.Data' with negative stiffness"));
        EXPECT_TRUE(log.has("Characteristic 'E.Damper.Data' with negative damping"));
        EXPECT_EQ(Log_nError - nErr, 2);
    }
    {   /* negative coefficients are logged and kept */
        LogCatcher log;
        EXPECT_EQ(read({{"E.Spring.c", "-10"}, {"E.Damper.d", "-2"}}, MOUNT_CAB, "E", 0, load,
                       NoAxis), 0);
        EXPECT_TRUE(log.has("Force element E with negative stiffness"));
        EXPECT_TRUE(log.has("Force element E with negative damping"));
        EXPECT_EQ(el.c, -10);
        EXPECT_EQ(el.d, -2);
    }
    {   /* the kind defaults to Coeff, whose coefficients are required */
        LogCatcher log;
        const int nErr = iGetErrorCount();
        EXPECT_EQ(read({}, MOUNT_CAB, "E", 0, load, NoAxis), 0);
        EXPECT_EQ(el.Kind, MountFrcEl_Coeff);
        EXPECT_EQ(iGetErrorCount() - nErr, 2);
        EXPECT_TRUE(log.has("E.Spring.c"));
        EXPECT_TRUE(log.has("E.Damper.d"));
    }
    const struct {
        const char* kind;
        int id;
    } coeffKinds[] = {{"Hydromount", 4}, {"Hydromount", 0}, {"coeff", 9}, {"Spring", 2}};
    for (const auto& c : coeffKinds) {
        LogCatcher log;
        EXPECT_EQ(read({{"E.Kind", c.kind}, {"E.Spring.c", "1"}, {"E.Damper.d", "1"}}, MOUNT_ENG,
                       "E", c.id, load, c.id > 4 ? AxisZ : NoAxis), 0);
        EXPECT_EQ(el.Kind, MountFrcEl_Coeff) << c.kind;
        EXPECT_TRUE(log.has(std::string("No supported kind '") + c.kind +
                            "' for force element E. 'Coeff' is taken"));
    }
    {   /* a point element may be a hydromount; none can be made yet */
        LogCatcher log;
        EXPECT_EQ(read({{"E.Kind", "Hydromount"}}, MOUNT_ENG, "E", 5, load, AxisZ), -1);
        EXPECT_EQ(el.Kind, MountFrcEl_Hydromount);
        EXPECT_EQ(el.Hydromount, nullptr);
        EXPECT_GT(LogCatcher::text().size(), 0u);
    }
}

TEST_F(MountFrcElTest, ForceLaws)
{
    const double load[3] = {0, 0, 0};
    ASSERT_EQ(read({{"E.Spring.c", "1000"}, {"E.Damper.d", "50"}, {"E.Spring.x0", "0.01"},
                    {"E.Spring.Amplify", "2"}, {"E.Damper.Amplify", "3"}},
                   MOUNT_CAB, "E", 0, load, NoAxis), 0);
    Mount_FrcElCalc(&el, 0.03, 0.2, 0.001);
    EXPECT_NEAR(el.Frc, (0.01 - 0.03) * 1000 * 2 - 0.2 * 50 * 3, 1e-9);

    /* Curve: linear between the points and beyond both ends */
    ASSERT_EQ(read({{"E.Kind", "Curve"}, {"E.Spring.Data", "-0.01 -100\n0 0\n0.01 300"},
                    {"E.Damper.Data", "-1 -10\n1 10"}, {"E.Spring.Amplify", "2"},
                    {"E.Spring.x0", "0"}},
                   MOUNT_CAB, "E", 0, load, NoAxis), 0);
    const struct { double l, v, frc; } curve[] = {
        {-0.005, 0, 2 * 150}, {0.005, 0, 2 * -50}, {-0.02, 0, 2 * 600}, {0.02, 0, 2 * -200},
        {0, 2, -20}, {0, -0.5, 5},
    };
    for (const auto& c : curve) {
        Mount_FrcElCalc(&el, c.l, c.v, 0.001);
        EXPECT_NEAR(el.Frc, c.frc, 1e-3) << c.l << " " << c.v;
    }
}

TEST_F(MountFrcElTest, DVAKeepsTheWrittenForceOnlyInSimulate)
{
    const double load[3] = {0, 0, 0};
    ASSERT_EQ(read({{"E.Kind", "DVA"}, {"E.Spring.c", "1000"}, {"E.Damper.d", "10"},
                    {"E.Spring.x0", "0"}}, MOUNT_CAB, "E", 1, load, NoAxis), 0);
    SimCore.State = SCState_StartSim;
    Mount_FrcElCalc(&el, 0.01, 0, 0.001);
    EXPECT_DOUBLE_EQ(el.Frc, -10);
    SimCore.State = SCState_Simulate;
    el.Frc = 123;   /* written through the quantity */
    for (int i = 0; i < 3; i++)
        Mount_FrcElCalc(&el, 0.05 * i, 1, 0.001);
    EXPECT_DOUBLE_EQ(el.Frc, 123);
    SimCore.State = SCState_End;
    Mount_FrcElCalc(&el, 0.01, 0, 0.001);
    EXPECT_DOUBLE_EQ(el.Frc, -10);
}

double userLaw(double dt, double l, double v)
{
    return 1000 * dt + 10 * l + v;
}

double otherLaw(double, double, double)
{
    return -1;
}

TEST_F(MountFrcElTest, UserFunctionsByBodyAndId)
{
    const double load[3] = {0, 0, 0};
    {   /* without a function the force stays where it is */
        ASSERT_EQ(read({{"E.Kind", "User"}}, MOUNT_PLF, "E", 3, load, NoAxis), 0);
        for (int i = 0; i < 5; i++)
            Mount_FrcElCalc(&el, 0.1 * i, i, 0.001);
        EXPECT_EQ(el.Frc, 0.0);
    }
    {
        LogCatcher log;
        Set_UserEngFrcElFunc(otherLaw, 20);
        EXPECT_TRUE(log.has("Set_UserEngFrcElFunc: force element Id 20 not supported"));
        Set_UserCabFrcElFunc(otherLaw, -1);
        EXPECT_TRUE(log.has("Set_UserCabFrcElFunc: force element Id -1 not supported"));
        Set_UserPlfFrcElFunc(nullptr, 40);   /* nothing to install: ignored */
        EXPECT_FALSE(log.has("Set_UserPlfFrcElFunc"));
    }
    Set_UserEngFrcElFunc(userLaw, 19);
    ASSERT_EQ(read({{"Eng.Frc.4.Z.Kind", "User"}}, MOUNT_ENG, "Eng.Frc.4.Z", 19, load, AxisZ), 0);
    EXPECT_EQ(el.UserFunc, &userLaw);
    Mount_FrcElCalc(&el, 0.5, 2, 0.002);
    EXPECT_DOUBLE_EQ(el.Frc, 2 + 5 + 2);
    /* the tables are per body */
    ASSERT_EQ(read({{"E.Kind", "User"}}, MOUNT_PLF, "E", 19, load, AxisZ), 0);
    EXPECT_EQ(el.UserFunc, nullptr);
    Set_UserEngFrcElFunc(otherLaw, 19);   /* replaced; taken at the next read */
    ASSERT_EQ(read({{"E.Kind", "User"}}, MOUNT_ENG, "E", 19, load, AxisZ), 0);
    EXPECT_EQ(el.UserFunc, &otherLaw);
}

} // namespace
