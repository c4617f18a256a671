#pragma once
// Writes 8-bit RGBA images as PNG files. The output depends only on the pixels: no time stamps or
// text chunks, a fixed filter choice per row and a fixed compression level, so that regenerating an
// image gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace AssetGen {

// `rgba` holds width * height * 4 bytes, rows top to bottom. Throws std::runtime_error on failure.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace AssetGen
