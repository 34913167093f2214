/*
 * The frozen bushing Jacobians in the implicit step, on the smallest description: one body
 * sliding along x against one bushing axis to a fixed point at H. One step must solve
 * (m + h·d + h²·c)·ẍ = c·(H − x) − d·ẋ − h·c·ẋ.
 */
#include "vehicle/SuspMBSBush.h"
#include "vehicle/mbs/Mbs.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace mbs_onebush {

// One block holds state, parameters, bushing and solver arrays, because the description finds
// everything by byte offset from its start. Keep the members plain data, since offsetof and memset
// are both used on it.
struct OneBody {
    double x, xp, xpp;
    double* qRef[1];
    double* qpRef[1];
    double* qppRef[1];
    double A[1], B[1], dQdq[1], dQdqp[1];
    double refRot[9];
    double Tr2Fr0[9];
    double axis[3];
    tMassBody mass;
    tSuspMBS_Pnt pFix, pBody;
    tSuspMBS_Bush bush;
    tMbsWork work;
};
#define OB(f) static_cast<int>(offsetof(OneBody, f))

const tMbsCoordDescr Coord[1] = {{OB(x), OB(xp), OB(xpp)}};
const tMbsBodyDescr Body[1] = {tMbsBodyDescr{.name = "Slider", .parent = MBS_REF,
    .joint = MBS_JOINT_SLIDE, .transCoord = {0, MBS_NONE, MBS_NONE}, .slideAxis = OB(axis),
    .mass = OB(mass), .massMask = MBS_M_MASS, .rotOut = OB(Tr2Fr0)}};
const tMbsPointDescr Points[2] = {{OB(pFix), MBS_REF}, {OB(pBody), 0}};
const tMbsBushDescr Bush[1] = {{OB(bush), MBS_REF, OB(pFix), 0, OB(pBody)}};
const int Elim[1] = {0};
const tMbsDescr Descr = {.kind = "OneBush", .nQ = 1, .coord = Coord, .nBody = 1, .body = Body,
    .nPoint = 2, .point = Points, .nLoad = 0, .load = nullptr, .nBush = 1, .bush = Bush,
    .nPatternExpected = 1, .elimOrder = Elim, .solveRules = MBS_SOLVE_ONE_COPY, .gravity = 0.0,
    .refRot = OB(refRot), .A = OB(A), .B = OB(B), .qppRef = OB(qppRef), .qpRef = OB(qpRef),
    .qRef = OB(qRef), .dQdq = OB(dQdq), .dQdqp = OB(dQdqp)};

TEST(MbsOneBush, ImplicitStepOfOneBushingAxis)
{
    auto plan = std::make_unique<tMbsPlan>();
    ASSERT_EQ(Mbs_Plan(&Descr, plan.get()), 0);
    auto r = std::make_unique<OneBody>();
    // Whatever is not set below stays zero, including the state and pBody's design position. This
    // has to come before Mbs_Bind, as a later clear would wipe whatever binding stores in r.
    std::memset(r.get(), 0, sizeof *r);
    Mbs_Bind(&Descr, r.get());
    const double m = 12.0, c = 4e4, d = 300.0, H = 0.02;
    r->axis[0] = 1.0;
    r->mass.mass = m;
    r->pFix.pDesign[0] = H;
    r->bush.Dir[0].c = c;
    r->bush.k[0] = d;
    // Indices 0, 4 and 8 are the diagonal, so the matrix is the identity and bushing axis 0 lies
    // along x.
    for (int i = 0; i < 9; i++)
        r->bush.TrFrBush2Bdy[i] = i % 4 == 0 ? 1.0 : 0.0;
    Mbs_Jacobians(&Descr, plan.get(), r.get(), &r->work);   /* at rest at x = 0 */
    // The axis force c·(H − x) − d·ẋ has constant slopes, −40000 in x and −300 in ẋ, so exact
    // equality is demanded.
    EXPECT_EQ(r->dQdq[0], -c);
    EXPECT_EQ(r->dQdqp[0], -d);

    // The second case gives (600 + 90 + 12) / (12 + 0.3 + 0.04) = 56.89. The last has h = 0, which
    // leaves plain force over mass, and x beyond H turns the pull around: −400 / 12 = −33.3.
    const struct {
        double x, xp, h;
    } cases[] = {{0.0, 0.0, 1e-3}, {0.005, -0.3, 1e-3}, {-0.01, 0.7, 5e-4}, {0.03, 0.0, 0.0}};
    for (const auto& k : cases) {
        r->x = k.x;
        r->xp = k.xp;
        // Kinematics must follow the new state, and the bushing force must follow the kinematics.
        // The Jacobians are not renewed in the loop: the values taken at x = 0 serve all four
        // cases because the axis is linear.
        Mbs_Kin(&Descr, plan.get(), r.get(), &r->work);
        SuspMBS_BushFrc(&r->bush, &r->pFix, &r->pBody, k.h);
        Mbs_Dyn(&Descr, plan.get(), r.get(), &r->work, k.h, 1.0);
        const double want =
            (c * (H - k.x) - d * k.xp - k.h * c * k.xp) / (m + k.h * d + k.h * k.h * c);
        EXPECT_NEAR(r->xpp, want, 1e-12 * (1.0 + std::fabs(want))) << k.x << " " << k.xp;
    }
}

} // namespace mbs_onebush
