/* The stand-ins of the trailer equations not built yet: one message per kind and test run, record
 * untouched. */
#include "vehicle/tests/trailerTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"
#include "vehicle/trailer/TrailerEquations.h"

#include <cstring>
#include <memory>

namespace {

using TrailerEqStandIn = TrailerTest;

TEST_F(TrailerEqStandIn, EachKindReportsOncePerTestRunAndChangesNothing)
{
    struct Kind {
        const char* name;
        tTrailerEqFunc f[3];
    };
    const Kind kinds[] = {
        {"Semi_3Axle", {Trailer_Semi3Axle_MV_Kin_Calc, Trailer_Semi3Axle_MV_Dyn_Calc,
                        Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc}},
        {"Drawbar_2Axle", {Trailer_Drawbar2Axle_MV_Kin_Calc, Trailer_Drawbar2Axle_MV_Dyn_Calc,
                           Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc}},
        {"Drawbar_3Axle", {Trailer_Drawbar3Axle_MV_Kin_Calc, Trailer_Drawbar3Axle_MV_Dyn_Calc,
                           Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc}},
    };
    // Nonzero state, so that a function which clears or advances the record would show in the byte
    // comparison at the end.
    trailer.Fr1.r_zyx[2] = 0.3;
    trailer.Fr1.v_0[0] = 5.0;
    auto before = std::make_unique<tTrailerModel>(trailer);
    const int start = SimCore.TestRun.StartNo;
    for (int run = 0; run < 2; run++) {
        // A fresh StartNo stands for a new test run. With two passes, each kind has to report
        // again under start + 1001 although it already did under start + 1000.
        SimCore.TestRun.StartNo = start + 1000 + run;
        for (const Kind& k : kinds) {
            LogCatcher log;
            for (int rep = 0; rep < 2; rep++)
                for (tTrailerEqFunc f : k.f)
                    f(&trailer);
            const std::string want = std::string("Trailer equations '") + k.name + "' not available";
            const std::string& t = LogCatcher::text();
            // If the message is missing, first is npos and first + 1 wraps to 0. The second search
            // then finds nothing either, so only the first check fails.
            const size_t first = t.find(want);
            EXPECT_NE(first, std::string::npos) << k.name;
            EXPECT_EQ(t.find(want, first + 1), std::string::npos) << k.name;   /* only once */
        }
    }
    SimCore.TestRun.StartNo = start;
    EXPECT_EQ(std::memcmp(before.get(), &trailer, sizeof trailer), 0);
}

} // namespace
