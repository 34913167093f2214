/* The trailer elements of the co-simulation vehicle data set. */
#include "cosim/SimNet.h"
#include "vehicle/Trailer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Checks the byte layout that SimNet_DataSet_Vhcl_KS_BV writes for the two trailers. The test
// fills both global trailer records with recognisable numbers, puts a trailer count into a
// patterned element and calls the writer, then reads doubles back at fixed byte offsets through
// this helper. Frames of trailers beyond the count, and the bytes around the frames, are compared
// with a copy taken before the call.
double at(const tSimNet_VhclData& el, size_t ofs)
{
    double v;
    std::memcpy(&v, el.Bytes + ofs, sizeof v);
    return v;
}

// Each component gets its own number, so a swapped vector or axis shows: with base 200, rv[1]
// becomes 241.
void fill(tTrailer& t, double base)
{
    for (int k = 0; k < 3; k++) {
        t.Fr1.t[k] = base + k;
        t.Fr1.v[k] = base + 10 + k;
        t.Fr1.a[k] = base + 20 + k;
        t.Fr1.r[k] = base + 30 + k;
        t.Fr1.rv[k] = base + 40 + k;
    }
}

TEST(TrailerSimNet, TrailerElementsGetTheFramesOfTheCountedTrailers)
{
    Trailer_Init();
    fill(Trailer, 100);
    fill(Trailer2, 200);
    for (int32_t n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        tSimNet_VhclData el;
        std::memset(el.Bytes, 0xA5, sizeof el.Bytes);
        // The count lies in the first element's 12-byte head (460 + 8), so it has to follow the
        // pattern and precede the copy.
        std::memcpy(el.Bytes + 468, &n, sizeof n);
        const tSimNet_VhclData before = el;
        SimNet_DataSet_Vhcl_KS_BV(&el);
        /* element base, trailer base value */
        const struct { size_t ofs; double base; int present; } els[] = {{460, 100, n >= 1},
                                                                      {616, 200, n >= 2}};
        for (const auto& e : els) {
            if (!e.present) {
                EXPECT_EQ(std::memcmp(el.Bytes + e.ofs + 12, before.Bytes + e.ofs + 12, 120), 0);
                continue;
            }
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(at(el, e.ofs + 12 + 8 * k), e.base + k);          /* Fr1.t */
                EXPECT_EQ(at(el, e.ofs + 36 + 8 * k), e.base + 30 + k);     /* Fr1.r */
                EXPECT_EQ(at(el, e.ofs + 60 + 8 * k), e.base + 10 + k);     /* Fr1.v */
                EXPECT_EQ(at(el, e.ofs + 84 + 8 * k), e.base + 40 + k);     /* Fr1.rv */
                EXPECT_EQ(at(el, e.ofs + 108 + 8 * k), e.base + 20 + k);    /* Fr1.a */
            }
        }
        /* the rest of the trailer range keeps its bytes: the count and the element heads */
        EXPECT_EQ(std::memcmp(el.Bytes + 460, before.Bytes + 460, 12), 0);
        // 592 is the first frame's end, 460 + 12 + 120; the range stops at 628, behind the second
        // head.
        EXPECT_EQ(std::memcmp(el.Bytes + 592, before.Bytes + 592, 616 - 592 + 12), 0);
        EXPECT_EQ(std::memcmp(el.Bytes + 748, before.Bytes + 748, 784 - 748), 0);
    }
    Trailer_Init();
}

} // namespace
