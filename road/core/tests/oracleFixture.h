// Reader of the fixtures that the python oracles beside these tests write: one record per line,
// a key word and its values ("-" stands for a value the oracle leaves out), "#" comments.
#ifndef KS_ROAD_CORE_TESTS_ORACLEFIXTURE_H
#define KS_ROAD_CORE_TESTS_ORACLEFIXTURE_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace oracle {

inline std::vector<double> readValues(std::istringstream &in)
{
    std::vector<double> v;
    std::string tok;
    while (in >> tok)
        if (tok != "-")
            v.push_back(std::stod(tok));
    return v;
}

// Calls onLine(key, rest) for every record of the fixture file of that name.
template <class F> void forEachRecord(const std::string &name, F onLine)
{
    std::ifstream file(std::string(KS_TEST_DATA_DIR) + "/" + name);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string key;
        in >> key;
        onLine(key, in);
    }
}

} // namespace oracle

#endif
