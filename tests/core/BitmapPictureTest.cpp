#include <gtest/gtest.h>

#include "BitmapPicture.h"

TEST(BitmapPicture, EmptyByDefault) { EXPECT_TRUE(vendrola::BitmapPicture().Empty()); }
