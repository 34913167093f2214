/*
 * Checks how mass records (mass, centre, weight and 3x3 inertia tensor) are combined, shifted,
 * read from parameter text and printed. The arithmetic tests build their inputs with pointMass, so
 * the expected tensors follow from the offsets between centres and can be worked out by hand. The
 * reader tests parse a short text, read records by key prefix while a LogCatcher collects
 * messages, and check return code, record and log together. The last test ties MassBody_Sum to
 * MassBody_Add byte for byte, so a change in the arithmetic of one has to be made in the other.
 */
#include "numerics/MassBody.h"
#include "numTestUtil.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

// The clear comes first because only mass and position are set afterwards; tests add the tensor
// entries they need. The weight is not derived from m here, so a weight expected after
// MassBody_Add is the add's own result.
tMassBody pointMass(double m, double x, double y, double z)
{
    tMassBody b;
    MassBody_Clear(&b);
    b.mass = m;
    b.pos[0] = x;
    b.pos[1] = y;
    b.pos[2] = z;
    return b;
}

} // namespace

TEST(MassBody, TwoPointMassesCombine)
{
    tMassBody a = pointMass(1, 1, 0, 0), b = pointMass(1, -1, 0, 0);
    // Both masses end up 1 away from the common centre along x, so yy and zz become 1*1 + 1*1 = 2
    // while xx stays 0. The return value is the new zz entry. The weight is negative: -9.806 * 2 =
    // -19.612.
    double zz = MassBody_Add(&a, &b);
    EXPECT_EQ(a.mass, 2);
    EXPECT_DOUBLE_EQ(a.weight, -19.612);
    EXPECT_EQ(a.pos[0], 0);
    EXPECT_EQ(a.I[0][0], 0);
    EXPECT_EQ(a.I[1][1], 2);
    EXPECT_EQ(a.I[2][2], 2);
    EXPECT_EQ(zz, 2);
}

TEST(MassBody, AddKeepsTheTensorSymmetricAndHandlesZeroMasses)
{
    /* Off-diagonal terms: m dx dy is subtracted from xy. */
    tMassBody a = pointMass(2, 1, 2, 0), b = pointMass(2, -1, -2, 3);
    b.I[0][1] = b.I[1][0] = 0.5;
    MassBody_Add(&a, &b);
    EXPECT_DOUBLE_EQ(a.pos[2], 1.5);
    /* d = (1, 2, -1.5), e = (-1, -2, 1.5): xy = -2*2 + 0.5 - 2*2 */
    EXPECT_DOUBLE_EQ(a.I[0][1], -7.5);
    EXPECT_EQ(a.I[1][0], a.I[0][1]);
    // The same rule for yz, with the offsets above: -2*2*(-1.5) - 2*(-2)*1.5 = 6 + 6.
    EXPECT_DOUBLE_EQ(a.I[1][2], 12);
    EXPECT_EQ(a.I[2][1], a.I[1][2]);

    /* Mass 0 added: the centre stays, only the other's tensor is added. */
    tMassBody c = pointMass(3, 1, 1, 1), none = pointMass(0, 9, 9, 9);
    none.I[2][2] = 4;
    MassBody_Add(&c, &none);
    EXPECT_EQ(c.pos[0], 1);
    EXPECT_EQ(c.I[2][2], 4);
    /* Added to an empty record: the other's position and tensor. */
    tMassBody empty = pointMass(0, 0, 0, 0), d = pointMass(5, 1, 2, 3);
    d.I[0][0] = 7;
    MassBody_Add(&empty, &d);
    EXPECT_EQ(empty.pos[1], 2);
    EXPECT_EQ(empty.I[0][0], 7);
    EXPECT_DOUBLE_EQ(empty.weight, -49.03);

    tMassBody p = pointMass(1, 0, 0, 0), q = pointMass(3, 0, 0, 2);
    q.I[0][0] = 100;
    // The return value here is the combined z, (1*0 + 3*2) / 4 = 1.5, not an inertia. The tensor
    // of p is left alone: neither the 100 of q nor the offset terms 1*1.5*1.5 + 3*0.5*0.5 = 3
    // reach xx.
    EXPECT_DOUBLE_EQ(MassBody_AddPointMass(&p, &q), 1.5);
    EXPECT_EQ(p.I[0][0], 0);
}

TEST(MassBody, RefToCoMAndZeroSmall)
{
    tMassBody b = pointMass(1, 1, 1, 1);
    const double o[3] = {1, 2, 3};
    // The offset is added to the position (z: 1 + 3 = 4) and its parallel-axis share is taken out
    // of the tensor: xx loses m * (2*2 + 3*3) = 13, and xy gains m * 1*2 = 2. A point mass has no
    // inertia to lose, hence the negative diagonal.
    MassBody_RefToCoM(&b, o);
    EXPECT_EQ(b.I[0][0], -(4 + 9));
    EXPECT_EQ(b.I[0][1], 2);
    EXPECT_EQ(b.I[1][0], 2);
    EXPECT_EQ(b.pos[2], 4);

    b.I[0][2] = 1e-6;
    b.I[1][2] = -5e-7;
    b.I[2][1] = 3e-7;
    // The threshold is given as a negative number to show that its magnitude counts; entries of
    // either sign strictly below 1e-6 in size become 0.
    MassBody_ZeroSmall(&b, -1e-6);
    EXPECT_EQ(b.I[0][2], 1e-6);   /* equal to eps: stays */
    EXPECT_EQ(b.I[1][2], 0);
    EXPECT_EQ(b.I[2][1], 0);
    EXPECT_EQ(b.I[0][0], -13);
}

