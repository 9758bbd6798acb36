// Writes the pass-through demo project (tests/tw_vst/PassThroughProject.h)
// to a file: a ".twp" for twpack, or a ".dat" beside a copy of tw_vst.so.
// With --patch-parameters its patch memory also holds two host parameters:
// "Level" (float 0..10, 2.5 in the first program, 7.5 in the others) and
// "Drive" (float, 1.0).
// With --synth it writes the synthesizer project instead
// (tests/tw_vst/demo/SynthProject.h): a filtered saw with a slow cutoff
// sweep and an echo, no inputs.
// With --instrument it writes the synth demo, a playable instrument
// (tests/tw_vst/demo/SubtractiveInstrumentProject.h), and its song as a
// Standard MIDI File beside it (the output's name with ".mid").
// With --slider it writes the slider project (tests/tw_vst/SliderProject.h):
// a knob "Level" (0..10 V, 5 V) setting the level of a constant 5 V through
// a VCA, with a stored skin whose knob is driven by vertical drags.
// With --gallery it writes the control gallery
// (tests/tw_vst/demo/GalleryProject.h); --gallery-actions prints the
// plughost editor actions the gallery picture is taken after, one a line.
// With --editor it writes the pass-through project with a 300 x 200 editor
// and a stored skin "default" whose tiled background names each pixel
// (tests/tw_vst/EditorProject.h).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/tw_vst/AddOnProject.h"
#include "tests/tw_vst/EditorProject.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/demo/GalleryProject.h"
#include "tests/kit/MidiFileWriter.h"
#include "tests/tw_vst/demo/LogicProject.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: %s [--patch-parameters | --synth | --instrument | --gallery | --logic | --editor | --slider | --addons "
      "PLUGIN_DIR] OUTPUT\n"
      "  writes a demo project (a pass-through project without an option) into OUTPUT\n";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(kUsage, argv[0]);
      return 0;
    }
  }
  if (argc == 2 && std::strcmp(argv[1], "--gallery-actions") == 0) {
    for (const std::string& a : tw::test::GalleryActions()) std::printf("%s\n", a.c_str());
    return 0;
  }
  // Anything else that looks like an option is not a file name.
  if (argc >= 2 && argv[argc - 1][0] == '-') {
    std::fprintf(stderr, "%s: the last argument must be the file to write, not %s\n", argv[0], argv[argc - 1]);
    std::fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  const bool gallery = argc == 3 && std::strcmp(argv[1], "--gallery") == 0;
  const bool patchParameters = argc == 3 && std::strcmp(argv[1], "--patch-parameters") == 0;
  const bool synth = argc == 3 && std::strcmp(argv[1], "--synth") == 0;
  const bool logic = argc == 3 && std::strcmp(argv[1], "--logic") == 0;
  const bool editor = argc == 3 && std::strcmp(argv[1], "--editor") == 0;
  const bool slider = argc == 3 && std::strcmp(argv[1], "--slider") == 0;
  const bool instrument = argc == 3 && std::strcmp(argv[1], "--instrument") == 0;
  const bool addOns = argc == 4 && std::strcmp(argv[1], "--addons") == 0;
  if (argc != 2 && !patchParameters && !synth && !logic && !editor && !slider && !instrument && !addOns && !gallery) {
    std::fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  tw::test::PassThroughSpec spec = editor ? tw::test::EditorSpec() : tw::test::PassThroughSpec();
  if (patchParameters) spec.patchParameters = {{0, "Level", 6, {2.5, 7.5}, false}, {1, "Drive", 6, {1.0}, false}};
  const char* path = argv[argc - 1];
  const std::vector<uint8_t> bytes = addOns       ? tw::test::AddOnProject(argv[2])
                                     : synth      ? tw::test::SynthProject()
                                     : gallery    ? tw::test::GalleryProject()
                                     : instrument ? tw::test::SubtractiveInstrumentProject()
                                     : slider     ? tw::test::SliderVcaProject(5.0, 4, {tw::test::VerticalKnobSkin()})
                                     : logic      ? tw::test::LogicProject()
                                                  : tw::test::PassThroughProject(spec);
  if (bytes.empty()) {
    std::fprintf(stderr, "the add-on libraries are missing from %s\n", argv[2]);
    return 1;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", path);
    return 1;
  }
  if (instrument) {
    std::string song = path;
    const size_t dot = song.find_last_of('.');
    if (dot != std::string::npos && song.find('/', dot) == std::string::npos) song.erase(dot);
    song += ".mid";
    if (!tw::kit::WriteMidiFile(song, tw::test::SubtractiveSong())) {
      std::fprintf(stderr, "could not write %s\n", song.c_str());
      return 1;
    }
  }
  return 0;
}
