/*
 * The trailer variants' evaluator on the Kane assembler. The three mass records of the trailer
 * body are lumped into one rigid body about the Fr1 origin and its force elements into one force
 * there and the moment about it; each carrier adds its own row. Nothing here depends on the
 * variant but its description. A drawbar trailer adds the dolly and the drawbar as hinge groups
 * (Kane_AxisGroup) after Fr1; the front corners hang on the dolly, the hitch on the drawbar.
 */
#include "vehicle/generated/KaneTrailer.h"

namespace {

enum { GRP_FR1 = 0, GRP_PVT = 1, GRP_DRW = 2 };

/* The group a corner hangs on: the dolly for a drawbar trailer's front axle, else the body. */
int cornerGroup(const tKaneTrailerVariant& v, int k)
{
    return v.drawbar && k < 2 ? GRP_PVT : GRP_FR1;
}

/* The group that carries the hitch point and takes the hitch loads. */
int hitchGroup(const tKaneTrailerVariant& v)
{
    return v.drawbar ? GRP_DRW : GRP_FR1;
}

/* The trailer body's force elements (and on a semi-trailer the hitch) as one force at the Fr1
 * origin and the moment about it, Fr0 axes. */
void bodyLoads(const tKaneTrailerVariant& v, const tTrailerModel* tr, const tKaneGroup& g,
               double F[3], double M[3])
{
    for (int i = 0; i < 3; i++)
        F[i] = M[i] = 0.0;
    if (!v.drawbar)
        Kane_GroupLoad0(g, tr->Hitch.Frc2Tr_0, tr->Hitch.FrcPoint_1, tr->Hitch.Trq2Tr_0, F, M);
    Kane_GroupLoad0(g, tr->Hitch2.Frc2Tr_0, tr->Hitch2.pos, tr->Hitch2.Trq2Tr_0, F, M);
    Kane_GroupLoad1(g, tr->Aero.IF.Frc_1, tr->Aero.IF.PoA_1, tr->Aero.IF.Trq_1, F, M);
    Kane_GroupLoad1(g, tr->Virtual.FrcTot_1, tr->Virtual.Frc.pos, tr->Virtual.TrqTot_1, F, M);
}

/* A joint body of the chain: mass and inertia at its group's origin, weight at its centre. */
void addJointBody(tKaneSys* sys, const tKaneGroup& g, const tMassBody& body, const double F[3],
                  const double M[3])
{
    tKaneRigid rig;
    Kane_RigidBegin(&rig);
    Kane_RigidAddAtOrigin(&rig, &body, body.pos);
    Kane_AddGroup(sys, g, rig, F, M);
}

} // namespace

void KaneTrailer_Kin(const tKaneTrailerVariant& v, tTrailerModel* tr, tKaneTrailerWork* w)
{
    Kane_BodyFr1(tr->Fr1, &w->fr, &w->g[0]);
    if (v.drawbar) {
        Kane_AxisGroup(w->g[GRP_FR1], tr->Pvt.Joint.pos, 2, tr->Pvt.rz, tr->Pvt.rzv,
                       &w->g[GRP_PVT]);
        Kane_AxisGroup(w->g[GRP_PVT], tr->Drw.Joint.pos, 1, tr->Drw.ry, tr->Drw.ryv,
                       &w->g[GRP_DRW]);
        for (int i = 0; i < 9; i++) {
            tr->Pvt.Tr2Fr0[i] = w->g[GRP_PVT].R[i];
            tr->Drw.Tr2Fr0[i] = w->g[GRP_DRW].R[i];
        }
    }

    Kane_GroupPointKin(w->g[hitchGroup(v)], tr->Hitch.pos, w->rHitch, tr->Hitch.t_0,
                       tr->Hitch.v_0);
    Kane_GroupPointKin(w->g[GRP_FR1], tr->Hitch2.pos0, w->rHitch2, tr->Hitch2.t_0, tr->Hitch2.v_0);

    for (int k = 0; k < v.nCorner; k++) {
        tSuspCorner* c = tr->Corner[k];
        Kane_CarrierKin(w->g[cornerGroup(v, k)], c->carrierPos, c->eqIn.trans, c->eqIn.rot,
                        c->eqIn.transDq0, c->eqIn.omegaDq0, c->q[1], &w->c[k], &c->frame);
    }
}

