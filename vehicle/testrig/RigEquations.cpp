/*
 * The rig's equations of motion on the car's Kane assembler (vehicle/generated/KaneAsm.h). The
 * body is prescribed, so it is a group without rows: its origin moves with (0, 0, vz) and
 * (0, 0, az), it turns with the roll and pitch rates alone (yaw rate and the x, y motion are
 * taken as zero whatever Fr1 holds), and its angular acceleration is the whole prescribed
 * one. Carriers and engine hang on it with their own rows; nothing couples them, so A is block
 * diagonal: each corner row is solved by its own division, the engine block by LDL^T.
 *
 * The rigid rig car's rear corners ride on Fr1 itself: the flexible joint's point is not read
 * (it would cancel). Kinematics fills a module-level workspace per variant that the dynamics of
 * the same step reads; no checks of any value (the run checks the formed equations once before
 * its first solve, SPMM_CheckEquations).
 */
#include "vehicle/testrig/testrigInt.h"

#include "vehicle/Car.h"
#include "vehicle/generated/KaneAsm.h"

namespace {

enum { NCORNER = 4, ROW_ENG = 4, NENG = 5 };

struct tRigWork {
    tKaneFr1     fr;             /* R1, e2 (roll axis), e1 (pitch axis), omega1, rvx rvy e1 x e2 */
    tKaneGroup   body;           /* the prescribed body: no rows */
    tKaneCarrier c[NCORNER];
    tKaneMounted eng;
};

tRigWork WPlain, WEng;

void bodyKin(tRigWork* w)
{
    tBodyFrame& F = car.Fr1;
    /* the rig turns the body in roll and pitch only */
    const double rv[3] = {F.rv_zyx[0], F.rv_zyx[1], 0.0};
    Kane_Fr1Kin(F.r_zyx, rv, &w->fr);
    tKaneGroup& g = w->body;
    g.n = 0;
    for (int i = 0; i < 9; i++)
        g.R[i] = F.Tr2Fr0[i] = car.Fr1B.Tr2Fr0[i] = w->fr.R[i];
    for (int i = 0; i < 3; i++) {
        g.base[i] = 0.0;
        g.t[i] = F.t_0[i];
        g.v[i] = i == 2 ? F.v_0[2] : 0.0;
        g.omega[i] = F.omega_0[i] = car.Fr1B.omega_0[i] = w->fr.omega[i];
    }
    for (int k = 0; k < NCORNER; k++) {
        tSuspCorner* c = car.Corner[k];
        Kane_CarrierKin(g, c->carrierPos, c->eqIn.trans, c->eqIn.rot, c->eqIn.transDq0,
                        c->eqIn.omegaDq0, c->q[1], &w->c[k], &c->frame);
    }
}

void engineKin(tRigWork* w)
{
    tMount& mt = car.Mount[MOUNT_ENG];
    Kane_MountedKin(w->body, mt.JointPos, mt.t, mt.v, mt.rx, mt.ry, mt.rvx, mt.rvy, &w->eng,
                    &mt.Frame);
}

/* The body's prescribed accelerations into the group and into Fr1 and Fr1B. */
void bodyAcc(tRigWork* w)
{
    tBodyFrame& F = car.Fr1;
    tKaneGroup& g = w->body;
    const double rax = F.ra_zyx[0], ray = F.ra_zyx[1];
    for (int i = 0; i < 3; i++) {
        g.a0[i] = i == 2 ? F.a_0[2] : 0.0;
        g.alpha0[i] = F.alpha_0[i] = car.Fr1B.alpha_0[i] =
            w->fr.alpha0[i] + rax * w->fr.e[0][i] + ray * w->fr.e[1][i];
    }
}

void addCorners(tKaneSys* sys, const tRigWork& w)
{
    for (int k = 0; k < NCORNER; k++) {
        const tSuspCorner* c = car.Corner[k];
        Kane_AddCarrier(sys, w.body, w.c[k], &c->carrier, c->eqIn.bias, c->Frc2C_2, c->Trq2C_2,
                        c->GenFrc[0], k);
    }
}

void solveCorners(const tKaneSys& sys, const tRigWork& w)
{
    for (int k = 0; k < NCORNER; k++) {
        tSuspCorner* c = car.Corner[k];
        const double qpp = sys.B[k] / sys.A[k][k];
        c->q[2] = qpp;
        Kane_CarrierAcc(w.body, w.c[k], w.body.a0, w.body.alpha0, c->eqIn.transDq0,
                        c->eqIn.omegaDq0, c->eqIn.bias, qpp, &c->frame);
    }
}

/* The engine on its joint: its mass record about its origin, the joint elements (their
 * negated copies read back), the support torques about its own axes and four mount points. A
 * fifth mount point acts on nothing, as in the car's own equations. */
void addEngine(tKaneSys* sys, const tRigWork& w)
{
    const tMount& mt = car.Mount[MOUNT_ENG];
    tKaneRigid rig;
    Kane_RigidBegin(&rig);
    Kane_RigidAdd(&rig, &mt.RelBody, mt.RelBody.pos);
    const double frc[3] = {-mt.GenFrcEl[0].NegFrc, -mt.GenFrcEl[1].NegFrc,
                           -mt.GenFrcEl[2].NegFrc};
    const double trq[3] = {-mt.GenFrcEl[3].NegFrc, -mt.GenFrcEl[4].NegFrc, 0.0};
    double F[3] = {0.0, 0.0, 0.0}, M[3] = {0.0, 0.0, 0.0};
    Kane_GroupLoad1(w.body, frc, nullptr, trq, F, M);
    const double supp[3] = {car.Trq_Supp2BdyEng[0], car.Trq_Supp2BdyEng[1], 0.0};
    Kane_AddLoad1(w.eng.Q, nullptr, nullptr, supp, F, M);
    for (int j = 0; j < 4; j++)
        Kane_MountedLoad(w.eng, mt.FrcOnBody[j].Frc, mt.FrcOnBody[j].Pos, F, M);
    Kane_AddMounted(sys, w.body, w.eng, rig, F, M, ROW_ENG);
}

/* Root-free LDL^T of the engine block in its row order, without pivoting: five divisions. */
void solveEngine(const tKaneSys& sys, double x[NENG])
{
    double L[NENG][NENG], d[NENG], rd[NENG], y[NENG];
    for (int j = 0; j < NENG; j++) {
        double dj = sys.A[ROW_ENG + j][ROW_ENG + j];
        for (int k = 0; k < j; k++)
            dj -= L[j][k] * L[j][k] * d[k];
        d[j] = dj;
        rd[j] = 1.0 / dj;
        double yj = sys.B[ROW_ENG + j];
        for (int k = 0; k < j; k++)
            yj -= L[j][k] * y[k];
        y[j] = yj;
        for (int i = j + 1; i < NENG; i++) {
            double s = sys.A[ROW_ENG + i][ROW_ENG + j];
            for (int k = 0; k < j; k++)
                s -= L[i][k] * L[j][k] * d[k];
            L[i][j] = s * rd[j];
        }
    }
    for (int i = NENG - 1; i >= 0; i--) {
        double xi = y[i] * rd[i];
        for (int k = i + 1; k < NENG; k++)
            xi -= L[k][i] * x[k];
        x[i] = xi;
    }
}

void engineResults(const tKaneSys& sys, const tRigWork& w)
{
    tMount& mt = car.Mount[MOUNT_ENG];
    double acc[NENG];
    solveEngine(sys, acc);
    for (int i = 0; i < 3; i++)
        mt.a[i] = acc[i];
    mt.rax = acc[3];
    mt.ray = acc[4];
    Kane_MountedAcc(w.body, w.eng, w.body.a0, w.body.alpha0, acc, &mt.Frame);
}

void rigDyn(tRigWork* w, bool withEngine)
{
    tKaneSys sys;
    Kane_Begin(&sys, withEngine ? ROW_ENG + NENG : NCORNER);
    bodyAcc(w);
    addCorners(&sys, *w);
    if (withEngine)
        addEngine(&sys, *w);
    solveCorners(sys, *w);
    if (withEngine)
        engineResults(sys, *w);
    Kane_Store(&sys, &car.A[0][0], CAR_NEQ, car.B);
}

void rigLog(const char* title, bool withEngine)
{
    double qpp[ROW_ENG + NENG];
    for (int k = 0; k < NCORNER; k++)
        qpp[k] = car.Corner[k] ? car.Corner[k]->q[2] : 0.0;
    const tMount& mt = car.Mount[MOUNT_ENG];
    for (int i = 0; i < 3; i++)
        qpp[ROW_ENG + i] = mt.a[i];
    qpp[ROW_ENG + 3] = mt.rax;
    qpp[ROW_ENG + 4] = mt.ray;
    Kane_LogAnB(title, &car.A[0][0], CAR_NEQ, car.B, qpp, withEngine ? ROW_ENG + NENG : NCORNER);
}

} // namespace

void SPMM_MV_Kin_Calc(void)
{
    bodyKin(&WPlain);
}

void SPMM_MV_Dyn_Calc(void)
{
    rigDyn(&WPlain, false);
}

void SPMM_MV_Fr1_Tr2Fr0_Calc(void)
{
    Kane_RotZYX(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

void SPMM_Log_AnB(const char* title)
{
    rigLog(title, false);
}

void SPMM_Eng_MV_Kin_Calc(void)
{
    bodyKin(&WEng);
    engineKin(&WEng);
}

void SPMM_Eng_MV_Dyn_Calc(void)
{
    rigDyn(&WEng, true);
}

void SPMM_Eng_MV_Fr1_Tr2Fr0_Calc(void)
{
    Kane_RotZYX(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

void SPMM_Eng_Log_AnB(const char* title)
{
    rigLog(title, true);
}
