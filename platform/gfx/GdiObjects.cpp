/*
 * Turns font requests into cairo faces and manages the image surfaces that bitmaps own. A request
 * passes from CreateFont through CreateFontIndirect to ResolveFontFamily; the family fontconfig
 * answers with names a cairo toy face, and EmSizeFor converts the requested height into a cairo
 * size measured on that face. The result is stored as a shared pointer to const once cairo has
 * accepted it. Family lookup and listing use one fontconfig configuration, and each takes the same
 * lock itself. Bitmaps hold one cairo surface reference, which moves hand over and DeleteObject
 * drops.
 */
#include "platform/gfx/GdiObjects.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/classlib/Text.h"

bool CPen::CreatePen(int style, int width, COLORREF colour) {
  m_style = style;
  m_width = width < 0 ? 0 : width;
  // Keeps the low 24 bits, so 0xFF112233 is stored as 0x112233 and colours compare equal whatever
  // their top byte held.
  m_colour = colour & 0xFFFFFFu;
  return true;
}

bool CBrush::CreateSolidBrush(COLORREF colour) {
  // Needed so that a brush made by Null() paints again after this call.
  m_null = false;
  m_colour = colour & 0xFFFFFFu;
  return true;
}

CBrush CBrush::Null() {
  CBrush b;
  // The colour keeps its default white, so only IsNull tells a hollow brush from a white one.
  b.m_null = true;
  return b;
}

