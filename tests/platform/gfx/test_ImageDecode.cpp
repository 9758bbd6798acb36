// PNG and BMP decoding: real Debian images compared pixel by pixel with an
// independent decoder (Pillow, run from the test), and hostile inputs that
// must be refused without touching the output.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <string>
#include <vector>

#include "platform/gfx/ImageDecode.h"
#include "tests/kit/BmpWriter.h"

extern char** environ;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Writes "width height\n" and the RGBA bytes of an image as Pillow sees it.
constexpr const char* kDumpScript =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1])\n"
    "rgba = im.convert('RGBA')\n"
    "with open(sys.argv[2], 'wb') as f:\n"
    "    f.write(b'%d %d\\n' % rgba.size)\n"
    "    f.write(rgba.tobytes())\n";

// Runs a short Python import and takes exit status 0 as a yes. The answer is kept in a static, so
// the child process starts once per test process, however many tests ask.
bool HavePillow() {
  static const int have = [] {
    const char* argv[] = {kPython, "-c", "import PIL", nullptr};
    pid_t pid = 0;
    if (access(kPython, X_OK) != 0) return 0;
    if (posix_spawn(&pid, kPython, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
  }();
  return have != 0;
}

// Four bytes per pixel in the order red, green, blue, alpha, with alpha 255 meaning opaque. This
// is the script's output after its text header.
struct Reference {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Pillow's reading of the file, or false.
bool ReferenceOf(const std::string& path, Reference& ref) {
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string out =
      (std::filesystem::temp_directory_path() / ("twgfx-ref-" + std::to_string(getpid()) + ".bin")).string();
  // With -c the script sees the image path as sys.argv[1] and the output path as sys.argv[2]. No
  // shell is involved, so the paths need no quoting.
  const char* argv[] = {kPython, "-c", kDumpScript, path.c_str(), out.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, kPython, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::ifstream f(out, std::ios::binary);
  f >> ref.width >> ref.height;
  // The numbers are read up to the line end, which stays in the stream. Without this the newline
  // would become the first pixel byte and shift everything by one.
  f.get();
  // This iterator reads raw bytes. Formatted input would drop pixel bytes that look like blanks.
  ref.rgba.assign(std::istreambuf_iterator<char>(f), {});
  std::filesystem::remove(out);
  // A short or overlong file fails here, so callers may index four bytes for each pixel.
  return ref.rgba.size() == static_cast<size_t>(ref.width) * static_cast<size_t>(ref.height) * 4;
}

// Returns the first path in glob's sorted order, or an empty string when nothing matches. The
// zeroed struct lets globfree run after a failed search too.
std::string FirstMatch(const std::string& pattern) {
  glob_t g{};
  std::string found;
  if (glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) found = g.gl_pathv[0];
  globfree(&g);
  return found;
}

struct RealImage {
  const char* pattern;  // a glob: versions in paths differ between releases
  const char* package;
  const char* form;
};

const RealImage kPngs[] = {
    {"/usr/share/doc/libpng-dev/examples/pngtest.png", "libpng-dev", "8-bit RGBA, interlaced"},
    {"/usr/share/cmake-*/Templates/Windows/SplashScreen.png", "cmake-data", "2-bit palette with tRNS"},
    {"/usr/share/cmake-*/Templates/Windows/Logo.png", "cmake-data", "8-bit palette with tRNS"},
    {"/usr/share/cmake-*/Templates/Windows/SmallLogo.png", "cmake-data", "grey with alpha"},
    {"/usr/share/info/gnupg-module-overview.png", "gnupg", "16-bit RGBA"},
    {"/usr/share/info/gnupg-card-architecture.png", "gnupg", "4-bit palette"},
    {"/usr/share/doc/python3.11/html/_static/plus.png", "python3.11-doc", "8-bit grey"},
    {"/usr/share/icons/hicolor/48x48/apps/gvim.png", "vim-common", "4-bit palette with tRNS"},
};

}  // namespace

TEST(ImageDecode, PngMatchesPillowForEveryColourType) {
  if (!HavePillow()) GTEST_SKIP() << "python3-pil is not installed (scripts/setup-deps.sh installs it)";
  int compared = 0;
  for (const RealImage& img : kPngs) {
    const std::string path = FirstMatch(img.pattern);
    // A missing image is reported and passed over, so the test succeeds even if none is installed.
    // The count printed at the end tells how much was really compared.
    if (path.empty()) {
      std::fprintf(stderr, "skipped %s: package %s is not installed\n", img.pattern, img.package);
      continue;
    }
    SCOPED_TRACE(path + " (" + img.form + ")");
    Reference ref;
    ASSERT_TRUE(ReferenceOf(path, ref));
    platform::DecodedImage colour, mask;
    std::string error;
    // The same file is decoded twice, first for colours and then as a mask. The two results fill
    // different vectors, which must agree in length.
    ASSERT_EQ(platform::DecodePngFile(path, false, colour, &error), platform::DecodeResult::ok) << error;
    ASSERT_EQ(platform::DecodePngFile(path, true, mask, &error), platform::DecodeResult::ok) << error;
    ASSERT_EQ(colour.width, ref.width);
    ASSERT_EQ(colour.height, ref.height);
    ASSERT_EQ(colour.colour.size(), static_cast<size_t>(ref.width) * ref.height);
    ASSERT_EQ(mask.coverage.size(), colour.colour.size());
    // Which byte a mask takes: grey for grey images, green for RGBA, blue
    // otherwise; every form carries it in the converted colour pixel too.
    size_t mismatches = 0;
    for (size_t i = 0; i < colour.colour.size(); ++i) {
      const std::uint8_t* r = &ref.rgba[i * 4];
      // The top byte holds transparency, not alpha, hence 255 - alpha. Opaque red (255, 0, 0, 255)
      // becomes 0x00FF0000, and a fully transparent pixel has 0xFF on top.
      const std::uint32_t expected = (static_cast<std::uint32_t>(255 - r[3]) << 24) |
                                     (static_cast<std::uint32_t>(r[0]) << 16) |
                                     (static_cast<std::uint32_t>(r[1]) << 8) | r[2];
      // The counter grows for every wrong pixel, but only the first three are printed, so a badly
      // decoded image does not flood the log.
      if (colour.colour[i] != expected && mismatches++ < 3)
        ADD_FAILURE() << "pixel " << i << ": " << std::hex << colour.colour[i] << " != " << expected;
    }
    EXPECT_EQ(mismatches, 0u);
    ++compared;
  }
  std::fprintf(stderr, "compared %d PNG images with Pillow\n", compared);
}

TEST(ImageDecode, PngMaskModeTakesTheChannelOfTheColourType) {
  if (!HavePillow()) GTEST_SKIP() << "python3-pil is not installed";
  // Pillow expands grey to equal red, green and blue, so channel 0 serves for the grey images. The
  // other two rows tell green from blue.
  struct Case {
    const char* pattern;
    int channel;  // 0 red (grey), 1 green, 2 blue
  } cases[] = {
      {"/usr/share/doc/python3.11/html/_static/plus.png", 0},
      {"/usr/share/cmake-*/Templates/Windows/SmallLogo.png", 0},
      {"/usr/share/doc/libpng-dev/examples/pngtest.png", 1},
      {"/usr/share/icons/hicolor/48x48/apps/gvim.png", 2},
  };
  for (const Case& c : cases) {
    const std::string path = FirstMatch(c.pattern);
    if (path.empty()) continue;
    Reference ref;
    ASSERT_TRUE(ReferenceOf(path, ref));
    platform::DecodedImage mask;
    ASSERT_EQ(platform::DecodePngFile(path, true, mask), platform::DecodeResult::ok);
    ASSERT_TRUE(mask.mask);
    ASSERT_EQ(mask.coverage.size(), ref.rgba.size() / 4);
    // The reference has four bytes per pixel and the mask one, so pixel 2 on channel 1 is compared
    // with reference byte 2 * 4 + 1 = 9.
    for (size_t i = 0; i < mask.coverage.size(); ++i)
      ASSERT_EQ(mask.coverage[i], ref.rgba[i * 4 + static_cast<size_t>(c.channel)]) << path << " pixel " << i;
  }
}

TEST(ImageDecode, BmpMatchesPillow) {
  if (!HavePillow()) GTEST_SKIP() << "python3-pil is not installed";
  const RealImage bmps[] = {
      {"/usr/share/doc/fp-compiler/*/palmos/pilrc.bmp", "fp-compiler", "1-bit palette"},
      {"/usr/lib/python3.11/test/imghdrdata/python.bmp", "libpython3.11-testsuite",
       "32-bit, v4 header with bit fields"},
  };
  for (const RealImage& img : bmps) {
    const std::string path = FirstMatch(img.pattern);
    if (path.empty()) {
      std::fprintf(stderr, "skipped %s: package %s is not installed\n", img.pattern, img.package);
      continue;
    }
    SCOPED_TRACE(path);
    Reference ref;
    ASSERT_TRUE(ReferenceOf(path, ref));
    platform::DecodedImage image;
    std::string error;
    ASSERT_EQ(platform::DecodeBmpFile(path, image, &error), platform::DecodeResult::ok) << error;
    ASSERT_EQ(image.width, ref.width);
    ASSERT_EQ(image.height, ref.height);
    // At least one pure black or pure white pixel must turn up, which an image without pixels
    // could not satisfy.
    bool sawBlack = false, sawWhite = false;
    for (size_t i = 0; i < image.colour.size(); ++i) {
      const std::uint8_t* r = &ref.rgba[i * 4];
      // BMP pixels are opaque; transparency comes from a key or a mask.
      const std::uint32_t expected =
          (static_cast<std::uint32_t>(r[0]) << 16) | (static_cast<std::uint32_t>(r[1]) << 8) | r[2];
      ASSERT_EQ(image.colour[i], expected) << "pixel " << i;
      sawBlack |= expected == 0;
      sawWhite |= expected == 0xFFFFFF;
    }
    EXPECT_TRUE(sawBlack || sawWhite);
  }
}

TEST(ImageDecode, BmpFormsMatchPillow) {
  if (!HavePillow()) GTEST_SKIP() << "python3-pil is not installed";
  // Steps of 29 from 3 give 3, 32, 61 and so on, wrapping at 256. Neighbouring bytes differ, so a
  // shifted or swapped read shows.
  auto pattern = [](size_t n) {
    std::vector<std::uint8_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 29 + 3);
    return p;
  };
  // Entry 0 is black and entry 1 is 0x283C11. Red, green and blue differ there, so a wrong channel
  // order is noticed.
  auto palette = [](size_t n) {
    std::vector<std::uint32_t> p;
    for (size_t i = 0; i < n; ++i) p.push_back(static_cast<std::uint32_t>(i * 0x283C11u) & 0xFFFFFFu);
    return p;
  };
  // Images are five pixels wide and three rows high, and each row is padded to a multiple of four
  // bytes. At 8 bits that is 5 rounded up to 8, times 3 = 24 bytes; at 16 bits 10 becomes 12,
  // giving 36; at 24 bits 15 becomes 16, giving 48. A changed width or depth needs a new pattern
  // size.
  struct Form {
    const char* what;
    // The RLE8 bytes give one row each: "2 1" is two pixels of entry 1, and "0 3 1 2 3 0" is three
    // literal pixels and a pad byte, five in all. "0 0" ends the row. "5 3" fills the second row,
    // "1 0 4 2" the third, and "0 1" ends the bitmap.
    tw::kit::BmpSpec spec;
  } forms[] = {
      {"1-bit", {40, 5, 3, 1, 0, palette(2), {}, pattern(12)}},
      {"4-bit", {40, 5, 3, 4, 0, palette(16), {}, pattern(12)}},
      {"8-bit top-down", {40, 5, -3, 8, 0, palette(256), {}, pattern(24)}},
      {"16-bit 5-5-5", {40, 5, 3, 16, 0, {}, {}, pattern(36)}},
      {"16-bit 5-6-5 bit fields", {40, 5, 3, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, pattern(36)}},
      {"24-bit", {40, 5, 3, 24, 0, {}, {}, pattern(48)}},
      {"32-bit v5 bit fields", {124, 5, 3, 32, 3, {}, {0xFF0000, 0xFF00, 0xFF, 0}, pattern(60)}},
      {"core header 8-bit", {12, 5, 3, 8, 0, palette(256), {}, pattern(24)}},
      {"RLE8", {40, 5, 3, 8, 1, palette(4), {}, {2, 1, 0, 3, 1, 2, 3, 0, 0, 0, 5, 3, 0, 0, 1, 0, 4, 2, 0, 1}}},
  };
  const std::string path =
      (std::filesystem::temp_directory_path() / ("twgfx-form-" + std::to_string(getpid()) + ".bmp")).string();
  for (const Form& f : forms) {
    const std::vector<std::uint8_t> bytes = tw::kit::MakeBmp(f.spec);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before Pillow opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Reference ref;
    ASSERT_TRUE(ReferenceOf(path, ref)) << f.what;
    platform::DecodedImage image;
    std::string error;
    // Decodes the bytes in memory while Pillow reads the same bytes from the file.
    ASSERT_EQ(platform::DecodeBmpMemory(bytes, image, &error), platform::DecodeResult::ok) << f.what << ": " << error;
    ASSERT_EQ(image.width, ref.width) << f.what;
    ASSERT_EQ(image.height, ref.height) << f.what;
    for (size_t i = 0; i < image.colour.size(); ++i) {
      const std::uint8_t* r = &ref.rgba[i * 4];
      ASSERT_EQ(image.colour[i],
                (static_cast<std::uint32_t>(r[0]) << 16) | (static_cast<std::uint32_t>(r[1]) << 8) | r[2])
          << f.what << " pixel " << i;
    }
  }
  std::filesystem::remove(path);
}

namespace {

// CRC-32 as PNG chunks carry it.
std::uint32_t Crc32(const std::uint8_t* p, size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // When the low bit is set, 0 - 1 gives a mask of all ones and the polynomial is applied;
    // otherwise the mask is 0 and only the shift remains.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Most significant byte first, as PNG wants it: 258 is written as 0, 0, 1, 2.
void PutBe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}

void Chunk(std::vector<std::uint8_t>& v, const char* type, const std::vector<std::uint8_t>& data) {
  PutBe32(v, static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so its start is noted after the length is
  // written. The type must have at least four characters.
  const size_t start = v.size();
  v.insert(v.end(), type, type + 4);
  v.insert(v.end(), data.begin(), data.end());
  PutBe32(v, Crc32(&v[start], v.size() - start));
}

// Builds the 13 data bytes of the header: two sizes, depth and colour type, then zeros for
// compression, filter and no interlacing. The defaults describe 8-bit RGBA.
std::vector<std::uint8_t> Ihdr(std::uint32_t w, std::uint32_t h, int depth = 8, int colourType = 6) {
  std::vector<std::uint8_t> d;
  PutBe32(d, w);
  PutBe32(d, h);
  d.push_back(static_cast<std::uint8_t>(depth));
  d.push_back(static_cast<std::uint8_t>(colourType));
  d.push_back(0);
  d.push_back(0);
  d.push_back(0);
  return d;
}

const std::vector<std::uint8_t> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A valid 1 x 1 grey PNG (stored deflate block).
std::vector<std::uint8_t> TinyPng() {
  // In the data below, 02 00 is the block length and FD FF its complement. The checksum starts at
  // 1: the sums after the bytes 0 and 0x7F are 128 and 129, hence 00 81 00 80. The whole file has
  // 8 + 25 + 25 + 12 = 70 bytes, and the damaged variants count their offsets on this layout.
  std::vector<std::uint8_t> v = kSignature;
  Chunk(v, "IHDR", Ihdr(1, 1, 8, 0));
  // zlib: header, one stored block with the row "filter 0, value 0x7F",
  // Adler-32 of those two bytes.
  Chunk(v, "IDAT", {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x7F, 0x00, 0x81, 0x00, 0x80});
  Chunk(v, "IEND", {});
  return v;
}

struct Hostile {
  const char* what;
  std::vector<std::uint8_t> bytes;
};

// Most cases break one thing, and all must be refused with an error text. Those built from TinyPng
// start out valid, so the damage done here is the reason for the refusal.
std::vector<Hostile> HostilePngs() {
  std::vector<Hostile> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"signature only", kSignature});
  {
    std::vector<std::uint8_t> v = kSignature;
    Chunk(v, "IHDR", Ihdr(4, 4));
    // Keeps the length, the type and four of the 13 header bytes.
    v.resize(kSignature.size() + 12);  // IHDR cut inside its data
    cases.push_back({"truncated header", v});
  }
  {
    std::vector<std::uint8_t> v = kSignature;
    // The product is 2 to the power of 60, whose low 32 bits are zero. A 32-bit multiplication
    // would make the image look empty.
    Chunk(v, "IHDR", Ihdr(0x40000000u, 0x40000000u));
    Chunk(v, "IEND", {});
    cases.push_back({"width x height overflows", v});
  }
  {
    std::vector<std::uint8_t> v = kSignature;
    // No overflow here: 268,435,456 pixels of four bytes make 1 GiB, which is refused for its size
    // alone.
    Chunk(v, "IHDR", Ihdr(16384, 16384));
    Chunk(v, "IEND", {});
    cases.push_back({"above the size limit", v});
  }
  {
    std::vector<std::uint8_t> v = TinyPng();
    // The IDAT length claims more bytes than the data holds.
    const size_t idat = kSignature.size() + 25;
    // The header chunk takes 4 + 4 + 13 + 4 = 25 bytes, so idat is the place of the next length
    // field. Setting its third byte turns 13 into 0x100D, or 4109.
    v[idat + 2] = 0x10;
    cases.push_back({"IDAT length runs past the data", v});
  }
  {
    std::vector<std::uint8_t> v = TinyPng();
    // The last 20 bytes are the end chunk (12), the IDAT CRC (4) and the Adler-32 checksum (4).
    v.resize(v.size() - 20);  // cut inside IDAT
    cases.push_back({"cut inside the image data", v});
  }
  {
    std::vector<std::uint8_t> v = TinyPng();
    // Skips the signature, the length and type (8) and the data (13) to reach the first CRC byte.
    v[kSignature.size() + 8 + 13] ^= 0xFF;  // IHDR CRC
    cases.push_back({"bad header CRC", v});
  }
  {
    std::vector<std::uint8_t> v = kSignature;
    Chunk(v, "IHDR", Ihdr(1, 1, 8, 0));
    Chunk(v, "IEND", {});
    cases.push_back({"no image data", v});
  }
  return cases;
}

// A BMP whose palette is a grey ramp and whose pixel bytes are 0x11.
std::vector<std::uint8_t> Bmp(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression = 0,
                              size_t paletteSize = 0, size_t pixelBytes = 0) {
  tw::kit::BmpSpec spec;
  spec.width = w;
  spec.height = h;
  spec.bits = bits;
  spec.compression = compression;
  for (size_t i = 0; i < paletteSize; ++i)
    spec.palette.push_back(static_cast<std::uint32_t>(i * 0x010101u) & 0xFFFFFFu);
  spec.pixels.assign(pixelBytes, 0x11);
  return tw::kit::MakeBmp(spec);
}

// Overwrites four bytes in little-endian order on a copy of the file. The position plus four must
// lie inside it. Callers use 10 for the pixel offset, 14 for the header size and 46 for the number
// of palette colours.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> v, size_t at, std::uint32_t value) {
  for (size_t i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return v;
}

std::vector<Hostile> HostileBmps() {
  std::vector<Hostile> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"truncated header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0}});
  {
    auto v = Bmp(4, 4, 24, 0, 0, 64);
    v.resize(30);
    cases.push_back({"info header cut short", v});
  }
  cases.push_back({"width x height overflows", Bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 0, 16)});
  // This height cannot be negated in 32 bits, so the usual turn of a top-down height into a
  // positive one would overflow.
  cases.push_back({"most negative height", Bmp(4, INT32_MIN, 24, 0, 0, 64)});
  cases.push_back({"negative width", Bmp(-4, 4, 24, 0, 0, 64)});
  cases.push_back({"pixel offset past the end", Patched(Bmp(4, 4, 24, 0, 0, 64), 10, 5000)});
  // Four rows of 12 bytes need 48, so the data is one byte short.
  cases.push_back({"rows run past the end", Bmp(4, 4, 24, 0, 0, 47)});
  // Claims 256 palette entries, 1024 bytes, in a file that has only 16 bytes after its headers.
  cases.push_back({"palette runs past the end", Patched(Bmp(4, 4, 8, 0, 0, 16), 46, 256)});
  cases.push_back({"header size absurd", Patched(Bmp(4, 4, 24, 0, 0, 64), 14, 0xFFFFFFF0u)});
  cases.push_back({"unsupported depth", Bmp(4, 4, 7, 0, 0, 64)});
  cases.push_back({"unknown compression", Bmp(4, 4, 24, 9, 0, 64)});
  {
    // RLE8: a run, then an absolute run of 32 pixels the data does not hold.
    auto v = Bmp(4, 4, 8, 1, 2, 0);
    v.insert(v.end(), {0x02, 0x01, 0x00, 0x20});
    cases.push_back({"RLE8 absolute run past the end", v});
  }
  {
    auto v = Bmp(4, 4, 8, 1, 2, 0);
    v.insert(v.end(), {0x03, 0x01});  // a run and no end of bitmap
    cases.push_back({"RLE8 without an end", v});
  }
  return cases;
}

// A recognisable earlier result. Together with ExpectUntouched it shows that a failed decode
// leaves size and pixels as they were, so a caller keeps its old image.
platform::DecodedImage Sentinel() {
  platform::DecodedImage s;
  s.width = 3;
  s.height = 1;
  s.colour = {1, 2, 3};
  return s;
}

void ExpectUntouched(const platform::DecodedImage& d) {
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 1);
  EXPECT_EQ(d.colour, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_TRUE(d.coverage.empty());
}

}  // namespace

