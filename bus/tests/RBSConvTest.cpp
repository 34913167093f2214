/* The converters between data-dictionary types. */
#include "bus/rbs/RBS.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RBSConv, ScaledLimitsCompareTheConvertedValue)
{
    const double src = 200;
    uint8_t uc = 0;
    RBS_ConvScaledUChar(&uc, &src, DDT_Double, 1, 1.5, 0, NAN, NAN);
    EXPECT_EQ(uc, 44);   /* 300 reduced to 8 bits */
    RBS_ConvScaledUChar(&uc, &src, DDT_Double, 9, 1.5, 0, NAN, 250);
    EXPECT_EQ(uc, 44);   /* 44 is below the limit */
    RBS_ConvScaledUChar(&uc, &src, DDT_Double, 8, 1, 0, NAN, 150);
    EXPECT_EQ(uc, 150);
    int32_t i = 0;
    RBS_ConvScaledInt(&i, &src, DDT_Double, 4 | 2, 1, -250, -20, NAN);
    EXPECT_EQ(i, -20);
    /* NaN limits never apply. */
    RBS_ConvScaledInt(&i, &src, DDT_Double, 12, 1, 0, NAN, NAN);
    EXPECT_EQ(i, 200);

    const double big = 1.5 * 9223372036854775808.0;
    uint64_t u = 0;
    RBS_ConvScaledULLong(&u, &big, DDT_Double, 0, 0, 0, 0, 0);
    EXPECT_EQ(u, 0xC000000000000000ull);
    /* Out of every range: defined, not undefined behaviour. */
    const double huge = 1e300;
    int16_t sh = 1;
    RBS_ConvScaledShort(&sh, &huge, DDT_Double, 0, 0, 0, 0, 0);
    EXPECT_EQ(sh, 0);   /* low 16 bits of the most negative 32-bit value */
}

TEST(RBSConv, PlainConversionsByType)
{
    const int8_t c = -2;
    const uint16_t us = 0xBEEF;
    const uint64_t ull = 0xFFFFFFFFFFFFFFF0ull;
    const float f = -3.75f;
    const int32_t l32 = -5;    /* a 32-bit "long" source */
    const uint32_t ul32 = 0xFFFFFFFF;
    int16_t s16;
    RBS_ConvShort(&s16, &c, DDT_Char);
    EXPECT_EQ(s16, -2);        /* sign-extended */
    uint32_t u32;
    RBS_ConvUInt(&u32, &us, DDT_UShort);
    EXPECT_EQ(u32, 0xBEEFu);
    uint8_t u8;
    RBS_ConvUChar(&u8, &us, DDT_UShort);
    EXPECT_EQ(u8, 0xEF);       /* the lowest byte */
    double d;
    RBS_ConvDouble(&d, &ull, DDT_ULLong);
    EXPECT_EQ(d, 18446744073709551600.0);   /* exactly as unsigned */
    int32_t i32;
    RBS_ConvInt(&i32, &f, DDT_Float);
    EXPECT_EQ(i32, -3);
    int64_t i64;
    RBS_ConvLLong(&i64, &l32, DDT_Long);
    EXPECT_EQ(i64, -5);
    RBS_ConvLLong(&i64, &ul32, DDT_ULong);
    EXPECT_EQ(i64, 0xFFFFFFFFll);
    float fl;
    RBS_ConvFloat(&fl, &ul32, DDT_UInt);
    EXPECT_EQ(fl, 4294967295.0f);
    int8_t sc;
    const double v = 385.9;
    RBS_ConvChar(&sc, &v, DDT_Double);
    EXPECT_EQ(sc, static_cast<int8_t>(385 & 0xFF));
    uint64_t u64;
    RBS_ConvULLong(&u64, &f, DDT_Float);
    EXPECT_EQ(u64, static_cast<uint64_t>(-3ll));
}
