/* The multibody bushing: reading and its errors, frame, forces, angles, the reduced parts,
 * quantities and print; and the shared helpers beside the map evaluation. */
#include "numerics/MData.h"
#include "numerics/MassBody.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/SuspMBSMap.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Row-major like every 3x3 matrix in these tests: element (i, j) sits at 3 * i + j. It is at
// namespace scope because the points keep a pointer to it, not a copy.
const double Id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void rotX(double a, double* M)
{
    const double c = std::cos(a), s = std::sin(a);
    const double R[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    std::memcpy(M, R, sizeof R);
}
void rotY(double a, double* M)
{
    const double c = std::cos(a), s = std::sin(a);
    const double R[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    std::memcpy(M, R, sizeof R);
}
void rotZ(double a, double* M)
{
    const double c = std::cos(a), s = std::sin(a);
    const double R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    std::memcpy(M, R, sizeof R);
}
// The product is built in m and copied out last, so o may be A or B. zxy and the random-frame loop
// rely on that when they multiply in place.
void mul(const double* A, const double* B, double* o)
{
    double m[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
    std::memcpy(o, m, sizeof m);
}
// Writes straight into o, so o must not be A: in place, o[3] = A[1] would destroy A[3] before it
// had been moved to o[1].
void transpose(const double* A, double* o)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            o[3 * j + i] = A[3 * i + j];
}
/* Rz(z) Rx(x) Ry(y): the order of the bushing angles */
void zxy(double x, double y, double z, double* M)
{
    double a[9], b[9], c[9];
    rotZ(z, a);
    rotX(x, b);
    rotY(y, c);
    mul(a, b, M);
    mul(M, c, M);
}

// Each test starts from a fresh tInfo and a zeroed bushing with linear springs, damping and a
// frame that is the identity: the axis point lies on x and the plane point on y. No rotational
// keys are set, so a test that wants torques has to add cT itself.
class SuspMBSBush : public ::testing::Test {
protected:
    void SetUp() override
    {
        inf = InfoCreate();
        // b has no initialiser, so without this its map pointers would be indeterminate when
        // TearDown passes them to SuspMBS_FreeBushMaps.
        std::memset(&b, 0, sizeof b);
        set("WishLowL.BushF2Sub.c_x", "1000");
        set("WishLowL.BushF2Sub.c_y", "2000");
        set("WishLowL.BushF2Sub.c_z", "3000");
        set("WishLowL.BushF2Sub.k", "10 20 30");
        set("WishLowL.BushF2Sub.pos", "0 0 0");
        set("WishLowL.BushF2Sub.pntaxis", "1 0 0");
        set("WishLowL.BushF2Sub.pntplane", "0 1 0");
    }
    void TearDown() override
    {
        // Runs even when a failed ASSERT has left the test body early, so a characteristic read by
        // then is still released.
        SuspMBS_FreeBushMaps(&b);
        InfoDestroy(inf);
    }
    void set(const char* key, const char* value) { InfoSetString(inf, key, value); }
    // Takes the rows by value because it appends the null pointer that ends the text for
    // InfoSetText.
    void table(const char* key, std::vector<const char*> rows)
    {
        rows.push_back(nullptr);
        InfoSetText(inf, key, rows.data());
    }
    // Reads into b as it stands, without clearing it. A test that reads again must zero b itself
    // if old values could hide a result, and must free the maps first if there are some.
    int read() { return SuspMBS_ReadBush(inf, "WishLowL", "F2Sub", &b); }
    /* two points with the given rotations, both at the origin and at rest */
    void points(const double* RA, const double* RB)
    {
        std::memset(&A, 0, sizeof A);
        std::memset(&B, 0, sizeof B);
        // Only the pointers are stored, so RA and RB must outlive the evaluation. A matrix changed
        // afterwards is seen by the next SuspMBS_BushFrc without another call of points().
        A.Tr2Fr0 = RA;
        B.Tr2Fr0 = RB;
    }
    tInfo* inf = nullptr;
    tSuspMBS_Bush b;
    tSuspMBS_Pnt A, B;
};

TEST_F(SuspMBSBush, LinearRestDeflectionGivesForceOnB)
{
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(b.Dir[0].IsMap, 0);
    EXPECT_EQ(b.WithRot, 0);
    points(Id, Id);
    b.Length0[0] = 0.001;
    // With t and v zero only the rest length acts: c * (Length0 - t) = 1000 * 0.001 = 1 N in x,
    // and nothing in y and z.
    SuspMBS_BushFrc(&b, &A, &B, 0.001);
    EXPECT_NEAR(b.Frc[0], 1.0, 1e-12);
    EXPECT_EQ(b.Frc[1], 0.0);
    EXPECT_EQ(b.Frc[2], 0.0);
    EXPECT_NEAR(b.Frc_0[0], 1.0, 1e-12);

    /* deflection and damping in a turned body: t and v are in the bushing frame */
    double RA[9];
    rotZ(0.3, RA);
    points(RA, Id);
    B.t_0[0] = 0.002;
    B.v_0[1] = 0.5;
    // A's matrix leads from the body to the global frame, so the global differences are turned by
    // its transpose: (0.002, 0) becomes (0.002 c, -0.002 s) and (0, 0.5) becomes (0.5 s, 0.5 c).
    SuspMBS_BushFrc(&b, &A, &B, 0.001);
    const double c = std::cos(0.3), s = std::sin(0.3);
    EXPECT_NEAR(b.t[0], 0.002 * c, 1e-15);
    EXPECT_NEAR(b.t[1], -0.002 * s, 1e-15);
    EXPECT_NEAR(b.v[0], 0.5 * s, 1e-15);
    EXPECT_NEAR(b.v[1], 0.5 * c, 1e-15);
    // The expected force is built from the t and v just checked, which tests the law c * (Length0
    // - t) - k * v apart from the change of frame. Length0[0] is still 0.001, since points()
    // clears only A and B.
    EXPECT_NEAR(b.Frc[0], 1000 * (0.001 - b.t[0]) - 10 * b.v[0], 1e-12);
    EXPECT_NEAR(b.Frc[1], 2000 * (0 - b.t[1]) - 20 * b.v[1], 1e-12);
    double f0[3];
    // The bushing frame is the identity on A, so RA alone turns Frc back into the global Frc_0.
    for (int i = 0; i < 3; i++)
        f0[i] = RA[3 * i] * b.Frc[0] + RA[3 * i + 1] * b.Frc[1] + RA[3 * i + 2] * b.Frc[2];
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(b.Frc_0[i], f0[i], 1e-12);
    /* no rotational part: r, Trq, Trq_0 untouched */
    EXPECT_EQ(b.r[2], 0.0);
    // The bodies are turned by 0.3 against each other, so r[2] would not be zero if the angles
    // were worked out despite WithRot being 0.
    EXPECT_EQ(b.Trq[0], 0.0);
}

TEST_F(SuspMBSBush, StiffnessKeyErrors)
{
    {
        LogCatcher log;
        set("WishLowL.BushF2Sub.c_x", "-0.5");
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(log.has("Negative stiffness is set for 'WishLowL.BushF2Sub.c_x'"));
    }
    {
        LogCatcher log;
        std::memset(&b, 0, sizeof b);
        set("WishLowL.BushF2Sub.c_x", "0");
        EXPECT_EQ(read(), 0);
        // Zero is accepted as a linear stiffness without a message; only values below zero are
        // refused.
        EXPECT_EQ(b.Dir[0].c, 0.0);
        EXPECT_EQ(b.Dir[0].IsMap, 0);
        EXPECT_EQ(LogCatcher::text(), "");
    }
    {
        /* absent: the table getter reports it, the other directions and keys are still read */
        LogCatcher log;
        std::memset(&b, 0, sizeof b);
        InfoRemoveKey(inf, "WishLowL.BushF2Sub.c_x");
        EXPECT_EQ(read(), 0);
        EXPECT_TRUE(log.has("WishLowL.BushF2Sub.c_x")) << LogCatcher::text();
        EXPECT_EQ(b.Dir[0].IsMap, 1);
        EXPECT_EQ(b.Dir[0].Map, nullptr);
        EXPECT_EQ(b.Dir[0].c, -1.0);
        EXPECT_EQ(b.Dir[1].c, 2000.0);
        EXPECT_EQ(b.Dir[2].c, 3000.0);
        EXPECT_EQ(b.k[2], 30.0);
        /* evaluating such a bushing gives no spring force on that axis rather than a crash */
        points(Id, Id);
        // The velocity is zero, so damping adds nothing and the exact 0 below belongs to the
        // spring. The former stiffness of 1000 would have given 10 N here.
        B.t_0[0] = -0.01;
        SuspMBS_BushFrc(&b, &A, &B, 0.001);
        EXPECT_EQ(b.Frc[0], 0.0);
    }
    {
        LogCatcher log;
        std::memset(&b, 0, sizeof b);
        // The deflections must not decrease from row to row, and the step from 0.01 back to 0.0
        // breaks that. Map has to stay null after the refusal, because TearDown still frees this
        // bushing.
        table("WishLowL.BushF2Sub.c_x", {"-0.01 -10", "0.01 10", "0.0 20"});
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(log.has("Can't initalize characteristic 'WishLowL.BushF2Sub.c_x'"));
        EXPECT_EQ(b.Dir[0].Map, nullptr);
    }
}

TEST_F(SuspMBSBush, CharacteristicAmplifiedAndSlopeStored)
{
    // The slope is 1000 N/m below zero and 3000 N/m above, so both the force and the stored slope
    // show which segment was used. The doubled row at 0 adds a segment of zero width that must not
    // lead to a division by zero.
    table("WishLowL.BushF2Sub.c_x", {"-0.01 -10", "0 0", "0 0", "0.01 30"});
    ASSERT_EQ(read(), 0);   /* equal neighbouring deflections are accepted */
    ASSERT_EQ(b.Dir[0].IsMap, 1);
    ASSERT_NE(b.Dir[0].Map, nullptr);
    // Before the first evaluation c holds -1 for a characteristic; SuspMBS_BushFrc then replaces
    // it with the local slope. For a direction with IsMap set, c is therefore a result and not an
    // input.
    EXPECT_EQ(b.Dir[0].c, -1.0);
    points(Id, Id);
    B.t_0[0] = -0.005;   /* s = Length0 - t = 0.005 */
    SuspMBS_BushFrc(&b, &A, &B, 0.0);
    // At s = 0.005 the right segment applies: 3000 * 0.005 = 15 N.
    EXPECT_NEAR(b.Frc[0], 15.0, 1e-5);
    EXPECT_NEAR(b.Dir[0].c, 3000.0, 1e-3);
    const double f1 = b.Frc[0], c1 = b.Dir[0].c;

    // The maps must be freed before the memset, which would otherwise wipe the only pointers to
    // them.
    SuspMBS_FreeBushMaps(&b);
    std::memset(&b, 0, sizeof b);
    set("WishLowL.BushF2Sub.c_x.Amplify", "2");
    set("WishLowL.BushF2Sub.c_y.Amplify", "5");   /* beside a number: not applied */
    ASSERT_EQ(read(), 0);
    SuspMBS_BushFrc(&b, &A, &B, 0.0);
    EXPECT_NEAR(b.Frc[0], 2 * f1, 1e-5);
    EXPECT_NEAR(b.Dir[0].c, 2 * c1, 1e-3);
    EXPECT_EQ(b.Dir[1].c, 2000.0);
    /* an amplification that leaves the float range is refused like a bad table */
    {
        LogCatcher log;
        // A second bushing takes the failing read, so that b keeps its amplified characteristic
        // for the checks further down.
        tSuspMBS_Bush b2;
        std::memset(&b2, 0, sizeof b2);
        set("WishLowL.BushF2Sub.c_x.Amplify", "1e300");
        EXPECT_EQ(SuspMBS_ReadBush(inf, "WishLowL", "F2Sub", &b2), -1);
        EXPECT_TRUE(log.has("Can't initalize characteristic 'WishLowL.BushF2Sub.c_x'"));
        SuspMBS_FreeBushMaps(&b2);
        set("WishLowL.BushF2Sub.c_x.Amplify", "2");
    }
    /* beyond the table: the end segment continues */
    B.t_0[0] = -0.02;
    // s is 0.02, twice the last deflection in the table. The slope of 3000 carries on to 60 N, and
    // the amplification makes it 120 N.
    SuspMBS_BushFrc(&b, &A, &B, 0.0);
    EXPECT_NEAR(b.Frc[0], 2 * 60.0, 1e-4);
    /* the reduced part evaluates the same characteristic without damping: s = -0.005 lies on
     * the first segment */
    const double d[3] = {0.005, 0, 0}, u[3] = {1, 0, 0};
    // With the flag set, d is taken as the deflection t and the result is the force projected on
    // u. Here s = 0 - 0.005 gives 1000 * -0.005 = -5 N, doubled to -10 N.
    EXPECT_NEAR(SuspMBS_BushSetState(&b, 1, d, u), -2 * 5.0, 1e-5);
    EXPECT_NEAR(b.Dir[0].c, 2 * 1000.0, 1e-2);
}

TEST_F(SuspMBSBush, FrameAndItsErrors)
{
    // In the second case the plane point lies on the line through pos and pntaxis, so it spans no
    // plane with it. The third repeats the first away from the origin: what counts is the distance
    // between the two points, not whether the axis point is zero.
    struct Case {
        const char *pos, *axis, *plane, *msg;
    } cases[] = {
        {"0 0 0", "0 0 0", "0 1 0", "Bushing position and point for x-axle are in the same point"},
        {"0 0 0", "1 0 0", "2 0 0", "Bushing point for xy-plane is on the x-axle"},
        {"0.5 0.5 0.5", "0.5 0.5 0.5", "1 1 1",
         "Bushing position and point for x-axle are in the same point"},
    };
    for (const Case& c : cases) {
        LogCatcher log;
        std::memset(&b, 0, sizeof b);
        set("WishLowL.BushF2Sub.pos", c.pos);
        set("WishLowL.BushF2Sub.pntaxis", c.axis);
        set("WishLowL.BushF2Sub.pntplane", c.plane);
        EXPECT_EQ(read(), -1) << c.msg;
        EXPECT_TRUE(log.has(c.msg)) << LogCatcher::text();
    }
    std::memset(&b, 0, sizeof b);
    set("WishLowL.BushF2Sub.pos", "0 0 0");
    set("WishLowL.BushF2Sub.pntaxis", "0 1 0");
    set("WishLowL.BushF2Sub.pntplane", "0 0 1");
    ASSERT_EQ(read(), 0);
    // ex = (0, 1, 0) comes from the axis point, ez = ex x (0, 0, 1) = (1, 0, 0) from the plane
    // point, and ey = ez x ex = (0, 0, 1) completes the frame.
    const double want[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};   /* columns ex, ey, ez */
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(b.TrFrBush2Bdy[i], want[i], 1e-15) << i;

    /* an oblique frame is orthonormal and right-handed */
    std::memset(&b, 0, sizeof b);
    set("WishLowL.BushF2Sub.pos", "0.1 0.2 0.3");
    set("WishLowL.BushF2Sub.pntaxis", "0.4 -0.2 0.7");
    set("WishLowL.BushF2Sub.pntplane", "1 1 -1");
    ASSERT_EQ(read(), 0);
    double T[9], P[9];
    transpose(b.TrFrBush2Bdy, T);
    mul(T, b.TrFrBush2Bdy, P);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(P[i], Id[i], 1e-14);
    const double* M = b.TrFrBush2Bdy;
    // The product above would be the identity for a left-handed frame as well; only the
    // determinant, -1 in that case, tells the two apart.
    const double det = M[0] * (M[4] * M[8] - M[5] * M[7]) - M[1] * (M[3] * M[8] - M[5] * M[6])
                       + M[2] * (M[3] * M[7] - M[4] * M[6]);
    EXPECT_NEAR(det, 1.0, 1e-14);

    /* Length0 is turned into bushing axes at every call */
    b.Length0[0] = 0.1;
    b.Length0[1] = -0.2;
    b.Length0[2] = 0.3;
    // Keeps the body-frame values, because SuspMBS_BushTransform overwrites Length0. The check
    // reads M by columns, M[i], M[3 + i], M[6 + i], which is the transposed matrix leading from
    // the body to the bushing.
    const double l[3] = {0.1, -0.2, 0.3};
    SuspMBS_BushTransform(&b);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(b.Length0[i], M[i] * l[0] + M[3 + i] * l[1] + M[6 + i] * l[2], 1e-15);
    double once[3] = {b.Length0[0], b.Length0[1], b.Length0[2]};
    // The second call turns values that are already in bushing axes. The function keeps no note of
    // having run, so calling it once too often changes the rest lengths unless the frame is the
    // identity.
    SuspMBS_BushTransform(&b);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(b.Length0[i], M[i] * once[0] + M[3 + i] * once[1] + M[6 + i] * once[2], 1e-15);
}

TEST_F(SuspMBSBush, ThreeValueKeys)
{
    {
        LogCatcher log;
        InfoRemoveKey(inf, "WishLowL.BushF2Sub.k");
        EXPECT_EQ(read(), -1);
        EXPECT_TRUE(log.has("WishLowL.BushF2Sub.k")) << LogCatcher::text();
        EXPECT_EQ(b.pos[0], 0.0);   /* the later keys stay unread */
    }
    // Too few values, too many, and two rows instead of one. cT may be absent, as in the tests
    // above, but once present it must hold exactly three values or the whole read fails.
    for (const char* bad : {"1 2", "1 2 3 4", "1 2 3\n4 5 6"}) {
        LogCatcher log;
        std::memset(&b, 0, sizeof b);
        set("WishLowL.BushF2Sub.k", "10 20 30");
        set("WishLowL.BushF2Sub.cT", bad);
        EXPECT_EQ(read(), -1) << bad;
        EXPECT_EQ(b.WithRot, 0);
    }
    std::memset(&b, 0, sizeof b);
    set("WishLowL.BushF2Sub.cT", "0 0 0");
    // A cT of zeros reads without error but leaves the rotational part switched off.
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(b.WithRot, 0);
    const double z[3] = {0.1, 0.2, 0.3};
    // Without a rotational part the call returns 0 and leaves r alone; the angles passed in are
    // non-zero so that a write to r would show.
    EXPECT_EQ(SuspMBS_RotFromAngles(&b, 1, z, z), 0.0);
    EXPECT_EQ(b.r[0], 0.0);
    set("WishLowL.BushF2Sub.cT", "0 0 5");
    set("WishLowL.BushF2Sub.kT", "1 2 3");
    set("WishLowL.BushF2Sub.Trq_KO", "0.5 0.6 0.7");
    ASSERT_EQ(read(), 0);
    // One non-zero component, here 5 about z, is enough to switch the rotational part on.
    EXPECT_EQ(b.WithRot, 1);
    EXPECT_EQ(b.kT[2], 3.0);
    EXPECT_EQ(b.Trq_KO[1], 0.6);
}

TEST_F(SuspMBSBush, AnglesAndTorque)
{
    set("WishLowL.BushF2Sub.cT", "100 200 300");
    set("WishLowL.BushF2Sub.kT", "1 2 3");
    set("WishLowL.BushF2Sub.Trq_KO", "0.5 0.6 0.7");
    ASSERT_EQ(read(), 0);
    double RB[9];
    rotZ(0.1, RB);
    points(Id, RB);
    SuspMBS_BushFrc(&b, &A, &B, 0.0);
    EXPECT_NEAR(b.r[0], 0.0, 1e-15);
    EXPECT_NEAR(b.r[1], 0.0, 1e-15);
    EXPECT_NEAR(b.r[2], 0.1, 1e-15);
    /* dt 0: no rotational damping, but the translational damping stays */
    EXPECT_NEAR(b.Trq[2], 0.7 - 300 * 0.1, 1e-12);
    B.v_0[0] = 1.0;
    // Force damping uses the velocity of the points and needs no time step, so -10 * 1 N remains
    // at dt 0. Torque damping is a difference of angles over dt and has to be left out there.
    SuspMBS_BushFrc(&b, &A, &B, 0.0);
    EXPECT_NEAR(b.Trq[2], 0.7 - 300 * 0.1, 1e-12);
    EXPECT_NEAR(b.Frc[0], -10.0, 1e-12);
    /* with dt: the change since the last stored angles */
    rotZ(0.12, RB);
    // B still points to RB, so the new angle is seen. The call before stored 0.1, which gives a
    // rate of 0.02 / 0.01 = 2 rad/s and a torque of 0.7 - 36 - 6 = -41.3 Nm.
    SuspMBS_BushFrc(&b, &A, &B, 0.01);
    EXPECT_NEAR(b.Trq[2], 0.7 - 300 * 0.12 - 3 * 0.02 / 0.01, 1e-10);
    // A's matrix and the bushing frame are both the identity, so bushing and global torque agree.
    EXPECT_NEAR(b.Trq_0[2], b.Trq[2], 1e-12);

    /* random frames of A's and B's bodies and a turned bushing: the angles reproduce
     * R_A^T R_B = Rz Rx Ry, and wRot the angular velocity of the decomposition */
    std::mt19937 rng(151);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    set("WishLowL.BushF2Sub.pntaxis", "0.3 0.8 -0.2");
    set("WishLowL.BushF2Sub.pntplane", "-0.5 0.1 0.9");
    // Also clears the angles stored by the calls above. No map is lost, since the three
    // stiffnesses are plain numbers here.
    std::memset(&b, 0, sizeof b);
    ASSERT_EQ(read(), 0);
    const double* Tb = b.TrFrBush2Bdy;
    double TbT[9];
    transpose(Tb, TbT);
    for (int n = 0; n < 50; n++) {
        double RA[9], Rrel[9], RBb[9], RBody[9];
        zxy(3 * U(rng), 3 * U(rng), 3 * U(rng), RA);
        // In Rz Rx Ry the element in row 3, column 2 is sin(x), which fixes x only between -pi/2
        // and pi/2; hence the limit of 1.4. For y and z a full turn can be told apart, so 3, just
        // below pi, is allowed.
        const double x = 1.4 * U(rng), y = 3 * U(rng), z = 3 * U(rng);
        zxy(x, y, z, Rrel);
        /* R_B (bushing axes on B) = R_A Tb Rrel, so B's body = that times Tb^T */
        mul(RA, Tb, RBb);
        mul(RBb, Rrel, RBb);
        mul(RBb, TbT, RBody);
        points(RA, RBody);
        SuspMBS_BushFrc(&b, &A, &B, 0.0);
        EXPECT_NEAR(b.r[0], x, 1e-9);
        EXPECT_NEAR(b.r[1], y, 1e-9);
        EXPECT_NEAR(b.r[2], z, 1e-9);

        /* angle rates w; the angular velocity of B relative to A in A's bushing frame from
         * the central difference of Rz Rx Ry along w */
        const double w[3] = {U(rng), U(rng), U(rng)}, h = 1e-6;
        double Rp[9], Rm[9], D[9], RT[9], W[9];
        zxy(x + h * w[0], y + h * w[1], z + h * w[2], Rp);
        zxy(x - h * w[0], y - h * w[1], z - h * w[2], Rm);
        // The step moves all three angles along w at once, so D is the time derivative of the
        // rotation at these angle rates.
        for (int i = 0; i < 9; i++)
            D[i] = (Rp[i] - Rm[i]) / (2 * h);
        transpose(Rrel, RT);
        mul(D, RT, W);   /* skew of the angular velocity in A's bushing frame */
        // D times the transposed rotation is skew, with x in row 3, column 2, y in row 1, column 3
        // and z in row 2, column 1: indices 7, 2 and 3.
        const double wf[3] = {W[7], W[2], W[3]};
        // Uses the angles just recovered by SuspMBS_BushFrc; the returned projection of the torque
        // is not needed, only wRot.
        SuspMBS_RotFromAngles(&b, 1, b.r, w);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(b.wRot[i], wf[i], 1e-7) << n << " " << i;
    }
}

TEST_F(SuspMBSBush, ReducedParts)
{
    set("WishLowL.BushF2Sub.cT", "100 200 300");
    set("WishLowL.BushF2Sub.Trq_KO", "1 2 3");
    ASSERT_EQ(read(), 0);
    b.Length0[1] = 0.01;
    const double d[3] = {0.001, 0.002, 0.003}, u[3] = {1, -2, 0.5};
    // The single forces are -1, 16 and -9 N; weighted with u = (1, -2, 0.5) they add up to -1 - 32
    // - 4.5 = -37.5.
    const double want = 1 * 1000 * (0 - 0.001) - 2 * 2000 * (0.01 - 0.002) + 0.5 * 3000 * (-0.003);
    EXPECT_NEAR(SuspMBS_BushSetState(&b, 1, d, u), want, 1e-12);
    EXPECT_EQ(b.t[1], 0.002);
    /* unset: the last forces, a new direction */
    const double u2[3] = {0, 1, 0};
    // With the flag 0 the deflection is not read and may be null. The stored y force of 16 N is
    // projected on the new direction, which is kept in wTrans.
    EXPECT_NEAR(SuspMBS_BushSetState(&b, 0, nullptr, u2), 2000 * (0.01 - 0.002), 1e-12);
    EXPECT_EQ(b.wTrans[1], 1.0);

    const double r[3] = {0.1, 0.2, 0.3}, w[3] = {0.5, -1, 2};
    const double got = SuspMBS_RotFromAngles(&b, 1, r, w);
    // Trq_KO - cT * r for each axis, without damping: -9, -38 and -87 Nm.
    const double trq[3] = {1 - 10.0, 2 - 40.0, 3 - 90.0};
    const double cx = std::cos(0.1), sx = std::sin(0.1), cz = std::cos(0.3), sz = std::sin(0.3);
    // The x rate acts along the x axis turned by z, the y rate along the y axis turned by x and
    // then z, and the z rate along z itself. The y angle of 0.2 does not appear, because a turn
    // about y leaves its own axis where it is.
    const double wr[3] = {0.5 * cz + sz * cx, 0.5 * sz - cz * cx, -sx + 2};
    EXPECT_NEAR(got, wr[0] * trq[0] + wr[1] * trq[1] + wr[2] * trq[2], 1e-12);
    EXPECT_NEAR(b.Trq[2], trq[2], 1e-12);
    /* unset: the stored r and Trq */
    EXPECT_NEAR(SuspMBS_RotFromAngles(&b, 0, nullptr, w), got, 1e-15);
}

TEST_F(SuspMBSBush, SameMatrixInAndOutIsReportedAndComputed)
{
    ASSERT_EQ(read(), 0);
    double RA[9];
    rotZ(0.5, RA);
    std::memcpy(b.TrFrBush2Fr0, RA, sizeof RA);
    std::memset(&A, 0, sizeof A);
    std::memset(&B, 0, sizeof B);
    // A's matrix is now the very array that receives the product of A's matrix and the bushing
    // frame. Writing it element by element would spoil inputs still to be read, so the checks
    // below want the message and also the right matrix and deflection.
    A.Tr2Fr0 = b.TrFrBush2Fr0;
    B.Tr2Fr0 = Id;
    B.t_0[0] = 0.001;
    LogCatcher log;
    SuspMBS_BushFrc(&b, &A, &B, 0.0);
    EXPECT_TRUE(log.has("'VEC_MatMat' uses same input and output vectors\n"));
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(b.TrFrBush2Fr0[i], RA[i], 1e-15);   /* identity bushing frame */
    EXPECT_NEAR(b.t[0], 0.001 * std::cos(0.5), 1e-15);
}

TEST_F(SuspMBSBush, QuantitiesAndPrint)
{
    ASSERT_EQ(read(), 0);
    // The dictionary has to exist before the names are registered, and the lookups have to come
    // before DDict_Cleanup.
    DDict_Init();
    tDDictPrefix* pfx = DDictPrefixNew("McPherson.");
    SuspMBS_BushName(pfx, "F2Vhcl", &b);
    for (const char* q : {"Frc.x", "Frc.y", "Frc.z", "Trq.x", "Trq.y", "Trq.z", "tx", "ty", "tz",
                          "vx", "vy", "vz", "rx", "ry", "rz"}) {
        const std::string name = std::string("McPherson.BushF2Vhcl.") + q;
        EXPECT_NE(DDictFind(name.c_str()), nullptr) << name;
    }
    // Forces and torques are named with a dot before the axis, while t, v and r carry the axis
    // directly, as in tx.
    EXPECT_EQ(DDictFind("McPherson.BushF2Vhcl.t.x"), nullptr);
    DDictPrefixDelete(pfx);
    DDict_Cleanup();

    // Length0 is held in metres but printed in millimetres, so 0.0015 must appear as 1.5000.
    b.Length0[0] = 0.0015;
    b.Frc[2] = -12.5;
    LogCatcher log;
    SuspMBS_PrintBush("WishLowL F2Sub", &b);
    /* eleven messages, each behind the log's tab pair; the frame message spans three lines */
    const std::string want = "\t\tBushing WishLowL F2Sub:\n"
                             "\t\t        Position:          0.0000   0.0000   0.0000 [m]\n"
                             "\t\t        Damping:          10.0000  20.0000  30.0000 [Ns/m]\n"
                             "\t\t        Rot.Stiff.:        0.0000   0.0000   0.0000 [Nm/rad]\n"
                             "\t\t        Rot.Damp.:         0.0000   0.0000   0.0000 [Nms/rad]\n"
                             "\t\t        Trq_KO:            0.0000   0.0000   0.0000 [Nm]\n"
                             "\t\t        Trq:               0.0000   0.0000   0.0000 [Nm]\n"
                             "\t\t        Length0:           1.5000   0.0000   0.0000 [mm]\n"
                             "\t\t        Frc:               0.0000   0.0000 -12.5000 [N]\n"
                             "\t\t        TrFrBush2Bdy:      1.0000   0.0000   0.0000\n"
                             "                           0.0000   1.0000   0.0000\n"
                             "                           0.0000   0.0000   1.0000\n"
                             "\t\t\n";
    // Compares the whole text, so a change of width, unit or order in the print breaks the test.
    EXPECT_EQ(LogCatcher::text(), want);
}

/* ---------------- helpers beside the map evaluation ---------------- */

TEST(SuspMBSHelpers, CosBlend)
{
    const double pi = std::acos(-1.0);
    // The values at plus and minus the same angle add up to 1, with 0.5 in the middle. The value
    // at pi/4 rules out (1 + sin a) / 2, which would give about 0.854 there.
    const struct {
        double a, want;
    } cases[] = {{-pi / 2, 0.0}, {0.0, 0.5}, {pi / 4, 0.75}, {pi / 2, 1.0}, {-pi / 4, 0.25}};
    for (const auto& c : cases)
        EXPECT_NEAR(SuspMBS_CosBlend(c.a), c.want, 1e-15) << c.a;
    /* continuous slope at 0 */
    const double h = 1e-6;
    // Compares the slopes just right and just left of 0; a kink there would make them differ.
    EXPECT_NEAR((SuspMBS_CosBlend(h) - SuspMBS_CosBlend(0)) / h,
                (SuspMBS_CosBlend(0) - SuspMBS_CosBlend(-h)) / h, 1e-5);
}

TEST(SuspMBSHelpers, TireDimsAndLinkForce)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "NomRadius", "0.3");
    InfoSetString(inf, "NomWidth", "0.2");
    InfoSetString(inf, "AspectRatio", "0.5");
    InfoSetString(inf, "Radial.Stiffness", "250000");
    tSuspMBS_TireRad tr{};
    // No RimRadius is given, so it follows from the other sizes: 0.3 - 0.2 * 0.5 = 0.2. l0 is what
    // remains up to the nominal radius, 0.1, and the return value is the radial stiffness.
    EXPECT_EQ(SuspMBS_ReadTireDims(&tr, inf), 250000.0);
    EXPECT_NEAR(tr.RimRadius, 0.2, 1e-15);
    EXPECT_NEAR(tr.l0, 0.1, 1e-15);
    EXPECT_EQ(tr.dRad, 20000.0);

    /* a RimRadius other than -1 is used, NomWidth and AspectRatio are not read */
    InfoSetString(inf, "RimRadius", "0.22");
    // A missing required key would leave a message, so the empty log below shows that NomWidth is
    // not asked for. l0 is now 0.3 - 0.22 = 0.08.
    InfoRemoveKey(inf, "NomWidth");
    {
        LogCatcher log;
        tSuspMBS_TireRad t2{};
        SuspMBS_ReadTireDims(&t2, inf);
        EXPECT_EQ(t2.RimRadius, 0.22);
        EXPECT_NEAR(t2.l0, 0.08, 1e-15);
        EXPECT_EQ(LogCatcher::text(), "");
    }
    /* a missing required key: the getter's message, read as 0 */
    InfoRemoveKey(inf, "Radial.Stiffness");
    {
        LogCatcher log;
        tSuspMBS_TireRad t3{};
        EXPECT_EQ(SuspMBS_ReadTireDims(&t3, inf), 0.0);
        EXPECT_TRUE(log.has("No entry 'Radial.Stiffness'")) << LogCatcher::text();
    }
    InfoDestroy(inf);

    tSuspMBS_Pnt p{};
    tr.zRef = 0.05;
    tr.vzRef = 0.2;
    // The point stands exactly l0 above the reference and moves with it, so neither spring nor
    // damper acts.
    p.t_0[2] = tr.zRef + tr.l0;
    p.v_0[2] = tr.vzRef;
    EXPECT_EQ(SuspMBS_LinkFrc(&tr, &p), 0);
    EXPECT_NEAR(tr.Frc, 0.0, 1e-9);
    p.t_0[2] = tr.zRef + 0.09;
    p.v_0[2] = tr.vzRef + 0.01;
    SuspMBS_LinkFrc(&tr, &p);
    // 0.01 m of compression gives 2500 N, and moving away from the reference at 0.01 m/s takes off
    // 200 N, which leaves 2300 N.
    EXPECT_NEAR(tr.Frc, 0.01 * 250000 - 0.01 * 20000, 1e-6);
    /* lifted beyond l0: the force turns negative */
    p.t_0[2] = tr.zRef + 0.11;
    p.v_0[2] = tr.vzRef;
    SuspMBS_LinkFrc(&tr, &p);
    // The force is not cut off at zero: the link pulls with 0.01 * 250000 N. dz below is the whole
    // distance to the reference, not the deflection.
    EXPECT_NEAR(tr.Frc, -2500.0, 1e-6);
    EXPECT_NEAR(tr.dz, 0.11, 1e-15);
}

