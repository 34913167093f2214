/*
 * The variants' evaluator on the Kane assembler. The bodies fixed to a frame half are lumped
 * into one rigid body about the half's group origin; each carrier and each mounted body adds its
 * own rows. A mounted body's records (RelBody and, where the variant carries them, TrimLoad and
 * Load) are lumped about its origin in its own axes, each with its centre of mass relative to
 * that origin. Nothing here depends on the variant but its description.
 */
#include "vehicle/generated/VhclCarBase.h"

#include "vehicle/Car.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

/* A mass record fixed to a frame half, with the centre of mass the equations use. */
struct tFixedBody {
    const tMassBody* body;
    const double*    pos;         /* design coordinates */
};

void partBodies(const tCarBodyPart& p, tFixedBody out[3])
{
    out[0] = {&p.Body, p.BodyPos0};
    out[1] = {&p.TrimLoads, p.TrimLoadsPos0};
    out[2] = {&p.VhclLoads, p.VhclLoads.pos};
}

int mountRow(const tVhclVariant& v, int b)
{
    return VhclCar_RowCorner(v) + v.nCorner + VHCL_NQ_MOUNT * b;
}

tMount& mountOf(const tVhclVariant& v, int b)
{
    return car.Mount[v.mount[b].record];
}

/* The group of the rear half: Fr1B on a flexible frame, else the car body itself. */
int rearGroup(const tVhclVariant& v)
{
    return v.flex ? 1 : 0;
}

/* The group that carries mounted body b. */
int mountGroup(const tVhclVariant& v, int b)
{
    return v.mount[b].onRear ? rearGroup(v) : 0;
}

/* The group a corner hangs on: the rear axles' corners RL, RR, RL2, RR2 (wheel index 2..5) on
 * the rear half (rearGroup), FL, FR and the second front axle FL2, FR2 on the front. The loops
 * over the corners take rearGroup and the corner count once: the variant would be read again
 * after every call. */
int cornerGroupOf(int rear, int k)
{
    return k >= 2 && k <= 5 ? rear : 0;
}

void carKin(const tVhclVariant& v, tVhclWork* w)
{
    tBodyFrame& fr1 = car.Fr1;
    Kane_Fr1Kin(fr1.r_zyx, fr1.rv_zyx, &w->fr);
    Kane_Fr1Group(w->fr, fr1.t_0, fr1.v_0, &w->g[0]);
    for (int i = 0; i < 9; i++)
        fr1.Tr2Fr0[i] = w->fr.R[i];
    for (int i = 0; i < 3; i++)
        fr1.omega_0[i] = w->fr.omega[i];
    if (v.flex) {
        const tFlexJoint& J = car.FlexJoint;
        Kane_JointGroup(w->g[0], J.pos, J.q[0], J.q[1], J.qp[0], J.qp[1], &w->g[1], &car.Fr1B,
                        w->originB);
    } else {
        /* the rear frame part moves with Fr1 */
        for (int i = 0; i < 9; i++)
            car.Fr1B.Tr2Fr0[i] = w->fr.R[i];
        for (int i = 0; i < 3; i++)
            car.Fr1B.omega_0[i] = w->fr.omega[i];
    }
    for (int k = 0, rear = rearGroup(v), nc = v.nCorner; k < nc; k++) {
        tSuspCorner* c = car.Corner[k];
        Kane_CarrierKin(w->g[cornerGroupOf(rear, k)], c->carrierPos, c->eqIn.trans, c->eqIn.rot,
                        c->eqIn.transDq0, c->eqIn.omegaDq0, c->q[1], &w->c[k], &c->frame);
    }
}

/* The car body's loads (aero, virtual, support, hitch, jacks) as one force at each group's
 * origin and the moment about it, Fr0 axes. In the rigid variants part B moves with Fr1, so
 * the flexible joint's point and torque cancel and are not read. */
