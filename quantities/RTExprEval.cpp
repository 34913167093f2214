/*
 * Evaluation of compiled real-time expressions (see RTExpr.h), and the cycle state behind the
 * built-ins ManNo, T, Dist, First() and ManFirst().
 *
 * This is the per-cycle path: no allocation, lock or formatting. Quantities are read and written
 * through their entry at every evaluation (a placeholder may have become a quantity of another
 * type and address since the compilation). Arithmetic is IEEE: a division by zero gives an
 * infinity or NaN, never a trap; writing NaN or an out-of-range value into an integer quantity
 * goes through the dictionary's conversion (rounded, limited, NaN becomes 0).
 */
#include "quantities/rtexprInt.h"

#include <cmath>
#include <cstring>
#include <limits>

tRTExprState rtExpr = {-1, 0.0, 0.0, 1, 1, nullptr, nullptr};

namespace {

template <class T>
inline double rdAs(const void* a)
{
    T v;
    memcpy(&v, a, sizeof v);
    return (double)v;
}

inline double readTyped(int type, const void* a)
{
    switch (type) {
    case DDT_Double: return rdAs<double>(a);
    case DDT_Float: return rdAs<float>(a);
    case DDT_LLong: return rdAs<int64_t>(a);
    case DDT_ULLong: return rdAs<uint64_t>(a);
    case DDT_Long:
    case DDT_Int: return rdAs<int32_t>(a);
    case DDT_ULong:
    case DDT_UInt: return rdAs<uint32_t>(a);
    case DDT_Short: return rdAs<int16_t>(a);
    case DDT_UShort: return rdAs<uint16_t>(a);
    case DDT_Char: return rdAs<signed char>(a);
    case DDT_UChar: return rdAs<unsigned char>(a);
    default: return 0.0;
    }
}

/* Writes v and gives the value the variable holds afterwards (an integer takes the rounded value). */
inline double writeTyped(int type, void* a, double v)
{
    if (type == DDT_Double) {
        memcpy(a, &v, sizeof v);
        return v;
    }
    if (type < 0 || type >= DDT_nTypes)
        return v;
    DDTypeInfo[type].Write(a, v);
    return readTyped(type, a);
}

/* Most quantities are doubles: a predictable test before the type switch. */
inline double loadEntry(const tDDictEntry* e)
{
    if (e->Type == DDT_Double)
        return rdAs<double>(e->Addr);
    return readTyped(e->Type, e->Addr);
}

/* A placeholder declared read-only after the compilation is left alone here. */
inline double storeEntry(tDDictEntry* e, double v)
{
    if (e->Flags & DDICT_FLAG_RDONLY)
        return loadEntry(e);
    return writeTyped(e->Type, e->Addr, v);
}

inline double truth(bool b)
{
    return b ? 1.0 : 0.0;
}

/* A comparison of the value with a number, one step of the program: 1 or 0. */
inline double compareK(int op, double top, double k)
{
    switch (op) {
    case OP_LtK: return truth(top < k);
    case OP_LeK: return truth(top <= k);
    case OP_GtK: return truth(top > k);
    case OP_GeK: return truth(top >= k);
    case OP_EqK: return truth(top == k);
    default: return truth(top != k);   /* OP_NeK */
    }
}

int jumpToMan(double v)
{
    if (std::isnan(v))
        return -1;
    if (!rtExpr.JumpToMan)
        return -2;
    v = std::nearbyint(v);
    const int no = v <= -2147483647.0 ? -2147483647 : v >= 2147483647.0 ? 2147483647 : (int)v;
    return rtExpr.JumpToMan(no);
}

/* The stack machine on the program of u from its step pc on, the top of the stack top and
 * nothing below it. The top lives in `top`, the cells below it in `stack`, whose first cell is
 * a spare so that popping the last value never reads before the array. */
int run(UDF* u, const tRTIns* pc, double top, double* out, char* base)
{
    const tRTIns* code = u->Code;
    double stack[RTEXPR_MAX_STACK + 1];
    double* sp = stack + 1;   /* next free cell below the top */
    double res = 0.0;

    auto push = [&sp, &top](double v) {
        *sp++ = top;
        top = v;
    };
    auto pop = [&sp, &top]() { top = *--sp; };

    for (;; pc++) {
        switch (pc->op) {
        case OP_End:
            if (out)
                *out = res;
            return 0;
        case OP_SetRes: res = top; pop(); break;
        case OP_Const: push(pc->k); break;
        case OP_LoadE: push(loadEntry(pc->e)); break;
        case OP_LoadA: push(readTyped(pc->type, pc->addr)); break;
        case OP_LoadF: push(readTyped(pc->type, base + pc->off)); break;
        case OP_StoreE: top = storeEntry(pc->e, top); break;
        case OP_StoreA: top = writeTyped(pc->type, pc->addr, top); break;
        case OP_StoreF: top = writeTyped(pc->type, base + pc->off, top); break;
        case OP_LoadManNo: push(rtExpr.ManNo); break;
        case OP_LoadT: push(rtExpr.T); break;
        case OP_LoadDist: push(rtExpr.Dist); break;
        case OP_First: {
            uint32_t& s = u->Slots[pc->arg];
            push(truth(s != rtExpr.RunGen));
            s = rtExpr.RunGen;
            break;
        }
        case OP_ManFirst: {
            uint32_t& s = u->Slots[pc->arg];
            push(truth(s != rtExpr.ManGen));
            s = rtExpr.ManGen;
            break;
        }
        case OP_JumpMan: top = jumpToMan(top); break;
        case OP_JumpText: push(rtExpr.Jump ? rtExpr.Jump(pc->text) : -2); break;
        case OP_Neg: top = -top; break;
        case OP_Not: top = truth(top == 0.0); break;
        case OP_Bool: top = truth(top != 0.0); break;
        case OP_Add: top = *--sp + top; break;
        case OP_Sub: top = *--sp - top; break;
        case OP_Mul: top = *--sp * top; break;
        case OP_Div: top = *--sp / top; break;
        case OP_Mod: top = std::fmod(sp[-1], top); sp--; break;
        case OP_Lt: top = truth(*--sp < top); break;
        case OP_Le: top = truth(*--sp <= top); break;
        case OP_Gt: top = truth(*--sp > top); break;
        case OP_Ge: top = truth(*--sp >= top); break;
        case OP_Eq: top = truth(*--sp == top); break;
        case OP_Ne: top = truth(*--sp != top); break;
        case OP_AddE: top += loadEntry(pc->e); break;
        case OP_SubE: top -= loadEntry(pc->e); break;
        case OP_MulE: top *= loadEntry(pc->e); break;
        case OP_DivE: top /= loadEntry(pc->e); break;
        case OP_AddK: top += pc->k; break;
        case OP_SubK: top -= pc->k; break;
        case OP_MulK: top *= pc->k; break;
        case OP_DivK: top /= pc->k; break;
        case OP_Fn1: top = pc->fn1(top); break;
        case OP_Fn2: top = pc->fn2(sp[-1], top); sp--; break;
        case OP_Jmp: pc = code + pc->arg - 1; break;
        case OP_Jz: {
            const double c = top;
            pop();
            if (c == 0.0)
                pc = code + pc->arg - 1;
            break;
        }
        case OP_AndJ:
            if (top == 0.0) {
                top = 0.0;   /* -0 becomes 0 */
                pc = code + pc->arg - 1;
            } else {
                pop();
            }
            break;
        case OP_OrJ:
            if (top != 0.0) {
                top = 1.0;
                pc = code + pc->arg - 1;
            } else {
                pop();
            }
            break;
        /* The product or quotient is rounded before it is added, as in the unfused code: separate
         * statements keep the compiler from contracting them into a fused multiply-add. */
        case OP_LoadEMulK: push(loadEntry(pc->e) * pc->k2); break;
        case OP_LoadEDivK: push(loadEntry(pc->e) / pc->k2); break;
        case OP_AddEMulK: {
            const double t = loadEntry(pc->e) * pc->k2;
            top += t;
            break;
        }
        case OP_SubEMulK: {
            const double t = loadEntry(pc->e) * pc->k2;
            top -= t;
            break;
        }
        case OP_AddEDivK: {
            const double t = loadEntry(pc->e) / pc->k2;
            top += t;
            break;
        }
        case OP_SubEDivK: {
            const double t = loadEntry(pc->e) / pc->k2;
            top -= t;
            break;
        }
        case OP_LoadEAddE: push(loadEntry(pc->e) + loadEntry(pc->e2)); break;
        case OP_LoadESubE: push(loadEntry(pc->e) - loadEntry(pc->e2)); break;
        case OP_LoadEMulE: push(loadEntry(pc->e) * loadEntry(pc->e2)); break;
        case OP_LoadEDivE: push(loadEntry(pc->e) / loadEntry(pc->e2)); break;
        case OP_LtK: case OP_LeK: case OP_GtK: case OP_GeK: case OP_EqK: case OP_NeK:
            top = compareK(pc->op, top, pc->k);
            break;
        case OP_SetResEnd:
            if (out)
                *out = top;
            return 0;
        default:
            return -1;   /* not produced by the compiler */
        }
    }
}

/* A program of one value (rtOneValue), the most common kind ("q = x*k", "q > k"): the steps on
 * double quantities and numbers are done in place; at any other step the stack machine goes on
 * from there. */
int finishFrom(UDF* u, const tRTIns* pc, double top, double* out, char* base)
{
    return run(u, pc, top, out, base);
}

/* The double at the entry e, or false for a quantity of another type. */
inline bool doubleAt(const tDDictEntry* e, double& v)
{
    if (e->Type != DDT_Double)
        return false;
    memcpy(&v, e->Addr, sizeof v);
    return true;
}

int runOne(UDF* u, double* out, char* base)
{
    const tRTIns* pc = u->Code;
    double top, v, w;
    switch (pc->op) {
    case OP_Const: top = pc->k; break;
    case OP_LoadE:
        if (!doubleAt(pc->e, top))
            return finishFrom(u, pc, 0.0, out, base);
        break;
    case OP_LoadEMulK:
    case OP_LoadEDivK:
        if (!doubleAt(pc->e, v))
            return finishFrom(u, pc, 0.0, out, base);
        if (pc->op == OP_LoadEMulK)
            top = v * pc->k2;
        else
            top = v / pc->k2;
        break;
    case OP_LoadEAddE:
    case OP_LoadESubE:
    case OP_LoadEMulE:
    case OP_LoadEDivE:
        if (!doubleAt(pc->e, v) || !doubleAt(pc->e2, w))
            return finishFrom(u, pc, 0.0, out, base);
        top = pc->op == OP_LoadEAddE ? v + w : pc->op == OP_LoadESubE ? v - w : pc->op == OP_LoadEMulE ? v * w : v / w;
        break;
    default: return finishFrom(u, pc, 0.0, out, base);
    }
    for (pc++; pc->op != OP_SetResEnd; pc++) {
        switch (pc->op) {
        case OP_StoreE: {
            tDDictEntry* e = pc->e;
            if (e->Type != DDT_Double || (e->Flags & DDICT_FLAG_RDONLY))
                return finishFrom(u, pc, top, out, base);
            memcpy(e->Addr, &top, sizeof top);
            break;
        }
        case OP_AddK: top += pc->k; break;
        case OP_SubK: top -= pc->k; break;
        case OP_MulK: top *= pc->k; break;
        case OP_DivK: top /= pc->k; break;
        case OP_LtK: case OP_LeK: case OP_GtK: case OP_GeK: case OP_EqK: case OP_NeK:
            top = compareK(pc->op, top, pc->k);
            break;
        default: return finishFrom(u, pc, top, out, base);
        }
    }
    if (out)
        *out = top;
    return 0;
}

} // namespace

int UDF_Eval(UDF* u, double* out)
{
    return UDF_EvalFrame(u, out, nullptr);
}

int UDF_EvalFrame(UDF* u, double* out, void* base)
{
    if (!u || (u->NeedsFrame && !base))
        return -1;
    if (u->OneValue)
        return runOne(u, out, static_cast<char*>(base));
    return run(u, u->Code, 0.0, out, static_cast<char*>(base));
}

void RTExpr_SetCycleState(int manNo, double t, double dist)
{
    if (manNo != rtExpr.ManNo)
        rtExpr.ManGen++;
    rtExpr.ManNo = manNo;
    rtExpr.T = t;
    rtExpr.Dist = dist;
}

void RTExpr_ResetTestRun(void)
{
    rtExpr.ManNo = -1;
    rtExpr.T = 0.0;
    rtExpr.Dist = 0.0;
    rtExpr.RunGen++;
    rtExpr.ManGen++;
}

void RTExpr_SetManJumpHook(tRTExprJumpToManFunc toMan, tRTExprJumpFunc toTarget)
{
    rtExpr.JumpToMan = toMan;
    rtExpr.Jump = toTarget;
}
