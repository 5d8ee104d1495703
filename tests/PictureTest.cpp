// The window's picture: its format, and its lazy decoding.

#include "vcl/Jpeg.h"

#include "tests/TestFiles.h"
#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> PictureBytes() {
  const std::string bytes = testing_support::ReadBytes(VEXMORA_PICTURE);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The value of the first marker segment of the given type, after its length.
std::vector<std::uint8_t> Segment(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (jpeg[i + 1] == marker) {
      return std::vector<std::uint8_t>(jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length);
    }
    i += 2 + length;
  }
  return {};
}

TEST(Picture, IsABaselineJfifPictureSampledFourTwoZero) {
  const auto jpeg = PictureBytes();
  const auto app0 = Segment(jpeg, 0xE0);
  ASSERT_GE(app0.size(), 12u);
  EXPECT_EQ(std::string(app0.begin(), app0.begin() + 5), std::string("JFIF\0", 5));
  EXPECT_EQ(app0[5], 1); // version 1.01
  EXPECT_EQ(app0[6], 1);
  EXPECT_EQ(app0[8], 0); // square pixels: aspect 1:1
  EXPECT_EQ(app0[9], 1);
  EXPECT_EQ(app0[11], 1);

  const auto sof0 = Segment(jpeg, 0xC0); // baseline
  ASSERT_EQ(sof0.size(), 15u);
  EXPECT_EQ(sof0[0], 8);                    // bits per sample
  EXPECT_EQ((sof0[1] << 8) | sof0[2], 134); // height
  EXPECT_EQ((sof0[3] << 8) | sof0[4], 140); // width
  EXPECT_EQ(sof0[5], 3);                    // components
  EXPECT_EQ(sof0[7], 0x22);                 // luminance 2x2
  EXPECT_EQ(sof0[10], 0x11);                // chroma 1x1
  EXPECT_EQ(sof0[13], 0x11);
}

TEST(Picture, DecodesOnceAtFirstUseToAnOrangeTelevisionOnWhite) {
  vcl::TJPEGImage picture(PictureBytes());
  EXPECT_FALSE(picture.Decoded());

  EXPECT_EQ(picture.Width(), 140);
  EXPECT_EQ(picture.Height(), 134);
  EXPECT_TRUE(picture.Decoded());

  const std::uint8_t* corner = picture.Pixel(2, 2); // blue, green, red
  EXPECT_GT(corner[0], 225);
  EXPECT_GT(corner[1], 225);
  EXPECT_GT(corner[2], 225);
  const std::uint8_t* cabinet = picture.Pixel(24, 40);
  EXPECT_GT(cabinet[2], 200);             // strong red
  EXPECT_GT(cabinet[1], 80);              // some green: orange
  EXPECT_LT(cabinet[0] + 60, cabinet[1]); // less blue than green
  const std::uint8_t* screen = picture.Pixel(70, 75);
  EXPECT_LT(screen[0] + screen[1] + screen[2], 3 * 90); // dark screen
}

TEST(Picture, CorruptBytesAreAnInvalidGraphicError) {
  vcl::TJPEGImage picture(std::vector<std::uint8_t>{0xFF, 0xD8, 0x00, 0x01, 0x02});

  EXPECT_THROW(picture.Width(), vcl::EInvalidGraphic);
}

} // namespace
