#pragma once
/*
 * What every multibody suspension kind's equation file shares around its own tables: the parts
 * of the description every kind fills alike, the plan analysed once at first use, the binding
 * of a record, the kinematics, dynamics and bushing derivatives through the evaluator, and the
 * print of A and B. The kind's file keeps its tables and its thin entry points.
 */
#include "numerics/NumUtil.h"
#include "vehicle/generated/KaneAsm.h"
#include "vehicle/mbs/Mbs.h"

#include <cstddef>

/* The mass terms of every kind's wheels: they leave out their spin inertia Iyy. */
constexpr int SuspEqns_WheelMask =
    MBS_M_MASS | MBS_M_IXX | MBS_M_IZZ | MBS_M_WEIGHT | MBS_M_VELPROD;

/* The description from the kind's own part d (name, pattern, elimination order, solve rules,
 * reference rotation, derivative tables, laws) and its tables: the counts from the tables'
 * sizes, the gravity, and A and B of the record Rec. The coordinate tables are taken from the
 * record's qppRef, qpRef and qRef where it has them; a record that keeps them elsewhere names
 * them in d. */
template <class Rec, std::size_t NQ, std::size_t NB, std::size_t NP, std::size_t NL,
          std::size_t NU>
constexpr tMbsDescr SuspEqns_Descr(tMbsDescr d, const tMbsCoordDescr (&coord)[NQ],
                                   const tMbsBodyDescr (&body)[NB],
                                   const tMbsPointDescr (&point)[NP],
                                   const tMbsLoadDescr (&load)[NL],
                                   const tMbsBushDescr (&bush)[NU])
{
    d.nQ = static_cast<int>(NQ);
    d.coord = coord;
    d.nBody = static_cast<int>(NB);
    d.body = body;
    d.nPoint = static_cast<int>(NP);
    d.point = point;
    d.nLoad = static_cast<int>(NL);
    d.load = load;
    d.nBush = static_cast<int>(NU);
    d.bush = bush;
    d.gravity = 9.806;
    d.A = static_cast<int>(offsetof(Rec, A));
    d.B = static_cast<int>(offsetof(Rec, B));
    if constexpr (requires { &Rec::qppRef; }) {
        d.qppRef = static_cast<int>(offsetof(Rec, qppRef));
        d.qpRef = static_cast<int>(offsetof(Rec, qpRef));
        d.qRef = static_cast<int>(offsetof(Rec, qRef));
    }
    return d;
}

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

/* The equation calls of the kind whose description is D and whose plan Plan gives: each does
 * nothing without a plan. The Nops are the set's block separators (Num_Nop), which change
 * nothing. */
template <const tMbsDescr* D, const tMbsPlan* (*Plan)()>
struct SuspEqnsKind {
    template <int N> static void nops()
    {
        for (int i = 0; i < N; i++)
            Num_Nop();
    }

    template <class M> static int bind(M* m) { return SuspEqns_Bind(D, Plan(), m); }

    template <class M> static void kin(M* m)
    {
        if (const tMbsPlan* p = Plan())
            Mbs_Kin(D, p, m, &m->Mbs);
    }

    template <int NopsAfter = 0, class M> static void dyn(M* m, double h, double dano)
    {
        const tMbsPlan* p = Plan();
        if (!p)
            return;
        Mbs_Dyn(D, p, m, &m->Mbs, h, dano);
        nops<NopsAfter>();
    }

    /* The bushings' derivatives at the record's state, in the record's workspace. */
    template <class M> static void jacobians(M* m)
    {
        if (const tMbsPlan* p = Plan())
            Mbs_Jacobians(D, p, m, &m->Mbs);
    }

    /* The same on a scratch of its own, for a kind whose record's workspace holds the Kin
     * results the next Dyn reads. */
    template <int NopsBefore, int NopsAfter, class M> static void jacobiansOnScratch(M* m)
    {
        static tMbsWork scratch;
        const tMbsPlan* p = Plan();
        if (!p)
            return;
        nops<NopsBefore>();
        Mbs_Jacobians(D, p, m, &scratch);
        nops<NopsAfter>();
    }
};
