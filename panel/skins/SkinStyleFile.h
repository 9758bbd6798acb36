// The "global.txt" file of a skin folder: its font styles.
//
//   FONT_CATEGORY   name           starts a style (name in lower case)
//   font-family     f1, f2, ...    the first installed family becomes the face
//   font-size       n              pixels
//   font-color      v              "#hex" or decimal, used as a Windows
//   background-color v             colour value as written: #0000FF is red
//   text-align      right|centre   (first letter, any case)
//   text-decoration underline
//   font-style      italic
//   font-weight     bold | light | number (below 301 light, above 550 bold)
//
// Tokens are separated by blanks or commas; a token starting with a quote
// runs to the same quote (the quotes are removed); a token starting with
// ';' ends the line. Keys are compared exactly; lines before the first
// FONT_CATEGORY fill a style that is thrown away; unknown keys and keys
// without a value are ignored.
//
// Threads: GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "panel/skins/SkinFontInfo.h"

namespace tw {

// The installed spelling of a font family, or empty when it is not
// installed (Windows-1252 names, as skins store them).
using FontFamilyLookup = std::function<std::string(const std::string& family)>;

// Appends the styles of a global.txt text to styles.
void ReadSkinStyleText(std::string_view text, const FontFamilyLookup& installed,
                       std::vector<std::unique_ptr<SkinFontInfo>>& styles);

// The same for a file; false when it cannot be read (nothing appended).
bool ReadSkinStyleFile(const std::string& path, const FontFamilyLookup& installed,
                       std::vector<std::unique_ptr<SkinFontInfo>>& styles);

// The tokens of one line by the rules above (empty tokens dropped).
std::vector<std::string> SplitStyleLine(std::string_view line);

}  // namespace tw
