/*
 * Inside the real-time expressions: the compiled form shared by the compiler and the evaluator.
 *
 * A UDF is one heap block: this header, then the code, the list of dictionary entries it
 * references (for the placeholder check), the First()/ManFirst() slots and the texts (the name
 * for messages and the ManJump targets). The code is a stack machine over doubles; the compiler
 * proves the stack depth never exceeds RTEXPR_MAX_STACK, so the evaluator keeps its stack on the
 * C stack and checks nothing per instruction.
 */
#ifndef KS_QUANTITIES_RTEXPRINT_H
#define KS_QUANTITIES_RTEXPRINT_H

#include "quantities/DDict.h"
#include "quantities/RTExpr.h"

#include <cstdint>

enum { RTEXPR_MAX_STACK = 256 };

enum tRTOp : uint16_t {
    OP_End = 0,     /* value of the program: the result register */
    OP_SetRes,      /* pop into the result register (end of a statement) */
    OP_Const,       /* push k */
    OP_LoadE,       /* push the value of entry e (type and address read now) */
    OP_LoadA,       /* push the value of type `type` at addr */
    OP_LoadF,       /* push the value of type `type` at frame base + off */
    OP_StoreE,      /* write top into entry e (unless read-only), top := value read back */
    OP_StoreA,
    OP_StoreF,
    OP_LoadManNo,
    OP_LoadT,
    OP_LoadDist,
    OP_First,       /* push 1 at the first evaluation of slot `arg` in the test run, else 0 */
    OP_ManFirst,    /* the same, re-armed by every new manoeuvre number */
    OP_JumpMan,     /* pop a number, push the result of the jump-to-manoeuvre hook */
    OP_JumpText,    /* push the result of the jump hook with the text */
    OP_Neg,
    OP_Not,
    OP_Add,
    OP_Sub,
    OP_Mul,
    OP_Div,
    OP_Mod,
    OP_Lt,
    OP_Le,
    OP_Gt,
    OP_Ge,
    OP_Eq,
    OP_Ne,
    OP_AddE,        /* top op= value of entry e: the common "quantity op term" in one step */
    OP_SubE,
    OP_MulE,
    OP_DivE,
    OP_AddK,        /* top op= k */
    OP_SubK,
    OP_MulK,
    OP_DivK,
    OP_Fn1,         /* top := fn1(top) */
    OP_Fn2,         /* pop b, top := fn2(top, b) */
    OP_Bool,        /* top := top != 0 */
    OP_Jmp,         /* pc := arg */
    OP_Jz,          /* pop; when 0, pc := arg */
    OP_AndJ,        /* top == 0: top := 0, pc := arg; else pop */
    OP_OrJ,         /* top != 0: top := 1, pc := arg; else pop */
    /* Fused terms, the common shapes of sums in one step each: "q*k", "q/k", "x + q*k", "q + q". */
    OP_LoadEMulK,   /* push e * k2 */
    OP_LoadEDivK,   /* push e / k2 */
    OP_AddEMulK,    /* top += e * k2 */
    OP_SubEMulK,    /* top -= e * k2 */
    OP_AddEDivK,    /* top += e / k2 */
    OP_SubEDivK,    /* top -= e / k2 */
    OP_LoadEAddE,   /* push e + e2 */
    OP_LoadESubE,
    OP_LoadEMulE,
    OP_LoadEDivE,
    /* "x cmp k", and the end of the last statement: a statement and a condition in fewer steps. */
    OP_LtK,         /* top := top < k */
    OP_LeK,
    OP_GtK,
    OP_GeK,
    OP_EqK,
    OP_NeK,
    OP_SetResEnd,   /* OP_SetRes, then OP_End */
    OP_nOps
};

typedef double (*tRTFn1)(double);
typedef double (*tRTFn2)(double, double);

struct tRTIns {
    uint16_t op;
    uint16_t type;    /* tDDictType of LoadA/LoadF/StoreA/StoreF */
    int32_t  arg;     /* jump target, slot index */
    union {
        double       k;
        tDDictEntry* e;
        void*        addr;
        long         off;
        tRTFn1       fn1;
        tRTFn2       fn2;
        const char*  text;
    };
    union {             /* the second operand of the fused two-operand steps */
        double       k2;
        tDDictEntry* e2;
    };
};

struct tUDF {
    tUDF*          Prev;        /* registry of live UDFs */
    tUDF*          Next;
    const tRTIns*  Code;
    tDDictEntry**  Entries;     /* distinct dictionary entries referenced */
    uint32_t*      Slots;       /* generations seen by First()/ManFirst() */
    const char*    Name;        /* for messages */
    int            nCode;
    int            nEntries;
    int            nSlots;
    int            NeedsFrame;  /* frame-relative references present */
    int            OneValue;    /* one statement on one value: runs without the stack */
};

/* The steps of a program of one value (rtOneValue): the first one sets the value from nothing,
 * the ones after it change it in place, the last one is OP_SetResEnd. */
inline bool rtSetsValue(uint16_t op)
{
    switch (op) {
    case OP_Const: case OP_LoadE: case OP_LoadA: case OP_LoadF: case OP_LoadManNo: case OP_LoadT:
    case OP_LoadDist: case OP_LoadEMulK: case OP_LoadEDivK: case OP_LoadEAddE: case OP_LoadESubE:
    case OP_LoadEMulE: case OP_LoadEDivE:
        return true;
    default:
        return false;
    }
}
inline bool rtChangesValue(uint16_t op)
{
    switch (op) {
    case OP_StoreE: case OP_StoreA: case OP_StoreF: case OP_Neg: case OP_Not: case OP_Bool:
    case OP_AddE: case OP_SubE: case OP_MulE: case OP_DivE: case OP_AddK: case OP_SubK: case OP_MulK:
    case OP_DivK: case OP_Fn1: case OP_AddEMulK: case OP_SubEMulK: case OP_AddEDivK: case OP_SubEDivK:
    case OP_LtK: case OP_LeK: case OP_GtK: case OP_GeK: case OP_EqK: case OP_NeK:
        return true;
    default:
        return false;
    }
}
inline bool rtOneValue(const tRTIns* code, int n)
{
    if (n < 2 || !rtSetsValue(code[0].op) || code[n - 1].op != OP_SetResEnd)
        return false;
    for (int i = 1; i < n - 1; i++)
        if (!rtChangesValue(code[i].op))
            return false;
    return true;
}

/* As UDF_Compile, but a compile error is a warning of the error class ec: for requests that are
 * refused, not failed (a DVA request must not end the running test run). */
int UDF_CompileWarn(UDF** out, const char* text, const char* name, int ec);

/* State of the cycle and of the test run (RTExprEval.cpp). */
struct tRTExprState {
    int      ManNo;
    double   T;       /* s */
    double   Dist;    /* m */
    uint32_t RunGen;  /* advanced by RTExpr_ResetTestRun */
    uint32_t ManGen;  /* advanced by a new manoeuvre number and by the reset */
    tRTExprJumpToManFunc JumpToMan;
    tRTExprJumpFunc      Jump;
};
extern tRTExprState rtExpr;

#endif
