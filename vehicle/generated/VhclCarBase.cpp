/*
 * The rigid variants' evaluator on the Kane assembler. The bodies fixed to Fr1 are lumped into
 * one rigid body about the Fr1 origin; each carrier and each mounted body adds its own rows. A
 * mounted body's records (RelBody and, where the variant carries them, TrimLoad and Load) are
 * lumped about its origin in its own axes, each with its centre of mass relative to that origin.
 * Nothing here depends on the variant but its description.
 */
#include "vehicle/generated/VhclCarBase.h"

#include "vehicle/Car.h"

namespace {

/* The six mass records fixed to Fr1, with the centre of mass the equations use. */
struct tFr1Body {
    const tMassBody* body;
    const double*    pos;         /* Fr1 axes, from the Fr1 origin */
};

void fr1Bodies(tFr1Body out[6])
{
    out[0] = {&car.PartA.Body, car.PartA.BodyPos0};
    out[1] = {&car.PartA.TrimLoads, car.PartA.TrimLoadsPos0};
    out[2] = {&car.PartA.VhclLoads, car.PartA.VhclLoads.pos};
    out[3] = {&car.PartB.Body, car.PartB.BodyPos0};
    out[4] = {&car.PartB.TrimLoads, car.PartB.TrimLoadsPos0};
    out[5] = {&car.PartB.VhclLoads, car.PartB.VhclLoads.pos};
}

int mountRow(const tVhclVariant& v, int b)
{
    return VHCL_ROW_CORNER + v.nCorner + VHCL_NQ_MOUNT * b;
}

tMount& mountOf(const tVhclVariant& v, int b)
{
    return car.Mount[v.mount[b].record];
}

void carKin(int nCorner, tKaneFr1* fr, tKaneCarrier* ck)
{
    tBodyFrame& fr1 = car.Fr1;
    Kane_Fr1Kin(fr1.r_zyx, fr1.rv_zyx, fr);
    for (int i = 0; i < 9; i++) {
        fr1.Tr2Fr0[i] = fr->R[i];
        car.Fr1B.Tr2Fr0[i] = fr->R[i];
    }
    for (int i = 0; i < 3; i++) {
        fr1.omega_0[i] = fr->omega[i];
        car.Fr1B.omega_0[i] = fr->omega[i];
    }
    for (int k = 0; k < nCorner; k++) {
        tSuspCorner* c = car.Corner[k];
        Kane_CarrierKin(*fr, fr1.t_0, fr1.v_0, c->carrierPos, c->eqIn.trans, c->eqIn.rot,
                        c->eqIn.transDq0, c->eqIn.omegaDq0, c->q[1], &ck[k], &c->frame);
    }
}

/* The car body's loads (aero, virtual, support, hitch, jacks) as one force at the Fr1 origin
 * and the moment about it, Fr0 axes. In the rigid variants part B moves with Fr1, so the
 * flexible joint's point and torque cancel and are not read. */
void bodyLoads(const tKaneFr1& fr, double F[3], double M[3])
{
    F[0] = F[1] = F[2] = 0.0;
    M[0] = M[1] = M[2] = 0.0;
    const double* R = fr.R;
    /* Fr1 axes: aero, virtual loads of both parts, powertrain support torques */
    Kane_AddLoad1(R, car.Aero.IF.Frc_1, car.Aero.IF.PoA_1, car.Aero.IF.Trq_1, F, M);
    Kane_AddLoad1(R, car.VirtualFrc_1, car.VirtualPoA, car.VirtualTrq_1, F, M);
    Kane_AddLoad1(R, car.VirtualBFrc_1, car.VirtualBPoA, car.VirtualBTrq_1, F, M);
    Kane_AddLoad1(R, nullptr, nullptr, car.Trq_Supp2Bdy1, F, M);
    Kane_AddLoad1(R, nullptr, nullptr, car.Trq_Supp2Bdy1B, F, M);
    /* Fr0 axes: the trailer at the hitch, the jacks FL, FR, RL, RR */
    Kane_AddLoad0(R, car.Hitch.Frc2Car, car.HitchMount.pos, car.Hitch.Trq2Car, F, M);
    for (int j = 0; j < CAR_NJACKS; j++)
        Kane_AddLoad0(R, car.Jack[j].Frc, car.Jack[j].Sensor.pos, nullptr, F, M);
}

/* The bodies fixed to Fr1 lumped about its origin, then each carrier with its own row, with the
 * body loads F, M (which by now carry the mounts' reactions). */
void addCar(tKaneSys* sys, const tVhclWork& w, int nCorner, const double F[3],
            const double M[3])
{
    tFr1Body fixed[6];
    fr1Bodies(fixed);
    tKaneRigid lump;
    Kane_RigidBegin(&lump);
    for (const tFr1Body& b : fixed)
        Kane_RigidAdd(&lump, b.body, b.pos);
    Kane_AddRigidFr1(sys, w.fr, lump, F, M);

    for (int k = 0; k < nCorner; k++) {
        const tSuspCorner* c = car.Corner[k];
        Kane_AddCarrier(sys, w.fr, w.c[k], &c->carrier, c->eqIn.bias, c->Frc2C_2, c->Trq2C_2,
                        c->GenFrc[0], VHCL_ROW_CORNER + k);
    }
}

/* The mounted body and its mount's forces into sys from row base on; the reactions on the car
 * body are added to F, M. */
void addMount(tKaneSys* sys, const tKaneFr1& fr, const tKaneMounted& mk, const tMount& mt,
              const tVhclMountUse& use, int base, double F[3], double M[3])
{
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
    Kane_AddLoad1(fr.R, frc, nullptr, trq, Fm, Mm);
    Kane_AddLoad1(fr.R, nfrc, mt.JointPos, ntrq, F, M);
    if (use.suppTrq) {
        /* about the body's own axes, without reaction on the car body */
        const double s[3] = {car.Trq_Supp2BdyEng[0], car.Trq_Supp2BdyEng[1], 0.0};
        Kane_AddLoad1(mk.Q, nullptr, nullptr, s, Fm, Mm);
    }
    for (int j = 0; j < use.nOnBody; j++)
        Kane_MountedLoad(mk, mt.FrcOnBody[j].Frc, mt.FrcOnBody[j].Pos, Fm, Mm);
    for (int j = 0; j < use.nOnFr1A; j++)
        Kane_AddLoad0(fr.R, mt.FrcOnFr1A[j].Frc, mt.FrcOnFr1A[j].Pos, nullptr, F, M);
    for (int j = 0; j < use.nOnFr1B; j++)
        Kane_AddLoad0(fr.R, mt.FrcOnFr1B[j].Frc, mt.FrcOnFr1B[j].Pos, nullptr, F, M);

    Kane_AddMounted(sys, fr, mk, rig, Fm, Mm, base);
}

/* The car's accelerations from qpp, then Fr1's, Fr1B's and the carriers' a_0, alpha_0 with the
 * angle accelerations of this call. */
void carResults(const tVhclWork& w, int nCorner, const double* qpp)
{
    tBodyFrame& fr1 = car.Fr1;
    for (int i = 0; i < 3; i++) {
        fr1.a_0[i] = qpp[i];
        fr1.ra_zyx[i] = qpp[3 + i];
    }
    for (int k = 0; k < nCorner; k++)
        car.Corner[k]->q[2] = qpp[VHCL_ROW_CORNER + k];

    Kane_Fr1Alpha(w.fr, qpp + 3, fr1.alpha_0);
    for (int i = 0; i < 3; i++)
        car.Fr1B.alpha_0[i] = fr1.alpha_0[i];
    for (int k = 0; k < nCorner; k++) {
        tSuspCorner* c = car.Corner[k];
        Kane_CarrierAcc(w.fr, w.c[k], fr1.a_0, fr1.alpha_0, c->eqIn.transDq0, c->eqIn.omegaDq0,
                        c->eqIn.bias, qpp[VHCL_ROW_CORNER + k], &c->frame);
    }
}

void mountResults(const tKaneFr1& fr, const tKaneMounted& mk, tMount* mt, const double* qpp,
                  int base)
{
    for (int i = 0; i < 3; i++)
        mt->a[i] = qpp[base + i];
    mt->rax = qpp[base + 3];
    mt->ray = qpp[base + 4];
    Kane_MountedAcc(fr, mk, car.Fr1.a_0, car.Fr1.alpha_0, qpp + base, &mt->Frame);
}

} // namespace

