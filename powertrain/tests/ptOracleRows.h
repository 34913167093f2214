/* The rows of the dual-mass flywheel, dual-clutch and CVT oracle fixture (pt_dmf_dct_cvt.csv)
 * that begin with a tag, as numbers, and a quantity of the dictionary by name. */
#ifndef KS_POWERTRAIN_TESTS_PTORACLEROWS_H
#define KS_POWERTRAIN_TESTS_PTORACLEROWS_H

#include "quantities/DDict.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pttest {

inline std::vector<std::vector<double>> dmfDctCvtRows(const char* tag)
{
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/pt_dmf_dct_cvt.csv");
    std::vector<std::vector<double>> rows;
    const std::string head = std::string(tag) + ",";
    for (std::string line; std::getline(f, line);) {
        if (line.rfind(head, 0) != 0)
            continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream s(line.substr(head.size()));
        std::vector<double> r;
        for (double v; s >> v;)
            r.push_back(v);
        rows.push_back(r);
    }
    return rows;
}

inline double* quantPtr(const char* name)
{
    return static_cast<double*>(DDictLookup(name, nullptr, nullptr, nullptr));
}

} // namespace pttest

#endif
