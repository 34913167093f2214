/* The sympy reference states (kane_car.py) loaded into the car, and the comparisons the
 * equations' tests share. */
#ifndef KS_VEHICLE_GENERATED_TESTS_VHCLFIXTURE_H
#define KS_VEHICLE_GENERATED_TESTS_VHCLFIXTURE_H

#include "vehicle/Car.h"
#include "vehicle/generated/KaneAsm.h"
#include "vehicle/generated/tests/MountTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vhclfix {

constexpr double G = 9.806;

/* One state of the reference with its expected results. */
struct RefState {
    int nCorner = 0;                           /* carriers, in slot order */
    std::vector<double> A, B, qpp, fr1, fr1rot;
    std::vector<std::vector<double>> frame;    /* per carrier: t, v, omega, Tr2Fr0, a, alpha */
    std::vector<int> mounts;                   /* mount records in row order */
    std::vector<std::vector<double>> mframe;   /* per mount in row order, as frame */
    bool flex = false;                         /* rows 6, 7 the frame joint */
    std::vector<double> fr1b;                  /* the rear half's frame, as frame */
};

inline std::vector<double> nums(const std::vector<std::string>& row, size_t from)
{
    std::vector<double> v;
    for (size_t i = from; i < row.size(); i++)
        v.push_back(std::stod(row[i]));
    return v;
}

inline void set3(double* dst, const double* src)
{
    std::copy(src, src + 3, dst);
}

inline tSuspCorner* corner(int k)
{
    return car.Corner[k];
}

/* A cleared car with its corners wired in slot order as the car's reset wires them: the axle
 * records lie front to rear (F, F2, R, R2), the slots are FL, FR, RL, RR, RL2, RR2, FL2, FR2. */
inline void resetCar()
{
    std::memset(&car, 0, sizeof car);
    tSuspAxle* bySlot[CAR_NAXLES] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    for (int a = 0; a < CAR_NAXLES; a++) {
        car.Axle[a] = bySlot[a];
        car.Corner[2 * a] = &bySlot[a]->Main;
        car.Corner[2 * a + 1] = &bySlot[a]->Opp;
    }
    for (int b = 0; b < MOUNT_N; b++)
        car.MountTab[b] = &car.Mount[b];
}

inline void setBody(tMassBody* b, double m, const double* I)
{
    b->mass = m;
    b->weight = -G * m;
    for (int i = 0; i < 9; i++)
        b->I[i / 3][i % 3] = I[i];
}

/* Loads the car from the reference rows of one state; the expectations go into ref. The cab
 * and platform records start as inactive placeholders, as the mounts leave them. */
