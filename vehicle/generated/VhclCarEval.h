/*
 * The variants' evaluator on the Kane assembler, a template on the variant's description: each
 * variant's file compiles its own copy, in which the corner count, the frame's split and the
 * mounted bodies are constants, so the loops over them unroll and the other variants' branches
 * drop out. The bodies fixed to a frame half are lumped into one rigid body about the half's
 * group origin (VhclCar_Lumps); each carrier and each mounted body adds its own rows. A mounted
 * body's records (RelBody and, where the variant carries them, TrimLoad and Load) are lumped
 * about its origin in its own axes, each with its centre of mass relative to that origin.
 *
 * Internal to vehicle/generated: included by the variants' files only. Simulation thread only.
 */
#ifndef KS_VEHICLE_GENERATED_VHCLCAREVAL_H
#define KS_VEHICLE_GENERATED_VHCLCAREVAL_H

#include "core/Shortcuts.h"
#include "vehicle/Car.h"
#include "vehicle/generated/VhclCarBase.h"
#include "vehicle/generated/VhclEquations.h"

/* The lumps of the bodies fixed to the frame halves about the groups' origins, w.g[0] and, for
 * part B, w.g[rear]: summed again only when one of their terms changes in any bit. */
const tKaneRigid* VhclCar_Lumps(const tVhclWork& w, int rear);

