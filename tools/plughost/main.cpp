// plughost: a command-line VST 2 host.
//
//   plughost info PLUGIN
//   plughost render PLUGIN --out FILE.wav [--midi FILE.mid] [--rate R] [--block N]
//                   [--seconds S] [--param I=V]... [--program N] [--chunk-in F]
//                   [--chunk-out F] [--in FILE.wav]
//   plughost editor PLUGIN [--png FILE.png] [--size] [--click X,Y]... [--drag X,Y:DX,DY]...
//                   [--chunk-in F] [--chunk-out F]
//   plughost qn0-state PLUGIN --sound-file FILE --out STATE [--param I=V]...
//   plughost --help
//
// Every failure is one line on stderr and a non-zero exit status.
#include <linux/limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/vst2/VstHost.h"
#include "tools/plughost/EditorCommand.h"
#include "tools/plughost/ReadWatchdog.h"
#include "tools/plughost/Renderer.h"
#include "tools/plughost/WaveFile.h"

namespace {

// Parses the command line completely before loading any plug-in, so a mistyped option costs no
// plug-in start. run() picks the option parser for the command, loads the plug-in into one VstHost
// and passes both to the function that does the work; only the qn-0 state writer lives here, the
// other commands call into other units. Failures travel as exceptions up to main(), which turns
// them into a line on stderr and an exit status: 2 for a wrong command line, 1 for anything that
// goes wrong later.
constexpr const char* kUsage =
    "usage: plughost info PLUGIN\n"
    "       plughost render PLUGIN --out FILE.wav [--midi FILE.mid] [--rate R] [--block N]\n"
    "                       [--seconds S] [--param I=V]... [--program N]\n"
    "                       [--chunk-in F] [--chunk-out F] [--in FILE.wav]\n"
    "       plughost editor PLUGIN [--png FILE.png] [--size] [--click X,Y]... [--drag X,Y:DX,DY]...\n"
    "                       [--chunk-in F] [--chunk-out F]\n"
    "       plughost qn0-state PLUGIN --sound-file FILE --out STATE [--param I=V]...\n"
    "\n"
    "info       prints the plug-in's identity, pins, parameters, programs and answers\n"
    "render     renders offline, every MIDI event at its sample; --out takes .wav, .flac,\n"
    "           .aif, .aiff, .caf, .au, .w64 or .ogg; --chunk-in loads a saved state first\n"
    "editor     opens the editor headless, clicks and drags on it, saves it as PNG\n"
    "qn0-state  writes a qn-0 state (for --chunk-in) that plays the sound file FILE\n"
    "           (SoundFont 2, SFP or DLS)\n";

// qn-0 keeps the sound file's path in its state: 260 bytes at byte 364 of
// its 624-byte chunk.
constexpr size_t kQnStateSize = 624;
// The path field is the tail of the chunk: 364 + 260 = 624. writeQnState relies on this when it
// clears from the offset to the end.
constexpr size_t kQnPathOffset = 364;
constexpr size_t kQnPathSize = 260;

// Thrown for mistakes in the command line itself, as opposed to a plug-in or file that fails. The
// type alone decides between exit status 2 and 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Both bounds are inclusive and are also quoted in the error text. T is deduced from lo and hi
// unless named, so callers name it to fix the result type.
template <typename T>
T parseNumber(const std::string& option, const std::string& text, T lo, T hi) {
  T v{};
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // The whole text has to be consumed: "12x" parses as 12 but leaves p at the x, so it is refused.
  // from_chars also takes no leading blank or plus sign and ignores the locale.
  bool ok = ec == std::errc() && p == end && !text.empty();
  // from_chars accepts "nan" and "inf". A NaN would slip through the range test below, since both
  // comparisons with it are false.
  if constexpr (std::is_floating_point_v<T>) ok = ok && std::isfinite(v);
  if (!ok || v < lo || v > hi)
    throw UsageError("bad value for " + option + ": '" + text + "' (expected " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ")");
  return v;
}

// "--param I=V": a parameter index and a value within 0..1.
std::pair<int32_t, float> parseParam(const std::string& val) {
  // Splits at the first '=': "3=0.5" gives {3, 0.5}, while in "3=0=5" the value "0=5" fails to
  // parse. The index limit here is only a coarse one, because the plug-in's parameter count is
  // unknown until it is loaded.
  size_t eq = val.find('=');
  if (eq == std::string::npos) throw UsageError("bad value for --param: '" + val + "' (expected I=V)");
  return {parseNumber<int32_t>("--param", val.substr(0, eq), 0, 1000000),
          parseNumber<float>("--param", val.substr(eq + 1), 0.0f, 1.0f)};
}

// Every option here takes a value, so the loop consumes words in pairs. A repeated option
// overwrites the earlier value, except --param, which collects in command-line order.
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
      o.params.push_back(parseParam(val));
    } else {
      throw UsageError("unknown option " + opt);
    }
  }
  if (o.outPath.empty()) throw UsageError("render needs --out FILE.wav");
  // Asked now so that an unsupported extension is reported before the plug-in loads, not when the
  // writer is created.
  if (!tw::plughost::writableExtension(o.outPath))
    throw UsageError("cannot write " + o.outPath + ": --out takes " + tw::plughost::writableExtensions() +
                     " (or a name without an extension, for WAVE)");
  return o;
}

