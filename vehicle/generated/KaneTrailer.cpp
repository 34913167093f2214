/*
 * The trailer variants' evaluator on the Kane assembler. The three mass records of the trailer
 * body are lumped into one rigid body about the Fr1 origin and the four force elements into one
 * force there and the moment about it; each carrier adds its own row. Nothing here depends on
 * the variant but its description. The group a corner or the hitch hangs on is Fr1 for every
 * semi-trailer; the drawbar variants extend the chain and these two choices.
 */
#include "vehicle/generated/KaneTrailer.h"

namespace {

/* The group a corner hangs on: the trailer body for the semi-trailers. */
int cornerGroup(const tKaneTrailerVariant&, int)
{
    return 0;
}

/* The group that carries the hitch point. */
int hitchGroup(const tKaneTrailerVariant&)
{
    return 0;
}

/* The trailer body's force elements as one force at the Fr1 origin and the moment about it,
 * Fr0 axes. */
void bodyLoads(const tTrailerModel* tr, const tKaneGroup& g, double F[3], double M[3])
{
    for (int i = 0; i < 3; i++)
        F[i] = M[i] = 0.0;
    Kane_GroupLoad0(g, tr->Hitch.Frc2Tr_0, tr->Hitch.FrcPoint_1, tr->Hitch.Trq2Tr_0, F, M);
    Kane_GroupLoad0(g, tr->Hitch2.Frc2Tr_0, tr->Hitch2.pos, tr->Hitch2.Trq2Tr_0, F, M);
    Kane_GroupLoad1(g, tr->Aero.IF.Frc_1, tr->Aero.IF.PoA_1, tr->Aero.IF.Trq_1, F, M);
    Kane_GroupLoad1(g, tr->Virtual.FrcTot_1, tr->Virtual.Frc.pos, tr->Virtual.TrqTot_1, F, M);
}

} // namespace

void KaneTrailer_Kin(const tKaneTrailerVariant& v, tTrailerModel* tr, tKaneTrailerWork* w)
{
    tBodyFrame& fr1 = tr->Fr1;
    Kane_Fr1Kin(fr1.r_zyx, fr1.rv_zyx, &w->fr);
    Kane_Fr1Group(w->fr, fr1.t_0, fr1.v_0, &w->g[0]);
    for (int i = 0; i < 9; i++)
        fr1.Tr2Fr0[i] = w->fr.R[i];
    for (int i = 0; i < 3; i++)
        fr1.omega_0[i] = w->fr.omega[i];

    Kane_GroupPointKin(w->g[hitchGroup(v)], tr->Hitch.pos, w->rHitch, tr->Hitch.t_0,
                       tr->Hitch.v_0);
    Kane_GroupPointKin(w->g[0], tr->Hitch2.pos0, w->rHitch2, tr->Hitch2.t_0, tr->Hitch2.v_0);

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

    const tKaneGroup& g = w.g[0];
    double F[3], M[3];
    bodyLoads(tr, g, F, M);
    tKaneRigid lump;
    Kane_RigidBegin(&lump);
    Kane_RigidAdd(&lump, &tr->Body, tr->BodyPos0);
    Kane_RigidAdd(&lump, &tr->TrimLoad, tr->TrimLoadPos0);
    Kane_RigidAdd(&lump, &tr->Load, tr->Load.pos);
    Kane_AddGroup(&sys, g, lump, F, M);

    for (int k = 0; k < v.nCorner; k++) {
        const tSuspCorner* c = tr->Corner[k];
        Kane_AddCarrier(&sys, w.g[cornerGroup(v, k)], w.c[k], &c->carrier, c->eqIn.bias,
                        c->Frc2C_2, c->Trq2C_2, c->GenFrc[0], KTRL_ROW_CORNER + k);
    }

    double qpp[KANE_NMAX];
    Kane_Solve(&sys, qpp);

    tBodyFrame& fr1 = tr->Fr1;
    for (int i = 0; i < 3; i++) {
        fr1.a_0[i] = qpp[i];
        fr1.ra_zyx[i] = qpp[3 + i];
    }
    for (int k = 0; k < v.nCorner; k++)
        tr->Corner[k]->q[2] = qpp[KTRL_ROW_CORNER + k];

    double a[3], alpha[3];
    Kane_GroupAcc(g, qpp, a, alpha);
    for (int i = 0; i < 3; i++)
        fr1.alpha_0[i] = alpha[i];
    Kane_GroupPointAcc(g, a, alpha, w.rHitch, tr->Hitch.a_0);
    Kane_GroupPointAcc(g, a, alpha, w.rHitch2, tr->Hitch2.a_0);
    for (int k = 0; k < v.nCorner; k++) {
        tSuspCorner* c = tr->Corner[k];
        Kane_CarrierAcc(w.g[cornerGroup(v, k)], w.c[k], a, alpha, c->eqIn.transDq0,
                        c->eqIn.omegaDq0, c->eqIn.bias, qpp[KTRL_ROW_CORNER + k], &c->frame);
    }

    Kane_Store(&sys, &tr->A[0][0], TRAILER_NROWS, tr->B);
}

void KaneTrailer_Rot(tTrailerModel* tr)
{
    Kane_RotZYX(tr->Fr1.r_zyx, tr->Fr1.Tr2Fr0);
}