TEST(SuspMBSHelpers, AddScaledBody)
{
    tMassBody dst{}, src{};
    dst.mass = 20;
    dst.pos[0] = 0.1;
    dst.pos[2] = 0.3;
    dst.I[0][0] = 1;
    dst.I[1][1] = 2;
    dst.I[2][2] = 3;
    dst.weight = -9.806 * 20;
    src.mass = 4;
    src.pos[1] = 0.5;
    src.I[0][0] = 0.2;
    src.I[0][1] = src.I[1][0] = 0.05;
    src.I[2][2] = 0.4;
    src.weight = -9.806 * 4;
    const tMassBody srcCopy = src;

    tMassBody d0 = dst;
    // A factor of 0 must leave the target's mass, position and inertia as they were.
    SuspMBS_AddScaledBody(&d0, &src, 0.0);
    EXPECT_EQ(d0.mass, dst.mass);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(d0.pos[k], dst.pos[k], 1e-15);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(d0.I[i][j], dst.I[i][j], 1e-15);

    tMassBody d1 = dst, ref = dst;
    SuspMBS_AddScaledBody(&d1, &src, 1.0);
    MassBody_Add(&ref, &src);
    // Compared byte by byte: with a factor of 1 the result must be exactly that of MassBody_Add,
    // not merely close to it.
    EXPECT_EQ(std::memcmp(&d1, &ref, sizeof ref), 0);
    EXPECT_EQ(std::memcmp(&src, &srcCopy, sizeof src), 0);

    tMassBody dh = dst, scaled = src, refh = dst;
    SuspMBS_AddScaledBody(&dh, &src, 0.5);
    // Only mass and inertia are scaled; the position of the added body stays at 0.5 in y.
    // scaled.weight still belongs to 4 kg, so the weight is checked directly against 22 kg.
    scaled.mass = 2;
    for (auto& row : scaled.I)
        for (double& e : row)
            e *= 0.5;
    MassBody_Add(&refh, &scaled);
    EXPECT_NEAR(dh.mass, 22.0, 1e-15);
    EXPECT_NEAR(dh.I[2][2], refh.I[2][2], 1e-15);
    EXPECT_NEAR(dh.weight, -9.806 * 22, 1e-9);
}