void bodyLoads(const tVhclVariant& v, const tVhclWork& w, double F[2][3], double M[2][3])
{
    for (int g = 0; g < 2; g++)
        for (int i = 0; i < 3; i++)
            F[g][i] = M[g][i] = 0.0;
    const int b = rearGroup(v);
    const tKaneGroup& A = w.g[0];
    const tKaneGroup& B = w.g[b];
    /* F and M are sums begun at +0, so never -0: a load that adds only signed zeros (no
     * virtual force, no trailer, no jack) is left out without changing a bit of them. */
    bool small[2];
    small[0] = Kane_GroupSmall(A);
    small[1] = b ? Kane_GroupSmall(B) : small[0];
    auto load1 = [&](int g, const double* Frc, const double* pos, const double* Trq) {
        if (!Kane_GroupLoadIsZero(small[g], Frc, pos, Trq))
            Kane_GroupLoad1(w.g[g], Frc, pos, Trq, F[g], M[g]);
    };
    auto load0 = [&](int g, const double* Frc, const double* pos, const double* Trq) {
        if (!Kane_GroupLoadIsZero(small[g], Frc, pos, Trq))
            Kane_GroupLoad0(w.g[g], Frc, pos, Trq, F[g], M[g]);
    };
    /* in the halves' axes: aero, virtual loads of both parts, powertrain support torques */
    load1(0, car.Aero.IF.Frc_1, car.Aero.IF.PoA_1, car.Aero.IF.Trq_1);
    load1(0, car.VirtualFrc_1, car.VirtualPoA, car.VirtualTrq_1);
    load1(b, car.VirtualBFrc_1, car.VirtualBPoA, car.VirtualBTrq_1);
    load1(0, nullptr, nullptr, car.Trq_Supp2Bdy1);
    load1(b, nullptr, nullptr, car.Trq_Supp2Bdy1B);
    /* Fr0 axes: the trailer at the hitch, the jacks FL, FR on the front, RL, RR on the rear */
    load0(b, car.Hitch.Frc2Car, car.HitchMount.pos, car.Hitch.Trq2Car);
    for (int j = 0; j < CAR_NJACKS; j++)
        load0(j < 2 ? 0 : b, car.Jack[j].Frc, car.Jack[j].Sensor.pos, nullptr);
}

/* The terms of the two lumps of fixed bodies (every body record, its position and its group's
 * origin) and the lumps they gave: equal terms in every bit give the same lumps, so they are
 * summed again only when a term changes (a test-run start, a load written). A part's three
 * records and their positions lie in one block of tCarBodyPart, Body to VhclLoads, which is
 * compared in place and copied whole. Main thread only. */
constexpr size_t PartBegin = offsetof(tCarBodyPart, Body);
constexpr size_t PartSize = offsetof(tCarBodyPart, VhclLoads) + sizeof(tMassBody) - PartBegin;
static_assert(offsetof(tCarBodyPart, BodyPos0) > PartBegin
                  && offsetof(tCarBodyPart, TrimLoads) > PartBegin
                  && offsetof(tCarBodyPart, TrimLoadsPos0) > PartBegin
                  && offsetof(tCarBodyPart, VhclLoads) > offsetof(tCarBodyPart, TrimLoadsPos0),
              "the lumped records lie between Body and VhclLoads");
struct {
    bool valid = false;
    int rear;
    unsigned char part[2][PartSize];
    double base[2][3];
    tKaneRigid lump[2];
} LumpCache;

const unsigned char* partBlock(const tCarBodyPart& p)
{
    return reinterpret_cast<const unsigned char*>(&p) + PartBegin;
}

bool sameBits(const void* a, const void* b, size_t n)
{
    return std::memcmp(a, b, n) == 0;
}

/* Three doubles equal in every bit: inline, cheaper than the library call for 24 bytes. */
bool sameBits3(const double* a, const double* b)
{
    uint64_t d = 0;
    for (int i = 0; i < 3; i++)
        d |= std::bit_cast<uint64_t>(a[i]) ^ std::bit_cast<uint64_t>(b[i]);
    return d == 0;
}

/* The bodies fixed to each half lumped about its group's origin, then each carrier with its
 * own row, with the body loads F, M (which by now carry the mounts' reactions). */
