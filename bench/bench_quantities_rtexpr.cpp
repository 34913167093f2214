/*
 * Real-time expressions: UDF_Eval of 20 arithmetic terms over double quantities (target: at most
 * 150 ns an evaluation), read-only and with the result assigned to a quantity; and, for shapes
 * the fused steps do not cover, 20 terms of products of sums, comparisons and functions.
 */
#include "quantities/DDict.h"
#include "quantities/RTExpr.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

double q[20];
double out;

/* "Bench.q00*1.5 + Bench.q01 - Bench.q02*0.5 + Bench.q03/4 ..." */
std::string twentyTerms()
{
    static const char* const ops[] = {" + ", " - "};
    static const char* const factors[] = {"*1.5", "", "*0.5", "/4"};
    std::string s;
    char name[32];
    for (int i = 0; i < 20; i++) {
        snprintf(name, sizeof name, "Bench.q%02d", i);
        if (i)
            s += ops[i % 2];
        s += name;
        s += factors[i % 4];
    }
    return s;
}

void evalTerms(benchmark::State& state, const std::string& text)
{
    DDict_Init();
    char name[32];
    for (int i = 0; i < 20; i++) {
        q[i] = 0.1 * i + 1;
        snprintf(name, sizeof name, "Bench.q%02d", i);
        DDefDouble(nullptr, name, "", &q[i], DVA_None);
    }
    DDefDouble(nullptr, "Bench.out", "", &out, DVA_None);
    UDF* u = nullptr;
    if (UDF_Compile(&u, text.c_str(), "bench") != 0 || !u) {
        state.SkipWithError("compile failed");
        return;
    }
    double v = 0;
    for (auto _ : state) {
        UDF_Eval(u, &v);
        benchmark::DoNotOptimize(v);
        q[0] += 1e-9;   /* the inputs change every cycle */
    }
    UDF_Delete(u);
    DDict_Cleanup();
}

void BM_UDF_Eval_20Terms(benchmark::State& state)
{
    evalTerms(state, twentyTerms());
}
BENCHMARK(BM_UDF_Eval_20Terms);

void BM_UDF_Eval_20TermsAssigned(benchmark::State& state)
{
    evalTerms(state, "Bench.out = " + twentyTerms());
}
BENCHMARK(BM_UDF_Eval_20TermsAssigned);

/* "(Bench.q00 + 2) * (Bench.q01 + Bench.q02) > 1 && sqrt(Bench.q03) < max(Bench.q04, 3) ..." */
void BM_UDF_Eval_20TermsMixed(benchmark::State& state)
{
    std::string s;
    char t[200];
    for (int i = 0; i < 20; i += 5) {
        snprintf(t, sizeof t,
                 "%s(Bench.q%02d + 2) * (Bench.q%02d + Bench.q%02d) > 1 && sqrt(Bench.q%02d) < max(Bench.q%02d, 3)",
                 i ? " + " : "", i, i + 1, i + 2, i + 3, i + 4);
        s += t;
    }
    evalTerms(state, s);
}
BENCHMARK(BM_UDF_Eval_20TermsMixed);

} // namespace