void KaneTrailer_Dyn(const tKaneTrailerVariant& v, tTrailerModel* tr, const tKaneTrailerWork& w)
{
    const int n = KaneTrailer_Rows(v);
    tKaneSys sys;
    Kane_Begin(&sys, n);

    const int row0 = KaneTrailer_CornerRow(v);
    const tKaneGroup& g = w.g[GRP_FR1];
    double F[3], M[3];
    bodyLoads(v, tr, g, F, M);
    tKaneRigid lump;
    Kane_RigidBegin(&lump);
    Kane_RigidAdd(&lump, &tr->Body, tr->BodyPos0);
    Kane_RigidAdd(&lump, &tr->TrimLoad, tr->TrimLoadPos0);
    Kane_RigidAdd(&lump, &tr->Load, tr->Load.pos);
    Kane_AddGroup(&sys, g, lump, F, M);

    if (v.drawbar) {
        const double zero[3] = {0.0, 0.0, 0.0};
        addJointBody(&sys, w.g[GRP_PVT], tr->Pvt.Mass, zero, zero);
        double Fd[3] = {0.0, 0.0, 0.0}, Md[3] = {0.0, 0.0, 0.0};
        Kane_GroupLoad0(w.g[GRP_DRW], tr->Hitch.Frc2Tr_0, tr->Hitch.FrcPoint_1,
                        tr->Hitch.Trq2Tr_0, Fd, Md);
        addJointBody(&sys, w.g[GRP_DRW], tr->Drw.Mass, Fd, Md);
        /* the joint torques act between the bodies they join: their own rows alone */
        sys.B[KTRL_ROW_PVT] += tr->Pvt.Trq;
        sys.B[KTRL_ROW_DRW] += tr->Drw.Trq;
    }

    for (int k = 0; k < v.nCorner; k++) {
        const tSuspCorner* c = tr->Corner[k];
        Kane_AddCarrier(&sys, w.g[cornerGroup(v, k)], w.c[k], &c->carrier, c->eqIn.bias,
                        c->Frc2C_2, c->Trq2C_2, c->GenFrc[0], row0 + k);
    }

    double qpp[KANE_NMAX];
    Kane_Solve(&sys, qpp);

    tBodyFrame& fr1 = tr->Fr1;
    for (int i = 0; i < 3; i++) {
        fr1.a_0[i] = qpp[i];
        fr1.ra_zyx[i] = qpp[3 + i];
    }
    if (v.drawbar) {
        tr->Pvt.rza = qpp[KTRL_ROW_PVT];
        tr->Drw.rya = qpp[KTRL_ROW_DRW];
    }
    for (int k = 0; k < v.nCorner; k++)
        tr->Corner[k]->q[2] = qpp[row0 + k];

    /* each group's origin and angular acceleration, the chain's in order */
    const int nGroup = v.drawbar ? 3 : 1;
    double a[KTRL_NGROUP_MAX][3], alpha[KTRL_NGROUP_MAX][3];
    for (int j = 0; j < nGroup; j++)
        Kane_GroupAcc(w.g[j], qpp, a[j], alpha[j]);
    for (int i = 0; i < 3; i++)
        fr1.alpha_0[i] = alpha[GRP_FR1][i];
    const int h = hitchGroup(v);
    Kane_GroupPointAcc(w.g[h], a[h], alpha[h], w.rHitch, tr->Hitch.a_0);
    Kane_GroupPointAcc(g, a[GRP_FR1], alpha[GRP_FR1], w.rHitch2, tr->Hitch2.a_0);
    for (int k = 0; k < v.nCorner; k++) {
        tSuspCorner* c = tr->Corner[k];
        const int j = cornerGroup(v, k);
        Kane_CarrierAcc(w.g[j], w.c[k], a[j], alpha[j], c->eqIn.transDq0, c->eqIn.omegaDq0,
                        c->eqIn.bias, qpp[row0 + k], &c->frame);
    }

    Kane_Store(&sys, &tr->A[0][0], TRAILER_NROWS, tr->B);
}

void KaneTrailer_Rot(tTrailerModel* tr)
{
    Kane_RotZYX(tr->Fr1.r_zyx, tr->Fr1.Tr2Fr0);
}
