/*
 * Finds the skins a project names that will be neither inside the packed plug-in nor in the folder
 * beside it. The project is loaded into a temporary plug-in, the names are gathered from its
 * container tree, and those the project stores are removed. What remains is looked up on disk once
 * that plug-in is gone.
 */
#include "tools/twpack/SkinCheck.h"

#include <sys/stat.h>

#include <set>

#include "panel/skins/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVst.h"

namespace tw {

namespace {

// Minimal host callback: it reports version 2400 and answers 0 to every other request.
VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// Walks nested containers depth first; the set keeps one entry for a skin used many times.
void CollectSkinNames(const CContainer& container, std::set<std::string>& names) {
  names.insert(container.GetSkinName().str());
  for (CDocOb* child : container.GetChildren())
    if (auto* inner = dynamic_cast<const CContainer*>(child)) CollectSkinNames(*inner, names);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// "out/My.so" gives "out/skins/"; a bare "My.so" gives "skins/", relative to the current
// directory.
std::string SkinsFolderBeside(const std::string& outPath) {
  const size_t slash = outPath.rfind('/');
  return (slash == std::string::npos ? std::string() : outPath.substr(0, slash + 1)) + "skins/";
}

std::vector<std::string> MissingSkinWarnings(std::span<const uint8_t> projectBytes, const std::string& outPath) {
  const std::string skins = SkinsFolderBeside(outPath);
  std::set<std::string> used;
  platform::MessageSink::SetEchoToStderr(false);
  {
    bool failed = false;
    auto project = DocumentProject::FromBytes(std::vector<uint8_t>(projectBytes.begin(), projectBytes.end()), outPath);
    // Taken before the move below empties project; used only while plugin is alive.
    DocumentProject* document = project.get();
    TwVst plugin(&Host, std::move(project), failed);
    if (!failed && document->GetDocument() && document->GetDocument()->GetRoot())
      CollectSkinNames(*document->GetDocument()->GetRoot(), used);
    for (auto it = used.begin(); it != used.end();) {
      // Stored in the project: it travels inside the plug-in.
      const bool stored =
          CString(it->c_str()).CompareNoCase("default") != 0 && GetSkinRegistry().IndexOf(CString(it->c_str())) >= 0;
      // "default" stays in the set even when registered, so its folder is still checked; erase
      // returns the next iterator.
      it = stored ? used.erase(it) : std::next(it);
    }
  }
  // Drained after the block, so messages from closing the plug-in are discarded too, before
  // echoing resumes.
  platform::MessageSink::Drain();
  platform::MessageSink::SetEchoToStderr(true);
  std::vector<std::string> warnings;
  for (const std::string& name : used) {
    if (IsFolder(skins + name)) continue;
    if (CString(name.c_str()).CompareNoCase("default") == 0)
      warnings.push_back("the skin \"default\" is not beside the packed plug-in (" + skins + name +
                         "/ is missing): its panel will use the default skin built into the plug-in");
    else
      warnings.push_back("the skin \"" + name + "\" is not beside the packed plug-in (" + skins + name +
                         "/ is missing): copy it there, or its panel falls back to the default skin");
  }
  return warnings;
}

}  // namespace tw
