// Skins: how the panel gets its look.
//
// A skin is a named set of images (control strips, the background, the
// group-box lines) and font styles (SkinInfo.h). The process has one
// SkinRegistry holding every known skin and a small cache of fonts.
//
// Skins come from two places. A project stores the skins it uses, images
// included; the project reader hands them to the catalogue of the
// document's panel (SkinRegistryCatalogue::ReadProjectSkins), which reads
// them into the registry (ReadProjectSkins). The skins folder beside
// the plug-in (skins/, found through the plug-in's own file) holds one
// folder per skin with image files, ".txt" descriptions of animated images
// and a "global.txt" of font styles; images missing from a skin are looked
// for in its folder, then in "default". When no project brought a skin,
// the registry makes "default" from the folder. A plug-in without a
// skins folder beside it takes the default skin built into the library
// (BuiltinSkin.h), so its panel is never blank.
//
// Paths: stored names may use '\' or '/'; a leading '/' is absolute; a
// Windows drive path falls back to the per-user default folder plus its
// base name; lookups fall back to a case-insensitive match.
//
// Fonts (FontCache.h) are shared by every style with the same face and
// size; the cache keeps at most 11 and drops its oldest on a miss, while
// holders of a dropped font keep it alive.
//
// Threads: the GUI thread of any plug-in instance. The process has one
// registry and instances may load projects and open editors on threads of
// their own at once, so every operation takes the registry's lock, and so
// does a skin that loads an image into itself (SkinInfo::GetImage). Skins,
// images and fonts, once made, are only read. Not for the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "panel/skins/SkinInfo.h"
#include "platform/classlib/CString.h"
#include "project/ui/SkinCatalogue.h"

class CArchive;

namespace tw {
class FontCache;
}

class SkinRegistry {
public:
  static constexpr size_t kFontCacheLimit = 10;  // a miss beyond this drops the oldest
  // The stream's skin count appears for file versions above this one;
  // older projects store exactly one skin.
  static constexpr int32_t kLastVersionWithOneSkin = 58;

  SkinRegistry();
  ~SkinRegistry();
  SkinRegistry(const SkinRegistry&) = delete;
  SkinRegistry& operator=(const SkinRegistry&) = delete;

  // The skins folder with a trailing separator, as stored text and as a
  // file system path.
  CString GetSkinsFolder() const;
  std::string GetSkinsFolderPath() const;
  // Points the registry at another folder (tests, tools).
  void SetSkinsFolder(const std::string& folder);
  // The folder of the "default" skin (trailing '/'): the skins folder's
  // "default", else, when there is no skins folder, the copy built into
  // the library (the user is told once per skins folder where the panel
  // looked).
  std::string DefaultSkinFolder();

  // The skin of that name (case ignored), else the fallback: the skin
  // named "default", else the first. Never null: without any skin the
  // registry first makes "default" from the skins folder.
  SkinInfo* FindSkin(const CString& name);
  // Makes "default" from the skins folder when no skin is known.
  void EnsureSkin();
  // The skin at a 0-based position, else FindSkin("default").
  SkinInfo* GetSkinAt(int position);
  int GetSkinCount() const;
  // The position of the skin with that name (case ignored), or -1.
  int IndexOf(const CString& name) const;
  // The last name FindSkin did not know.
  CString GetLastMissingSkin() const;

  // Reads the skins stored in a project (the archive's file version must
  // be set). A skin whose name is already known is dropped. On damaged
  // data the archive's exception leaves the registry as it was.
  void ReadProjectSkins(CArchive& ar);
  // Adds a skin (the registry owns it); false (and the skin dropped) when
  // one of that name exists.
  bool AddSkin(std::unique_ptr<SkinInfo> skin);

  // The shared font of a style (face and size are the key).
  std::shared_ptr<tw::FontCache> GetFontCache(const SkinFontInfo& style);
  size_t GetFontCacheSize() const;

  // The installed spelling of a font family (Windows-1252), empty when it
  // is not installed; families the system serves through a
  // metric-compatible face ("Arial" through Liberation Sans) count as
  // installed. The installed families are listed once.
  std::string InstalledFontFamily(const std::string& family);

  // Forgets every skin and font (tests).
  void Clear();

  // The registry's lock, for what its skins change in themselves.
  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(m_mutex); }

private:
  // Recursive: making a skin asks the registry for folders and fonts.
  mutable std::recursive_mutex m_mutex;
  std::vector<std::unique_ptr<SkinInfo>> m_skins;
  // Skins dropped as duplicates while a stream was read; kept because the
  // archive that read them may still refer to their objects.
  std::vector<std::unique_ptr<SkinInfo>> m_dropped;
  std::vector<std::shared_ptr<tw::FontCache>> m_fontCaches;  // newest first
  CString m_lastMissingSkin;
  std::string m_skinsFolder;
  std::string m_builtinSkinsFolder;  // written on first need
  bool m_reportedMissingFolder = false;
  bool m_familiesRead = false;
  std::unordered_map<std::string, std::string> m_families;  // lower case -> installed spelling
};

SkinRegistry& GetSkinRegistry();
// The skin given, else the registry's "default" skin (what an object
// outside a view draws with).
SkinInfo* SkinOrDefault(SkinInfo* skin);

namespace tw {
// The document side's view of the registry (the panel's services give it
// as the skin catalogue).
class SkinRegistryCatalogue : public ISkinCatalogue {
public:
  int Count() override;
  CString NameAt(int index) override;
  int IndexOf(const CString& name) override;
  bool ReadProjectSkins(CArchive& ar, int32_t count, int32_t fileVersion) override;
};
// The registry as a catalogue (the one the panel's services give).
ISkinCatalogue& SkinCatalogue();

// Registers the skin classes (SkinInfo, SkinFontInfo, CSkinBitmap,
// CAnimBitmap) for creation by name. Idempotent.
void InstallSkins();
}  // namespace tw
