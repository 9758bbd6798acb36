/*
 * Owns the skins, the shared fonts and the skins folder path for the whole process, and adapts
 * them to the project's skin catalogue. Skins come from EnsureSkin, AddSkin or a project; lookups
 * ignore case and fall back to a default skin instead of null. Methods that touch this state take
 * the registry's lock, which must be recursive: they call one another while holding it, and a
 * SkinInfo under construction calls back for its folders.
 */
#include "panel/skins/SkinRegistry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "panel/skins/BuiltinSkin.h"
#include "panel/skins/CAnimBitmap.h"
#include "panel/skins/FontCache.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "platform/gfx/GdiObjects.h"
#include "platform/win/Module.h"
#include "platform/win/Win32.h"
#include "project/FileVersion.h"
#include "project/ui/SkinCatalogue.h"
#include "project/app/ProjectHeader.h"

namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 0x7F can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

SkinRegistry::SkinRegistry() { SetSkinsFolder(platform::ThisModuleFolder() + "skins/"); }

SkinRegistry::~SkinRegistry() = default;

CString SkinRegistry::GetSkinsFolder() const { return CString(platform::Utf8ToCp1252(GetSkinsFolderPath())); }

std::string SkinRegistry::GetSkinsFolderPath() const {
  const auto lock = Lock();
  return m_skinsFolder;
}

int SkinRegistry::GetSkinCount() const {
  const auto lock = Lock();
  return static_cast<int>(m_skins.size());
}

CString SkinRegistry::GetLastMissingSkin() const {
  const auto lock = Lock();
  return m_lastMissingSkin;
}

size_t SkinRegistry::GetFontCacheSize() const {
  const auto lock = Lock();
  return m_fontCaches.size();
}

void SkinRegistry::SetSkinsFolder(const std::string& folder) {
  const auto lock = Lock();
  m_skinsFolder = folder;
  // Other code appends names directly, so "skins" must become "skins/" to give "skins/default/".
  // An empty folder stays empty.
  if (!m_skinsFolder.empty() && m_skinsFolder.back() != '/') m_skinsFolder += '/';
  m_reportedMissingFolder = false;
}

