/*
 * Renders a loaded plug-in offline to a WAVE file and prints a text description of one. A render
 * checks its request and puts the plug-in into its starting state, then turns the MIDI file's
 * ticks into sample positions, so that the block loop compares nothing but samples. In each pass
 * of that loop the events, time info and input audio reach the host before it processes, and the
 * result goes to the wave writer. The plug-in's state is saved last, after the audio is finished.
 * Failures travel as exceptions, while warnings and progress go to the log.
 */
#include "tools/plughost/Renderer.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/vst2/VstEventBlock.h"
#include "tools/plughost/MidiFile.h"
#include "tools/plughost/WaveFile.h"

namespace tw::plughost {

using platform::vst2::VstEventBlock;
using platform::vst2::VstHost;

// An empty file gives an empty vector, not an exception; a caller that needs content checks for
// it, as --chunk-in does.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  // The temporary file lies beside its target, so the rename stays within one directory and an
  // existing file keeps its old content until then.
  std::string tmp = path + ".tmp";
  {
    // The inner scope destroys the stream, which closes the file, before the rename gives it its
    // final name.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
      std::remove(tmp.c_str());
      throw std::runtime_error("cannot write " + path);
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("cannot write " + path);
  }
}

namespace {

// "1 program", "2 programs".
std::string counted(int32_t n, const char* thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

// Tempo segments of the file in samples, for the time info at block starts.
struct TempoSegment {
  uint64_t sample;
  // Quarter notes from the start of the file to `sample`, summed over all earlier segments.
  double ppq;
  double bpm;
};

}  // namespace

void renderPlugin(VstHost& host, const RenderOptions& o, std::ostream& log) {
  AEffect* fx = host.effect();
  if (fx == nullptr) throw std::runtime_error("no plug-in loaded");
  if (fx->numOutputs < 1 || fx->numOutputs > 64)
    throw std::runtime_error("plug-in has " + std::to_string(fx->numOutputs) + " outputs; cannot render");
  if (fx->numInputs < 0 || fx->numInputs > 64)
    throw std::runtime_error("plug-in reports " + std::to_string(fx->numInputs) + " inputs");

  MidiFile midi;
  bool haveMidi = !o.midiPath.empty();
  if (haveMidi) midi = MidiFile::load(o.midiPath);

  std::unique_ptr<WaveReader> input;
  // The file is not even opened here: `input` stays null, and the rest of the render runs as if
  // --in had not been given.
  if (!o.inPath.empty() && fx->numInputs == 0)
    log << "plughost: warning: the plug-in has no audio inputs; --in " << o.inPath << " is not used\n";
  else if (!o.inPath.empty()) {
    input = std::make_unique<WaveReader>(o.inPath, ReadDeadline::EndProcess, LibraryOutput::Hidden);
    // Frames are handed over one for one, with no resampling, so a file at another rate would play
    // at the wrong speed and pitch.
    if (input->sampleRate() != o.sampleRate)
      throw std::runtime_error(o.inPath + ": sample rate " + std::to_string(input->sampleRate()) +
                               " differs from the render rate " + std::to_string(o.sampleRate));
  }

  uint64_t total;
  if (o.seconds >= 0.0) {
    // --seconds wins over the MIDI file's length: 1.5 s at 44100 Hz gives 66150 frames, even if
    // the file runs longer. Zero is accepted and renders no blocks.
    total = static_cast<uint64_t>(std::llround(o.seconds * o.sampleRate));
  } else if (haveMidi) {
    total = midi.sampleOf(midi.endTick(), o.sampleRate) + 2ull * o.sampleRate;  // a tail to ring out
  } else {
    throw std::runtime_error("give --seconds or --midi to set the render length");
  }

  // A WAVE file holds at most 4 GiB of samples; say so before rendering.
  if (total * uint64_t(fx->numOutputs) * 4 > 0xFFFFFF00ull)
    throw std::runtime_error("render too long for a WAVE file (" + std::to_string(total) + " frames of " +
                             std::to_string(fx->numOutputs) + " channels)");

  // Rate and block size are set before any state is loaded and before resume(), so the plug-in
  // knows both by the time it starts.
  host.setSampleRate(o.sampleRate);
  host.setBlockSize(o.blockSize);
  if (!o.chunkIn.empty()) {
    if ((fx->flags & effFlagsProgramChunks) == 0)
      throw std::runtime_error("--chunk-in: the plug-in does not keep its state as chunks");
    std::vector<uint8_t> chunk = readFile(o.chunkIn);
    if (chunk.empty()) throw std::runtime_error(o.chunkIn + ": empty chunk file");
    if (!host.setChunk(chunk, false))
      throw std::runtime_error(o.chunkIn + ": the plug-in refused the chunk; nothing was rendered");
  }
  // The order matters: the chunk first, then the program, then single parameters, so that each
  // later and narrower setting can override what the one before it brought in. The default of -1
  // leaves the current program alone, while 0 selects the first one explicitly.
  if (o.program >= 0) {
    if (o.program >= fx->numPrograms)
      throw std::runtime_error("--program " + std::to_string(o.program) + ": the plug-in has " +
                               counted(fx->numPrograms, "program"));
    host.dispatch(effSetProgram, 0, o.program);
  }
  for (const auto& [index, value] : o.params) {
    if (index < 0 || index >= fx->numParams)
      throw std::runtime_error("--param " + std::to_string(index) + ": the plug-in has " +
                               counted(fx->numParams, "parameter"));
    fx->setParameter(fx, index, value);
  }

  // Event times in samples, and the tempo map in samples.
  struct Timed {
    uint64_t sample;
    // Points into midi.events(), so `midi` must stay alive and unchanged until the block loop
    // ends.
    const MidiFileEvent* event;
  };
  std::vector<Timed> timed;
  // Without a MIDI file this single segment, 120 BPM from sample 0, serves the whole render, so
  // the loop has a segment to read.
  std::vector<TempoSegment> tempo{{0, 0.0, 120.0}};
  if (haveMidi) {
    timed.reserve(midi.events().size());
    for (const MidiFileEvent& e : midi.events()) timed.push_back({midi.sampleOf(e.tick, o.sampleRate), &e});
    // The file's own map replaces the default. The loop reads tempo[0] from the first block on, so
    // midi.tempos() has to give at least one entry, the first at the start of the file.
    tempo.clear();
    for (const TempoChange& t : midi.tempos()) {
      // 500000 microseconds per quarter note give 120 BPM.
      tempo.push_back({midi.sampleOf(t.tick, o.sampleRate), 0.0, 60000000.0 / t.microsPerQuarter});
    }
    // Each segment starts where the previous one ends in quarter notes. With 120 BPM from sample 0
    // and a change at sample 88200, at 44100 Hz, the first lasts 2 s, so the second starts at 2 *
    // 120 / 60 = 4 quarter notes.
    for (size_t i = 1; i < tempo.size(); ++i) {
      const TempoSegment& p = tempo[i - 1];
      tempo[i].ppq = p.ppq + double(tempo[i].sample - p.sample) / o.sampleRate * p.bpm / 60.0;
    }
  }

  std::vector<std::pair<uint64_t, TimeSignature>> signatures;
  if (haveMidi)
    for (const TimeSignature& t : midi.timeSignatures())
      signatures.emplace_back(midi.sampleOf(t.tick, o.sampleRate), t);
  size_t sigIndex = 0;

  const int32_t block = o.blockSize;
  const int nOut = fx->numOutputs;
  const int nIn = fx->numInputs;
  std::vector<std::vector<float>> outBuf(nOut, std::vector<float>(block));
  std::vector<std::vector<float>> inBuf(nIn, std::vector<float>(block));
  // With no inputs the list still holds one null entry, so process() gets a real array rather than
  // the data() of an empty vector.
  std::vector<float*> outPtr(nOut), inPtr(nIn > 0 ? nIn : 1, nullptr);
  // These pointers are taken once and reused for every block, so the buffers must not be resized
  // from here on.
  for (int c = 0; c < nOut; ++c) outPtr[c] = outBuf[c].data();
  for (int c = 0; c < nIn; ++c) inPtr[c] = inBuf[c].data();

  // Kept apart from inBuf because the file may have another number of channels than the plug-in
  // has inputs.
  std::vector<std::vector<float>> fileBuf(input ? input->channels() : 0, std::vector<float>(block));
  std::vector<float*> filePtr;
  for (auto& b : fileBuf) filePtr.push_back(b.data());
  bool inputLeft = input != nullptr;
  WaveWriter wave(o.outPath, nOut, o.sampleRate);
  // Should a read of the input pass its deadline and end the process, the half-written output is
  // removed with it.
  if (input) input->removeOnDeadline(wave.temporaryPath());
  VstEventBlock events(4096, 1 << 20);
  size_t next = 0, tempoIndex = 0, dropped = 0;
  int lastPercent = 0;
  // Only renders longer than 30 s of audio report progress.
  bool showProgress = o.progress && total > 30ull * o.sampleRate;
  bool heard = false;

  host.setPlaying(true);
  host.setSamplePosition(0);
  host.resume();
  for (uint64_t pos = 0; pos < total;) {
    // The last block may be short: 1000 frames in blocks of 512 are rendered as 512 and 488.
    int32_t n = static_cast<int32_t>(std::min<uint64_t>(block, total - pos));
    events.clear();
    // Takes the events that fall before this block's end. The scan stops at the first later one,
    // so `timed` must be in ascending order. An event at sample 1000 goes into the block starting
    // at 512 with a delta of 488; events at or past `total` are not sent.
    while (next < timed.size() && timed[next].sample < pos + n) {
      const Timed& t = timed[next++];
      auto delta = static_cast<VstInt32>(t.sample - pos);
      const std::vector<uint8_t>& b = t.event->bytes;
      if (t.event->isSysex())
        events.addSysex(delta, b.data(), b.size());
      else
        events.addMidi(delta, b[0], b.size() > 1 ? b[1] : 0, b.size() > 2 ? b[2] : 0);
    }
    dropped += events.dropped();
    while (tempoIndex + 1 < tempo.size() && tempo[tempoIndex + 1].sample <= pos) ++tempoIndex;
    // A tempo change takes effect at the first block that starts at or after it: with blocks of
    // 512, one at sample 600 is reported from 1024 on. The position stays exact all the same, as
    // it is counted from the segment's own sample.
    const TempoSegment& seg = tempo[tempoIndex];
    host.setTempo(seg.bpm);
    while (sigIndex + 1 < signatures.size() && signatures[sigIndex + 1].first <= pos) ++sigIndex;
    if (!signatures.empty())
      host.setTimeSignature(signatures[sigIndex].second.numerator, signatures[sigIndex].second.denominator);
    if (haveMidi) {
      // With a segment starting at 4 quarter notes and sample 88200, 120 BPM and 44100 Hz,
      // position 110250 is half a second in and gives 5.
      host.setPpqPosition(seg.ppq + double(pos - seg.sample) / o.sampleRate * seg.bpm / 60.0);
    }
    // The input file's next block; its channels repeat over the plug-in's
    // inputs, and silence follows its end.
    size_t got = 0;
    if (input && inputLeft) {
      got = input->read(filePtr.data(), static_cast<size_t>(n));
      // A short read marks the end of the file; later blocks skip the read and keep `got` at 0.
      inputLeft = got == static_cast<size_t>(n);
    }
    // A mono file feeds every input, and a stereo file alternates its channels over four inputs.
    // With no input file `got` is 0, so the condition is false and the null `input` is not
    // dereferenced.
    for (int c = 0; c < nIn; ++c) {
      for (int32_t i = 0; i < n; ++i)
        inBuf[c][i] = static_cast<size_t>(i) < got ? fileBuf[c % input->channels()][i] : 0.0f;
    }
    // Events go in before process(), since their deltas count from the start of the block about to
    // be processed.
    if (!events.empty()) host.processEvents(events.events());
    host.process(inPtr.data(), outPtr.data(), n);
    // Looks at the first n samples only, as a short last block leaves older samples behind them,
    // and stops looking once a non-zero one was found.
    for (int c = 0; c < nOut && !heard; ++c)
      heard = std::any_of(outBuf[c].begin(), outBuf[c].begin() + n, [](float x) { return x != 0.0f; });
    wave.write(outPtr.data(), static_cast<size_t>(n));
    pos += n;
    if (showProgress) {
      int percent = static_cast<int>(pos * 100 / total);
      // Reports when a new ten is reached; a block that jumps from 9 to 31 percent prints only
      // 30%.
      if (percent / 10 > lastPercent / 10) {
        log << "plughost: rendered " << percent / 10 * 10 << "%\n" << std::flush;
        lastPercent = percent;
      }
    }
  }
  host.suspend();
  wave.finish();
  if (dropped > 0) log << "plughost: " << dropped << " MIDI events did not fit their block and were dropped\n";
  // Silence is worth a word only when the plug-in was given something to play or process.
  if (!heard && total > 0 && (haveMidi || input))
    log << "plughost: the output is silent"
        << (o.chunkIn.empty() ? " (an instrument may need a saved state that "
                                "names its sounds: --chunk-in)"
                              : "")
        << "\n";

  if (!o.chunkOut.empty()) {
    if ((fx->flags & effFlagsProgramChunks) == 0)
      throw std::runtime_error("--chunk-out: the plug-in does not keep its state as chunks");
    // Taken after the render, so the chunk includes whatever the events changed in the plug-in,
    // not just the state it started with.
    std::vector<uint8_t> chunk = host.getChunk(false);
    if (chunk.empty()) throw std::runtime_error("--chunk-out: the plug-in gave no chunk");
    writeFile(o.chunkOut, chunk);
  }
}

// ---- info ------------------------------------------------------------------

namespace {

// Reads the id from its highest byte down, so 0x41424344 becomes "ABCD"; bytes outside printable
// ASCII show as dots.
std::string fourCC(VstInt32 id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '.';
  }
  return s;
}

// Bits that are not in the table are passed over; the caller prints the raw number beside the
// names, so they can still be seen there.
std::string flagNames(VstInt32 flags) {
  static const std::pair<VstInt32, const char*> names[] = {
      {effFlagsHasEditor, "editor"}, {effFlagsHasClip, "clip"},           {effFlagsHasVu, "vu"},
      {effFlagsCanMono, "mono"},     {effFlagsCanReplacing, "replacing"}, {effFlagsProgramChunks, "chunks"},
      {effFlagsIsSynth, "synth"},    {effFlagsNoSoundInStop, "no-tail"},  {effFlagsCanDoubleReplacing, "double"}};
  std::string s;
  for (const auto& [bit, name] : names) {
    if ((flags & bit) != 0) s += s.empty() ? name : std::string(" ") + name;
  }
  return s;
}

void printPin(VstHost& host, bool input, VstInt32 i, std::ostream& out) {
  VstPinProperties pin{};
  out << "  " << (input ? "input " : "output ") << i;
  if (host.pinProperties(input, i, pin)) {
    out << ": \"" << pin.label << "\" short \"" << pin.shortLabel << "\" flags " << pin.flags;
    if (pin.flags & kVstPinIsActive) out << " active";
    if (pin.flags & kVstPinIsStereo) out << " stereo";
  } else {
    out << ": (no properties)";
  }
  out << "\n";
}

}  // namespace