inline void loadState(const std::vector<std::vector<std::string>>& rows, size_t& at,
                      RefState* ref)
{
    resetCar();
    for (int b = 0; b < MOUNT_N; b++)
        MountTest_Placeholder(&car.Mount[b]);
    tCarBodyPart* parts[2] = {&car.PartA, &car.PartB};
    for (; at < rows.size() && rows[at][0] != "end"; at++) {
        const std::string& key = rows[at][0];
        const std::vector<double> v = nums(rows[at], 1);
        /* the mount keys begin with the record index */
        tMount* mt = key[0] == 'm' && !v.empty() && v[0] >= 0 && v[0] < double(MOUNT_N)
            ? &car.Mount[static_cast<int>(v[0])] : nullptr;
        if (key[0] == 'm' && !mt) {
            ADD_FAILURE() << "bad mount index in " << key;
            continue;
        }
        if (key == "fixed") {
            tCarBodyPart* p = parts[static_cast<int>(v[0]) / 3];
            const int slot = static_cast<int>(v[0]) % 3;
            tMassBody* b = slot == 0 ? &p->Body : slot == 1 ? &p->TrimLoads : &p->VhclLoads;
            setBody(b, v[1], &v[5]);
            /* body and trim loads: the equations use the Fr1 position beside the record */
            double* pos = slot == 0 ? p->BodyPos0 : slot == 1 ? p->TrimLoadsPos0 : b->pos;
            set3(pos, &v[2]);
            if (slot != 2)
                b->pos[0] = 1e3;
        } else if (key == "carrier") {
            ref->nCorner++;
            tSuspCorner* c = corner(static_cast<int>(v[0]));
            setBody(&c->carrier, v[1], &v[2]);
            c->carrier.pos[1] = -1e3;   /* not used: the centre of mass is the corner's */
            set3(c->carrierPos, &v[11]);
            set3(c->eqIn.trans, &v[14]);
            set3(c->eqIn.transDq0, &v[17]);
            std::copy(&v[20], &v[29], c->eqIn.rot);
            set3(c->eqIn.omegaDq0, &v[29]);
            std::copy(&v[32], &v[38], c->eqIn.bias);
            set3(c->Frc2C_2, &v[38]);
            set3(c->Trq2C_2, &v[41]);
            c->GenFrc[0] = v[44];
        } else if (key == "aeroF") set3(car.Aero.IF.Frc_1, v.data());
        else if (key == "aeroT") set3(car.Aero.IF.Trq_1, v.data());
        else if (key == "aeroPoA") set3(car.Aero.IF.PoA_1, v.data());
        else if (key == "hitchF") set3(car.Hitch.Frc2Car, v.data());
        else if (key == "hitchT") set3(car.Hitch.Trq2Car, v.data());
        else if (key == "hitchPos") set3(car.HitchMount.pos, v.data());
        else if (key == "supp") set3(car.Trq_Supp2Bdy1, v.data());
        else if (key == "suppB") set3(car.Trq_Supp2Bdy1B, v.data());
        else if (key == "virtF") set3(car.VirtualFrc_1, v.data());
        else if (key == "virtT") set3(car.VirtualTrq_1, v.data());
        else if (key == "virtPoA") set3(car.VirtualPoA, v.data());
        else if (key == "virtBF") set3(car.VirtualBFrc_1, v.data());
        else if (key == "virtBT") set3(car.VirtualBTrq_1, v.data());
        else if (key == "virtBPoA") set3(car.VirtualBPoA, v.data());
        else if (key == "jack") {
            tCarJack& j = car.Jack[static_cast<int>(v[0])];
            set3(j.Frc, &v[1]);
            set3(j.Sensor.pos, &v[4]);
        } else if (key == "mount") {
            MountTest_Activate(mt, &v[1]);
            ref->mounts.push_back(static_cast<int>(v[0]));
        } else if (key == "mbody") {
            const int slot = static_cast<int>(v[1]);
            tMassBody* b = slot == 0 ? &mt->RelBody : slot == 1 ? &mt->TrimLoad : &mt->Load;
            setBody(b, v[2], &v[6]);
            set3(b->pos, &v[3]);
        } else if (key == "mtrim") {
            /* the trim load at its centre of mass as read; its own position is a decoy */
            setBody(&mt->TrimLoad, v[1], &v[5]);
            set3(mt->TrimLoadPos0, &v[2]);
            set3(mt->TrimLoad.pos, &v[14]);
        } else if (key == "mfrc") {
            const int table = static_cast<int>(v[1]), j = static_cast<int>(v[2]);
            tMountFrcAppl* t = table == 0 ? mt->FrcOnBody : table == 1 ? mt->FrcOnFr1A
                                                                       : mt->FrcOnFr1B;
            set3(t[j].Frc, &v[3]);
            set3(t[j].Pos, &v[6]);
        } else if (key == "mneg") {
            for (int i = 0; i < MOUNT_NGENFRC; i++)
                MountTest_SetGenFrc(mt, i, -v[1 + i]);
        } else if (key == "suppEng") {
            car.Trq_Supp2BdyEng[0] = v[0];
            car.Trq_Supp2BdyEng[1] = v[1];
        } else if (key == "mq") {
            set3(mt->t, &v[1]);
            mt->rx = v[4];
            mt->ry = v[5];
        } else if (key == "mu") {
            set3(mt->v, &v[1]);
            mt->rvx = v[4];
            mt->rvy = v[5];
        } else if (key == "flexPos") {
            set3(car.FlexJoint.pos, v.data());
        } else if (key == "flexTrq") {
            car.FlexJoint.Trq_B2A[0] = v[0];
            car.FlexJoint.Trq_B2A[1] = v[1];
        } else if (key == "flexTrqExt") {
            car.FlexJoint.Trq_B2A_ext[0] = v[0];
            car.FlexJoint.Trq_B2A_ext[1] = v[1];
        } else if (key == "jq") {
            ref->flex = true;
            car.FlexJoint.q[0] = v[0];
            car.FlexJoint.q[1] = v[1];
        } else if (key == "ju") {
            car.FlexJoint.qp[0] = v[0];
            car.FlexJoint.qp[1] = v[1];
        } else if (key == "q") {
            set3(car.Fr1.t_0, &v[0]);
            set3(car.Fr1.r_zyx, &v[3]);
            for (size_t k = 0; k + 6 < v.size(); k++)
                corner(static_cast<int>(k))->q[0] = v[6 + k];
        } else if (key == "u") {
            set3(car.Fr1.v_0, &v[0]);
            set3(car.Fr1.rv_zyx, &v[3]);
            for (size_t k = 0; k + 6 < v.size(); k++)
                corner(static_cast<int>(k))->q[1] = v[6 + k];
        } else if (key == "A") ref->A = v;
        else if (key == "B") ref->B = v;
        else if (key == "qpp") ref->qpp = v;
        else if (key == "fr1") ref->fr1 = v;
        else if (key == "fr1rot") ref->fr1rot = v;
        else if (key == "fr1b") ref->fr1b = v;
        else if (key == "frame") ref->frame.push_back(std::vector<double>(v.begin() + 1, v.end()));
        else if (key == "mframe")
            ref->mframe.push_back(std::vector<double>(v.begin() + 1, v.end()));
        else ADD_FAILURE() << "unknown fixture key " << key;
    }
    at++;
}

