/*
 * Turns a project stream into an initialised container tree and answers questions about that tree.
 * LoadProject fetches the bytes, LoadProjectBytes wraps them in an archive, and ReadProject takes
 * the header and then the root container from it. The new root stays in a local pointer until it
 * is mended, attached and initialised, so m_root is filled only by a completed read.
 * RegisterAppClasses has to run before the first read.
 */
#include "project/app/doc/CTonewrightDocBase.h"

#include <vector>

#include "engine/addon/Module_Info_Plugin.h"
#include "base/Conversion.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CMemFile.h"
#include "platform/win/Win32.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/ui/PanelServices.h"
#include "project/ProjectClasses.h"
#include "project/ui/SkinCatalogue.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/ProjectSource.h"
#include "engine/patchmem/dsp_patch_manager.h"
#include "project/app/imbedded_file.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CFeedbackDelay.h"
#include "project/app/doc/CLine2.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CPlugin.h"
#include "project/app/doc/SmallDocuments.h"

CTonewrightDocBase::~CTonewrightDocBase() = default;

namespace {
// One message for everything the load mended, the first lines of it when
// there are many.
void ReportRepairs(const std::vector<std::string>& repairs) {
  if (repairs.empty()) return;
  constexpr size_t kShown = 12;
  std::string text = "The project was mended while loading:";
  for (size_t i = 0; i < repairs.size() && i < kShown; ++i) text += "\n" + repairs[i];
  // With 15 repairs the text lists 12 and ends in "(3 more)"; with exactly 12 there is no such
  // line.
  if (repairs.size() > kShown) text += "\n(" + std::to_string(repairs.size() - kShown) + " more)";
  AfxMessageBox(text.c_str(), MB_ICONINFORMATION);
}
}  // namespace

bool CTonewrightDocBase::ReadProject(CArchive& ar, bool fullMode) {
  m_root.reset();
  std::vector<imbedded_file*> files;
  std::string message;
  tw::ProjectHeader header;
  // Objects read before they are attached reach this document's services
  // through the scope; the root keeps them afterwards.
  tw::IDocumentServices* services = m_app ? m_app->GetDocumentServices() : nullptr;
  tw::ProjectLoadScope scope(ar, services);
  tw::IPanelServices* panel = services ? services->GetPanelServices() : nullptr;
  tw::ISkinCatalogue* skins = panel ? panel->GetSkinCatalogue() : nullptr;
  if (tw::ReadProjectHeader(ar, header, fullMode, files, message, skins) == tw::HeaderResult::NewerVersion) {
    // The files have not been handed to the application yet, so this early return has to delete
    // them itself.
    for (imbedded_file* f : files) delete f;
    AfxMessageBox(message.c_str(), MB_ICONINFORMATION);
    m_fileVersion = tw::kNewestFileVersion;
    return false;
  }
  // The project's settings reach its modules (hosted plug-ins load while
  // they are read) through the document's services.
  if (tw::DocumentSettings* settings = services ? services->GetSettings() : nullptr)
    settings->copyHostedPlugins = header.copyHostedPlugins;
  // Embedded add-on libraries are written out and registered before the
  // modules are read, so modules of their types find them.
  if (m_app) {
    m_app->SetEmbeddedFiles(files);
  } else {
    // Without an application nothing takes the files over, so they are deleted here.
    for (imbedded_file* f : files) delete f;
    files.clear();
  }
  std::unique_ptr<CContainer> root;
  {
    tw::ScopedArchiveVersion version(header.fileVersion);
    root.reset(static_cast<CContainer*>(tw::ReadOwnedObject(ar, RUNTIME_CLASS(CContainer))));
    // Versions 11 to 15 store one more string after the root. It is read only to move the archive
    // past it.
    if (header.fileVersion > 10 && header.fileVersion < 16) {
      CString unused;
      ar >> unused;
    }
    if (!root) {
      AfxMessageBox("Project could not be read: it holds no modules.", MB_ICONEXCLAMATION);
      return false;
    }
    // The modules' pins are held against their types' tables and wires
    // that cannot carry a signal go, before anything reads them by place.
    std::vector<std::string> repairs = scope.Repairs();
    root->MendLoadedStructure(repairs);
    ReportRepairs(repairs);
    // The document and its services are set first, so they are in place when Attach and Init run.
    root->SetDocument(this);
    root->SetDocumentServices(services);
    root->Attach(nullptr);
    root->Init(true);
  }
  // Nothing is stored before this point, so a failed read leaves m_header as it was. The stream's
  // own version stays in m_header.fileVersion, while m_fileVersion takes the newest one whatever
  // was read.
  m_header = header;
  m_root = std::move(root);
  m_fileVersion = tw::kNewestFileVersion;
  return true;
}

int CTonewrightDocBase::OnFileUpdate() {
  if (!m_root) return 0;
  vi_OnFileUpdate visitor;
  m_root->AcceptVisitor(visitor);
  return visitor.reloaded;
}

void vi_OnFileUpdate::Visit(CDocOb* object) {
  if (object && object->OnFileUpdate()) ++reloaded;
}

CContainer* CTonewrightDocBase::GetTopModule() const {
  if (!m_root) return nullptr;
  // Children that are not containers fail the cast and are skipped. With a slider, a disabled
  // container and an enabled one, in that order, the third is returned.
  for (CDocOb* child : m_root->GetChildren()) {
    auto* c = dynamic_cast<CContainer*>(child);
    if (c && !c->IsDisabled()) return c;
  }
  return nullptr;
}

int32_t CTonewrightDocBase::GetUniqueId() const { return FourCCFromString(m_header.uniqueId); }

bool CTonewrightDocVST::LoadProject(const std::string& pluginPath, const platform::ResourceTable& resources) {
  m_root.reset();
  tw::ProjectBytes bytes;
  std::string message;
  if (!tw::LoadProjectBytes(resources, pluginPath, bytes, message)) {
    AfxMessageBox(message.c_str(), MB_ICONEXCLAMATION);
    return false;
  }
  return LoadProjectBytes(bytes.bytes.data(), bytes.bytes.size());
}

bool CTonewrightDocVST::LoadProjectBytes(const uint8_t* bytes, size_t length) {
  m_root.reset();
  // CMemFile takes its size as a 32-bit UINT. A length of 0x100000005 would be cut to 5 by the
  // cast below, so it is refused here.
  if (length > 0xFFFFFFFFu) return false;
  // Declared before the file and the archive, so the buffer outlives both.
  std::vector<uint8_t> copy(bytes, bytes + length);
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  try {
    // Lives inside the try block, so the archive is gone before the handler runs and before the
    // file it reads from is destroyed.
    CArchive ar(&file, CArchive::load);
    return ReadProject(ar, false);
  } catch (const CException& e) {
    m_root.reset();
    std::string text = "Project could not be read: ";
    text += e.what();
    AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
    return false;
  }
}

namespace tw {
void RegisterAppClasses() {
  RegisterProjectClasses();
  RegisterEmbeddedFileClass();
  RegisterWireClass();
  RegisterPatchMemoryClasses();
  RegisterContainerClass();
  RegisterSmallDocumentClasses();
  RegisterFeedbackDelayClass();
  RegisterDspPatchParameters();
  RegisterAddOnDocumentClasses();
}
}  // namespace tw