namespace vhclcar {

constexpr int mountRow(const tVhclVariant& v, int b)
{
    return VhclCar_RowCorner(v) + v.nCorner + VHCL_NQ_MOUNT * b;
}

inline tMount& mountOf(const tVhclVariant& v, int b)
{
    return car.Mount[v.mount[b].record];
}

/* The group of the rear half: Fr1B on a flexible frame, else the car body itself. */
constexpr int rearGroup(const tVhclVariant& v)
{
    return v.flex ? 1 : 0;
}

/* The group that carries mounted body b. */
constexpr int mountGroup(const tVhclVariant& v, int b)
{
    return v.mount[b].onRear ? rearGroup(v) : 0;
}

/* The group a corner hangs on: the rear axles' corners RL, RR, RL2, RR2 (wheel index 2..5) on
 * the rear half (rearGroup), FL, FR and the second front axle FL2, FR2 on the front. */
constexpr int cornerGroupOf(const tVhclVariant& v, int k)
{
    return k >= 2 && k <= 5 ? rearGroup(v) : 0;
}

template <tVhclVariant V>
KANE_AVX2_CLONES_T
void carKin(tVhclWork* w)
{
    /* the body's kinematics is a step on the way: nothing after this call reads it but the
     * rear part's copy below */
    tKaneFr1 fr;
    Kane_BodyFr1On(car.Fr1, VhclCar_YawKept, w->fr1Built, &fr, &w->g[0]);
    w->fr1Built = true;
    if (V.flex) {
        const tFlexJoint& J = car.FlexJoint;
        Kane_JointGroup(w->g[0], J.pos, J.q[0], J.q[1], J.qp[0], J.qp[1], &w->g[1], &car.Fr1B,
                        w->originB);
    } else {
        /* the rear frame part moves with Fr1 */
        for (int i = 0; i < 9; i++)
            car.Fr1B.Tr2Fr0[i] = fr.R[i];
        for (int i = 0; i < 3; i++)
            car.Fr1B.omega_0[i] = fr.omega[i];
    }
    /* two neighbouring corners on one group (an axle's) side by side */
    for (int k = 0; k < V.nCorner;) {
        const int g = cornerGroupOf(V, k);
        const int n = k + 1 < V.nCorner && cornerGroupOf(V, k + 1) == g ? 2 : 1;
        tKaneCarrierKinArgs in[2];
        tKaneCarrier* ck[2];
        tBodyFrame* frame[2];
        for (int l = 0; l < n; l++) {
            tSuspCorner* c = car.Corner[k + l];
            in[l] = tKaneCarrierKinArgs{c->carrierPos, c->eqIn.trans, c->eqIn.rot,
                                        c->eqIn.transDq0, c->eqIn.omegaDq0, c->q[1]};
            ck[l] = &w->c[k + l];
            frame[l] = &c->frame;
        }
        /* the car body's group has its origin at design coordinates 0 (Kane_BodyFr1On) */
        if (n == 2 && g == 0)
            Kane_CarrierKinLanes<2, true>(w->g[0], in, ck, frame);
        else if (n == 2)
            Kane_CarrierKinLanes<2>(w->g[g], in, ck, frame);
        else if (g == 0)
            Kane_CarrierKinLanes<1, true>(w->g[0], in, ck, frame);
        else
            Kane_CarrierKinLanes<1>(w->g[g], in, ck, frame);
        for (int l = 0; l < n; l++, k++) {
            tSuspCorner* c = car.Corner[k];
            if (w->inOf[k] != c) {
                w->inOf[k] = c;
                w->in[k] = tKaneCarrierIn{&w->c[k], &c->carrier, c->eqIn.bias, c->Frc2C_2,
                                          c->Trq2C_2, &c->GenFrc[0], VhclCar_RowCorner(V) + k};
            }
        }
    }
}

/* The car body's loads (aero, virtual, support, hitch, jacks) as one force at each group's
 * origin and the moment about it, Fr0 axes. In the rigid variants part B moves with Fr1, so
 * the flexible joint's point and torque cancel and are not read. */
template <tVhclVariant V>
void bodyLoads(const tVhclWork& w, double F[2][3], double M[2][3])
{
    for (int g = 0; g < 2; g++)
        for (int i = 0; i < 3; i++)
            F[g][i] = M[g][i] = 0.0;
    constexpr int b = rearGroup(V);
    const tKaneGroup& A = w.g[0];
    const tKaneGroup& B = w.g[b];
    /* shortcut (zero loads): F and M are sums begun at +0, so never -0: a load that adds only
     * signed zeros (no virtual force, no trailer, no jack) is left out without changing a bit of
     * them. */
    bool small[2];
    small[0] = Kane_GroupSmall<true>(A);   /* its origin at design coordinates 0 */
    small[1] = b ? Kane_GroupSmall(B) : small[0];
    auto load1 = [&](int g, const double* Frc, const double* pos, const double* Trq) {
        if (!KS_SHORTCUTS || !Kane_GroupLoadIsZero(small[g], Frc, pos, Trq))
            Kane_GroupLoad1(w.g[g], Frc, pos, Trq, F[g], M[g]);
    };
    auto load0 = [&](int g, const double* Frc, const double* pos, const double* Trq) {
        if (!KS_SHORTCUTS || !Kane_GroupLoadIsZero(small[g], Frc, pos, Trq))
            Kane_GroupLoad0(w.g[g], Frc, pos, Trq, F[g], M[g]);
    };
    auto torque1 = [&](int g, const double* Trq) {
        if (!KS_SHORTCUTS || !Kane_GroupLoadIsZero(small[g], nullptr, nullptr, Trq))
            Kane_GroupTorque1(w.g[g], Trq, M[g]);
    };
    /* in the halves' axes: aero, virtual loads of both parts, powertrain support torques */
    load1(0, car.Aero.IF.Frc_1, car.Aero.IF.PoA_1, car.Aero.IF.Trq_1);
    load1(0, car.VirtualFrc_1, car.VirtualPoA, car.VirtualTrq_1);
    load1(b, car.VirtualBFrc_1, car.VirtualBPoA, car.VirtualBTrq_1);
    torque1(0, car.Trq_Supp2Bdy1);
    torque1(b, car.Trq_Supp2Bdy1B);
    /* Fr0 axes: the trailer at the hitch, the jacks FL, FR on the front, RL, RR on the rear */
    load0(b, car.Hitch.Frc2Car, car.HitchMount.pos, car.Hitch.Trq2Car);
    for (int j = 0; j < CAR_NJACKS; j++)
        load0(j < 2 ? 0 : b, car.Jack[j].Frc, car.Jack[j].Sensor.pos, nullptr);
}

/* The bodies fixed to each half lumped about its group's origin, then each carrier with its
 * own row, with the body loads F, M (which by now carry the mounts' reactions). */
template <tVhclVariant V>
void addCar(tKaneSys* sys, const tVhclWork& w, const bool isFr1[2], const double F[2][3],
            const double M[2][3])
{
    constexpr int rear = rearGroup(V);
    const tKaneRigid* lump = VhclCar_Lumps(w, rear);
    /* without mounted bodies nothing is added to the car body's rows before its lump; the rear
     * half's rows are the car body's and more */
    if (KS_SHORTCUTS && V.nMount == 0)
        Kane_AddGroupFirstOn(sys, w.g[0], isFr1[0], lump[0], F[0], M[0]);
    else
        Kane_AddGroupOn(sys, w.g[0], isFr1[0], lump[0], F[0], M[0]);
    if (rear)
        Kane_AddGroupOn(sys, w.g[rear], isFr1[rear], lump[rear], F[rear], M[rear]);

    /* the corners of an axle hang on one group: added two at once, and the axles that follow
     * each other on one group all in one call */
    constexpr int nc = V.nCorner;
    for (int k = 0; k < nc;) {
        const int g = cornerGroupOf(V, k);
        int pairs = 0;
        while (k + 2 * pairs + 1 < nc && cornerGroupOf(V, k + 2 * pairs) == g
               && cornerGroupOf(V, k + 2 * pairs + 1) == g)
            pairs++;
        /* the carriers' arguments as the kinematics kept them */
        if (pairs > 0) {
            /* the corners' own rows are theirs alone */
            if (KS_SHORTCUTS)
                Kane_AddCarrierPairsFirstOn(sys, w.g[g], isFr1[g], &w.in[k], pairs);
            else
                Kane_AddCarrierPairsOn(sys, w.g[g], isFr1[g], &w.in[k], pairs);
            k += 2 * pairs;
        } else {
            const tKaneCarrierIn& in = w.in[k];
            Kane_ZeroRow(sys, in.row);   /* left to the carriers by Kane_BeginFirst */
            Kane_AddCarrierOn(sys, w.g[g], isFr1[g], *in.ck, in.body, in.bias, in.Frc_2,
                              in.Trq_2, *in.genFrc, in.row);
            k++;
        }
    }
    if (V.flex) {
        const tFlexJoint& J = car.FlexJoint;
        const double T[2] = {J.Trq_B2A[0] + J.Trq_B2A_ext[0], J.Trq_B2A[1] + J.Trq_B2A_ext[1]};
        Kane_AddJointTorque(sys, w.g[0], w.g[1], T);
    }
}

/* The mounted body b and its mount's forces into its five rows of sys; the reactions are added
 * to F, M of the groups: the generalized pair's at the joint on the body's own group, the
 * reaction tables' on the front (FrcOnFr1A) and the rear half (FrcOnFr1B). */
template <tVhclVariant V>
void addMount(tKaneSys* sys, const tVhclWork& w, int b, double F[2][3], double M[2][3])
{
    const int gi = mountGroup(V, b);
    constexpr int rear = rearGroup(V);
    const tKaneGroup& g = w.g[gi];
    const tKaneMounted& mk = w.m[b];
    const tMount& mt = mountOf(V, b);
    const tVhclMountUse& use = V.mount[b].use;
    tKaneRigid rig;
    Kane_RigidBegin(&rig);
    Kane_RigidAdd(&rig, &mt.RelBody, mt.RelBody.pos);
    if (use.withLoads) {
        Kane_RigidAdd(&rig, &mt.TrimLoad, use.trimAtPos0 ? mt.TrimLoadPos0 : mt.TrimLoad.pos);
        Kane_RigidAdd(&rig, &mt.Load, mt.Load.pos);
    }

    /* The generalized elements store their force negated; the pair acts on the body at its
     * origin and, opposite, on the car body at the joint. */
    const double frc[3] = {-mt.GenFrcEl[0].NegFrc, -mt.GenFrcEl[1].NegFrc,
                           -mt.GenFrcEl[2].NegFrc};
    const double trq[3] = {-mt.GenFrcEl[3].NegFrc, -mt.GenFrcEl[4].NegFrc, 0.0};
    const double nfrc[3] = {-frc[0], -frc[1], -frc[2]};
    const double ntrq[3] = {-trq[0], -trq[1], 0.0};

    double Fm[3] = {}, Mm[3] = {};
    Kane_GroupLoad1(g, frc, nullptr, trq, Fm, Mm);
    Kane_GroupLoad1(g, nfrc, mt.JointPos, ntrq, F[gi], M[gi]);
    if (use.suppTrq) {
        /* about the body's own axes, without reaction on the car body */
        const double s[3] = {car.Trq_Supp2BdyEng[0], car.Trq_Supp2BdyEng[1], 0.0};
        Kane_AddLoad1(mk.Q, nullptr, nullptr, s, Fm, Mm);
    }
    for (int j = 0; j < use.nOnBody; j++)
        Kane_MountedLoad(mk, mt.FrcOnBody[j].Frc, mt.FrcOnBody[j].Pos, Fm, Mm);
    for (int j = 0; j < use.nOnFr1A; j++)
        Kane_GroupLoad0(w.g[0], mt.FrcOnFr1A[j].Frc, mt.FrcOnFr1A[j].Pos, nullptr, F[0], M[0]);
    for (int j = 0; j < use.nOnFr1B; j++)
        Kane_GroupLoad0(w.g[rear], mt.FrcOnFr1B[j].Frc, mt.FrcOnFr1B[j].Pos, nullptr, F[rear],
                        M[rear]);

    Kane_AddMounted(sys, g, mk, rig, Fm, Mm, mountRow(V, b));
}

/* The car's accelerations from qpp, then Fr1's, Fr1B's and the carriers' a_0, alpha_0 with the
 * accelerations of this call; each group's origin acceleration and angular acceleration into
 * a, alpha. */
template <tVhclVariant V>
KANE_AVX2_CLONES_T
void carResults(const tVhclWork& w, const bool isFr1[2], const double* qpp, double a[2][3],
                double alpha[2][3])
{
    tBodyFrame& fr1 = car.Fr1;
    for (int i = 0; i < 3; i++) {
        fr1.a_0[i] = qpp[i];
        fr1.ra_zyx[i] = qpp[3 + i];
    }
    if (V.flex) {
        car.FlexJoint.qpp[0] = qpp[VHCL_ROW_JOINT];
        car.FlexJoint.qpp[1] = qpp[VHCL_ROW_JOINT + 1];
    }
    constexpr int rc = VhclCar_RowCorner(V);
    for (int k = 0; k < V.nCorner; k++)
        car.Corner[k]->q[2] = qpp[rc + k];

    Kane_GroupAccOn(w.g[0], isFr1[0], qpp, a[0], alpha[0]);
    for (int i = 0; i < 3; i++)
        fr1.alpha_0[i] = alpha[0][i];
    if (V.flex) {
        Kane_GroupAccOn(w.g[1], isFr1[1], qpp, a[1], alpha[1]);
        Kane_GroupPointAcc(w.g[1], a[1], alpha[1], w.originB, car.Fr1B.a_0);
        for (int i = 0; i < 3; i++)
            car.Fr1B.alpha_0[i] = alpha[1][i];
    } else {
        for (int i = 0; i < 3; i++)
            car.Fr1B.alpha_0[i] = fr1.alpha_0[i];
    }
    /* two neighbouring corners on one group (an axle's) side by side */
    for (int k = 0; k < V.nCorner;) {
        const int g = cornerGroupOf(V, k);
        const int n = k + 1 < V.nCorner && cornerGroupOf(V, k + 1) == g ? 2 : 1;
        const tKaneCarrier* ck[2];
        tKaneCarrierAccArgs in[2];
        tBodyFrame* frame[2];
        for (int l = 0; l < n; l++) {
            tSuspCorner* c = car.Corner[k + l];
            ck[l] = &w.c[k + l];
            in[l] = tKaneCarrierAccArgs{c->eqIn.transDq0, c->eqIn.omegaDq0, c->eqIn.bias,
                                        qpp[rc + k + l]};
            frame[l] = &c->frame;
        }
        if (n == 2)
            Kane_CarrierAccLanes<2>(w.g[g], ck, a[g], alpha[g], in, frame);
        else
            Kane_CarrierAccLanes<1>(w.g[g], ck, a[g], alpha[g], in, frame);
        k += n;
    }
}

inline void mountResults(const tKaneGroup& g, const tKaneMounted& mk, const double a[3],
                         const double alpha[3], tMount* mt, const double* qpp, int base)
{
    for (int i = 0; i < 3; i++)
        mt->a[i] = qpp[base + i];
    mt->rax = qpp[base + 3];
    mt->ray = qpp[base + 4];
    Kane_MountedAcc(g, mk, a, alpha, qpp + base, &mt->Frame);
}

} // namespace vhclcar