void addCar(tKaneSys* sys, const tVhclVariant& v, const tVhclWork& w, const bool isFr1[2],
            const double F[2][3], const double M[2][3])
{
    const tCarBodyPart* part[2] = {&car.PartA, &car.PartB};
    const int rear = rearGroup(v);
    auto& cache = LumpCache;
    bool same = cache.valid && cache.rear == rear;
    for (int p = 0; p < 2 && same; p++)
        same = sameBits(cache.part[p], partBlock(*part[p]), PartSize)
            && sameBits3(cache.base[p], w.g[p == 0 ? 0 : rear].base);
    if (!same) {
        cache.rear = rear;
        tKaneRigid* lump = cache.lump;
        Kane_RigidBegin(&lump[0]);
        Kane_RigidBegin(&lump[1]);
        for (int p = 0; p < 2; p++) {
            const int g = p == 0 ? 0 : rear;
            std::memcpy(cache.part[p], partBlock(*part[p]), PartSize);
            std::memcpy(cache.base[p], w.g[g].base, sizeof cache.base[p]);
            tFixedBody fixed[3];
            partBodies(*part[p], fixed);
            for (const tFixedBody& f : fixed) {
                const double* base = cache.base[p];
                const double pos[3] = {f.pos[0] - base[0], f.pos[1] - base[1], f.pos[2] - base[2]};
                Kane_RigidAdd(&lump[g], f.body, pos);
            }
        }
        cache.valid = true;
    }
    const tKaneRigid* lump = cache.lump;
    for (int g = 0; g <= rear; g++)
        Kane_AddGroupOn(sys, w.g[g], isFr1[g], lump[g], F[g], M[g]);

    /* the corners of an axle hang on one group: added two at once */
    const int nc = v.nCorner, rc = VhclCar_RowCorner(v);
    auto carrierIn = [&](int k) {
        const tSuspCorner* c = car.Corner[k];
        return tKaneCarrierIn{&w.c[k], &c->carrier, c->eqIn.bias, c->Frc2C_2, c->Trq2C_2,
                              c->GenFrc[0], rc + k};
    };
    for (int k = 0; k < nc;) {
        const int g = cornerGroupOf(rear, k);
        const tKaneCarrierIn in[2] = {carrierIn(k), k + 1 < nc ? carrierIn(k + 1) : carrierIn(k)};
        if (k + 1 < nc && cornerGroupOf(rear, k + 1) == g) {
            Kane_AddCarrierPairOn(sys, w.g[g], isFr1[g], in);
            k += 2;
        } else {
            Kane_AddCarrierOn(sys, w.g[g], isFr1[g], *in[0].ck, in[0].body, in[0].bias,
                              in[0].Frc_2, in[0].Trq_2, in[0].genFrc, in[0].row);
            k++;
        }
    }
    if (v.flex) {
        const tFlexJoint& J = car.FlexJoint;
        const double T[2] = {J.Trq_B2A[0] + J.Trq_B2A_ext[0], J.Trq_B2A[1] + J.Trq_B2A_ext[1]};
        Kane_AddJointTorque(sys, w.g[0], w.g[1], T);
    }
}

/* The mounted body b and its mount's forces into its five rows of sys; the reactions are added
 * to F, M of the groups: the generalized pair's at the joint on the body's own group, the
 * reaction tables' on the front (FrcOnFr1A) and the rear half (FrcOnFr1B). */
void addMount(tKaneSys* sys, const tVhclVariant& v, const tVhclWork& w, int b, double F[2][3],
              double M[2][3])
{
    const int gi = mountGroup(v, b), rear = rearGroup(v);
    const tKaneGroup& g = w.g[gi];
    const tKaneMounted& mk = w.m[b];
    const tMount& mt = mountOf(v, b);
    const tVhclMountUse& use = v.mount[b].use;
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

    Kane_AddMounted(sys, g, mk, rig, Fm, Mm, mountRow(v, b));
}

/* The car's accelerations from qpp, then Fr1's, Fr1B's and the carriers' a_0, alpha_0 with the
 * accelerations of this call; each group's origin acceleration and angular acceleration into
 * a, alpha. */
