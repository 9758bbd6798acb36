// twpack PROJECT --out NAME.so [--plugin PATH]
//
// Writes a copy of the tw_vst plug-in that carries PROJECT, so that the
// project becomes a plug-in of its own. Without --plugin the plug-in built
// beside this tool is used (../plugins/tw_vst.so from the tool's folder,
// then tw_vst.so in the tool's own folder). The project is loaded first,
// as the plug-in loads it; one the plug-in would refuse is not packed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/twpack/ProjectCheck.h"
#include "tools/twpack/ProjectPacker.h"
#include "tools/twpack/SkinCheck.h"

namespace {

int Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: twpack PROJECT --out NAME.so [--plugin PATH]\n"
               "  writes a copy of the plug-in (default: tw_vst.so built beside twpack)\n"
               "  that carries PROJECT in its resources. The project is loaded, played\n"
               "  for one block and closed first, as the plug-in will: one it would\n"
               "  refuse is not packed, and what it would mend is reported.\n");
  return 2;
}

std::string ToolFolder() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string path(buf.data(), static_cast<size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string DefaultPlugin() {
  const std::string folder = ToolFolder();
  for (const std::string& candidate : {folder + "/../plugins/tw_vst.so", folder + "/tw_vst.so"})
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string project, out, plugin;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--out" || a == "--plugin") && i + 1 < argc) {
      (a == "--out" ? out : plugin) = argv[++i];
    } else if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "twpack: unknown option %s\n", a.c_str());
      return Usage();
    } else if (project.empty()) {
      project = a;
    } else {
      std::fprintf(stderr, "twpack: more than one project given (%s)\n", a.c_str());
      return Usage();
    }
  }
  if (project.empty() || out.empty()) return Usage();
  if (plugin.empty()) {
    plugin = DefaultPlugin();
    if (plugin.empty()) {
      std::fprintf(stderr, "twpack: cannot find tw_vst.so beside twpack; name it with --plugin\n");
      return 1;
    }
  }
  // The project is loaded as the plug-in will load it before anything is
  // written: a damaged project is refused with the loader's message.
  std::string error;
  std::vector<uint8_t> bytes;
  if (!tw::ReadProjectFile(project, bytes, error)) {
    std::fprintf(stderr, "twpack: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> notes;
  if (!tw::LooksLikeProject(bytes, error) ||
      !tw::CheckProjectLoads(bytes, plugin, tw::SkinsFolderBeside(out), error, notes)) {
    std::fprintf(stderr, "twpack: %s: %s\n", project.c_str(), error.c_str());
    return 1;
  }
  for (const std::string& note : notes)
    std::fprintf(stderr, "twpack: %s: the plug-in says: %s\n", project.c_str(), note.c_str());
  if (!tw::PackProjectBytes(plugin, bytes, out, error)) {
    std::fprintf(stderr, "twpack: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& warning : tw::MissingSkinWarnings(bytes, out))
    std::fprintf(stderr, "twpack: warning: %s\n", warning.c_str());
  std::printf("twpack: wrote %s (%s with %s)\n", out.c_str(), plugin.c_str(), project.c_str());
  return 0;
}
