/* Helpers of the lookup map tests: owning pointers and everything a map gives at the probes. */
#ifndef KS_NUMERICS_TESTS_MAPTESTUTIL_H
#define KS_NUMERICS_TESTS_MAPTESTUTIL_H

#include "numerics/LinMap.h"
#include "numerics/SplineMap.h"
#include "numTestUtil.h"

#include <memory>
#include <vector>

struct MapDeleter {
    void operator()(LinMap* m) const { LinMap_Delete(m); }
    void operator()(LinMap2D* m) const { LinMap2D_Delete(m); }
    void operator()(LinMap3D* m) const { LinMap3D_Delete(m); }
    void operator()(MData* m) const { MData_Delete(m); }
    void operator()(SplineMap* m) const { SplineMap_Delete(m); }
    void operator()(SplineMapDbl* m) const { SplineMapDbl_Delete(m); }
    void operator()(SplineMap2D* m) const { SplineMap2D_Delete(m); }
    void operator()(SplineMap2DDbl* m) const { SplineMap2DDbl_Delete(m); }
};
template <typename M>
using Ptr = std::unique_ptr<M, MapDeleter>;

/* Maps read from the bytes one after another until the reader fails, owned. */
template <typename M>
std::vector<Ptr<M>> readAll(const Bytes& bytes, M* (*read)(FILE*), size_t* consumed = nullptr)
{
    return readAllAs<Ptr<M>>(bytes, read, consumed);
}

/* Inside, on and beyond the axes of the test maps. */
inline const std::vector<double> kMapProbe = {-3, -2, -1, -0.5, 0, 0.25, 0.3, 0.5, 1, 1.25,
                                              1.7, 2, 2.5, 2.9, 3, 3.5, 4.5, 9, 10};

/* Values (every vector element) and slopes at each probe: two maps that give the same list
 * evaluate identically. */
inline std::vector<double> values1D(const LinMap* m, const std::vector<double>& probes = kMapProbe)
{
    std::vector<double> out, v((size_t)m->vectorSize);
    for (double x : probes) {
        LinMap_EvalVec(m, x, v.data());
        out.insert(out.end(), v.begin(), v.end());
        out.push_back(LinMap_EvalSlope(m, x));
    }
    return out;
}

inline std::vector<double> values2D(const LinMap2D* m, const std::vector<double>& probes = kMapProbe)
{
    std::vector<double> out, v((size_t)m->vectorSize);
    for (double a : probes)
        for (double b : probes) {
            if (m->vectorSize == 1) {
                out.push_back(LinMap2D_Eval(m, a, b));
                continue;
            }
            LinMap2D_EvalVec(m, a, b, v.data());
            out.insert(out.end(), v.begin(), v.end());
        }
    return out;
}

inline std::vector<double> values3D(const LinMap3D* m, const std::vector<double>& probes = kMapProbe)
{
    std::vector<double> out, v((size_t)m->vectorSize);
    for (double a : probes)
        for (double b : probes)
            for (double c : {-1.0, 0.2, 0.5, 2.0, 3.3, 5.0}) {
                if (m->vectorSize == 1) {
                    out.push_back(LinMap3D_Eval(m, a, b, c));
                    continue;
                }
                LinMap3D_EvalVec(m, a, b, c, v.data());
                out.insert(out.end(), v.begin(), v.end());
            }
    return out;
}

#endif