void printPluginInfo(VstHost& host, std::ostream& out) {
  AEffect* fx = host.effect();
  if (fx == nullptr) throw std::runtime_error("no plug-in loaded");
  char id[16];
  std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(fx->uniqueID));
  out << "file: " << host.path() << "\n";
  out << "entry: " << host.entryName() << "\n";
  out << "name: " << host.effectName() << "\n";
  out << "vendor: " << host.vendorString() << "\n";
  out << "product: " << host.productString() << "\n";
  out << "vendor version: " << host.dispatch(effGetVendorVersion) << "\n";
  out << "unique id: '" << fourCC(fx->uniqueID) << "' " << id << "\n";
  out << "version: " << fx->version << "\n";
  out << "vst version: " << host.vstVersion() << "\n";
  out << "category: " << host.plugCategory() << "\n";
  out << "flags: " << fx->flags << " (" << flagNames(fx->flags) << ")\n";
  out << "initial delay: " << fx->initialDelay << "\n";
  out << "inputs: " << fx->numInputs << "\n";
  // The count comes from the plug-in, so the listing is capped, here at 64 pins and below at 10000
  // parameters or programs, while the line above shows the count as reported.
  for (VstInt32 i = 0; i < fx->numInputs && i < 64; ++i) printPin(host, true, i, out);
  out << "outputs: " << fx->numOutputs << "\n";
  for (VstInt32 i = 0; i < fx->numOutputs && i < 64; ++i) printPin(host, false, i, out);
  out << "parameters: " << fx->numParams << "\n";
  for (VstInt32 i = 0; i < fx->numParams && i < 10000; ++i) {
    out << "  " << i << ": \"" << host.parameterName(i) << "\" = \"" << host.parameterDisplay(i) << "\" \""
        << host.parameterLabel(i) << "\" (" << fx->getParameter(fx, i) << ")\n";
  }
  out << "programs: " << fx->numPrograms << "\n";
  for (VstInt32 i = 0; i < fx->numPrograms && i < 10000; ++i) {
    std::string name;
    // Programs whose name cannot be had are left out, so the printed indices may have gaps.
    if (host.programNameIndexed(i, name)) out << "  " << i << ": \"" << name << "\"\n";
  }
  out << "current program: " << host.dispatch(effGetProgram) << " \"" << host.programName() << "\"\n";
  out << "canDo:\n";
  static const char* const questions[] = {"sendVstEvents",
                                          "sendVstMidiEvent",
                                          "receiveVstEvents",
                                          "receiveVstMidiEvent",
                                          "receiveVstTimeInfo",
                                          "offline",
                                          "midiProgramNames",
                                          "bypass",
                                          "MPE",
                                          "sendVstTimeInfo"};
  for (const char* q : questions) {
    // The answer has three states: positive is yes, negative is a definite no, and zero means the
    // plug-in does not say.
    VstInt32 a = host.canDo(q);
    out << "  " << q << ": " << (a > 0 ? "yes" : a < 0 ? "no" : "?") << "\n";
  }
}

}  // namespace tw::plughost
