/* The McPherson equation print: title, 30 rows of the lower triangle, accelerations and right
 * side; it changes nothing. */
#include "McPhFixture.h"
#include "LogText.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace mcph_print {

constexpr int NQ = SUSP_MCPHERSON_NQ;

using mbs_test::hook;
using mbs_test::lines;
using mbs_test::logText;
// The hook is installed for this one call and the previous one is put back afterwards, so other
// tests log as before. The shared text is cleared first, so the returned copy holds this print
// alone.
std::string printed(const char* title, const tSuspMBS_McPherson* m)
{
    logText().clear();
    const tLogHook old = Log_SetHook(hook);
    Susp_McPherson_Log_AnB(title, m);
    Log_SetHook(old);
    return logText();
}

TEST(McPhPrint, TitleRowsAndNoChange)
{
    auto m = McPh_New();
    /* a record no step has filled: every field prints 0 */
    {
        const std::vector<std::string> l = lines(printed(nullptr, m.get()));
        ASSERT_EQ(l.size(), 31u);
        EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  \n");
        std::string row0 = "\t\t 0:";
        for (int j = 0; j < NQ; j++)
            row0 += "             0";
        row0 += "             0 =            0\n";
        EXPECT_EQ(l[1], row0);
        /* two tabs + 3 + 30 * 14 + 30 with its newline */
        for (size_t i = 1; i < l.size(); i++)
            EXPECT_EQ(l[i].size(), 2u + 453u) << i;
    }
    std::mt19937 rng(108);
    std::uniform_real_distribution<double> U(1.0, 9.0);
    for (int i = 0; i < NQ; i++) {
        for (int j = 0; j < NQ; j++)
            m->A[i * NQ + j] = j <= i ? U(rng) : 777.0;   /* the upper triangle is never read */
        // The right side is negative and the accelerations are positive, so swapped columns or a
        // lost sign would show in the text.
        m->B[i] = -U(rng);
        *m->qppRef[i] = U(rng);
    }
    std::vector<unsigned char> before(sizeof *m);
    // The byte copy covers the whole record, its pointers and padding included, so a write to any
    // field shows in the memcmp below.
    std::memcpy(before.data(), m.get(), sizeof *m);
    const std::string first = printed("step 3", m.get());
    // Printing twice also shows that no state is carried from one call to the next.
    const std::string second = printed("step 3", m.get());
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::memcmp(before.data(), m.get(), sizeof *m), 0);
    const std::vector<std::string> l = lines(first);
    ASSERT_EQ(l.size(), 31u);
    EXPECT_EQ(l[0], "\t\tsusp: A * qpp = B:  step 3\n");
    for (int i = 0; i < NQ; i++) {
        char buf[64];
        std::string want;
        std::snprintf(buf, sizeof buf, "\t\t%2d:", i);
        want = buf;
        for (int j = 0; j < NQ; j++) {
            // Each cell is two blanks and twelve characters, 14 in all. Above the diagonal a 0 is
            // expected where the record holds 777, so a read of the upper triangle would fail the
            // comparison.
            std::snprintf(buf, sizeof buf, "  %12g", j <= i ? m->A[i * NQ + j] : 0.0);
            want += buf;
        }
        std::snprintf(buf, sizeof buf, "  %12g = %12g\n", *m->qppRef[i], m->B[i]);
        want += buf;
        EXPECT_EQ(l[(size_t)i + 1], want) << i;
        EXPECT_EQ(l[(size_t)i + 1].size(), 2u + 453u) << i;
    }
}

} // namespace