namespace platform {

namespace {

// fontconfig is initialised once per process and used under one lock (its
// configuration object is not meant for concurrent use).
std::mutex& FontconfigLock() {
  static std::mutex m;
  return m;
}

// Call with FontconfigLock held, as both users do. FcConfigGetCurrent hands out no reference of
// its own, so callers must not destroy the result.
FcConfig* Config() {
  static FcConfig* config = [] {
    FcInit();
    return FcConfigGetCurrent();
  }();
  return config;
}

// Maps LOGFONT weights to fontconfig's different scale, cutting halfway between the hundreds: 600
// is below 650 and gives demibold, 700 is below 750 and gives bold. FW_DONTCARE (0) counts as
// regular.
int ToFcWeight(int weight) {
  if (weight <= 0) return FC_WEIGHT_REGULAR;
  if (weight < 250) return FC_WEIGHT_EXTRALIGHT;
  if (weight < 350) return FC_WEIGHT_LIGHT;
  if (weight < 450) return FC_WEIGHT_REGULAR;
  if (weight < 550) return FC_WEIGHT_MEDIUM;
  if (weight < 650) return FC_WEIGHT_DEMIBOLD;
  if (weight < 750) return FC_WEIGHT_BOLD;
  return FC_WEIGHT_BLACK;
}

// Folds ASCII letters only, independent of the locale; other Windows-1252 bytes pass unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Windows families that fontconfig binds to metric-compatible faces.
constexpr const char* kMetricAliases[] = {"arial",       "helvetica", "times new roman", "times",
                                          "courier new", "courier",   "arial narrow",    "georgia",
                                          "cambria",     "calibri",   "symbol"};

}  // namespace

FontFace::~FontFace() {
  if (face) cairo_font_face_destroy(face);
}

// Takes the lock itself, and the mutex is not recursive, so never call this with FontconfigLock
// held. The outputs are written only when a family was found; true does not promise a file, since
// fileUtf8 stays untouched if the match has none.
bool ResolveFontFamily(const std::string& family, int weight, bool italic, std::string& resolvedFamilyUtf8,
                       std::string* fileUtf8) {
  std::lock_guard<std::mutex> lock(FontconfigLock());
  FcConfig* config = Config();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  const std::string name = Cp1252ToUtf8(family.empty() ? std::string("Arial") : family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, ToFcWeight(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // FcFontMatch expects both substitutions first: this one applies the configuration's aliases,
  // the next fills in properties still unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* found = nullptr;
  bool ok = FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch && found;
  // The string belongs to match, so it must be copied before match is destroyed below.
  if (ok) resolvedFamilyUtf8 = reinterpret_cast<const char*>(found);
  FcChar8* file = nullptr;
  if (ok && fileUtf8 && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
    *fileUtf8 = reinterpret_cast<const char*>(file);
  FcPatternDestroy(match);
  return ok;
}

bool IsFontFamilyAvailable(const std::string& family) {
  if (family.empty()) return false;
  const std::string lower = Lower(family);
  // This call and the ResolveFontFamily calls below lock one after the other; holding the lock
  // across them would deadlock.
  const std::vector<std::string> installed = ListFontFamilies();
  for (const std::string& f : installed)
    if (Lower(f) == lower) return true;
  // A Windows family counts when fontconfig binds it to a face other than
  // the one it picks for a name nobody has.
  if (std::find(std::begin(kMetricAliases), std::end(kMetricAliases), lower) == std::end(kMetricAliases)) return false;
  // The made-up name reveals the general fallback. If Arial gives Liberation Sans and the made-up
  // name DejaVu Sans, the names differ and Arial counts. If both give DejaVu Sans, the prefix test
  // at the end rejects it.
  std::string bound, fallback;
  if (!ResolveFontFamily(family, FW_NORMAL, false, bound)) return false;
  if (!ResolveFontFamily("no such family 7f3c", FW_NORMAL, false, fallback)) return true;
  if (bound != fallback) return true;
  // The metric-compatible face may itself be the fallback: accept it when
  // it is one of the Liberation faces made for these families.
  return bound.rfind("Liberation", 0) == 0;
}

std::vector<std::string> ListFontFamilies() {
  // The set does both the sorting, by byte value, and the removal of duplicates, as many faces
  // share a family.
  std::set<std::string> names;
  {
    std::lock_guard<std::mutex> lock(FontconfigLock());
    FcConfig* config = Config();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* name = nullptr;
        // One font may carry several family names, so n runs until fontconfig reports no further
        // value.
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
          if (name) names.insert(Utf8ToCp1252(reinterpret_cast<const char*>(name)));
      }
      FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace platform

namespace {

// The em size in pixels that gives a font of the requested LOGFONT height.
double EmSizeFor(cairo_font_face_t* face, int lfHeight) {
  // A negative height already is the em size: -16 gives 16.0.
  if (lfHeight < 0) return -static_cast<double>(lfHeight);
  if (lfHeight == 0) return 12.0;
  // A positive height is the cell height (ascent + descent).
  cairo_matrix_t size, identity;
  // Measuring at a large size with metric hinting off avoids whole-pixel rounding, so the ratio of
  // cell to em can be scaled down linearly.
  constexpr double kReference = 1000.0;
  cairo_matrix_init_scale(&size, kReference, kReference);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &size, &identity, options);
  cairo_font_extents_t extents{};
  cairo_scaled_font_extents(scaled, &extents);
  cairo_scaled_font_destroy(scaled);
  cairo_font_options_destroy(options);
  const double cell = extents.ascent + extents.descent;
  // With ascent 905 and descent 212 the cell is 1117, so a height of 20 gives 20 * 1000 / 1117,
  // about 17.9. A cell of zero takes the height as em size and avoids the division.
  return cell > 0 ? lfHeight * kReference / cell : static_cast<double>(lfHeight);
}

}  // namespace

bool CFont::CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return false;
  m_logFont = *lf;
  // The caller's array may be full without a terminator; the name is read as a C string next.
  m_logFont.lfFaceName[sizeof m_logFont.lfFaceName - 1] = '\0';
  // A fresh face is built each time, because contexts may still share the earlier one.
  auto face = std::make_shared<platform::FontFace>();
  face->requestedFamily = m_logFont.lfFaceName;
  face->weight = m_logFont.lfWeight;
  face->italic = m_logFont.lfItalic != 0;
  face->underline = m_logFont.lfUnderline != 0;
  face->strikeOut = m_logFont.lfStrikeOut != 0;
  if (!platform::ResolveFontFamily(face->requestedFamily, face->weight, face->italic, face->resolvedFamily,
                                   &face->resolvedFile))
    face->resolvedFamily = "sans-serif";
  // Toy faces know just two weights: 500 becomes normal, 600 bold.
  face->face = cairo_toy_font_face_create(face->resolvedFamily.c_str(),
                                          face->italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                          face->weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // On failure the local shared pointer goes away and ~FontFace releases the cairo face.
  if (!face->face || cairo_font_face_status(face->face) != CAIRO_STATUS_SUCCESS) return false;
  face->emSize = EmSizeFor(face->face, m_logFont.lfHeight);
  m_face = std::move(face);
  return true;
}

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, std::uint8_t italic,
                       std::uint8_t underline, std::uint8_t strikeOut, std::uint8_t charSet, std::uint8_t outPrecision,
                       std::uint8_t clipPrecision, std::uint8_t quality, std::uint8_t pitchAndFamily,
                       const char* faceName) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  // lfFaceName starts zeroed, so copying at most 31 bytes leaves a terminator. A null name stays
  // empty and is resolved as Arial.
  if (faceName) std::strncpy(lf.lfFaceName, faceName, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

bool CFont::GetLogFont(LOGFONT* lf) const {
  if (!lf || !m_face) return false;
  *lf = m_logFont;
  return true;
}

CBitmap::~CBitmap() { DeleteObject(); }

CBitmap::CBitmap(CBitmap&& other) noexcept
    : m_surface(other.m_surface), m_width(other.m_width), m_height(other.m_height), m_alpha(other.m_alpha) {
  // Without this both bitmaps would release the same reference.
  other.m_surface = nullptr;
  other.m_width = other.m_height = 0;
}

CBitmap& CBitmap::operator=(CBitmap&& other) noexcept {
  if (this != &other) {
    DeleteObject();
    // m_surface is null after DeleteObject, so the swap leaves other empty.
    std::swap(m_surface, other.m_surface);
    m_width = std::exchange(other.m_width, 0);
    m_height = std::exchange(other.m_height, 0);
    m_alpha = other.m_alpha;
  }
  return *this;
}

bool CBitmap::Create(int width, int height, bool withAlpha) {
  // The old surface goes first, so a false return leaves the bitmap empty, also for a bad size.
  DeleteObject();
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  cairo_surface_t* s = cairo_image_surface_create(withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  // cairo reports failure through an error surface and not through null, hence the status test.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  // cairo clears new image surfaces to 0: black (RGB24) or transparent.
  m_surface = s;
  m_width = width;
  m_height = height;
  m_alpha = withAlpha;
  return true;
}

void CBitmap::DeleteObject() {
  // Drops only this bitmap's reference; the surface lives on while another holder has one.
  if (m_surface) cairo_surface_destroy(m_surface);
  m_surface = nullptr;
  m_width = m_height = 0;
}

std::uint32_t* CBitmap::GetBits() {
  if (!m_surface) return nullptr;
  // Finishes pending cairo drawing before memory is accessed directly; after writing, call
  // MarkDirty.
  cairo_surface_flush(m_surface);
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(m_surface));
}

const std::uint32_t* CBitmap::GetBits() const {
  if (!m_surface) return nullptr;
  cairo_surface_flush(m_surface);
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(m_surface));
}

// cairo counts the stride in bytes and both formats use 4 per pixel: 400 bytes are 100 pixels.
// Step rows by this, not by the width.
int CBitmap::StridePixels() const { return m_surface ? cairo_image_surface_get_stride(m_surface) / 4 : 0; }

void CBitmap::MarkDirty() {
  if (m_surface) cairo_surface_mark_dirty(m_surface);
}

bool CBitmap::SavePng(const std::string& pathUtf8) const {
  return m_surface && cairo_surface_write_to_png(m_surface, pathUtf8.c_str()) == CAIRO_STATUS_SUCCESS;
}

// fontconfig's initialisation keeps a few hundred bytes that LeakSanitizer
// cannot trace back to a root. The process-wide configuration is meant to
// live until exit (finalising it would pull it from under a host that uses
// fontconfig itself), so sanitizer builds are told to expect it. The
// definition is weak: a test program with suppressions of its own (which
// must then cover this too) replaces it without a clash.
#if defined(__SANITIZE_ADDRESS__)
#define TW_GFX_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_GFX_LSAN 1
#endif
#endif
#ifdef TW_GFX_LSAN
// LeakSanitizer looks the hook up by this exact name, hence the C linkage and default visibility.
extern "C" __attribute__((weak, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
