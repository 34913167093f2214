/*
 * The McPhersonExtend equations against an independent oracle (kane_mcpherson_ext.py: sympy's
 * KanesMethod on two reduced mechanisms, the subframe group with the bar torque and the
 * steering box with the rack's prescribed travel). The record holds the oracle's data and no
 * load outside the mechanism, so the mechanism's rows of A and B must equal the oracle's at
 * h = 0.
 */
#include "McPhXFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Data = std::multimap<std::string, std::vector<double>>;

// The multimap keeps lines with the same key in file order, so the n-th ".q", ".qp", ".A" and ".B"
// lines of a mechanism belong to the same state. Numbers are read up to the first token that is
// not one. A file that cannot be opened gives an empty map, which the test checks first.
Data readFixture()
{
    Data d;
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/kane_mcpherson_ext.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        std::vector<double> v;
        double x;
        while (s >> x)
            v.push_back(x);
        d.emplace(key, v);
    }
    return d;
}

// For keys that occur once. The reference points into d, or to a static empty vector when the key
// is missing, so d must outlive it and callers check the size.
const std::vector<double>& one(const Data& d, const std::string& k)
{
    static const std::vector<double> none;
    auto it = d.find(k);
    return it == d.end() ? none : it->second;
}

std::vector<std::vector<double>> all(const Data& d, const std::string& k)
{
    std::vector<std::vector<double>> r;
    auto [a, b] = d.equal_range(k);
    for (auto it = a; it != b; ++it)
        r.push_back(it->second);
    return r;
}

// A missing key or a wrong count fails here with the key's name and leaves dst untouched. The
// assertion returns from this helper only, so the test goes on with the next value.
void put(const Data& d, const std::string& k, double* dst, size_t n)
{
    const std::vector<double>& v = one(d, k);
    ASSERT_EQ(v.size(), n) << k;
    std::copy(v.begin(), v.end(), dst);
}

// Four numbers: the mass, then the diagonal of the inertia. The off-diagonal terms are not
// written.
void putBody(const Data& d, const std::string& k, tMassBody* b)
{
    const std::vector<double>& v = one(d, k);
    ASSERT_EQ(v.size(), 4u) << k;
    b->mass = v[0];
    b->I[0][0] = v[1], b->I[1][1] = v[2], b->I[2][2] = v[3];
}

void putBush(const Data& d, const std::string& k, tSuspMBS_Bush* b)
{
    put(d, k + ".T", b->TrFrBush2Bdy, 9);
    put(d, k + ".Frc", b->Frc, 3);
    put(d, k + ".Trq", b->Trq, 3);
}

// An empty vector gives 0, which would make the tolerance built from it 0 as well.
double largest(const std::vector<double>& v)
{
    double r = 0.0;
    for (double x : v)
        r = std::max(r, std::abs(x));
    return r;
}

