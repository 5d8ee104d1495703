// Proves the statically linked libjpeg (version-62 API) works in this build:
// encode a small picture into memory, then decode it back.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// Red rises from 0 to 255 across and green does so downwards: at width 40, x = 20 gives 20 * 255 /
// 39 = 130. Both sizes must be at least 2, or a divisor is zero.
std::vector<unsigned char> EncodeGradient(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Set before the create call, which already reports its errors through it. The standard handler
  // exits the process on a fatal error.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  // Given a null buffer and size 0, the library allocates the output itself with malloc, hence the
  // free below.
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = static_cast<unsigned char>(x * 255 / (width - 1));
      row[x * 3 + 1] = static_cast<unsigned char>(info.next_scanline * 255 / (height - 1));
      row[x * 3 + 2] = 128;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // Only after finishing do memory and size describe the whole picture.
  std::vector<unsigned char> bytes(memory, memory + size);
  jpeg_destroy_compress(&info);
  std::free(memory);
  return bytes;
}

TEST(JpegLibrary, IsVersion62) {
  EXPECT_EQ(JPEG_LIB_VERSION, 62);
}

TEST(JpegLibrary, DecodesAPictureFromMemory) {
  const std::vector<unsigned char> jpeg = EncodeGradient(40, 30);
  ASSERT_GT(jpeg.size(), 100u);

  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&info);
  EXPECT_EQ(info.output_width, 40u);
  EXPECT_EQ(info.output_height, 30u);
  EXPECT_EQ(info.output_components, 3);
  std::vector<unsigned char> pixels(40 * 30 * 3);
  while (info.output_scanline < info.output_height) {
    // Reading moves output_scanline on, so this points at the next unfilled row: row 15 starts at
    // 15 * 40 * 3 = 1800.
    JSAMPROW rows[] = {pixels.data() + info.output_scanline * 40 * 3};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);

  // Left edge dark red, right edge full red; the blue level stays near 128.
  EXPECT_LT(pixels[0], 30);
  EXPECT_GT(pixels[(39) * 3], 225);
  // Row 15, pixel 20, blue: index 1800 + 60 + 2 = 1862. The coding is lossy, so 116 to 140 passes.
  EXPECT_NEAR(pixels[15 * 40 * 3 + 20 * 3 + 2], 128, 12);
}

} // namespace
