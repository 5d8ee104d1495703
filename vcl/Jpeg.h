#pragma once
// A JPEG picture held as its compressed bytes and decoded once, at full size,
// the first time it is drawn.

#include <windows.h>
#include <cstdint>
#include <vector>

namespace vcl {

class TJPEGImage {
public:
  explicit TJPEGImage(std::vector<std::uint8_t> jpegBytes) : jpeg_(std::move(jpegBytes)) {}

  // Stretches the whole picture into rect, without keeping its proportions.
  void Draw(HDC dc, const RECT& rect);

  int Width();
  int Height();
  bool Decoded() const { return !pixels_.empty(); }
  // Blue, green, red bytes of the decoded pixel at (x, y).
  const std::uint8_t* Pixel(int x, int y);

private:
  void EnsureDecoded();
  void Decode(); // raises EInvalidGraphic when the bytes are not a JPEG picture

  std::vector<std::uint8_t> jpeg_;
  std::vector<std::uint8_t> pixels_; // bottom-up rows of BGR, each padded to 4 bytes
  int width_ = 0;
  int height_ = 0;
  bool decodeFailed_ = false;
};

} // namespace vcl
