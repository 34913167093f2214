/* The solver transcripts' fixtures (data/fl_spd.txt, data/fle_spd.txt): the number of sets and of
 * pattern entries, then per set the entries (row, column, value), the right side, the
 * transcript's solution and the dense one, nQ numbers each. A set cut short is left out. */
#ifndef KS_VEHICLE_MBS_TESTS_SPDSETS_H
#define KS_VEHICLE_MBS_TESTS_SPDSETS_H

#include <fstream>
#include <string>
#include <vector>

namespace mbs_test {

struct SpdSet {
    std::vector<int> row, col;
    std::vector<double> val, B, want, dense;
};

inline std::vector<SpdSet> readSpdSets(const std::string& name, int nQ)
{
    std::vector<SpdSet> out;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/" + name);
    int nSet = 0, n = 0;
    in >> nSet >> n;
    for (int s = 0; s < nSet && in.good(); s++) {
        SpdSet f;
        for (int e = 0; e < n; e++) {
            int i, j;
            double v;
            in >> i >> j >> v;
            f.row.push_back(i), f.col.push_back(j), f.val.push_back(v);
        }
        for (auto* v : {&f.B, &f.want, &f.dense}) {
            v->resize(nQ);
            for (double& x : *v)
                in >> x;
        }
        if (in.good())
            out.push_back(f);
    }
    return out;
}

} // namespace mbs_test

#endif
