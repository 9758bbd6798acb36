// plughost: a command-line VST 2 host.
//
//   plughost info PLUGIN
//   plughost render PLUGIN --out FILE.wav [--midi FILE.mid] [--rate R] [--block N]
//                   [--seconds S] [--param I=V]... [--program N] [--chunk-in F]
//                   [--chunk-out F] [--in FILE.wav]
//   plughost editor PLUGIN [--png FILE.png] [--size] [--click X,Y]... [--drag X,Y:DX,DY]...
//                   [--chunk-in F] [--chunk-out F]
//
// Every failure is one line on stderr and a non-zero exit status.
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/vst2/VstHost.h"
#include "tools/plughost/EditorCommand.h"
#include "tools/plughost/Renderer.h"

namespace {

constexpr const char* kUsage =
    "usage: plughost info PLUGIN\n"
    "       plughost render PLUGIN --out FILE.wav [--midi FILE.mid] [--rate R] [--block N]\n"
    "                       [--seconds S] [--param I=V]... [--program N]\n"
    "                       [--chunk-in F] [--chunk-out F] [--in FILE.wav]\n"
    "       plughost editor PLUGIN [--png FILE.png] [--size] [--click X,Y]... [--drag X,Y:DX,DY]...\n"
    "                       [--chunk-in F] [--chunk-out F]\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <typename T>
T parseNumber(const std::string& option, const std::string& text, T lo, T hi) {
  T v{};
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  bool ok = ec == std::errc() && p == end && !text.empty();
  if constexpr (std::is_floating_point_v<T>) ok = ok && std::isfinite(v);
  if (!ok || v < lo || v > hi)
    throw UsageError("bad value for " + option + ": '" + text + "' (expected " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ")");
  return v;
}

tw::plughost::RenderOptions parseRenderOptions(int argc, char** argv, int first) {
  tw::plughost::RenderOptions o;
  for (int i = first; i < argc; ++i) {
    std::string opt = argv[i];
    if (i + 1 >= argc) throw UsageError("missing value after " + opt);
    std::string val = argv[++i];
    if (opt == "--midi") {
      o.midiPath = val;
    } else if (opt == "--out") {
      o.outPath = val;
    } else if (opt == "--in") {
      o.inPath = val;
    } else if (opt == "--rate") {
      o.sampleRate = parseNumber<uint32_t>(opt, val, 1000, 768000);
    } else if (opt == "--block") {
      o.blockSize = parseNumber<int32_t>(opt, val, 1, 65536);
    } else if (opt == "--seconds") {
      o.seconds = parseNumber<double>(opt, val, 0.0, 86400.0);
    } else if (opt == "--program") {
      o.program = parseNumber<int32_t>(opt, val, 0, 1000000);
    } else if (opt == "--chunk-in") {
      o.chunkIn = val;
    } else if (opt == "--chunk-out") {
      o.chunkOut = val;
    } else if (opt == "--param") {
      size_t eq = val.find('=');
      if (eq == std::string::npos) throw UsageError("bad value for --param: '" + val + "' (expected I=V)");
      int32_t index = parseNumber<int32_t>(opt, val.substr(0, eq), 0, 1000000);
      float value = parseNumber<float>(opt, val.substr(eq + 1), 0.0f, 1.0f);
      o.params.emplace_back(index, value);
    } else {
      throw UsageError("unknown option " + opt);
    }
  }
  if (o.outPath.empty()) throw UsageError("render needs --out FILE.wav");
  return o;
}

// "X,Y" into two numbers within the editor's largest size.
std::pair<int, int> parsePoint(const std::string& option, const std::string& text) {
  size_t comma = text.find(',');
  if (comma == std::string::npos)
    throw UsageError("bad value for " + option + ": '" + text + "' (expected X,Y)");
  return {parseNumber<int>(option, text.substr(0, comma), -16384, 16384),
          parseNumber<int>(option, text.substr(comma + 1), -16384, 16384)};
}

tw::plughost::EditorOptions parseEditorOptions(int argc, char** argv, int first) {
  tw::plughost::EditorOptions o;
  for (int i = first; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--size") {
      o.printSize = true;
      continue;
    }
    if (i + 1 >= argc) throw UsageError("missing value after " + opt);
    std::string val = argv[++i];
    if (opt == "--png") {
      o.pngPath = val;
    } else if (opt == "--chunk-in") {
      o.chunkIn = val;
    } else if (opt == "--chunk-out") {
      o.chunkOut = val;
    } else if (opt == "--click") {
      tw::plughost::EditorAction a;
      std::tie(a.x, a.y) = parsePoint(opt, val);
      o.actions.push_back(a);
    } else if (opt == "--drag") {
      size_t colon = val.find(':');
      if (colon == std::string::npos)
        throw UsageError("bad value for --drag: '" + val + "' (expected X,Y:DX,DY)");
      tw::plughost::EditorAction a;
      a.kind = tw::plughost::EditorAction::Drag;
      std::tie(a.x, a.y) = parsePoint(opt, val.substr(0, colon));
      std::tie(a.dx, a.dy) = parsePoint(opt, val.substr(colon + 1));
      o.actions.push_back(a);
    } else {
      throw UsageError("unknown option " + opt);
    }
  }
  if (o.pngPath.empty() && !o.printSize) throw UsageError("editor needs --png FILE.png or --size");
  return o;
}

int run(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  std::string pluginPath = argv[2];
  // A file name without a folder names a file here: dlopen would search
  // the library path for it instead.
  if (pluginPath.find('/') == std::string::npos) pluginPath = "./" + pluginPath;
  if (command != "info" && command != "render" && command != "editor")
    throw UsageError("unknown command " + command);
  tw::plughost::RenderOptions options;
  tw::plughost::EditorOptions editorOptions;
  if (command == "render") options = parseRenderOptions(argc, argv, 3);
  else if (command == "editor") editorOptions = parseEditorOptions(argc, argv, 3);
  else if (argc > 3) throw UsageError("info takes only the plug-in");

  platform::vst2::VstHost host;
  std::string error;
  if (!host.load(pluginPath, error)) throw std::runtime_error(error);
  if (command == "info") {
    tw::plughost::printPluginInfo(host, std::cout);
  } else if (command == "editor") {
    tw::plughost::runEditor(host, editorOptions, std::cout, std::cerr);
  } else {
    tw::plughost::renderPlugin(host, options, std::cerr);
  }
  host.unload();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "plughost: " << e.what() << " (plughost without arguments shows the usage)\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "plughost: " << e.what() << "\n";
    return 1;
  } catch (...) {
    std::cerr << "plughost: unexpected failure\n";
    return 1;
  }
}
