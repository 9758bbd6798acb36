// The plug-in's document: the project it plays.
//
// CTonewrightDocVST finds the project (ProjectSource.h), reads its top
// level (ProjectHeader.h) and then the root container, whose own reading
// brings in every document object. The document owns the root container;
// the application owns the document. The plug-in only reads projects.
//
// Loading is all or nothing: a damaged stream (the archive's exception), a
// newer file version or a stream without a root container leaves the
// document empty and the load fails; objects read so far are deleted.
//
// Threads: GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Notifier.h"
#include "project/app/ProjectHeader.h"

class CArchive;
class CContainer;
class CTonewrightAppBase;

namespace platform {
class ResourceTable;
}

class CTonewrightDocBase {
public:
  explicit CTonewrightDocBase(CTonewrightAppBase* app) : m_app(app) {}
  virtual ~CTonewrightDocBase();
  CTonewrightDocBase(const CTonewrightDocBase&) = delete;
  CTonewrightDocBase& operator=(const CTonewrightDocBase&) = delete;

  // Reads a whole project from ar. False (document empty) for a newer
  // version, shown to the user; the archive's exceptions pass on.
  bool ReadProject(CArchive& ar, bool fullMode);

  CContainer* GetRoot() const { return m_root.get(); }
  // The root's first enabled container child, or null.
  CContainer* GetTopModule() const;
  // The unique id text packed into an int32 ("ab" -> 0x61622020).
  int32_t GetUniqueId() const;
  const tw::ProjectHeader& GetHeader() const { return m_header; }
  // The project's about text (the header's text D; empty when the project
  // has none), shown by the panel's "About..." entry.
  const CString& GetAboutText() const { return m_header.textD; }
  int32_t GetFileVersion() const { return m_fileVersion; }
  CTonewrightAppBase* GetApp() const { return m_app; }

  // Files may have changed on disk (the editor came back to the user):
  // every document object is told so (vi_OnFileUpdate), and a module whose
  // file changed reloads it, stopping and restarting a running engine
  // around the reload. Returns how many objects reloaded. GUI thread only:
  // reads files and may rebuild the engine.
  int OnFileUpdate();

protected:
  std::unique_ptr<CContainer> m_root;
  tw::ProjectHeader m_header;
  int32_t m_fileVersion = tw::kNewestFileVersion;
  CTonewrightAppBase* m_app;
};

// The document's file-update visitor: tells each object it visits that
// files may have changed, and counts the objects that reloaded.
class vi_OnFileUpdate : public NodeVisitor {
public:
  void Visit(CDocOb* object) override;
  int reloaded = 0;
};

class CTonewrightDocVST : public CTonewrightDocBase {
public:
  using CTonewrightDocBase::CTonewrightDocBase;
  // The project of the plug-in at pluginPath: its "TW1" 165 resource (in
  // resources), else the ".dat" file beside it. True when a root container
  // was read; otherwise the user was told why.
  bool LoadProject(const std::string& pluginPath, const platform::ResourceTable& resources);
  // The same over bytes already in the clear.
  bool LoadProjectBytes(const uint8_t* bytes, size_t length);
};

namespace tw {
// Registers every class a project stream may name (document classes of
// the project layer and of this one), the patch parameters of both sides
// and the document and DSP classes of add-on module types. Once per
// process; later calls change nothing.
void RegisterAppClasses();
}  // namespace tw