TEST(MassBody, ReadersAndTheirResults)
{
    // The second number after a mass acts as a switch: A with 0 is treated as not present and
    // gives a cleared record, B with 1 is read normally.
    InfoPtr inf = infoFromText("A.mass = 1200 0\n"
                               "B.mass = 1200 1\nB.pos = 1 2 3\nB.I = 1 2 3 4 5 6\n"
                               "C.mass = 10\nC.pos:\n\t1 2 3\n\t4 5 6\nC.I = 1 2 3 4\n"
                               "D.mass = 10\nD.I = 7 8 9\n"
                               "E.mass = 5\nE.Mounting = fr1b\n"
                               "F.mass = 5\nF.Mounting = Fr2RR2\n");
    tMassBody b;
    LogCatcher log;
    EXPECT_EQ(MassBody_ReadOptional(inf.get(), "A", &b), 1);
    EXPECT_EQ(b.mass, 0);
    EXPECT_EQ(b.weight, 0);

    EXPECT_EQ(MassBody_Read(inf.get(), "B", &b), 0);
    EXPECT_EQ(b.mass, 1200);
    EXPECT_DOUBLE_EQ(b.weight, -11767.2);
    EXPECT_EQ(b.pos[2], 3);
    // Six inertia values are stored as xx, yy, zz, yz, xz, xy and mirrored: the 4 lands in [1][2],
    // the 5 in [0][2] and the 6 in [0][1].
    const double rows[3][3] = {{1, 6, 5}, {6, 2, 4}, {5, 4, 3}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(b.I[i][j], rows[i][j]) << i << j;
    EXPECT_EQ(log.errors(), 0);

    /* A wrong inertia count is logged; MassBody_Read still succeeds, the others fail. */
    EXPECT_EQ(MassBody_Read(inf.get(), "C", &b), 0);
    EXPECT_EQ(log.errors(), 1);
    EXPECT_NE(log.text().find("Inertia with 4 values, expected 3 or 6 values, key 'C.I'"),
              std::string::npos);
    EXPECT_EQ(b.pos[1], 2);   /* the first row of the position table */
    EXPECT_EQ(b.I[0][0], 0);
    EXPECT_EQ(MassBody_ReadOptional(inf.get(), "C", &b), -1);
    EXPECT_EQ(MassBody_ReadMassInertia(inf.get(), "C", &b), -1);
    EXPECT_EQ(b.mass, 0);
    EXPECT_EQ(MassBody_ReadMassInertiaOpt(inf.get(), "C", &b), -1);

    /* Missing required keys: -1 and a cleared record. */
    log.clear();
    int before = iGetErrorCount();
    EXPECT_EQ(MassBody_Read(inf.get(), "D", &b), -1);
    EXPECT_EQ(b.mass, 0);
    EXPECT_GT(iGetErrorCount(), before);
    // D has no position, which made MassBody_Read fail above; this reader does not need one. Three
    // inertia values fill the diagonal.
    EXPECT_EQ(MassBody_ReadMassInertia(inf.get(), "D", &b), 0);
    EXPECT_EQ(b.I[1][1], 8);
    EXPECT_EQ(MassBody_ReadMassInertia(inf.get(), "Nothing", &b), -1);
    // The two optional readers report an absent body differently: 0 here, 1 from
    // MassBody_ReadOptional. Callers cannot swap one for the other without changing their test.
    EXPECT_EQ(MassBody_ReadMassInertiaOpt(inf.get(), "Nothing", &b), 0);
    EXPECT_EQ(MassBody_ReadOptional(inf.get(), "Nothing", &b), 1);

    log.clear();
    int frame = -1;
    // F has neither position nor inertia, so the mass alone is enough for this reader.
    EXPECT_EQ(MassBody_ReadOptionalMount(inf.get(), "F", &b, &frame), 0);
    EXPECT_EQ(frame, 10);
    EXPECT_EQ(MassBody_ReadMountFrame(inf.get(), "B", &frame), 0);
    EXPECT_EQ(frame, 0);
    // An unknown frame name gives -1 and frame 29, while the missing key of B gave 0 and frame 0.
    // The mass of E is still in the record after the failure, unlike the cleared records above.
    EXPECT_EQ(MassBody_ReadOptionalMount(inf.get(), "E", &b, &frame), -1);
    EXPECT_EQ(frame, 29);
    EXPECT_EQ(b.mass, 5);
    EXPECT_EQ(log.errors(), 2);
    EXPECT_NE(log.text().find("Unknown mount frame 'fr1b', key 'E.Mounting'"), std::string::npos);
    EXPECT_NE(log.text().find("Reading 'E' failed"), std::string::npos);
}

TEST(MassBody, LongPrefixesFit)
{
    // A 400-character prefix, to which the readers must append suffixes up to ".Mounting" without
    // cutting the key; a shortened key would not be found.
    std::string name(400, 'n');
    InfoPtr inf = infoFromText(name + ".mass = 3\n" + name + ".pos = 0 0 1\n" + name +
                               ".I = 1 1 1\n" + name + ".Mounting = FrEng\n");
    tMassBody b;
    int frame = -1;
    EXPECT_EQ(MassBody_ReadOptionalMount(inf.get(), name.c_str(), &b, &frame), 0);
    EXPECT_EQ(b.mass, 3);
    EXPECT_EQ(b.pos[2], 1);
    EXPECT_EQ(frame, 4);
}

TEST(MassBody, Print)
{
    tMassBody b = pointMass(2, 1, 0, -0.5);
    b.I[1][1] = 3;
    LogCatcher log;
    // The null body must print nothing, not even its title, which is why "none" is searched for at
    // the end.
    MassBody_Print(&b, "Body");
    MassBody_Print(nullptr, "none");
    std::string t = log.text();
    EXPECT_NE(t.find("Body                :         2 kg           1 m             0 m          "
                     "-0.5 m"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("                               "
                     "              0               3               0"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("none"), std::string::npos);
}

TEST(MassBody, KeepPosReplacesMassAndInertiaOnly)
{
    tInfo* inf = InfoCreate();
    tMassBody b = pointMass(20, 1, 2, 3);
    b.I[1][1] = 1.2;
    EXPECT_EQ(MassProp_ReadKeepPos(inf, "Wheel", &b), 1);   /* no key: untouched */
    EXPECT_EQ(b.mass, 20);
    InfoSetString(inf, "Wheel.mass", "25");
    InfoSetString(inf, "Wheel.I", "0.6 1.5 0.6");
    // Mass and inertia are replaced together while the position set at the start survives.
    EXPECT_EQ(MassProp_ReadKeepPos(inf, "Wheel", &b), 0);
    EXPECT_EQ(b.mass, 25);
    EXPECT_EQ(b.I[1][1], 1.5);
    EXPECT_EQ(b.pos[2], 3);
    InfoSetString(inf, "Carrier.mass", "30");   /* inertia missing: refused, body kept */
    EXPECT_EQ(MassProp_ReadKeepPos(inf, "Carrier", &b), -1);
    EXPECT_EQ(b.mass, 25);
    InfoDestroy(inf);
}

/* The sum into a third record, or into either input, equals the copy of a with b added, to the
 * bit: zero masses on either side (the centre's other branch), a zero total, signed zeros, a
 * NaN, and a lower triangle that differs from the upper one (only the upper is read). */
TEST(MassBody, SumEqualsCopyThenAdd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto body = [](double m, double x, double y, double z, double Ixx, double Ixy) {
        tMassBody b = pointMass(m, x, y, z);
        b.I[0][0] = Ixx;
        b.I[1][1] = 2.0 * Ixx + 0.1;
        b.I[2][2] = 3.0 * Ixx;
        b.I[0][1] = Ixy;
        b.I[1][0] = -7.0;   /* not read */
        b.I[1][2] = 0.25;
        b.I[0][2] = -0.125;
        return b;
    };
    const tMassBody bodies[] = {
        body(900.0, 1.1, -0.0, 0.5, 300.0, 1.5), body(30.0, -1.3, 0.8, 0.3, 1.25, -0.0),
        body(0.0, 0.4, 0.3, 0.6, 0.0, 0.0),      body(-0.0, -0.0, -0.0, -0.0, -0.0, -0.0),
        body(-30.0, -1.3, 0.8, 0.3, 1.25, 0.0),  body(nan, 0.1, 0.2, 0.3, 1.0, 0.0),
    };
    for (const tMassBody& a : bodies)
        for (const tMassBody& b : bodies) {
            tMassBody want = a;
            const double wantZz = MassBody_Add(&want, &b);
            tMassBody sum, intoA = a, intoB = b;
            // Filling the target with a non-zero pattern makes a field that MassBody_Sum forgets
            // to write show up in the comparison.
            std::memset(&sum, 0x5a, sizeof sum);
            const double zz = MassBody_Sum(&sum, &a, &b);
            MassBody_Sum(&intoA, &intoA, &b);
            // The target is also the second input here, so a sum that writes a field before its
            // last read of b would give a different result.
            MassBody_Sum(&intoB, &a, &intoB);
            // Bytes are compared because == would take -0.0 for 0.0 and would reject a NaN that
            // matches itself.
            EXPECT_EQ(std::memcmp(&zz, &wantZz, sizeof zz), 0) << a.mass << " + " << b.mass;
            for (const tMassBody* got : {&sum, &intoA, &intoB})
                EXPECT_EQ(std::memcmp(got, &want, sizeof want), 0) << a.mass << " + " << b.mass;
        }
}
