/*
 * The hinge element of the frozen Jacobian law: a scalar spring-damper on one coordinate, whose
 * torque −c·q − k·qp the kind's frame adds to the right side. Its derivatives are constants, so
 * the hinge adds −c and −k to the coordinate's diagonal whatever the state.
 */
#include "vehicle/mbs/Mbs.h"

void Mbs_Hinges(const tMbsDescr* d, void* m)
{
    char* rec = static_cast<char*>(m);
    double* dQdq = reinterpret_cast<double*>(rec + d->dQdq);
    double* dQdqp = reinterpret_cast<double*>(rec + d->dQdqp);
    for (int h = 0; h < d->nHinge; h++) {
        const tMbsHingeDescr& hd = d->hinge[h];
        if (hd.coord < 0 || hd.coord >= d->nQ)
            continue;
        const int ii = hd.coord * d->nQ + hd.coord;
        dQdq[ii] -= *reinterpret_cast<const double*>(rec + hd.c);
        dQdqp[ii] -= *reinterpret_cast<const double*>(rec + hd.k);
    }
}
