/* The DoubleWishboneExtend equation print: title, 45 rows of the lower triangle, accelerations
 * and right side; a title past the limit is cut; a pending partial line is completed by the
 * header; the record is left as it was. */
#include "DwxFixture.h"
#include "LogText.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace dwx_print {

constexpr int NQ = Dwx_NQ;

using mbs_test::hook;
using mbs_test::lines;
using mbs_test::logText;
std::string printed(const char* title, const tDwx* m, const char* before = nullptr)
{
    logText().clear();
    const tLogHook old = Log_SetHook(hook);
    if (before != nullptr)
        Log("%s", before);
    Susp_DoubleWishboneExtend_Log_AnB(title, m);
    Log_SetHook(old);
    return logText();
}

TEST(DwxPrint, TitleRowsCutTitleAndNoChange)
{
    std::mt19937 rng(171);
    auto m = Dwx_New(rng);
    ASSERT_TRUE(m);
    {
        const std::vector<std::string> l = lines(printed(nullptr, m.get()));
        ASSERT_EQ(l.size(), 46u);
        EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  \n");
        std::string row0 = "\t\t 0:";
        for (int j = 0; j < NQ; j++)
            row0 += "             0";
        row0 += "             0 =            0\n";
        EXPECT_EQ(l[1], row0);
        for (size_t i = 1; i < l.size(); i++)
            EXPECT_EQ(l[i].size(), 665u) << i;
    }
    std::uniform_real_distribution<double> U(1.0, 9.0);
    for (int i = 0; i < NQ; i++) {
        for (int j = 0; j < NQ; j++)
            m->A[i * NQ + j] = j <= i ? U(rng) : 777.0;   /* the upper triangle is never read */
        m->B[i] = -U(rng) * (i == 7 ? 1e300 : 1.0);
        Dwx_qpp(m.get(), i) = U(rng) * (i == 7 ? -1e-300 : 1.0);
    }
    m->A[7 * NQ + 3] = -1.5e-200;
    std::vector<unsigned char> before(sizeof *m);
    std::memcpy(before.data(), m.get(), sizeof *m);
    const std::string first = printed("step 3", m.get());
    EXPECT_EQ(first, printed("step 3", m.get()));
    EXPECT_EQ(std::memcmp(before.data(), m.get(), sizeof *m), 0);
    const std::vector<std::string> l = lines(first);
    ASSERT_EQ(l.size(), 46u);
    EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  step 3\n");
    for (int i = 0; i < NQ; i++) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "\t\t%2d:", i);
        std::string want = buf;
        for (int j = 0; j < NQ; j++) {
            std::snprintf(buf, sizeof buf, "  %12g", j <= i ? m->A[i * NQ + j] : 0.0);
            want += buf;
        }
        std::snprintf(buf, sizeof buf, "  %12g = %12g\n", Dwx_qpp(m.get(), i), m->B[i]);
        want += buf;
        EXPECT_EQ(l[(size_t)i + 1], want) << i;
        EXPECT_GE(l[(size_t)i + 1].size(), 665u) << i;
        EXPECT_LE(l[(size_t)i + 1].size(), 712u) << i;
        if (i < 10) {
            EXPECT_EQ(l[(size_t)i + 1].substr(2, 2), " " + std::to_string(i)) << i;
        }
    }

    /* a title past the limit comes out cut, on one header line */
    const std::string longTitle(3000, 'x');
    const std::vector<std::string> lc = lines(printed(longTitle.c_str(), m.get()));
    ASSERT_EQ(lc.size(), 46u);
    EXPECT_EQ(lc[0], "\t\tsusp: A * qpp = B:  " + std::string(SUSP_DWX_TITLE_MAX, 'x') + "\n");
    const std::string exact(SUSP_DWX_TITLE_MAX, 'y');
    EXPECT_EQ(lines(printed(exact.c_str(), m.get()))[0],
              "\t\tsusp: A * qpp = B:  " + exact + "\n");

    /* a partial line pending before the print ends in the header line */
    const std::vector<std::string> lp = lines(printed("t", m.get(), "pending "));
    ASSERT_EQ(lp.size(), 46u);
    EXPECT_NE(lp[0].find("pending "), std::string::npos);
    EXPECT_NE(lp[0].find("susp: A * qpp = B:  t\n"), std::string::npos);
}

} // namespace dwx_print
