/*
 * Checks the text FormatReal gives for floats: plain decimals without an exponent, no trailing
 * zeros, and "0" for negative zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ps/OutputSink.h"

using velpra::FormatReal;

TEST(FormatReal, Examples) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {1.5f, "1.5"},       {2.0f, "2"},        {0.0000004f, "0"}, {-0.0000004f, "0"},
        {100.0f, "100"},     {0.125f, "0.125"},  {1.0f / 3, "0.333333"}, {-0.0f, "0"},
        {-2.5f, "-2.5"},     {10.0f, "10"},      {0.0f, "0"},
        // Above 2^24 the digits are those of the nearest float.
        {16777217.0f, "16777216"}, {123456789.0f, "123456792"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatReal(c.value), c.text) << c.value;
    }
}

TEST(FormatReal, LongValuesAreCutAt31Characters) {
    // The value has 39 digits before the decimal point, so these 31 characters are only its
    // leading digits. NaN is written as 0.
    std::string text = FormatReal(3.0e38f);
    EXPECT_EQ(text, "3000000005497755757778039942811");
    EXPECT_EQ(FormatReal(std::nanf("")), "0");
}
