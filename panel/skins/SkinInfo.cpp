#include "panel/skins/SkinInfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "base/Conversion.h"
#include "panel/skins/SkinRegistry.h"
#include "panel/skins/SkinStyleFile.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "platform/win/Paths.h"
#include "platform/win/Win32.h"
#include "project/LoadScope.h"

IMPLEMENT_SERIAL(SkinInfo, CObject, 1)

namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// path, or the same path found without regard to letter case.
std::optional<std::string> ExistingFile(const std::string& path) {
  std::optional<std::string> found = platform::FindFileNoCase(path);
  if (found && IsFile(*found)) return found;
  return std::nullopt;
}

std::string WithoutExtension(const std::string& path) { return StripExtension(CString(path)).str(); }

// The file to load for a path: the path itself when it names an existing
// file with an extension, else a ".png", else a ".bmp" of the same name.
// When none exists, the name a user should look for: the path as given
// when it has an extension, else its ".png" (what skins ship).
std::string ImageFileFor(const std::string& path) {
  const std::string stem = WithoutExtension(path);
  if (stem != path)
    if (auto f = ExistingFile(path)) return *f;
  if (auto f = ExistingFile(stem + ".png")) return *f;
  if (auto f = ExistingFile(stem + ".bmp")) return *f;
  return stem != path ? path : stem + ".png";
}

}  // namespace

const char* const SkinInfo::kStyleChoices = "Normal,Heading 1,Heading 2,Heading 3,User 1, User 2, User 3";

CString SkinInfo::StyleNameForIndex(int index) {
  switch (index) {
    case 1: return "heading 1";
    case 2: return "heading 2";
    case 3: return "heading 3";
    case 4: return "user 1";
    case 5: return "user 2";
    case 6: return "user 3";
    default: return "normal";
  }
}

SkinInfo::SkinInfo() = default;

SkinInfo::SkinInfo(SkinRegistry* registry, const CString& name, int32_t index)
    : m_name(name), m_index(index), m_registry(registry) {
  if (!registry) return;
  const tw::FontFamilyLookup installed = [registry](const std::string& family) {
    return registry->InstalledFontFamily(family);
  };
  const std::string own = FolderOf(name) + "global.txt";
  if (auto f = ExistingFile(own)) {
    tw::ReadSkinStyleFile(*f, installed, m_fontStyles);
  } else if (auto d = ExistingFile(FolderOf("default") + "global.txt")) {
    tw::ReadSkinStyleFile(*d, installed, m_fontStyles);
  }
}

SkinInfo::~SkinInfo() = default;

std::string SkinInfo::FolderOf(const CString& skinName) const {
  if (m_registry && skinName.CompareNoCase("default") == 0) return m_registry->DefaultSkinFolder();
  std::string folder = m_registry ? m_registry->GetSkinsFolderPath() : std::string();
  if (skinName.CompareNoCase("global") != 0 && !skinName.IsEmpty())
    folder += platform::ToPosixSeparators(platform::Cp1252ToUtf8(skinName.str())) + "/";
  return folder;
}

SkinFontInfo& SkinInfo::DefaultStyle() {
  static SkinFontInfo style;
  return style;
}

SkinFontInfo* SkinInfo::GetFontInfo(const CString& styleName) {
  for (const auto& s : m_fontStyles)
    if (s->styleName.Compare(styleName) == 0) return s.get();
  return &DefaultStyle();
}

SkinFontInfo* SkinInfo::GetFontInfoByIndex(int index) { return GetFontInfo(StyleNameForIndex(index)); }

std::shared_ptr<CFont> SkinInfo::GetFontByName(const CString& styleName) { return GetFontInfo(styleName)->GetFont(); }

tw::SkinImage SkinInfo::GetImage(const CString& fileName, int32_t kind) {
  // A skin is shared by the editors of every instance: its images are
  // looked up and added under the registry's lock.
  std::unique_lock<std::recursive_mutex> lock;
  if (m_registry) lock = m_registry->Lock();
  const CString key = StripExtension(fileName);
  for (const tw::SkinImage& image : m_images) {
    if (image->GetFileName().Compare(key) == 0 && image->GetKind() == kind) return image->HasPixels() ? image : nullptr;
  }
  auto image = std::make_shared<CAnimBitmap>(key, kind);
  const std::string stored = platform::Cp1252ToUtf8(fileName.str());
  CString skin = m_name;
  std::string path;
  for (;;) {
    path = ImageFileFor(platform::ResolveStoredPath(stored, FolderOf(skin)));
    if (!image->ReadDescription(path)) break;
    if (skin.CompareNoCase("default") != 0) {
      skin = "default";
      continue;
    }
    CString text;
    text.Format("Error Loading Image.  Check this file exists: %s", platform::Utf8ToCp1252(path).c_str());
    AfxMessageBox(text, MB_OK);
    break;
  }
  m_images.push_back(image);
  return image->HasPixels() ? image : nullptr;
}

void SkinInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  ar >> m_name;
  // Images up to a null reference; each is new (an owner takes no
  // back-references) and is held from the moment it exists.
  while (CObject* ob = ar.ReadNewObject(RUNTIME_CLASS(CAnimBitmap)))
    m_images.push_back(tw::SkinImage(static_cast<CAnimBitmap*>(ob)));
  std::vector<SkinFontInfo*> styles;
  ar.ReadOwnedObjectList(styles, RUNTIME_CLASS(SkinFontInfo));
  // A damaged list may hold empty entries: they are no style, and go.
  const auto empty = std::erase(styles, nullptr);
  if (empty != 0) {
    if (tw::ProjectLoadScope* scope = tw::ProjectLoadScope::Find(ar))
      scope->NoteRepair(
          "Skin '" + m_name.str() +
          "': " + (empty == 1 ? std::string("an empty font style") : std::to_string(empty) + " empty font styles") +
          "; dropped");
  }
  // A style the project stores wins over the same style read from the
  // skins folder's global.txt.
  std::erase_if(m_fontStyles, [&styles](const auto& had) {
    return std::any_of(styles.begin(), styles.end(),
                       [&had](const SkinFontInfo* s) { return s->styleName.Compare(had->styleName) == 0; });
  });
  for (SkinFontInfo* s : styles) m_fontStyles.emplace_back(s);
}

namespace tw {
void RegisterSkinInfoClass() { CRuntimeClass::RegisterClass(RUNTIME_CLASS(SkinInfo)); }
}  // namespace tw