void carResults(const tVhclVariant& v, const tVhclWork& w, const bool isFr1[2],
                const double* qpp, double a[2][3], double alpha[2][3])
{
    tBodyFrame& fr1 = car.Fr1;
    for (int i = 0; i < 3; i++) {
        fr1.a_0[i] = qpp[i];
        fr1.ra_zyx[i] = qpp[3 + i];
    }
    if (v.flex) {
        car.FlexJoint.qpp[0] = qpp[VHCL_ROW_JOINT];
        car.FlexJoint.qpp[1] = qpp[VHCL_ROW_JOINT + 1];
    }
    const int rc = VhclCar_RowCorner(v);
    for (int k = 0; k < v.nCorner; k++)
        car.Corner[k]->q[2] = qpp[rc + k];

    Kane_GroupAccOn(w.g[0], isFr1[0], qpp, a[0], alpha[0]);
    for (int i = 0; i < 3; i++)
        fr1.alpha_0[i] = alpha[0][i];
    if (v.flex) {
        Kane_GroupAccOn(w.g[1], isFr1[1], qpp, a[1], alpha[1]);
        Kane_GroupPointAcc(w.g[1], a[1], alpha[1], w.originB, car.Fr1B.a_0);
        for (int i = 0; i < 3; i++)
            car.Fr1B.alpha_0[i] = alpha[1][i];
    } else {
        for (int i = 0; i < 3; i++)
            car.Fr1B.alpha_0[i] = fr1.alpha_0[i];
    }
    for (int k = 0, rear = rearGroup(v), nc = v.nCorner; k < nc; k++) {
        tSuspCorner* c = car.Corner[k];
        const int g = cornerGroupOf(rear, k);
        Kane_CarrierAcc(w.g[g], w.c[k], a[g], alpha[g], c->eqIn.transDq0, c->eqIn.omegaDq0,
                        c->eqIn.bias, qpp[rc + k], &c->frame);
    }
}

void mountResults(const tKaneGroup& g, const tKaneMounted& mk, const double a[3],
                  const double alpha[3], tMount* mt, const double* qpp, int base)
{
    for (int i = 0; i < 3; i++)
        mt->a[i] = qpp[base + i];
    mt->rax = qpp[base + 3];
    mt->ray = qpp[base + 4];
    Kane_MountedAcc(g, mk, a, alpha, qpp + base, &mt->Frame);
}

} // namespace

void VhclCar_Kin(const tVhclVariant& v, tVhclWork* w)
{
    carKin(v, w);
    for (int b = 0; b < v.nMount; b++) {
        tMount& mt = mountOf(v, b);
        Kane_MountedKin(w->g[mountGroup(v, b)], mt.JointPos, mt.t, mt.v, mt.rx, mt.ry, mt.rvx,
                        mt.rvy, &w->m[b], &mt.Frame);
    }
}

void VhclCar_Dyn(const tVhclVariant& v, const tVhclWork& w)
{
    tKaneSys sys;
    Kane_Begin(&sys, VhclCar_Rows(v));
    double F[2][3], M[2][3];
    bodyLoads(v, w, F, M);
    for (int b = 0; b < v.nMount; b++)
        addMount(&sys, v, w, b, F, M);
    /* the groups' layout, which the lumps, every carrier and the accelerations take, asked once:
     * nothing writes the groups during this call */
    const bool isFr1[2] = {Kane_GroupIsFr1(w.g[0]), v.flex && Kane_GroupIsFr1(w.g[1])};
    addCar(&sys, v, w, isFr1, F, M);

    double qpp[KANE_NMAX];
    Kane_Solve(&sys, qpp);
    double a[2][3], alpha[2][3];
    carResults(v, w, isFr1, qpp, a, alpha);
    for (int b = 0; b < v.nMount; b++) {
        const int g = mountGroup(v, b);
        mountResults(w.g[g], w.m[b], a[g], alpha[g], &mountOf(v, b), qpp, mountRow(v, b));
    }
    Kane_Store(&sys, &car.A[0][0], CAR_NEQ, car.B);
}

void VhclCar_Rot(void)
{
    Kane_RotZYX(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

void VhclCar_Log(const tVhclVariant& v, const char* title)
{
    double qpp[KANE_NMAX];
    for (int i = 0; i < 3; i++) {
        qpp[i] = car.Fr1.a_0[i];
        qpp[3 + i] = car.Fr1.ra_zyx[i];
    }
    if (v.flex) {
        qpp[VHCL_ROW_JOINT] = car.FlexJoint.qpp[0];
        qpp[VHCL_ROW_JOINT + 1] = car.FlexJoint.qpp[1];
    }
    const int rc = VhclCar_RowCorner(v);
    for (int k = 0; k < v.nCorner; k++)
        qpp[rc + k] = car.Corner[k] ? car.Corner[k]->q[2] : 0.0;
    for (int b = 0; b < v.nMount; b++) {
        const tMount& mt = mountOf(v, b);
        const int base = mountRow(v, b);
        for (int i = 0; i < 3; i++)
            qpp[base + i] = mt.a[i];
        qpp[base + 3] = mt.rax;
        qpp[base + 4] = mt.ray;
    }
    Kane_LogAnB(title, &car.A[0][0], CAR_NEQ, car.B, qpp, VhclCar_Rows(v));
}