std::string SkinRegistry::DefaultSkinFolder() {
  const auto lock = Lock();
  const std::string beside = m_skinsFolder + "default/";
  struct stat st {};
  // Checked on each call, so a skins folder that appears later is used from then on. The test is
  // for the skins folder itself, not for "default/" inside it.
  if (stat(m_skinsFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
  std::string error;
  if (m_builtinSkinsFolder.empty()) m_builtinSkinsFolder = tw::BuiltinSkinsFolder(&error);
  if (!m_reportedMissingFolder) {
    // Set before the box opens, so a call arriving while it is shown does not open a second one.
    // SetSkinsFolder clears it, allowing one message per folder set.
    m_reportedMissingFolder = true;
    std::string text = "There is no skins folder beside the plug-in: " + m_skinsFolder + " is missing. ";
    text += m_builtinSkinsFolder.empty() ? "The skin built into the plug-in could not be used either (" + error + ")."
                                         : "The panel uses the default skin built into the plug-in.";
    AfxMessageBox(platform::Utf8ToCp1252(text).c_str(), MB_ICONINFORMATION);
  }
  return m_builtinSkinsFolder.empty() ? beside : m_builtinSkinsFolder + "default/";
}

int SkinRegistry::IndexOf(const CString& name) const {
  const auto lock = Lock();
  for (size_t i = 0; i < m_skins.size(); ++i)
    if (m_skins[i]->GetName().CompareNoCase(name) == 0) return static_cast<int>(i);
  return -1;
}

void SkinRegistry::EnsureSkin() {
  const auto lock = Lock();
  if (m_skins.empty()) m_skins.push_back(std::make_unique<SkinInfo>(this, CString("default"), 0));
}

// EnsureSkin makes front() valid. The fallback is the first skin named "default", or the first
// skin of all when there is none. The registry keeps ownership of the result, which is valid until
// Clear.
SkinInfo* SkinRegistry::FindSkin(const CString& name) {
  const auto lock = Lock();
  EnsureSkin();
  SkinInfo* fallback = m_skins.front().get();
  bool haveDefault = false;
  for (const auto& skin : m_skins) {
    if (skin->GetName().CompareNoCase(name) == 0) return skin.get();
    if (!haveDefault && skin->GetName().CompareNoCase("default") == 0) {
      fallback = skin.get();
      haveDefault = true;
    }
  }
  // The name is remembered so that a panel asking again does not search
  // twice; the fallback is quietly used.
  m_lastMissingSkin = name;
  return fallback;
}

SkinInfo* SkinRegistry::GetSkinAt(int position) {
  const auto lock = Lock();
  // An empty registry fails this test even for position 0; FindSkin then creates the default skin.
  if (position >= 0 && position < GetSkinCount()) return m_skins[static_cast<size_t>(position)].get();
  return FindSkin("default");
}

bool SkinRegistry::AddSkin(std::unique_ptr<SkinInfo> skin) {
  const auto lock = Lock();
  // A refused skin is destroyed on return, since the caller has already handed over ownership.
  if (!skin || IndexOf(skin->GetName()) >= 0) return false;
  m_skins.push_back(std::move(skin));
  return true;
}

void SkinRegistry::ReadProjectSkins(CArchive& ar) {
  const auto lock = Lock();
  int32_t count = 1;
  // Older projects store exactly one skin with no count before it, so count stays 1 and nothing is
  // read here.
  if (GetArchiveVersion() > kLastVersionWithOneSkin) {
    ar >> count;
    if (count < 1) return;
    // A skin takes at least its name, a null image reference and a count.
    ar.EnsureRemaining(static_cast<ULONGLONG>(count) * 5);
  }
  // Skins are collected here first: if a damaged record throws halfway, the registry is left as it
  // was.
  std::vector<std::unique_ptr<SkinInfo>> read;
  for (int32_t i = 0; i < count; ++i) {
    // The name is still empty, so the constructor reads styles from the skins folder's own
    // global.txt, or else the default skin's. Serialize then reads the name and replaces styles
    // the project also stores.
    auto skin = std::make_unique<SkinInfo>(this, CString(), 0);
    skin->Serialize(ar);
    read.push_back(std::move(skin));
  }
  for (auto& skin : read) {
    // Checked as the list grows, so a name repeated within the project is caught too. The skin
    // already present wins, and the duplicate is kept in m_dropped until Clear.
    const bool known = IndexOf(skin->GetName()) >= 0;
    (known ? m_dropped : m_skins).push_back(std::move(skin));
  }
}

std::shared_ptr<tw::FontCache> SkinRegistry::GetFontCache(const SkinFontInfo& style) {
  const auto lock = Lock();
  for (const auto& cache : m_fontCaches)
    if (cache->GetSize() == style.size && cache->GetFace().Compare(style.face) == 0) return cache;
  // New entries go to the front and a hit does not move its entry, so the back is the one created
  // first. Dropping it gives up only the registry's share.
  if (m_fontCaches.size() > kFontCacheLimit) m_fontCaches.pop_back();
  auto cache = std::make_shared<tw::FontCache>(style);
  m_fontCaches.insert(m_fontCaches.begin(), cache);
  return cache;
}

std::string SkinRegistry::InstalledFontFamily(const std::string& family) {
  const auto lock = Lock();
  if (!m_familiesRead) {
    for (const std::string& f : platform::ListFontFamilies()) m_families.emplace(Lower(f), f);
    m_familiesRead = true;
  }
  // Answers with the system's spelling, so "ARIAL" finds "Arial". The list is read once; a family
  // missing from it can still pass the availability test below, and otherwise the result is empty.
  auto it = m_families.find(Lower(family));
  if (it != m_families.end()) return it->second;
  // A Windows family served by an installed metric-compatible face.
  if (platform::IsFontFamilyAvailable(family)) return family;
  return {};
}

// SkinInfo pointers handed out earlier end here, while fonts still held elsewhere live on through
// their shared owners.
void SkinRegistry::Clear() {
  const auto lock = Lock();
  m_skins.clear();
  m_dropped.clear();
  m_fontCaches.clear();
  m_lastMissingSkin.Empty();
}

SkinRegistry& GetSkinRegistry() {
  static SkinRegistry registry;
  return registry;
}

SkinInfo* SkinOrDefault(SkinInfo* skin) { return skin ? skin : GetSkinRegistry().FindSkin("default"); }

namespace tw {

int SkinRegistryCatalogue::Count() {
  GetSkinRegistry().EnsureSkin();
  return GetSkinRegistry().GetSkinCount();
}

CString SkinRegistryCatalogue::NameAt(int index) {
  // GetSkinAt would answer a bad index with the default skin, so the range is checked first to
  // return an empty name.
  if (index < 0 || index >= Count()) return CString();
  return GetSkinRegistry().GetSkinAt(index)->GetName();
}

int SkinRegistryCatalogue::IndexOf(const CString& name) {
  GetSkinRegistry().EnsureSkin();
  return GetSkinRegistry().IndexOf(name);
}

// The version is set for the duration of the read because the registry and SkinFontInfo::Serialize
// choose the stream layout by it. The result is always true; a damaged stream shows as an
// exception.
bool SkinRegistryCatalogue::ReadProjectSkins(CArchive& ar, int32_t /*count*/, int32_t fileVersion) {
  // The registry reads the count again from the stream (newer versions).
  ScopedArchiveVersion version(fileVersion);
  GetSkinRegistry().ReadProjectSkins(ar);
  return true;
}

ISkinCatalogue& SkinCatalogue() {
  static SkinRegistryCatalogue catalogue;
  return catalogue;
}

void InstallSkins() {
  RegisterSkinInfoClass();
  RegisterSkinFontInfoClass();
  RegisterSkinImageClasses();
}

}  // namespace tw