TEST(McPhXOracle, ReducedMechanismsMatchKanesMethod)
{
    const Data d = readFixture();
    ASSERT_FALSE(d.empty()) << "fixture missing";
    std::mt19937 rng(11);
    auto m = McPhX_New(rng);
    ASSERT_NE(m, nullptr);
    put(d, "Vhcl2Sub", m->Vhcl2Sub, 3);
    put(d, "Sub2StabiBarL", m->Sub2StabiBarL, 3);
    put(d, "StBar2StLinkL", m->StBar2StLinkL, 3);
    put(d, "StLink2StBarL", m->StLink2StBarL, 3);
    put(d, "SubFL2Vhcl", m->SubFL2Vhcl.pDesign, 3);
    put(d, "StLink2CarrierL", m->StLink2CarrierL.pDesign, 3);
    put(d, "Vhcl2StrBox", m->Vhcl2StrBox, 3);
    put(d, "StrBox2StrRack", m->StrBox2StrRack, 3);
    put(d, "StrBox2SubL", m->StrBox2SubL.pDesign, 3);
    put(d, "StrRack2StrRodL", m->StrRack2StrRodL.pDesign, 3);
    double rack[3];
    put(d, "StrRack", rack, 3);
    // The rack's travel, speed and acceleration are given as inputs, not solved for.
    m->StrRack.t_y = rack[0], m->StrRack.v_y = rack[1], m->StrRack.a_y = rack[2];
    putBody(d, "Subframe", &m->Subframe);
    putBody(d, "StabiBarL", &m->StabiBarL);
    putBody(d, "StabiLinkL", &m->StabiLinkL);
    putBody(d, "SteerBox", &m->SteerBox);
    putBody(d, "SteerRack", &m->SteerRack);
    put(d, "Sub2StabiBarR", m->Sub2StabiBarR, 3);
    put(d, "StBar2StLinkR", m->StBar2StLinkR, 3);
    put(d, "StLink2StBarR", m->StLink2StBarR, 3);
    putBody(d, "StabiBarR", &m->StabiBarR);
    putBody(d, "StabiLinkR", &m->StabiLinkR);

    int states = 0;
    for (const char* tag : {"sub", "box"}) {
        const std::vector<double>& cv = one(d, std::string(tag) + ".coords");
        // C[i] is the index in the full model of the oracle's i-th coordinate; the file holds
        // these indices as doubles.
        const std::vector<int> C(cv.begin(), cv.end());
        /* each mechanism's own bushings only: the box mounts react on the subframe too */
        McPhX_ZeroLoads(m.get());
        m->StabiBar.Trq_y = one(d, "Trq_y").at(0);
        if (std::string(tag) == "sub") {
            putBush(d, "SubFL2Vhcl", &m->Bush.SubFL2Vhcl);
            putBush(d, "StLinkL2WC", &m->Bush.StLinkL2WC);
        } else {
            putBush(d, "SubL2StrBox", &m->Bush.SubL2StrBox);
            putBush(d, "StrRodL2Rack", &m->Bush.StrRodL2Rack);
        }
        const auto qs = all(d, std::string(tag) + ".q"), qps = all(d, std::string(tag) + ".qp");
        const auto As = all(d, std::string(tag) + ".A"), Bs = all(d, std::string(tag) + ".B");
        ASSERT_EQ(qs.size(), As.size());
        for (size_t s = 0; s < qs.size(); s++) {
            /* the first bodies of the box's bushings (subframe, tie rod) stay unturned */
            for (int k = 0; k < McPhX_NQ; k++)
                McPhX_q(m.get(), k) = McPhX_qp(m.get(), k) = 0.0;
            for (size_t i = 0; i < C.size(); i++) {
                McPhX_q(m.get(), C[i]) = qs[s][i];
                McPhX_qp(m.get(), C[i]) = qps[s][i];
            }
            McPhX_Eval(m.get(), 0.0);
            // Tolerances scale with the largest entry of the state, so entries that are zero or
            // nearly cancel are not held to their own size: a largest entry of 500 allows 5e-7
            // everywhere in A.
            const double aMax = largest(As[s]), bMax = largest(Bs[s]);
            size_t e = 0;
            for (size_t i = 0; i < C.size(); i++) {
                // The oracle's A is a lower triangle packed row by row, and e runs along it:
                // (0,0), (1,0), (1,1), (2,0), (2,1) are entries 0 to 4.
                for (size_t j = 0; j <= i; j++, e++) {
                    // The coordinates in C need not ascend, so the pair is ordered to reach the
                    // lower triangle: 5 and 18 read row 18, column 5.
                    const int r = std::max(C[i], C[j]), c = std::min(C[i], C[j]);
                    EXPECT_NEAR(m->A[r * McPhX_NQ + c], As[s][e], 1e-9 * aMax)
                        << tag << " state " << s << " (" << C[i] << ", " << C[j] << ")";
                }
                EXPECT_NEAR(m->B[C[i]], Bs[s][i], 1e-9 * bMax)
                    << tag << " state " << s << " row " << C[i];
            }
            states++;
        }
    }
    // Without this count, missing state lines would leave the loops empty and the test would pass
    // having compared nothing.
    EXPECT_EQ(states, 6);
}

} // namespace
