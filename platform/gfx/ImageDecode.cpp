/*
 * Turns PNG and BMP data, from memory or from a file, into a DecodedImage. The file entry points
 * load all the bytes first and hand them to the memory decoders. PNG runs through libpng, with its
 * state in a PngJob so that an error jump loses nothing; BMP headers, palettes, bit masks and run
 * lengths are parsed here by hand. Both paths ask ImageSizeAllowed before they allocate pixels,
 * and both build a local image that is moved into the output only once it is complete, so a failed
 * decode leaves the caller's image alone.
 */
#include "platform/gfx/ImageDecode.h"

#include <png.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Files larger than this are not images a skin would carry.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

// ---------------------------------------------------------------- PNG

// libpng reads through this: it never hands out more than the caller's
// data holds, and raises a libpng error at the end of the data.
struct MemoryReader {
  // Borrowed, not copied: the caller's buffer has to outlive the read. pos never passes size,
  // which keeps the subtraction in ReadFromMemory from wrapping.
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  MemoryReader* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > r->size - r->pos) png_error(png, "PNG data ends early");
  std::memcpy(out, r->data + r->pos, count);
  r->pos += count;
}

// State of one decode that must survive a longjmp out of libpng: plain
// data and raw buffers only (no destructors are skipped by the jump).
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::uint8_t* rgba = nullptr;
  png_bytep* rows = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colourType = 0;
  // Starts as corrupt because errors raised inside libpng reach OnPngError, which fills in only
  // the message; the size and memory checks set tooLarge themselves.
  DecodeResult failure = DecodeResult::corrupt;
  char message[200] = {};
};

// libpng requires that its error handler does not return. The text is copied into the job, cut to
// fit if long, because DecodePngMemory reads it after the libpng structures are destroyed.
void OnPngError(png_structp png, png_const_charp text) {
  PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "PNG: %s", text ? text : "error");
  png_longjmp(png, 1);
}

// Having a handler that does nothing keeps libpng from printing its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Reads the image as 8-bit RGBA into job->rgba. False on any error, with
// job->failure and job->message set; the caller frees what was allocated.
bool RunPngDecode(PngJob* job) {
  // An error in any libpng call below comes back to this line with a nonzero value. The buffers
  // hang off job rather than off locals, so the caller can still find and free them after the
  // jump.
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  int depth = 0, interlace = 0;
  png_get_IHDR(png, info, &job->width, &job->height, &depth, &job->colourType, &interlace, nullptr, nullptr);
  if (!ImageSizeAllowed(job->width, job->height)) {
    job->failure = DecodeResult::tooLarge;
    std::snprintf(job->message, sizeof job->message, "PNG: image of %u x %u pixels is too large",
                  static_cast<unsigned>(job->width), static_cast<unsigned>(job->height));
    return false;
  }
  // Every colour type to 8-bit RGBA.
  if (job->colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  // Grey of 1, 2 or 4 bits is scaled to the full range, so a 1-bit white becomes 255 and not 1.
  if (job->colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (job->colourType == PNG_COLOR_TYPE_GRAY || job->colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque alpha only where there is none yet; an alpha from the file or from tRNS is
  // kept.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The transforms above should leave exactly four bytes per pixel. The buffer is sized on that
  // basis, so another layout must stop here before libpng writes rows into it.
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(job->width) * 4) {
    std::snprintf(job->message, sizeof job->message, "PNG: unexpected row layout");
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(job->width) * job->height * 4;
  job->rgba = static_cast<std::uint8_t*>(std::malloc(bytes));
  job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * job->height));
  if (!job->rgba || !job->rows) {
    job->failure = DecodeResult::tooLarge;
    std::snprintf(job->message, sizeof job->message, "PNG: out of memory");
    return false;
  }
  // The rows point into one contiguous block, top row first, so the result can later be walked as
  // a flat array. png_read_image needs the whole table at once because interlaced images visit
  // rows several times.
  for (png_uint_32 y = 0; y < job->height; ++y) job->rows[y] = job->rgba + static_cast<std::size_t>(y) * job->width * 4;
  png_read_image(png, job->rows);
  return true;
}

// ---------------------------------------------------------------- BMP

std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before the shift; a top byte of 0x80 or more moved up by 24
// would not fit a signed int.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One colour channel described by a bit mask.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  void Set(std::uint32_t m) {
    mask = m;
    shift = m ? std::countr_zero(m) : 0;
    bits = m ? std::popcount(m) : 0;
  }
  // Brings a channel of any width to 0..255. Wide channels drop their low bits: 1023 in 10 bits
  // gives 1023 >> 2 = 255. Narrow ones are scaled so that full stays full: in 5 bits 31 gives 255
  // and 16 gives 16 * 255 / 31 = 131. A zero mask yields 0, which also avoids dividing by zero.
  std::uint32_t Get(std::uint32_t px) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    return v * 255u / ((1u << bits) - 1u);
  }
};

