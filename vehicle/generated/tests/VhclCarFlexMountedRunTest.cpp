/* The flexible-frame variants with mounted bodies in the car's cycle: the helper car of
 * vehicle/tests/carBuild.h on a flexible frame (the rear corners on Fr1B, a stiff damped joint),
 * its mounted bodies on stiff damped generalized-force mounts that the mounts' own step
 * evaluates, run by Car_Calc on the flat road. */
#include "vehicle/Car.h"
#include "vehicle/Mount.h"
#include "vehicle/Vehicle.h"
#include "vehicle/generated/VhclEquations.h"
#include "vehicle/generated/tests/MountTestUtil.h"
#include "vehicle/tests/carBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vhclflexmountedrun {

struct Body {
    int record;
    double mass;        /* kg */
    double joint[3];    /* m, design coordinates; the centre of mass sits on the joint, above
                         * the car's (x 1.0), so that the preloaded springs stay balanced */
};

struct Case {
    const char* name;
    std::vector<Body> bodies;
    void (*dyn)(void);
};

class CarFlexMountedRun : public ::testing::Test, public cartest::CarBuild {
protected:
    void TearDown() override
    {
        teardown();
        VehicleModelId = 0;
        Car_SelectEquations();
    }

    static void splitBody(tCarBodyPart* p, double mass, const double pos[3])
    {
        p->Body = tMassBody{};
        p->Body.mass = mass;
        p->Body.weight = -cartest::G * mass;
        p->Body.I[0][0] = 0.3 * mass;
        p->Body.I[1][1] = p->Body.I[2][2] = 0.8 * mass;
        for (int i = 0; i < 3; i++)
            p->BodyPos0[i] = p->Body.pos[i] = pos[i];
        MassBody_Copy(&p->Mass, &p->Body);
    }

    /* The built car turned into a flexible one with the given bodies elastically mounted. */
    void flexWith(const Case& c)
    {
        double mounted = 0.0;
        for (const Body& b : c.bodies)
            mounted += b.mass;
        extraCornerLoad = mounted * cartest::G / 4;
        ASSERT_EQ(make(), 0);
        VehicleModelId = 1;
        car.Corner[2]->body = car.Corner[3]->body = &car.Fr1B;
        /* the body split into the halves about the same centre of mass (x 1.0): a rear half
         * without mass of its own would leave a mode of almost no inertia to the stiff joint */
        const double posA[3] = {1.5, 0.0, 0.7}, posB[3] = {0.25, 0.0, 0.7};
        splitBody(&car.PartA, 0.6 * cartest::BodyMass, posA);
        splitBody(&car.PartB, 0.4 * cartest::BodyMass, posB);
        tFlexJoint& J = car.FlexJoint;
        J.pos[0] = 1.0;
        J.pos[2] = 0.4;
        J.Kind = 1;
        for (int i = 0; i < 2; i++) {
            J.k[i] = 1e6;      /* N m/rad */
            J.d[i] = 5e3;      /* N m s/rad */
            J.kAmplify[i] = J.dAmplify[i] = 1.0;
        }
        int first = MOUNT_N;
        for (const Body& b : c.bodies) {
            tMount& m = car.Mount[b.record];
            MountTest_Activate(&m, b.joint);
            const double I[3] = {10.0, 20.0, 20.0}, com[3] = {0.0, 0.0, 0.0};
            MountTest_SetBody(&m.RelBody, b.mass, I, com);
            for (int i = 0; i < MOUNT_NGENFRC; i++) {
                tMountFrcEl& e = m.GenFrcEl[i].El;
                e.Kind = MountFrcEl_Coeff;
                e.c = i < 3 ? 2e5 : 2e4;     /* N/m, N m/rad */
                e.d = i < 3 ? 2000 : 200;    /* N s/m, N m s/rad */
                e.cAmplify = e.dAmplify = 1.0;
            }
            first = std::min(first, b.record);
        }
        car.MountFirstActive = first;
        Car_SelectEquations();
    }
};

TEST_F(CarFlexMountedRun, MountedBodiesComeToRestWithTheWholeWeightOnTheTires)
{
    const Case cases[] = {
        {"engine", {{MOUNT_ENG, 150.0, {1.0, 0.0, 0.6}}}, Vhcl_CarFlexEng_MV_Dyn_Calc},
        {"cab and platform",
         {{MOUNT_CAB, 300.0, {1.0, 0.2, 1.2}}, {MOUNT_PLF, 200.0, {1.0, -0.2, 1.0}}},
         Vhcl_CarFlexCab_MV_Dyn_Calc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flexWith(c);
        ASSERT_EQ(Vhcl_MV_Dyn_Calc, c.dyn);
        run(3000);
        EXPECT_LT(std::fabs(car.Fr1.v_0[2]), 1e-4);
        for (int i = 0; i < 2; i++)
            EXPECT_LT(std::fabs(car.FlexJoint.qp[i]), 1e-4) << "joint " << i;
        double mounted = 0.0;
        for (const Body& b : c.bodies) {
            const tMount& m = car.Mount[b.record];
            EXPECT_LT(std::fabs(m.v[2]), 1e-4) << b.record;
            EXPECT_GT(m.t[2], -0.05) << b.record;   /* sagged on its mount, not fallen off */
            EXPECT_LT(m.t[2], 0.0) << b.record;
            mounted += b.mass;
        }
        const double weight = (cartest::BodyMass + 4 * cartest::CornerMass + mounted) * cartest::G;
        EXPECT_NEAR(sumFz(), weight, weight * 5e-3);
        teardown();
    }
}

} // namespace vhclflexmountedrun