// Shows that the undamaged inputs are accepted; without it, the refusals in the next test could
// come from a faulty fixture.
TEST(ImageDecode, TinyFixturesDecode) {
  platform::DecodedImage d;
  ASSERT_EQ(platform::DecodePngMemory(TinyPng(), false, d), platform::DecodeResult::ok);
  EXPECT_EQ(d.colour, (std::vector<std::uint32_t>{0x007F7F7Fu}));
  tw::kit::BmpSpec spec;
  spec.width = 2;
  spec.height = -1;  // top-down, one row
  // Two pixels in the order blue, green, red, then two pad bytes. The first one, 01 02 03, reads
  // as 0x030201.
  spec.pixels = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0};
  const std::vector<std::uint8_t> bmp = tw::kit::MakeBmp(spec);
  ASSERT_EQ(platform::DecodeBmpMemory(bmp, d), platform::DecodeResult::ok);
  EXPECT_EQ(d.colour, (std::vector<std::uint32_t>{0x030201u, 0x060504u}));
}

TEST(ImageDecode, HostileInputsAreRefusedCleanly) {
  for (const Hostile& h : HostilePngs()) {
    // Refusal must not depend on which of the two outputs is asked for.
    for (bool maskMode : {false, true}) {
      platform::DecodedImage out = Sentinel();
      std::string error;
      EXPECT_NE(platform::DecodePngMemory(h.bytes, maskMode, out, &error), platform::DecodeResult::ok)
          << "PNG " << h.what;
      EXPECT_FALSE(error.empty()) << h.what;
      ExpectUntouched(out);
    }
  }
  for (const Hostile& h : HostileBmps()) {
    platform::DecodedImage out = Sentinel();
    std::string error;
    EXPECT_NE(platform::DecodeBmpMemory(h.bytes, out, &error), platform::DecodeResult::ok) << "BMP " << h.what;
    EXPECT_FALSE(error.empty()) << h.what;
    ExpectUntouched(out);
  }
  // A file that cannot be opened has its own result, distinct from bad data. One output object
  // goes through both calls and must still be unchanged.
  platform::DecodedImage out = Sentinel();
  EXPECT_EQ(platform::DecodePngFile("/nonexistent/skin.png", false, out), platform::DecodeResult::cannotOpen);
  EXPECT_EQ(platform::DecodeBmpFile("/nonexistent/skin.bmp", out), platform::DecodeResult::cannotOpen);
  ExpectUntouched(out);
}

TEST(ImageDecode, SizeLimitsAreCheckedBeforeAllocating) {
  EXPECT_TRUE(platform::ImageSizeAllowed(1, 1));
  EXPECT_TRUE(platform::ImageSizeAllowed(4096, 4096));
  EXPECT_FALSE(platform::ImageSizeAllowed(0, 5));
  EXPECT_FALSE(platform::ImageSizeAllowed(5, -1));
  EXPECT_FALSE(platform::ImageSizeAllowed(platform::kMaxImageSide + 1, 1));
  // Each side is within its own limit, but the area is too large, so both checks are needed.
  EXPECT_FALSE(platform::ImageSizeAllowed(platform::kMaxImageSide, platform::kMaxImageSide));
  // The area of 2 to the power of 62 still fits 64 bits, but four bytes per pixel would not. The
  // limits must be applied before sizes are multiplied out.
  EXPECT_FALSE(platform::ImageSizeAllowed(std::int64_t{1} << 31, std::int64_t{1} << 31));
}