/* Fr1's and Fr1B's rotation and angular velocity (for a flexible frame also Fr1B's t_0 and
 * v_0), the frames of the carriers and of the mounted bodies (t_0, v_0, omega_0, Tr2Fr0), and
 * the workspace. */
template <tVhclVariant V>
void VhclCar_Kin(tVhclWork* w)
{
    using namespace vhclcar;
    carKin<V>(w);
    for (int b = 0; b < V.nMount; b++) {
        tMount& mt = mountOf(V, b);
        Kane_MountedKin(w->g[mountGroup(V, b)], mt.JointPos, mt.t, mt.v, mt.rx, mt.ry, mt.rvx,
                        mt.rvy, &w->m[b], &mt.Frame);
    }
}

/* A and B from the workspace of this cycle's kinematics, the loads and the mass records; the
 * accelerations of every coordinate, then a_0 and alpha_0 of every frame, then A and B. */
template <tVhclVariant V>
void VhclCar_Dyn(const tVhclWork& w)
{
    using namespace vhclcar;
    tKaneSys sys;
    /* shortcut (rows written whole): the car body's rows without mounted bodies and the
     * corners' rows are left to the lump and the carriers, which write them whole instead of
     * adding to zeros */
    constexpr int rc = VhclCar_RowCorner(V);
    constexpr bool first = KS_SHORTCUTS;
    Kane_BeginFirst(&sys, VhclCar_Rows(V), first && V.nMount == 0, first ? rc : 0,
                    first ? rc + V.nCorner : 0);
    double F[2][3], M[2][3];
    bodyLoads<V>(w, F, M);
    for (int b = 0; b < V.nMount; b++)
        addMount<V>(&sys, w, b, F, M);
    /* the groups' layout, which the lumps, every carrier and the accelerations take, known by
     * how the kinematics built them: the car body's group once it has been built at all, the
     * rear half (Kane_JointGroup, eight rows) never */
    const bool isFr1[2] = {w.fr1Built, false};
    addCar<V>(&sys, w, isFr1, F, M);

    double qpp[KANE_NMAX];
    Kane_Solve(&sys, qpp);
    double a[2][3], alpha[2][3];
    carResults<V>(w, isFr1, qpp, a, alpha);
    for (int b = 0; b < V.nMount; b++) {
        const int g = mountGroup(V, b);
        mountResults(w.g[g], w.m[b], a[g], alpha[g], &mountOf(V, b), qpp, mountRow(V, b));
    }
    Kane_StoreRows<VhclCar_Rows(V), CAR_NEQ>(&sys, &car.A[0][0], car.B);
}

#endif
