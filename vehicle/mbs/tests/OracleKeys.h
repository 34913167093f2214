/* The plain fixtures of the python oracles (data/<file>): a key, then its numbers, one key a
 * line; a key given again adds its numbers to the first. */
#ifndef KS_VEHICLE_MBS_TESTS_ORACLEKEYS_H
#define KS_VEHICLE_MBS_TESTS_ORACLEKEYS_H

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mbs_test {

using tOracleKeys = std::map<std::string, std::vector<double>>;

inline tOracleKeys readOracleKeys(const std::string& file)
{
    tOracleKeys k;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        double v;
        while (s >> v)
            k[key].push_back(v);
    }
    return k;
}

} // namespace mbs_test

#endif
