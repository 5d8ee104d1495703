/*
 * Turns JPEG bytes into a bottom-up 24-bit pixel buffer on first use and stretches it onto a
 * device context. Draw, Width, Height and Pixel go through EnsureDecoded, which runs Decode until
 * it has succeeded or failed once. A failure is raised from the first of these calls; after it the
 * buffer is empty, and Draw paints nothing.
 */
#include "vcl/Jpeg.h"

#include "vcl/Exceptions.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace vcl {

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return;
// it jumps back to Decode, which then raises the error as ours.
struct JumpingErrorManager {
  // Must stay first: libjpeg hands back a pointer to this member, and JumpOnError casts it to the
  // whole struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JumpOnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JumpingErrorManager*>(info->err);
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Bytes in a row of three-byte pixels, rounded up to a multiple of 4: width 5 gives 15 + 3 = 18,
// cut to 16.
std::size_t RowStride(int width) {
  return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

} // namespace

void TJPEGImage::Decode() {
  jpeg_decompress_struct info{};
  JumpingErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpOnError;
  // Nothing with a destructor lives between setjmp and the jump.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    pixels_.clear();
    Raise<EInvalidGraphic>(std::string("JPEG error: ") + errors.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg_.data(), static_cast<unsigned long>(jpeg_.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  width_ = static_cast<int>(info.output_width);
  height_ = static_cast<int>(info.output_height);
  const std::size_t stride = RowStride(width_);
  pixels_.assign(stride * static_cast<std::size_t>(height_), 0);
  while (info.output_scanline < info.output_height) {
    // libjpeg delivers the top row first, but the buffer is bottom-up: with height 3, scanline 0
    // goes to row 2.
    std::uint8_t* row = pixels_.data() + stride * (height_ - 1 - info.output_scanline);
    JSAMPROW rows[] = {row};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < width_; ++x) {
      std::swap(row[x * 3], row[x * 3 + 2]); // RGB to the BGR a DIB wants
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

void TJPEGImage::EnsureDecoded() {
  // A picture that failed once is reported once, not at every repaint.
  if (Decoded() || decodeFailed_) {
    return;
  }
  // Set before the call because Decode leaves by an exception on failure, and the flag must then
  // stay set.
  decodeFailed_ = true;
  Decode();
  decodeFailed_ = false;
}

int TJPEGImage::Width() {
  EnsureDecoded();
  return width_;
}

int TJPEGImage::Height() {
  EnsureDecoded();
  return height_;
}

const std::uint8_t* TJPEGImage::Pixel(int x, int y) {
  EnsureDecoded();
  return pixels_.data() + RowStride(width_) * (height_ - 1 - y) + x * 3;
}

void TJPEGImage::Draw(HDC dc, const RECT& rect) {
  EnsureDecoded();
  if (!Decoded()) {
    return;
  }
  BITMAPINFO bitmap{};
  bitmap.bmiHeader.biSize = sizeof bitmap.bmiHeader;
  bitmap.bmiHeader.biWidth = width_;
  bitmap.bmiHeader.biHeight = height_;
  bitmap.bmiHeader.biPlanes = 1;
  bitmap.bmiHeader.biBitCount = 24;
  bitmap.bmiHeader.biCompression = BI_RGB;
  const int previousMode = SetStretchBltMode(dc, HALFTONE);
  // Windows asks for the brush origin to be set again after choosing HALFTONE.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                width_, height_, pixels_.data(), &bitmap, DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, previousMode);
}

} // namespace vcl
