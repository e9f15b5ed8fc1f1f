// The tools' image record made again on the same object.
#include <gtest/gtest.h>

#include "../../tools/kro_image.h"

using kro_tools::KroImage;

// A second create gives back the first image's header, data and tiles (the sanitizer build's
// leak check sees any that are kept) and the record then describes the new image alone.
TEST(KroImageRecord, MadeAgainDescribesTheNewImageOnly) {
    KroImage image;
    ASSERT_TRUE(image.create(40, 24, 3, KRO_DEPTH_8U, 16, 8));
    ASSERT_TRUE(image.tiled());
    ASSERT_TRUE(image.create(10, 6, 1, KRO_DEPTH_16U, 0, 0));
    EXPECT_FALSE(image.tiled());
    EXPECT_EQ(image.width(), 10);
    EXPECT_EQ(image.height(), 6);
    EXPECT_EQ(image.channels(), 1);
    EXPECT_EQ(image.depth(), KRO_DEPTH_16U);
    ASSERT_NE(image.data(), nullptr);
    EXPECT_EQ(image.header()->imageData, image.data());
    ASSERT_TRUE(image.create(24, 16, 4, KRO_DEPTH_8U, 8, 8));
    EXPECT_TRUE(image.tiled());
    EXPECT_EQ(image.data(), nullptr);
}