// "X,Y" into two numbers within the editor's largest size.
std::pair<int, int> parsePoint(const std::string& option, const std::string& text) {
  // Negative numbers are allowed because --drag also uses this for its distances.
  size_t comma = text.find(',');
  if (comma == std::string::npos) throw UsageError("bad value for " + option + ": '" + text + "' (expected X,Y)");
  return {parseNumber<int>(option, text.substr(0, comma), -16384, 16384),
          parseNumber<int>(option, text.substr(comma + 1), -16384, 16384)};
}

tw::plughost::EditorOptions parseEditorOptions(int argc, char** argv, int first) {
  tw::plughost::EditorOptions o;
  for (int i = first; i < argc; ++i) {
    std::string opt = argv[i];
    // The one option without a value, so it is handled before the check that another word follows;
    // "--size" may therefore stand last.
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
      // Clicks and drags go into the same list, which keeps their order on the command line. A
      // click leaves the action's kind at its default.
      tw::plughost::EditorAction a;
      std::tie(a.x, a.y) = parsePoint(opt, val);
      o.actions.push_back(a);
    } else if (opt == "--drag") {
      // "10,20:5,-3" becomes x=10, y=20, dx=5, dy=-3.
      size_t colon = val.find(':');
      if (colon == std::string::npos) throw UsageError("bad value for --drag: '" + val + "' (expected X,Y:DX,DY)");
      tw::plughost::EditorAction a;
      a.kind = tw::plughost::EditorAction::Drag;
      std::tie(a.x, a.y) = parsePoint(opt, val.substr(0, colon));
      std::tie(a.dx, a.dy) = parsePoint(opt, val.substr(colon + 1));
      o.actions.push_back(a);
    } else {
      throw UsageError("unknown option " + opt);
    }
  }
  // Clicks, drags or --chunk-out alone do not suffice: one of the two outputs has to be asked for.
  if (o.pngPath.empty() && !o.printSize) throw UsageError("editor needs --png FILE.png or --size");
  return o;
}

struct StateOptions {
  std::string soundFile, out;
  std::vector<std::pair<int32_t, float>> params;
};

// Checks only that both names are given; whether the sound file exists is found out in
// writeQnState.
StateOptions parseStateOptions(int argc, char** argv, int first) {
  StateOptions o;
  for (int i = first; i < argc; ++i) {
    std::string opt = argv[i];
    if (i + 1 >= argc) throw UsageError("missing value after " + opt);
    std::string val = argv[++i];
    if (opt == "--sound-file") {
      o.soundFile = val;
    } else if (opt == "--out") {
      o.out = val;
    } else if (opt == "--param") {
      o.params.push_back(parseParam(val));
    } else {
      throw UsageError("unknown option " + opt);
    }
  }
  if (o.soundFile.empty() || o.out.empty()) throw UsageError("qn0-state needs --sound-file FILE and --out STATE");
  return o;
}

