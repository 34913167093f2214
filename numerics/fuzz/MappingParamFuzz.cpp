/*
 * Fuzz target of the text readers: the input is a parameter file; the mapping entries below
 * "M", the mass body "B" and the number lists "V" are read from it, and all its lines go through
 * MData_NewFromXYZLines. Every map read is evaluated (a reader must never hand out a map that
 * reads past its arrays). The log is swallowed. The parameter reader takes files only, so each
 * input passes through a scratch file of this process.
 */
#include "params/fuzz/fuzzInfo.h"
#include "numerics/Numerics.h"
#include "params/Params.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const double kProbe[] = {-1e300, -1, 0, 0.5, 2, 1e9, NAN};

int quiet(int, const char*)
{
    return 1;
}

void evalMaps(tInfo* inf)
{
    if (LinMap* m = LinMap_ReadParam(inf, "M")) {
        std::vector<double> out((size_t)m->vectorSize);
        for (double x : kProbe) {
            (void)LinMap_Eval(m, x);
            (void)LinMap_EvalIntegral(m, x);
            (void)LinMap_EvalInverse(m, x);
            LinMap_EvalVec(m, x, out.data());
        }
        LinMap_Delete(m);
    }
    if (LinMap2D* m = LinMap2D_ReadParam(inf, "M")) {
        std::vector<double> out((size_t)m->vectorSize);
        for (double x : kProbe) {
            if (m->vectorSize == 1)
                (void)LinMap2D_Eval(m, x, -x);
            else
                LinMap2D_EvalVec(m, x, -x, out.data());
        }
        LinMap2D_Delete(m);
    }
    if (LinMap3D* m = LinMap3D_ReadParam(inf, "M")) {
        std::vector<double> out((size_t)m->vectorSize);
        for (double x : kProbe) {
            if (m->vectorSize == 1)
                (void)LinMap3D_Eval(m, x, 1 - x, x);
            else
                LinMap3D_EvalVec(m, x, 1 - x, x, out.data());
        }
        LinMap3D_Delete(m);
    }
    if (MData* md = MData_ReadParam(inf, "M")) {
        /* Written and read again; the writer must cope with whatever the reader accepted. */
        tInfo* out = InfoCreate();
        MData_WriteParam(out, md, "W");
        MData_Delete(MData_ReadParam(out, "W"));
        InfoDestroy(out);
        MData_Delete(md);
    }
    float x1[64], x2[64], s1, s2, i1, i2;
    int vs, n1, n2;
    Mapping_ReadAxes2DFlt(inf, "M.", &vs, x1, &s1, &i1, &n1, x2, &s2, &i2, &n2, 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool init = (Log_SetHook(quiet), true);
    (void)init;

    tInfo* inf = fuzzInfoFromBytes(data, size, "mapping");
    if (inf == nullptr)
        return 0;

    evalMaps(inf);

    tMassBody body;
    int frame;
    MassBody_Read(inf, "B", &body);
    MassBody_ReadOptionalMount(inf, "B", &body, &frame);
    MassBody_ReadMassInertiaOpt(inf, "B", &body);

    double v[8];
    DblVecKey(inf, "V", v, 8);
    DblVecKeyUpTo(inf, "V", v, 3);
    double* pairs = nullptr;
    int n = 0;
    DblVecKeyPairs(inf, "V", &pairs, &n);
    free(pairs);
    InfoDestroy(inf);

    /* The raw lines as a three-column table. */
    std::vector<std::string> text;
    std::string cur;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n') {
            text.push_back(cur);
            cur.clear();
        } else if (data[i] != '\0') {
            cur += (char)data[i];
        }
    }
    text.push_back(cur);
    std::vector<const char*> lines;
    for (const std::string& s : text)
        lines.push_back(s.c_str());
    lines.push_back(nullptr);
    MData_Delete(MData_NewFromXYZLines(lines.data(), "Fuzz", "x", "y", 0, 1, 1, 1, 0.01));
    return 0;
}
