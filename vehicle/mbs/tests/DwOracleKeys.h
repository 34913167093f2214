/* The key lines of the double-wishbone python oracles' fixtures (a key, then its numbers) as the
 * record's fields: one key into a field of n numbers, the geometry every such fixture names
 * alike for a side (the joints, the link ends, the bushings' and the link's points), and the
 * bushing-derivative references of both kinds (their inputs, then per state q, qp, the rack's
 * travel and rate, and K and D for each switch value). */
#ifndef KS_VEHICLE_MBS_TESTS_DWORACLEKEYS_H
#define KS_VEHICLE_MBS_TESTS_DWORACLEKEYS_H

#include "DwFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using tDwKeys = std::map<std::string, std::vector<double>>;

struct tDwJacState {
    std::vector<double> q, qp, rack;
    std::vector<double> K[2], D[2];   /* [0]: switch 1, [1]: switch 0; lower triangles */
};

struct tDwJacRef {
    tDwKeys in;
    std::vector<int> coords;          /* the coordinates the reference covers, where it says */
    std::vector<tDwJacState> st;
};

inline tDwJacRef Dw_ReadJacobianRef(const std::string& file)
{
    tDwJacRef r;
    std::ifstream is(file);
    std::string line;
    int nK = 0, nD = 0;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        std::vector<double> v;
        for (double x; ls >> x;)
            v.push_back(x);
        if (key == "coords")
            r.coords.assign(v.begin(), v.end());
        else if (key == "q") {
            r.st.emplace_back();
            r.st.back().q = v;
            nK = nD = 0;
        } else if (key == "qp")
            r.st.back().qp = v;
        else if (key == "rack")
            r.st.back().rack = v;
        else if (key == "K")
            r.st.back().K[nK++] = v;
        else if (key == "D")
            r.st.back().D[nD++] = v;
        else
            r.in[key] = v;
    }
    return r;
}

/* a missing key throws, a count other than n fails the test */
inline void Dw_PutKey(const tDwKeys& in, const std::string& key, double* dst, size_t n = 3)
{
    const std::vector<double>& v = in.at(key);
    ASSERT_EQ(v.size(), n) << key;
    std::copy(v.begin(), v.end(), dst);
}

inline void Dw_PutSideGeometry(const tDwKeys& in, tSuspDW_Side& S)
{
    const std::pair<const char*, double*> keys[] = {
        {"Vhcl2Carrier", S.Vhcl2Carrier},       {"Vhcl2StabiBar", S.Vhcl2StabiBar},
        {"Carrier2WishLow", S.Carrier2WishLow}, {"Carrier2WishUpp", S.Carrier2WishUpp},
        {"Carrier2StrRod", S.Carrier2StrRod},   {"WishLow2Carrier", S.WishLow2Carrier},
        {"WishUpp2Carrier", S.WishUpp2Carrier}, {"StrRod2Carrier", S.StrRod2Carrier},
        {"StBar2StLink", S.StBar2StLink},       {"StLink2StBar", S.StLink2StBar},
        {"WishLow2VhclF", S.WishLow2VhclFP.pDesign}, {"WishLow2VhclR", S.WishLow2VhclRP.pDesign},
        {"WishUpp2VhclF", S.WishUpp2VhclFP.pDesign}, {"WishUpp2VhclR", S.WishUpp2VhclRP.pDesign},
        {"StrRod2StrRack", S.StrRod2StrRackP.pDesign}, {"StLink2Carrier", S.StLinkP.pDesign},
        {"Carrier2StLink", S.Carrier2StLinkP.pDesign},
        {"WishLow2StLink", S.WishLow2StLinkP.pDesign},
    };
    for (const auto& [key, dst] : keys)
        Dw_PutKey(in, key, dst);
}

#endif
