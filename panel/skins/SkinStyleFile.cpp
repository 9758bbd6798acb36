/*
 * Turns style text into SkinFontInfo objects appended to the caller's vector. ReadSkinStyleFile
 * loads the bytes, ReadSkinStyleText cuts them into lines, SplitStyleLine cuts a line into tokens,
 * and ApplyLine acts on the first token as the key. The state carried between lines is the current
 * style: FONT_CATEGORY creates one, and the property lines after it change that one until the next
 * FONT_CATEGORY.
 */
#include "panel/skins/SkinStyleFile.h"

#include <cctype>
#include <fstream>

#include "platform/classlib/Text.h"

namespace tw {

namespace {

constexpr size_t kMaxStyleFile = 1 << 20;

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(first, last - first + 1);
}

// Goes through uint32_t so that eight hex digits keep their bit pattern: "#FFFFFFFF" becomes -1,
// and "#0000FF" becomes 255.
int32_t ColourValue(const std::string& v) {
  if (!v.empty() && v[0] == '#')
    return static_cast<int32_t>(static_cast<uint32_t>(platform::TextToInt64(std::string_view(v).substr(1), 16)));
  return static_cast<int32_t>(static_cast<uint32_t>(platform::TextToInt64(v, 10)));
}

void ApplyWeight(SkinFontInfo& style, const std::string& v) {
  const char c = Lower(v[0]);
  if (c == 'b') {
    style.flags |= SkinFontInfo::kBold;
  } else if (c == 'l') {
    style.flags |= SkinFontInfo::kLight;
  } else {
    // 300 sets light and 700 sets bold; 0 and the range 301 to 550 leave the flags as they are.
    const int64_t weight = platform::TextToInt64(v, 10);
    if (weight == 0) return;
    if (weight < 301)
      style.flags |= SkinFontInfo::kLight;
    else if (weight > 550)
      style.flags |= SkinFontInfo::kBold;
  }
}

void ApplyLine(std::string_view line, const FontFamilyLookup& installed, SkinFontInfo*& current, SkinFontInfo& scratch,
               std::vector<std::unique_ptr<SkinFontInfo>>& styles) {
  const std::vector<std::string> t = SplitStyleLine(line);
  // The splitter drops empty tokens, so past this check v[0] exists and the branches below may
  // read it unchecked.
  if (t.size() < 2) return;  // no key, or a key without its value
  const std::string& key = t[0];
  const std::string& v = t[1];
  SkinFontInfo& style = current ? *current : scratch;
  if (key == "FONT_CATEGORY") {
    CString name(v);
    name.MakeLower();
    styles.push_back(std::make_unique<SkinFontInfo>(name));
    // Points at the style itself, not at the vector's slot, so it stays valid when a later
    // push_back moves the slots.
    current = styles.back().get();
  } else if (key == "font-family") {
    // Without a lookup, or with no family installed, the face keeps its earlier value.
    for (size_t i = 1; i < t.size(); ++i) {
      const std::string found = installed ? installed(t[i]) : std::string();
      if (!found.empty()) {
        style.face = CString(found);
        break;
      }
    }
  } else if (key == "font-size") {
    style.size = platform::TextToInt32(v, 10);
  } else if (key == "font-color") {
    style.colour = ColourValue(v);
  } else if (key == "background-color") {
    style.background = ColourValue(v);
  } else if (key == "text-align") {
    const char c = Lower(v[0]);
    if (c == 'r')
      style.flags |= SkinFontInfo::kRight;
    else if (c == 'c')
      style.flags |= SkinFontInfo::kCentre;
  } else if (key == "text-decoration") {
    if (Lower(v[0]) == 'u') style.flags |= SkinFontInfo::kUnderline;
  } else if (key == "font-style") {
    if (Lower(v[0]) == 'i') style.flags |= SkinFontInfo::kItalic;
  } else if (key == "font-weight") {
    ApplyWeight(style, v);
  }
}

}  // namespace

std::vector<std::string> SplitStyleLine(std::string_view line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    std::string_view token;
    const char c = line[i];
    if (c == '"' || c == '\'') {
      const size_t close = line.find(c, i + 1);
      // An unclosed quote takes the rest of the line; i then lands beyond the end and the loop
      // stops.
      const size_t end = close == std::string_view::npos ? line.size() : close;
      token = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      // At a separator the token is empty and i stays put; the separator skip below is what moves
      // the loop on. In "a, b" the blank after the comma gives such an empty token, which is
      // dropped.
      const size_t end = std::min(line.find_first_of(" ,", i), line.size());
      token = line.substr(i, end - i);
      i = end;
    }
    // Past the separator that ends the token.
    if (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i;
    const bool quoted = c == '"' || c == '\'';
    token = quoted ? token : Trim(token);
    // Tested on unquoted tokens only, so a quoted value may begin with ';'.
    if (!quoted && !token.empty() && token.front() == ';') break;
    if (!token.empty()) tokens.emplace_back(token);
  }
  return tokens;
}

void ReadSkinStyleText(std::string_view text, const FontFamilyLookup& installed,
                       std::vector<std::unique_ptr<SkinFontInfo>>& styles) {
  SkinFontInfo scratch;
  SkinFontInfo* current = nullptr;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    ApplyLine(text.substr(0, end), installed, current, scratch, styles);
    if (end == std::string_view::npos) break;
    text = text.substr(end + 1);
  }
}

bool ReadSkinStyleFile(const std::string& path, const FontFamilyLookup& installed,
                       std::vector<std::unique_ptr<SkinFontInfo>>& styles) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text(kMaxStyleFile, '\0');
  in.read(text.data(), static_cast<std::streamsize>(kMaxStyleFile));
  // A file shorter than the buffer ends the read early, so gcount gives the real length; anything
  // past kMaxStyleFile is ignored.
  text.resize(static_cast<size_t>(in.gcount()));
  ReadSkinStyleText(text, installed, styles);
  return true;
}

}  // namespace tw
