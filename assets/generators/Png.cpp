/*
 * Builds a complete PNG in memory and then writes it out in one go. WritePng checks the buffer
 * size, has FilterRows prepare the rows, compresses them with zlib and wraps the result in chunks
 * through PutChunk. Failures are thrown as std::runtime_error with the path in front.
 */
#include "Png.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace AssetGen {
namespace {

// Most significant byte first, as PNG wants: 258 becomes 0, 0, 1, 2.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    PutU32(out, uint32_t(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Picks the neighbour nearest to a + b - c. Ties must go to a, then b, then c, or decoders would
// rebuild other pixels. With a=10, b=20, c=15 the estimate is 15, so c wins.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Each row takes the filter whose output has the smallest sum of magnitudes: a plain, fixed rule.
std::vector<uint8_t> FilterRows(int width, int height, const std::vector<uint8_t>& rgba) {
    const size_t stride = size_t(width) * 4;
    std::vector<uint8_t> out;
    out.reserve((stride + 1) * height);
    std::array<std::vector<uint8_t>, 5> trial;
    for (auto& t : trial) t.resize(stride);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba.data() + y * stride;
        const uint8_t* up = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Left, above and above-left bytes of the same channel, 4 bytes being one pixel;
            // outside the image they count as 0. They come from the unfiltered pixels, which is
            // what a decoder has rebuilt by then.
            const int a = i >= 4 ? row[i - 4] : 0, b = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
            trial[0][i] = row[i];
            trial[1][i] = uint8_t(row[i] - a);
            trial[2][i] = uint8_t(row[i] - b);
            trial[3][i] = uint8_t(row[i] - ((a + b) >> 1));
            trial[4][i] = uint8_t(row[i] - Paeth(a, b, c));
        }
        int best = 0;
        long bestSum = -1;
        for (int f = 0; f < 5; ++f) {
            long sum = 0;
            // Reads the byte as a signed difference: 255 is -1 and adds 1.
            for (uint8_t v : trial[f]) sum += v < 128 ? v : 256 - v;
            // Strictly smaller, so on a tie the lowest filter number stays and the output is
            // repeatable.
            if (bestSum < 0 || sum < bestSum) best = f, bestSum = sum;
        }
        // Each row starts with its filter number, hence stride + 1 in the reserve.
        out.push_back(uint8_t(best));
        out.insert(out.end(), trial[best].begin(), trial[best].end());
    }
    return out;
}

}  // namespace

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // FilterRows reads by width and height without checks of its own, so a short buffer must be
    // stopped here.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4)
        throw std::runtime_error(path + ": pixel buffer does not match the image size");
    const std::vector<uint8_t> raw = FilterRows(width, height, rgba);
    // The worst-case size; compress2 replaces it with the real one, to which the buffer is then
    // cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        throw std::runtime_error(path + ": compression failed");
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    PutU32(ihdr, uint32_t(width));
    PutU32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits per channel, RGBA, deflate, no interlace
    PutChunk(file, "IHDR", ihdr);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error(path + ": cannot open for writing");
    f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!f) throw std::runtime_error(path + ": write failed");
}

}  // namespace AssetGen