TEST(SuspMBSHelpers, MapValuesStoredAsFloats)
{
    MData* md = MData_New(3, 2, 1, 10);
    ASSERT_NE(md, nullptr);
    tSuspKnCIF IF{};
    // The added 1e-9 is lost or changed when the value is rounded to float, so a map that kept
    // doubles would fail the exact comparison.
    for (int k = 0; k < 10; k++)
        IF.Kin[k] = 0.1 * (k + 1) + 1e-9;
    SuspMBS_SetMapValues10(md, 2, 1, &IF);
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(MData_GetValue(md, 2, 1, 0, k), (double)(float)IF.Kin[k]) << k;
    const double ref[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    SuspMBS_SetMapDiff6(md, 0, 0, &IF, ref);
    // The difference is taken in double and rounded afterwards. For k = 0 it is about 1e-9; had
    // both values been rounded first, they would be the same float and the difference 0.
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(MData_GetValue(md, 0, 0, 0, k), (double)(float)(IF.Kin[k] - ref[k])) << k;
    EXPECT_EQ(MData_GetValue(md, 0, 0, 0, 6), 0.0);   /* 6..9 untouched */
    // The grid has 3 by 2 points, so the first index runs from 0 to 2: 3 is just past its end, and
    // -1 in the next call just before its start.
    SuspMBS_SetMapValues10(md, 3, 0, &IF);   /* outside the grid: ignored */
    SuspMBS_SetMapDiff6(md, -1, 0, &IF, ref);
    MData_Delete(md);
}

} // namespace