enum : std::uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

// Decodes RLE4/RLE8 data into palette indexes (one byte per pixel, rows in
// file order); every run is checked against the row and the data.
bool DecodeRle(const std::uint8_t* data, std::size_t size, int bits, int width, int height,
               std::vector<std::uint8_t>& indexes) {
  // Pixels that the data skips, through a delta, a short row or an early end of bitmap, keep index
  // 0.
  indexes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  std::size_t pos = 0;
  int x = 0, y = 0;
  // Pixels beyond the right edge are dropped but x still advances; a run does not wrap to the next
  // row, only an end-of-line code starts one.
  auto put = [&](std::uint8_t v) {
    if (x < width && y < height)
      indexes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = v;
    ++x;
  };
  while (y < height) {
    // Data that stops before the last row is finished is a failure. Once y has reached height the
    // loop is over, so a missing end-of-bitmap code after the last end of line is accepted.
    if (size - pos < 2) return false;
    const std::uint8_t count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {  // encoded run
      // In RLE4 the value byte holds two indexes that alternate, high half first: count 5 with
      // value 0xA3 gives A, 3, A, 3, A.
      for (int i = 0; i < count; ++i)
        put(bits == 8 ? value : static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0xF));
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (size - pos < 2) return false;
      x += data[pos];
      y += data[pos + 1];
      pos += 2;
    } else {  // absolute run of `value` pixels, padded to 16 bits
      // Five RLE4 pixels take (5 + 1) / 2 = 3 bytes and are padded to 4; three RLE8 pixels take 3
      // bytes and are also padded to 4. The padding must be skipped too, or the next code pair
      // would be read one byte off.
      const std::size_t bytes = bits == 8 ? value : (static_cast<std::size_t>(value) + 1) / 2;
      const std::size_t padded = (bytes + 1) & ~std::size_t{1};
      if (size - pos < padded) return false;
      for (int i = 0; i < value; ++i) {
        const std::uint8_t b = data[pos + (bits == 8 ? static_cast<std::size_t>(i) : static_cast<std::size_t>(i / 2))];
        put(bits == 8 ? b : static_cast<std::uint8_t>(i % 2 == 0 ? b >> 4 : b & 0xF));
      }
      pos += padded;
    }
  }
  return true;
}

}  // namespace

// The sides are tested first, so the product is at most 2^28 and cannot overflow. 4096 x 4096 is
// exactly the pixel limit and passes; 16384 x 1025 has allowed sides but too many pixels.
bool ImageSizeAllowed(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

// Reads in chunks and tests the limit before each append, so memory use does not depend on a size
// reported for the file. A file of exactly maxBytes is accepted, an empty one succeeds with no
// bytes, and on failure the caller's vector is unchanged.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<std::uint8_t> data;
  bool ok = true;
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n == 0) break;
    if (data.size() + n > maxBytes) {
      ok = false;
      break;
    }
    data.insert(data.end(), chunk, chunk + n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (ok) bytes = std::move(data);
  return ok;
}

DecodeResult DecodePngMemory(std::span<const std::uint8_t> data, bool maskMode, DecodedImage& out, std::string* error) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    SetError(error, "PNG: not a PNG image");
    return DecodeResult::corrupt;
  }
  PngJob job;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) {
    png_destroy_read_struct(job.png ? &job.png : nullptr, nullptr, nullptr);
    SetError(error, "PNG: out of memory");
    return DecodeResult::tooLarge;
  }
  MemoryReader reader{data.data(), data.size(), 0};
  png_set_read_fn(job.png, &reader, ReadFromMemory);
  const bool ok = RunPngDecode(&job);
  // The pixels sit in buffers allocated by RunPngDecode, not by libpng, so they remain valid after
  // this and are freed at the end of the function.
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  DecodeResult result = DecodeResult::ok;
  if (ok) {
    const std::size_t count = static_cast<std::size_t>(job.width) * job.height;
    DecodedImage image;
    image.width = static_cast<int>(job.width);
    image.height = static_cast<int>(job.height);
    image.mask = maskMode;
    const std::uint8_t* p = job.rgba;
    // colourType is the type stored in the file, not the expanded form: a palette image with tRNS
    // still counts as palette and gives its blue. Grey was copied to all three colours, so channel
    // 0 holds it.
    if (maskMode) {
      // grey: the grey value; RGBA: green; RGB and palette: blue.
      const int channel = (job.colourType & PNG_COLOR_MASK_COLOR) == 0 ? 0
                          : job.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 1
                                                                       : 2;
      image.coverage.resize(count);
      for (std::size_t i = 0; i < count; ++i) image.coverage[i] = p[i * 4 + static_cast<std::size_t>(channel)];
    } else {
      image.colour.resize(count);
      // Alpha is inverted into the transparency byte: R, G, B, A of 10 20 30 40 in hex becomes
      // 0xBF102030, and alpha 255 becomes 0x00.
      for (std::size_t i = 0; i < count; ++i, p += 4)
        image.colour[i] = (static_cast<std::uint32_t>(255 - p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
                          (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
    }
    out = std::move(image);
  } else {
    result = job.failure;
    SetError(error, job.message[0] ? job.message : "PNG: undecodable data");
  }
  // Reached on success and failure alike; a decode that stopped before allocating leaves null
  // pointers, which free accepts.
  std::free(job.rgba);
  std::free(job.rows);
  return result;
}

DecodeResult DecodePngFile(const std::string& path, bool maskMode, DecodedImage& out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kMaxFileBytes)) {
    SetError(error, "PNG: cannot read the file");
    return DecodeResult::cannotOpen;
  }
  return DecodePngMemory(bytes, maskMode, out, error);
}