inline double maxAbs(const double* v, size_t n)
{
    double m = 0.0;
    for (size_t i = 0; i < n; i++)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

/* Each frame's acceleration (a, then alpha) against the central difference of its velocities a
 * step h before (vel[1]) and after (vel[0]). */
inline void expectRatesOfVelocities(const std::vector<std::vector<double>>& acc,
                                    const std::vector<std::vector<double>> (&vel)[2], double h)
{
    for (size_t b = 0; b < acc.size(); b++)
        for (int part = 0; part < 2; part++) {
            const double scale = maxAbs(&acc[b][3 * part], 3);
            for (int i = 0; i < 3; i++) {
                const int e = 3 * part + i;
                EXPECT_NEAR((vel[0][b][e] - vel[1][b][e]) / (2 * h), acc[b][e], 1e-6 * scale)
                    << "frame " << b << (part ? " alpha" : " a") << ", axis " << i;
            }
        }
}

/* Every entry within 1e-9 of the largest expected entry. */
inline void expectClose(const double* got, const std::vector<double>& want, const char* what,
                        int state)
{
    const double tol = 1e-9 * maxAbs(want.data(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(got[i], want[i], tol) << what << " entry " << i << ", state " << state;
}

/* A frame against its reference: t, v, omega, Tr2Fr0, a, alpha. */
inline void expectFrame(const tBodyFrame& f, const std::vector<double>& w, const char* what,
                        int state)
{
    auto part = [&](size_t from, size_t n) {
        return std::vector<double>(w.begin() + from, w.begin() + from + n);
    };
    const std::string s(what);
    expectClose(f.t_0, part(0, 3), (s + " t_0").c_str(), state);
    expectClose(f.v_0, part(3, 3), (s + " v_0").c_str(), state);
    expectClose(f.omega_0, part(6, 3), (s + " omega_0").c_str(), state);
    expectClose(f.Tr2Fr0, part(9, 9), (s + " Tr2Fr0").c_str(), state);
    expectClose(f.a_0, part(18, 3), (s + " a_0").c_str(), state);
    expectClose(f.alpha_0, part(21, 3), (s + " alpha_0").c_str(), state);
}

/* The accelerations as the fields hold them: the car body's six, the frame joint's two (flexible
 * frame), one per corner in slot order, then five per mount in row order. */
inline std::vector<double> solvedQpp(const std::vector<int>& mounts, int nCorner = 4,
                                     bool flex = false)
{
    std::vector<double> q;
    for (int i = 0; i < 3; i++)
        q.push_back(car.Fr1.a_0[i]);
    for (int i = 0; i < 3; i++)
        q.push_back(car.Fr1.ra_zyx[i]);
    if (flex) {
        q.push_back(car.FlexJoint.qpp[0]);
        q.push_back(car.FlexJoint.qpp[1]);
    }
    for (int k = 0; k < nCorner; k++)
        q.push_back(corner(k)->q[2]);
    for (int b : mounts) {
        const tMount& mt = car.Mount[b];
        for (int i = 0; i < 3; i++)
            q.push_back(mt.a[i]);
        q.push_back(mt.rax);
        q.push_back(mt.ray);
    }
    return q;
}

/* Every state of a reference file through the given equations, against A, B, qpp and every
 * frame; returns the number of states. */
inline int checkAgainstReference(const char* file, void (*kin)(), void (*dyn)())
{
    const auto rows = fixtureRows(file);
    EXPECT_FALSE(rows.empty()) << "no reference states in " << file;
    size_t at = 0;
    int state = 0;
    while (at < rows.size()) {
        RefState ref;
        loadState(rows, at, &ref);
        kin();
        dyn();
        const int n = 6 + (ref.flex ? 2 : 0) + ref.nCorner
            + 5 * static_cast<int>(ref.mounts.size());
        std::vector<double> A;
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                A.push_back(car.A[i][j]);
        EXPECT_EQ(ref.B.size(), static_cast<size_t>(n));
        expectClose(A.data(), ref.A, "A", state);
        expectClose(car.B, ref.B, "B", state);
        expectClose(solvedQpp(ref.mounts, ref.nCorner, ref.flex).data(), ref.qpp, "qpp", state);

        expectClose(car.Fr1.omega_0, std::vector<double>(ref.fr1.begin(), ref.fr1.begin() + 3),
                    "omega", state);
        expectClose(car.Fr1.alpha_0, std::vector<double>(ref.fr1.begin() + 3, ref.fr1.end()),
                    "alpha", state);
        if (!ref.fr1rot.empty())
            expectClose(car.Fr1.Tr2Fr0, ref.fr1rot, "Tr2Fr0", state);
        EXPECT_EQ(ref.frame.size(), static_cast<size_t>(ref.nCorner));
        for (size_t k = 0; k < ref.frame.size(); k++)
            expectFrame(corner(static_cast<int>(k))->frame, ref.frame[k], "carrier", state);
        EXPECT_EQ(ref.mframe.size(), ref.mounts.size());
        for (size_t b = 0; b < ref.mframe.size(); b++)
            expectFrame(car.Mount[ref.mounts[b]].Frame, ref.mframe[b], "mount", state);
        if (ref.flex) {
            EXPECT_FALSE(ref.fr1b.empty());
            if (!ref.fr1b.empty())
                expectFrame(car.Fr1B, ref.fr1b, "Fr1B", state);
        } else {
            /* the rear frame part moves with Fr1 */
            EXPECT_EQ(std::memcmp(car.Fr1B.Tr2Fr0, car.Fr1.Tr2Fr0, sizeof car.Fr1.Tr2Fr0), 0);
            EXPECT_EQ(std::memcmp(car.Fr1B.omega_0, car.Fr1.omega_0, sizeof car.Fr1.omega_0), 0);
            EXPECT_EQ(std::memcmp(car.Fr1B.alpha_0, car.Fr1.alpha_0, sizeof car.Fr1.alpha_0), 0);
        }
        state++;
    }
    return state;
}

/* The first reference state of a file (angles, joint point and angles, masses, corner
 * geometry) with every speed, load, stroke force, joint torque and corner bias taken away; the
 * weights kept or set to zero. */
inline void restingFrom(const char* file, bool weights)
{
    const auto rows = fixtureRows(file);
    size_t at = 0;
    RefState ref;
    loadState(rows, at, &ref);
    static tCarPriv keep;
    keep = car;
    const tSuspCorner* kept[4] = {&keep.AxleF.Main, &keep.AxleF.Opp, &keep.AxleR.Main,
                                  &keep.AxleR.Opp};
    resetCar();
    car.PartA = keep.PartA;
    car.PartB = keep.PartB;
    set3(car.Fr1.t_0, keep.Fr1.t_0);
    set3(car.Fr1.r_zyx, keep.Fr1.r_zyx);
    set3(car.FlexJoint.pos, keep.FlexJoint.pos);
    car.FlexJoint.q[0] = keep.FlexJoint.q[0];
    car.FlexJoint.q[1] = keep.FlexJoint.q[1];
    for (int k = 0; k < 4; k++) {
        tSuspCorner* c = corner(k);
        const tSuspCorner& src = *kept[k];
        c->carrier = src.carrier;
        set3(c->carrierPos, src.carrierPos);
        c->eqIn = src.eqIn;
        std::fill(c->eqIn.bias, c->eqIn.bias + 6, 0.0);
        c->q[0] = src.q[0];
    }
    if (!weights) {
        for (tCarBodyPart* p : {&car.PartA, &car.PartB})
            p->Body.weight = p->TrimLoads.weight = p->VhclLoads.weight = 0.0;
        for (int k = 0; k < 4; k++)
            corner(k)->carrier.weight = 0.0;
    }
}

/* A solver reference (kane_car.py solve24, solve12): A's lower triangle, B and numpy's
 * solution; the solution within 1e-12 of it and of A x = B. */
inline void checkSolverReference(const char* file, int N)
{
    const auto rows = fixtureRows(file);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<double> A = nums(rows[0], 1), B = nums(rows[1], 1), want = nums(rows[2], 1);
    ASSERT_EQ(A.size(), static_cast<size_t>(N * (N + 1) / 2));
    tKaneSys sys;
    Kane_Begin(&sys, N);
    for (int i = 0, k = 0; i < N; i++) {
        for (int j = 0; j <= i; j++)
            sys.A[i][j] = A[k++];
        sys.B[i] = B[i];
    }
    double qpp[KANE_NMAX];
    Kane_Solve(&sys, qpp);
    const double qScale = maxAbs(want.data(), want.size());
    const double bScale = maxAbs(B.data(), B.size());
    for (int i = 0; i < N; i++) {
        EXPECT_NEAR(qpp[i], want[i], 1e-12 * qScale) << "row " << i;
        double Ax = 0.0;
        for (int j = 0; j < N; j++)
            Ax += (j <= i ? sys.A[i][j] : sys.A[j][i]) * qpp[j];
        EXPECT_NEAR(Ax, B[i], 1e-12 * bScale) << "row " << i;
    }
}

/* A corner whose carrier moves along t1 q + t2 q^2 and turns about n by c1 q + c2 q^2. */
struct PathCorner {
    double t1[3], t2[3], n[3], c1, c2, M0[9];

    void apply(tSuspCorner* c, double q, double qp) const
    {
        const double a = c1 * q + c2 * q * q, da = c1 + 2.0 * c2 * q;
        const double s = std::sin(a), co = std::cos(a), v = 1.0 - co;
        const double Rn[9] = {co + n[0] * n[0] * v, n[0] * n[1] * v - n[2] * s,
                              n[0] * n[2] * v + n[1] * s, n[1] * n[0] * v + n[2] * s,
                              co + n[1] * n[1] * v, n[1] * n[2] * v - n[0] * s,
                              n[2] * n[0] * v - n[1] * s, n[2] * n[1] * v + n[0] * s,
                              co + n[2] * n[2] * v};
        for (int i = 0; i < 3; i++) {
            c->eqIn.trans[i] = t1[i] * q + t2[i] * q * q;
            c->eqIn.transDq0[i] = t1[i] + 2.0 * t2[i] * q;
            c->eqIn.omegaDq0[i] = n[i] * da;
            c->eqIn.bias[i] = 2.0 * t2[i] * qp * qp;
            c->eqIn.bias[3 + i] = n[i] * 2.0 * c2 * qp * qp;
            for (int j = 0; j < 3; j++)
                c->eqIn.rot[3 * i + j] = Rn[3 * i] * M0[j] + Rn[3 * i + 1] * M0[3 + j]
                    + Rn[3 * i + 2] * M0[6 + j];
        }
        c->q[0] = q;
        c->q[1] = qp;
    }
};

/* The state moved by dt along the solved motion qpp (to second order): Fr1's position and angles,
 * then the mounted bodies' coordinates, five rows each from row0 on, in the order of mounts. */
inline void advance(const std::vector<double>& qpp, double dt, const std::vector<int>& mounts,
                    int row0)
{
    auto step = [&](double* x, double* xv, int row) {
        *x += dt * *xv + 0.5 * dt * dt * qpp[row];
        *xv += dt * qpp[row];
    };
    for (int i = 0; i < 3; i++) {
        step(&car.Fr1.t_0[i], &car.Fr1.v_0[i], i);
        step(&car.Fr1.r_zyx[i], &car.Fr1.rv_zyx[i], 3 + i);
    }
    for (size_t m = 0; m < mounts.size(); m++) {
        tMount& mt = car.Mount[mounts[m]];
        const int base = row0 + 5 * static_cast<int>(m);
        for (int i = 0; i < 3; i++)
            step(&mt.t[i], &mt.v[i], base + i);
        step(&mt.rx, &mt.rvx, base + 3);
        step(&mt.ry, &mt.rvy, base + 4);
    }
}

/* The frames of a flexible-frame car: both halves, every corner, then the mounts in order. */
inline std::vector<const tBodyFrame*> flexFrames(int nCorner, const std::vector<int>& mounts)
{
    std::vector<const tBodyFrame*> frames = {&car.Fr1, &car.Fr1B};
    for (int k = 0; k < nCorner; k++)
        frames.push_back(&corner(k)->frame);
    for (int b : mounts)
        frames.push_back(&car.Mount[b].Frame);
    return frames;
}

/* a_0 and alpha_0 of every frame of a flexible-frame car (as the solve left them) are the rates
 * of its v_0 and omega_0: the car moved by +-h along the solved motion qpp (Fr1 and the mounts
 * from row0 on, the joint in rows 6 and 7, the corners on their paths straight in q0 from
 * rowWheel on) and its kinematics kin run again. The car is left at the last move. */
inline void expectFlexAccelerationsAreRates(const std::vector<double>& qpp, int nCorner,
                                            int rowWheel, const std::vector<int>& mounts,
                                            int row0, void (*kin)())
{
    const std::vector<const tBodyFrame*> frames = flexFrames(nCorner, mounts);
    std::vector<std::vector<double>> acc;
    for (const tBodyFrame* f : frames)
        acc.push_back({f->a_0[0], f->a_0[1], f->a_0[2], f->alpha_0[0], f->alpha_0[1],
                       f->alpha_0[2]});

    const auto keep = std::make_unique<tCarPriv>(car);
    const double h = 1e-6;
    std::vector<std::vector<double>> vel[2];
    for (int side = 0; side < 2; side++) {
        car = *keep;
        const double dt = side == 0 ? h : -h;
        advance(qpp, dt, mounts, row0);
        tFlexJoint& J = car.FlexJoint;
        for (int i = 0; i < 2; i++) {
            J.q[i] += dt * J.qp[i] + 0.5 * dt * dt * qpp[6 + i];
            J.qp[i] += dt * qpp[6 + i];
        }
        for (int k = 0; k < nCorner; k++) {
            tSuspCorner* c = corner(k);
            const double dq = dt * c->q[1] + 0.5 * dt * dt * qpp[rowWheel + k];
            for (int i = 0; i < 3; i++)
                c->eqIn.trans[i] += c->eqIn.transDq0[i] * dq;
            c->q[0] += dq;
            c->q[1] += dt * qpp[rowWheel + k];
        }
        kin();
        for (const tBodyFrame* f : frames)
            vel[side].push_back({f->v_0[0], f->v_0[1], f->v_0[2], f->omega_0[0], f->omega_0[1],
                                 f->omega_0[2]});
    }
    expectRatesOfVelocities(acc, vel, h);
}

/* Reference state s of a file loaded into the car; its expectations. */
inline RefState loadReference(const char* file, int s)
{
    const auto rows = fixtureRows(file);
    EXPECT_FALSE(rows.empty()) << "no reference states in " << file;
    size_t at = 0;
    RefState ref;
    for (int i = 0; i <= s && at < rows.size(); i++) {
        ref = RefState{};
        loadState(rows, at, &ref);
    }
    return ref;
}

/* Reference state s with everything but the weights taken away: no loads, no mount forces, no
 * rates, no bias accelerations, no joint torque; positions and angles as they were. */
inline void weightsOnlyFrom(const char* file, int s = 0)
{
    loadReference(file, s);
    car.Aero.IF = tAeroIF{};
    std::memset(&car.Hitch, 0, sizeof car.Hitch);
    for (tCarJack& j : car.Jack)
        std::fill(j.Frc, j.Frc + 3, 0.0);
    for (double* f : {car.VirtualFrc_1, car.VirtualTrq_1, car.VirtualBFrc_1, car.VirtualBTrq_1,
                      car.Trq_Supp2Bdy1, car.Trq_Supp2Bdy1B})
        std::fill(f, f + 3, 0.0);
    car.Trq_Supp2BdyEng[0] = car.Trq_Supp2BdyEng[1] = 0.0;
    std::fill(car.Fr1.v_0, car.Fr1.v_0 + 3, 0.0);
    std::fill(car.Fr1.rv_zyx, car.Fr1.rv_zyx + 3, 0.0);
    tFlexJoint& J = car.FlexJoint;
    for (int i = 0; i < 2; i++)
        J.qp[i] = J.Trq_B2A[i] = J.Trq_B2A_ext[i] = 0.0;
    for (int k = 0; k < CAR_NWHEELS; k++) {
        tSuspCorner* c = corner(k);
        std::fill(c->Frc2C_2, c->Frc2C_2 + 3, 0.0);
        std::fill(c->Trq2C_2, c->Trq2C_2 + 3, 0.0);
        std::fill(c->eqIn.bias, c->eqIn.bias + 6, 0.0);
        c->GenFrc[0] = 0.0;
        c->q[1] = 0.0;
    }
    for (tMount& mt : car.Mount) {
        std::fill(mt.v, mt.v + 3, 0.0);
        mt.rvx = mt.rvy = 0.0;
        for (int i = 0; i < MOUNT_NGENFRC; i++)
            MountTest_SetGenFrc(&mt, i, 0.0);
        std::memset(mt.FrcOnBody, 0, sizeof mt.FrcOnBody);
        std::memset(mt.FrcOnFr1A, 0, sizeof mt.FrcOnFr1A);
        std::memset(mt.FrcOnFr1B, 0, sizeof mt.FrcOnFr1B);
    }
}

/* Forces in the slots an engine does not take: the fifth point of the body's and the front
 * half's tables, every entry of the rear half's table. */
inline void loadSlotsTheEngineDoesNotTake(tMount* eng)
{
    const double F[3] = {500.0, -700.0, 1200.0}, P[3] = {0.3, 0.2, -0.1};
    for (tMountFrcAppl* a : {&eng->FrcOnBody[4], &eng->FrcOnFr1A[4]}) {
        set3(a->Frc, F);
        set3(a->Pos, P);
    }
    for (tMountFrcAppl& a : eng->FrcOnFr1B) {
        set3(a.Frc, F);
        set3(a.Pos, P);
    }
}

inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void mulMV(const double M[9], const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
}

/* One mass record with its centre of mass from the Fr1A origin (Fr0 axes), taken from the
 * frames the kinematics wrote, and whether it rides on the rear half of a flexible frame. */
struct MassRec {
    const tMassBody* body;
    double r[3];
    bool rear;
};

/* The records of a flexible-frame variant in the equations' order: part A's three, part B's
 * three, the carriers in slot order (RL, RR, RL2, RR2 on the rear half), then each mounted
 * body's three (the platform on the rear half). */
inline std::vector<MassRec> flexRecords(int nCorner, const std::vector<int>& mounts)
{
    std::vector<MassRec> out;
    auto add = [&](const tMassBody* b, const double* origin, const double* R, const double* p,
                   bool rear) {
        MassRec rec{b, {}, rear};
        double Rp[3] = {0.0, 0.0, 0.0};
        if (p)
            mulMV(R, p, Rp);
        for (int i = 0; i < 3; i++)
            rec.r[i] = origin[i] - car.Fr1.t_0[i] + Rp[i];
        out.push_back(rec);
    };
    const tCarBodyPart& A = car.PartA;
    const tCarBodyPart& B = car.PartB;
    add(&A.Body, car.Fr1.t_0, car.Fr1.Tr2Fr0, A.BodyPos0, false);
    add(&A.TrimLoads, car.Fr1.t_0, car.Fr1.Tr2Fr0, A.TrimLoadsPos0, false);
    add(&A.VhclLoads, car.Fr1.t_0, car.Fr1.Tr2Fr0, A.VhclLoads.pos, false);
    add(&B.Body, car.Fr1B.t_0, car.Fr1B.Tr2Fr0, B.BodyPos0, true);
    add(&B.TrimLoads, car.Fr1B.t_0, car.Fr1B.Tr2Fr0, B.TrimLoadsPos0, true);
    add(&B.VhclLoads, car.Fr1B.t_0, car.Fr1B.Tr2Fr0, B.VhclLoads.pos, true);
    for (int k = 0; k < nCorner; k++)
        add(&corner(k)->carrier, corner(k)->frame.t_0, corner(k)->frame.Tr2Fr0, nullptr,
            k >= 2 && k <= 5);
    for (int b : mounts) {
        const tMount& mt = car.Mount[b];
        const bool rear = b == MOUNT_PLF;
        add(&mt.RelBody, mt.Frame.t_0, mt.Frame.Tr2Fr0, mt.RelBody.pos, rear);
        add(&mt.TrimLoad, mt.Frame.t_0, mt.Frame.Tr2Fr0, mt.TrimLoadPos0, rear);
        add(&mt.Load, mt.Frame.t_0, mt.Frame.Tr2Fr0, mt.Load.pos, rear);
    }
    return out;
}

/* Every record's weight set to zero, its mass kept. */
inline void clearWeights(int nCorner, const std::vector<int>& mounts)
{
    for (tCarBodyPart* p : {&car.PartA, &car.PartB})
        p->Body.weight = p->TrimLoads.weight = p->VhclLoads.weight = 0.0;
    for (int k = 0; k < nCorner; k++)
        corner(k)->carrier.weight = 0.0;
    for (int b : mounts) {
        tMount& mt = car.Mount[b];
        mt.RelBody.weight = mt.TrimLoad.weight = mt.Load.weight = 0.0;
    }
}

constexpr double CHANGES = NAN;   /* a row that must change, by an amount not checked here */

/* Which rows of B a change moved, and by how much: want maps a row to its change (or CHANGES);
 * every other row must stay (up to rounding of the sums). */
inline void expectChange(const std::vector<double>& before, const std::vector<double>& after,
                         const std::map<int, double>& want, const char* what)
{
    const double tol = 1e-10 * maxAbs(before.data(), before.size()) + 1e-12;
    for (size_t i = 0; i < before.size(); i++) {
        const auto w = want.find(static_cast<int>(i));
        const double d = after[i] - before[i];
        if (w == want.end())
            EXPECT_NEAR(d, 0.0, tol) << what << ", row " << i;
        else if (std::isnan(w->second))
            EXPECT_GT(std::fabs(d), 1e3 * tol) << what << ", row " << i << " must change";
        else
            EXPECT_NEAR(d, w->second, tol) << what << ", row " << i;
    }
}

/* The print's lines, and the words of one line. */
inline std::vector<std::string> logLines(const std::string& t)
{
    std::vector<std::string> lines;
    for (size_t p = 0, e; (e = t.find('\n', p)) != std::string::npos; p = e + 1)
        lines.push_back(t.substr(p, e - p));
    return lines;
}

inline std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> w;
    for (size_t p = 0; p < line.size();) {
        const size_t s = line.find_first_not_of(" \t", p);
        if (s == std::string::npos)
            break;
        const size_t e = line.find_first_of(" \t", s);
        w.push_back(line.substr(s, e - s));
        p = e == std::string::npos ? line.size() : e;
    }
    return w;
}

} // namespace vhclfix

#endif