// Takes qn-0's own state, names the sound file in it, hands it back to the
// plug-in (which opens the file and says so when it cannot) and writes
// what the plug-in then saves.
void writeQnState(platform::vst2::VstHost& host, const StateOptions& o) {
  AEffect* fx = host.effect();
  // Zero-filled, so a plug-in that writes no name reads as an empty one and is refused below.
  char name[256] = {};
  host.dispatch(effGetEffectName, 0, 0, name);
  std::vector<uint8_t> state = host.getChunk(false);
  // Name and size are both checked because the path offset means something only in this layout,
  // and the memcpy below needs all 624 bytes.
  if (std::string(name) != "qn-0" || state.size() != kQnStateSize)
    throw std::runtime_error("qn0-state works with qn-0 only (this plug-in calls itself \"" + std::string(name) +
                             "\")");
  // Makes the path absolute with symbolic links resolved, so the saved state does not depend on
  // the folder plughost was started in.
  char resolved[PATH_MAX];
  if (realpath(o.soundFile.c_str(), resolved) == nullptr)
    throw std::runtime_error(o.soundFile + ": " + std::strerror(errno));
  struct stat st {};
  // realpath also succeeds for folders and devices, so the file type needs its own test.
  if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) throw std::runtime_error(o.soundFile + ": not a file");
  const std::string path = resolved;
  // Leaves room for a terminating zero: 259 bytes fit, 260 do not.
  if (path.size() >= kQnPathSize)
    throw std::runtime_error(path + ": qn-0 keeps at most " + std::to_string(kQnPathSize - 1) +
                             " bytes of a sound file's path");
  for (const auto& [index, value] : o.params) {
    // parseParam already ruled out negative indexes. With 10 parameters, 9 is the last index
    // accepted.
    if (index >= fx->numParams)
      throw std::runtime_error("--param " + std::to_string(index) + ": the plug-in has " +
                               std::to_string(fx->numParams) + " parameters");
    fx->setParameter(fx, index, value);
  }
  // Fetched again so that the state carries the parameter values just set; the first copy served
  // only for the check.
  state = host.getChunk(false);
  // Clears the old path first: a shorter new one would otherwise be followed by the rest of the
  // old, and the zeros also terminate it.
  std::fill(state.begin() + kQnPathOffset, state.end(), 0);
  std::memcpy(state.data() + kQnPathOffset, path.data(), path.size());
  // A refusal throws before writeFile, so no state is written then.
  if (!host.setChunk(state, false)) throw std::runtime_error("qn-0 refused the state");
  tw::plughost::writeFile(o.out, host.getChunk(false));
}

// Looks at every argument, so "render x.so --help" shows the usage too. Plain "help" counts only
// as the first word, since later it may be a file name.
bool wantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h" || (i == 1 && a == "help")) return true;
  }
  return false;
}

// Returns the exit status for help, success and too few arguments; other failures leave as
// exceptions.
int run(int argc, char** argv) {
  if (wantsHelp(argc, argv)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc < 3) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  std::string pluginPath = argv[2];
  // A file name without a folder names a file here: dlopen would search
  // the library path for it instead.
  if (pluginPath.find('/') == std::string::npos) pluginPath = "./" + pluginPath;
  // Settled before the options are parsed, so the final else branches below can stand for "info"
  // and "render" without testing the name again.
  if (command != "info" && command != "render" && command != "editor" && command != "qn0-state")
    throw UsageError("unknown command " + command);
  tw::plughost::RenderOptions options;
  tw::plughost::EditorOptions editorOptions;
  StateOptions stateOptions;
  if (command == "render") {
    options = parseRenderOptions(argc, argv, 3);
    // A read bound that is no usable number is refused before the
    // plug-in or any file is opened, not found out halfway through.
    tw::plughost::readSecondsOverride();
    tw::plughost::readMemoryOverride();
  } else if (command == "editor")
    editorOptions = parseEditorOptions(argc, argv, 3);
  else if (command == "qn0-state")
    stateOptions = parseStateOptions(argc, argv, 3);
  else if (argc > 3)
    throw UsageError("info takes only the plug-in");

  platform::vst2::VstHost host;
  std::string error;
  if (!host.load(pluginPath, error)) throw std::runtime_error(error);
  if (command == "info") {
    tw::plughost::printPluginInfo(host, std::cout);
  } else if (command == "editor") {
    tw::plughost::runEditor(host, editorOptions, std::cout, std::cerr);
  } else if (command == "qn0-state") {
    writeQnState(host, stateOptions);
  } else {
    tw::plughost::renderPlugin(host, options, std::cerr);
  }
  host.unload();
  return 0;
}

}  // namespace

// UsageError derives from std::runtime_error, so its handler has to precede the one for
// std::exception, or usage mistakes would exit with 1.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "plughost: " << e.what() << " (plughost --help shows the usage)\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "plughost: " << e.what() << "\n";
    return 1;
  } catch (...) {
    std::cerr << "plughost: unexpected failure\n";
    return 1;
  }
}