// Parses in dependency order: header, masks, size, format, palette, then pixels. Each stage relies
// on the checks before it, so moving one up can expose unchecked values.
DecodeResult DecodeBmpMemory(std::span<const std::uint8_t> data, DecodedImage& out, std::string* error) {
  const std::uint8_t* d = data.data();
  const std::size_t size = data.size();
  auto fail = [&](const char* text) {
    SetError(error, text);
    return DecodeResult::corrupt;
  };
  // 18 bytes cover the 14-byte file header and the 4-byte size field of the header behind it, the
  // fields read next.
  if (size < 18 || d[0] != 'B' || d[1] != 'M') return fail("BMP: not a BMP image");
  const std::uint32_t offBits = Le32(d + 10);
  const std::uint32_t headerSize = Le32(d + 14);
  if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) return fail("BMP: unknown header");
  if (size - 14 < headerSize) return fail("BMP: header runs past the data");
  const std::uint8_t* h = d + 14;
  std::int64_t width = 0, height = 0;
  std::uint32_t bits = 0, compression = kBiRgb, coloursUsed = 0;
  std::size_t paletteEntry = 4;
  std::size_t paletteStart = 14 + headerSize;
  Channel red, green, blue;
  if (headerSize == 12) {
    width = Le16(h + 4);
    height = static_cast<std::int16_t>(Le16(h + 6));
    bits = Le16(h + 10);
    paletteEntry = 3;
  } else {
    width = static_cast<std::int32_t>(Le32(h + 4));
    height = static_cast<std::int32_t>(Le32(h + 8));
    bits = Le16(h + 14);
    compression = Le32(h + 16);
    coloursUsed = Le32(h + 32);
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      // A header of 52 bytes or more contains the three masks at offsets 40 to 51. For a shorter
      // one they come after it, and the alpha form has a fourth mask, which is stepped over but
      // not used.
      const std::uint8_t* masks = h + 40;
      if (headerSize < 52) {  // the masks follow a 40-byte header
        const std::size_t maskBytes = compression == kBiAlphaBitfields ? 16 : 12;
        if (size - paletteStart < maskBytes) return fail("BMP: bit fields run past the data");
        masks = d + paletteStart;
        paletteStart += maskBytes;
      }
      red.Set(Le32(masks));
      green.Set(Le32(masks + 4));
      blue.Set(Le32(masks + 8));
    }
  }
  const bool topDown = height < 0;
  // height is 64 bits wide, so even the lowest 32-bit value can be negated; the size check then
  // refuses it.
  if (topDown) height = -height;
  if (width < 1 || height < 1) return fail("BMP: empty image");
  if (!ImageSizeAllowed(width, height)) {
    SetError(error, "BMP: image too large");
    return DecodeResult::tooLarge;
  }
  // Channels of the uncompressed deep forms.
  if (compression == kBiRgb) {
    if (bits == 16) {
      red.Set(0x7C00);
      green.Set(0x03E0);
      blue.Set(0x001F);
    } else if (bits == 24 || bits == 32) {
      red.Set(0xFF0000);
      green.Set(0xFF00);
      blue.Set(0xFF);
    }
  }
  const bool paletted = bits == 1 || bits == 4 || bits == 8;
  switch (compression) {
    case kBiRgb:
      if (!paletted && bits != 16 && bits != 24 && bits != 32) return fail("BMP: unsupported bit depth");
      break;
    case kBiRle8:
      if (bits != 8) return fail("BMP: RLE8 needs 8 bits");
      break;
    case kBiRle4:
      if (bits != 4) return fail("BMP: RLE4 needs 4 bits");
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (bits != 16 && bits != 32) return fail("BMP: bit fields need 16 or 32 bits");
      break;
    default: return fail("BMP: unsupported compression");
  }
  if ((compression == kBiRle8 || compression == kBiRle4) && topDown) return fail("BMP: top-down RLE image");

  // Palette.
  std::vector<std::uint32_t> palette;
  if (paletted) {
    const std::uint32_t maxEntries = 1u << bits;
    // Zero means a full palette, and a count above what the depth can address is cut to that: 300
    // colours at 8 bits are read as 256.
    std::uint32_t entries = coloursUsed == 0 || coloursUsed > maxEntries ? maxEntries : coloursUsed;
    if (paletteStart > size) return fail("BMP: palette runs past the data");
    const std::size_t available = (size - paletteStart) / paletteEntry;
    if (available < entries) return fail("BMP: palette runs past the data");
    // Sized for every index the depth can express, not just for the entries present, so pixel
    // lookups need no range check. Indexes past the stored entries come out black.
    palette.resize(maxEntries, 0);
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = d + paletteStart + i * paletteEntry;
      // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored.
      palette[i] = (static_cast<std::uint32_t>(e[2]) << 16) | (static_cast<std::uint32_t>(e[1]) << 8) | e[0];
    }
  }

  if (offBits >= size) return fail("BMP: pixel data offset past the end");
  const std::uint8_t* pixels = d + offBits;
  const std::size_t pixelBytes = size - offBits;
  const std::size_t w = static_cast<std::size_t>(width), hgt = static_cast<std::size_t>(height);
  DecodedImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);

  if (compression == kBiRle8 || compression == kBiRle4) {
    std::vector<std::uint8_t> indexes;
    if (!DecodeRle(pixels, pixelBytes, static_cast<int>(bits), image.width, image.height, indexes))
      return fail("BMP: RLE data runs past the end");
    image.colour.resize(w * hgt);
    // RLE rows start at the bottom of the picture, so they are flipped here; top-down RLE was
    // refused above.
    for (std::size_t row = 0; row < hgt; ++row)
      for (std::size_t col = 0; col < w; ++col)
        image.colour[(hgt - 1 - row) * w + col] = palette[indexes[row * w + col]];
    out = std::move(image);
    return DecodeResult::ok;
  }

  // Rows are padded to 4 bytes. Five pixels of 24 bits are 120 bits, so the stride is (120 + 31) /
  // 32 * 4 = 16 while the row itself needs 15. The check below asks for only those 15 in the last
  // row, so a file without its final padding still decodes.
  const std::size_t stride = (w * bits + 31) / 32 * 4;
  const std::size_t lastRow = (w * bits + 7) / 8;
  if (pixelBytes < stride * (hgt - 1) + lastRow) return fail("BMP: pixel data runs past the end");
  image.colour.resize(w * hgt);
  for (std::size_t row = 0; row < hgt; ++row) {
    const std::uint8_t* src = pixels + row * stride;
    std::uint32_t* dst = image.colour.data() + (topDown ? row : hgt - 1 - row) * w;
    for (std::size_t col = 0; col < w; ++col) {
      std::uint32_t px = 0;
      switch (bits) {
        // The leftmost pixel is in the highest bit, and for 4 bits in the high half of the byte.
        case 1: px = palette[(src[col / 8] >> (7 - col % 8)) & 1]; break;
        case 4: px = palette[(src[col / 2] >> (col % 2 == 0 ? 4 : 0)) & 0xF]; break;
        case 8: px = palette[src[col]]; break;
        default: {
          std::uint32_t raw = 0;
          if (bits == 16)
            raw = Le16(src + col * 2);
          else if (bits == 24)
            raw = static_cast<std::uint32_t>(src[col * 3]) | (static_cast<std::uint32_t>(src[col * 3 + 1]) << 8) |
                  (static_cast<std::uint32_t>(src[col * 3 + 2]) << 16);
          else
            raw = Le32(src + col * 4);
          // The top byte stays 0, which means opaque; the fourth byte of 32-bit pixels is not
          // taken as alpha.
          px = (red.Get(raw) << 16) | (green.Get(raw) << 8) | blue.Get(raw);
        }
      }
      dst[col] = px;
    }
  }
  out = std::move(image);
  return DecodeResult::ok;
}

DecodeResult DecodeBmpFile(const std::string& path, DecodedImage& out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kMaxFileBytes)) {
    SetError(error, "BMP: cannot read the file");
    return DecodeResult::cannotOpen;
  }
  return DecodeBmpMemory(bytes, out, error);
}

}  // namespace platform
