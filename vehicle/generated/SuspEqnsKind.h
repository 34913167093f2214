#pragma once
/*
 * What every multibody suspension kind's equation file shares around its own description: the
 * plan analysed once at first use, the binding of a record, and the print of A and B.
 */
#include "vehicle/generated/KaneAsm.h"
#include "vehicle/mbs/Mbs.h"

/* The plan of the description D, analysed at the first call (thread-safe), then the same plan
 * on every call; null where the analysis failed (the plan logs why). Finish, where given, turns
 * the analysed plan into its final form; its failure counts as the analysis's. */
template <const tMbsDescr* D, int (*Finish)(tMbsPlan*) = nullptr>
const tMbsPlan* SuspEqns_Plan()
{
    static tMbsPlan plan;
    static const bool ok = [] {
        if (Mbs_Plan(D, &plan) != 0)
            return false;
        if constexpr (Finish != nullptr)
            return Finish(&plan) == 0;
        return true;
    }();
    return ok ? &plan : nullptr;
}

/* Binds the record's coordinate and matrix pointers; -1 (and nothing bound) without a plan. */
template <class M>
int SuspEqns_Bind(const tMbsDescr* d, const tMbsPlan* plan, M* m)
{
    if (!plan)
        return -1;
    Mbs_Bind(d, m);
    return 0;
}

/* The print of A and B (NQ rows): the accelerations live behind the record's pointers qppRef
 * (the first NQ of them), the listing wants them in a row; a missing pointer prints as 0. */
template <int NQ, class P>
void SuspEqns_LogAnB(const char* title, const double* A, const double* B, P* const* qppRef)
{
    double qpp[NQ];
    for (int i = 0; i < NQ; i++)
        qpp[i] = qppRef[i] != nullptr ? *qppRef[i] : 0.0;
    Kane_LogAnB(title, A, NQ, B, qpp, NQ, "susp");
}
