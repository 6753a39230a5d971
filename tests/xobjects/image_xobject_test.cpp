// Image XObjects: sizes, Decode defaults and the forms written by Do.
#include <gtest/gtest.h>

#include "xobjects/ImageXObject.h"

namespace velpra {
namespace {

TEST(ImageXObject, LargeThresholdWithoutOverflow) {
    EXPECT_FALSE(ImageXObject::ExceedsLargeBits(256, 256, 1, 1));  // 65536 bits
    EXPECT_TRUE(ImageXObject::ExceedsLargeBits(65537, 1, 1, 1));
    EXPECT_TRUE(ImageXObject::ExceedsLargeBits(100, 100, 3, 8));
    EXPECT_FALSE(ImageXObject::ExceedsLargeBits(10, 10, 3, 8));
    EXPECT_TRUE(ImageXObject::ExceedsLargeBits(0x7fffffff, 0x7fffffff, 32, 16));
    EXPECT_FALSE(ImageXObject::ExceedsLargeBits(-5, 100000, 1, 8));
    EXPECT_FALSE(ImageXObject::ExceedsLargeBits(100000, 100000, 3, 0));
}

}  // namespace
}  // namespace velpra