void VhclCar_Kin(const tVhclVariant& v, tVhclWork* w)
{
    carKin(v.nCorner, &w->fr, w->c);
    for (int b = 0; b < v.nMount; b++) {
        tMount& mt = mountOf(v, b);
        Kane_MountedKin(w->fr, car.Fr1.t_0, car.Fr1.v_0, mt.JointPos, mt.t, mt.v, mt.rx, mt.ry,
                        mt.rvx, mt.rvy, &w->m[b], &mt.Frame);
    }
}

void VhclCar_Dyn(const tVhclVariant& v, const tVhclWork& w)
{
    tKaneSys sys;
    Kane_Begin(&sys, VhclCar_Rows(v));
    double F[3], M[3];
    bodyLoads(w.fr, F, M);
    for (int b = 0; b < v.nMount; b++)
        addMount(&sys, w.fr, w.m[b], mountOf(v, b), v.mount[b].use, mountRow(v, b), F, M);
    addCar(&sys, w, v.nCorner, F, M);

    double qpp[KANE_NMAX];
    Kane_Solve(&sys, qpp);
    carResults(w, v.nCorner, qpp);
    for (int b = 0; b < v.nMount; b++)
        mountResults(w.fr, w.m[b], &mountOf(v, b), qpp, mountRow(v, b));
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
    for (int k = 0; k < v.nCorner; k++)
        qpp[VHCL_ROW_CORNER + k] = car.Corner[k] ? car.Corner[k]->q[2] : 0.0;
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
