/* The rows of an oracle fixture that begin with a tag, as numbers (those of the dual-mass
 * flywheel, dual-clutch and CVT fixture pt_dmf_dct_cvt.csv by tag alone); the figures of an oracle fixture of "name,value" rows by
 * name; and a quantity of the dictionary by name. */
#ifndef KS_POWERTRAIN_TESTS_PTORACLEROWS_H
#define KS_POWERTRAIN_TESTS_PTORACLEROWS_H

#include "quantities/DDict.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pttest {

/* The rows of an oracle fixture below the test data folder that begin with the tag, as the
 * numbers after it. */
inline std::vector<std::vector<double>> taggedRows(const char* file, const char* tag)
{
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/" + file);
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

inline std::vector<std::vector<double>> dmfDctCvtRows(const char* tag)
{
    return taggedRows("pt_dmf_dct_cvt.csv", tag);
}

/* The "name,value" rows of the fixture file below the test data folder; a line without a comma
 * is passed over. */
inline std::map<std::string, double> namedOracle(const char* file)
{
    std::map<std::string, double> m;
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/" + file);
    for (std::string line; std::getline(f, line);) {
        const auto c = line.find(',');
        if (c != std::string::npos)
            m[line.substr(0, c)] = std::stod(line.substr(c + 1));
    }
    return m;
}

inline double* quantPtr(const char* name)
{
    return static_cast<double*>(DDictLookup(name, nullptr, nullptr, nullptr));
}

} // namespace pttest

#endif
