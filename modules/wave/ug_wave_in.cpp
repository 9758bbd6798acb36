/*
 * Plays WAVE files at a variable pitch, started by a gate. LoadWave reads and checks a file
 * through ReadWaveChunks, either directly at Open or on the loader's thread when the name changes
 * during playback; PollLoader then swaps the answer in without freeing data itself. ProcessGated
 * splits each block at the gate's edges and runs the current inner function over the pieces.
 * Trigger starts a note, Play interpolates from a small float buffer, and FillBuffer refills that
 * buffer from the file's bytes until the end or around the loop.
 */
#include "modules/wave/ug_wave_in.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/master/TwAudioMaster.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/wave/WaveFileLoader.h"
#include "modules/wave/ug_wave_out.h"
#include "platform/classlib/CFile.h"
#include "project/app/CTonewrightAppBase.h"

namespace tw {

// The top byte is cast to unsigned before its shift, since a value of 0x80 or more shifted by 24
// would not fit a signed int. The bytes 10 27 00 00 (hex) give 10000.
static uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
static uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

namespace {
bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Reads exactly n bytes at pos; false when the file holds fewer.
bool ReadAt(CFile& file, uint64_t pos, uint8_t* out, UINT n) {
  file.Seek(static_cast<LONGLONG>(pos), CFile::begin);
  return file.Read(out, n) == n;
}
}  // namespace

// Walks the chunks from byte 12 and notes the first usable format, data and loop. False means that
// the file is no RIFF file at all; a RIFF file that is damaged or lacks chunks still returns true,
// with the fields found so far, so the caller has to check them.
bool ReadWaveChunks(CFile& file, WaveChunks& out) {
  out = WaveChunks();
  const uint64_t length = file.GetLength();
  uint8_t head[12];
  if (length < 12 || !ReadAt(file, 0, head, 12) || !IsId(head, "RIFF")) return false;
  out.isWave = IsId(head + 8, "WAVE");
  if (!out.isWave) return true;
  bool haveData = false;
  uint64_t pos = 12;
  while (pos + 8 <= length) {
    uint8_t ch[8];
    if (!ReadAt(file, pos, ch, 8)) break;
    const uint64_t payload = pos + 8;
    // Held in 64 bits, so a size near 4 GB cannot wrap when it is added to the position.
    uint64_t size = Le32(ch + 4);
    const bool fits = payload + size <= length;
    if (IsId(ch, "data") && !haveData) {
      // A recording cut short keeps what it has.
      if (!fits) size = length - payload;
      haveData = true;
      out.dataOffset = static_cast<int64_t>(payload);
      out.dataSize = static_cast<uint32_t>(size);
    } else if (!fits) {
      // Any other chunk that runs past the end of the file ends the walk, and what was found
      // before it stands.
      break;
    } else if (IsId(ch, "fmt ") && !out.hasFormat && size >= 16) {
      uint8_t f[16];
      if (!ReadAt(file, payload, f, 16)) break;
      out.hasFormat = true;
      out.format.formatTag = Le16(f);
      out.format.channels = Le16(f + 2);
      out.format.sampleRate = Le32(f + 4);
      out.format.byteRate = Le32(f + 8);
      out.format.blockAlign = Le16(f + 12);
      out.format.bitsPerSample = Le16(f + 14);
    } else if (IsId(ch, "smpl") && !out.hasLoop && size >= 52) {
      // The loop count sits at byte 28, the first loop record at byte 36
      // (its start frame at 44, its end frame at 48).
      uint8_t s[52];
      if (!ReadAt(file, payload, s, 52)) break;
      if (Le32(s + 28) >= 1) {
        out.hasLoop = true;
        out.loopStart = static_cast<int32_t>(Le32(s + 44));
        out.loopEnd = static_cast<int32_t>(Le32(s + 48));
      }
    }
    // Chunks are padded to an even length, and the pad byte is not part of the size: a payload of
    // 5 bytes at 20 puts the next chunk at 26.
    pos = payload + size + (size & 1);
  }
  return true;
}

}  // namespace tw

namespace {

using namespace tw;  // the load errors

const char* const kHelpGate = "Triggers wave file playback";
const char* const kHelpPitch = "1 Volt per Octave, 5V = Original Pitch";
const char* const kHelpFile =
    "Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";

// The largest data chunk taken (byte positions are int32).
constexpr uint32_t kMaxDataBytes = 0x7FFFFF00u;

// Opens a data file: through the application's lookup (disk, then embedded
// files) when the engine runs inside the application, else by its full
// path. Not for the audio thread.
std::unique_ptr<CFile> OpenWaveFile(TwAudioMaster* master, const std::string& name) {
  if (!master) return nullptr;
  // The cast fails for a host that is not the application, which then takes the path lookup below.
  if (auto* app = dynamic_cast<CTonewrightAppBase*>(master->GetApp()))
    return app->OpenDataFile(CString(name), CString("wav"));
  auto file = std::make_unique<CFile>();
  if (master->OpenFile(*file, name, "wav", CFile::modeRead | CFile::shareDenyNone)) return file;
  return nullptr;
}

// Copies a name into a fixed buffer of kMaxName + 1 bytes; a longer one is
// cut (it cannot name a file that opens) and false is returned.
template <size_t N>
bool CopyName(char (&to)[N], const std::string& from) {
  const size_t n = std::min(from.size(), N - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
  return n == from.size();
}

}  // namespace

namespace tw {

WaveLoadResult LoadWave(TwAudioMaster* master, const std::string& name) {
  WaveLoadResult r;
  // Returns no error and no data, which a player treats as having nothing to play.
  if (name.empty()) return r;
  std::unique_ptr<CFile> file;
  tw::WaveChunks chunks;
  // From here on the error is set ahead of each check, so every early return already carries the
  // right reason. A new check has to set its own error first.
  r.error = LE_CANT_OPEN;
  try {
    file = OpenWaveFile(master, name);
    if (!file || !tw::ReadWaveChunks(*file, chunks)) return r;
  } catch (const std::exception&) {
    return r;
  }
  const tw::WaveFormatChunk& f = chunks.format;
  r.error = LE_NOT_VALID;
  // The first payload cannot start before byte 20 (a 12-byte head and an 8-byte chunk header), so
  // an offset of 0 or less means that no data chunk was found.
  if (!chunks.isWave || !chunks.hasFormat || chunks.dataOffset <= 0 || f.channels == 0 || f.sampleRate == 0) return r;
  r.error = LE_MULTICHANNEL;
  if (f.channels > 2) return r;
  r.error = LE_PCM16_ONLY;
  // PCM of another width, such as 24 bits, is refused here with the advice to convert to 16 bits;
  // tags other than PCM and float get their own message below.
  if (f.formatTag == 1 && f.bitsPerSample != 8 && f.bitsPerSample != 16) return r;
  r.error = LE_PCM_OR_FLOAT;
  if (f.formatTag != 1 && f.formatTag != 3) return r;
  // Float data is taken as 32-bit only; there is no conversion for others.
  r.error = LE_PCM16_ONLY;
  if (f.formatTag == 3 && f.bitsPerSample != 32) return r;

  const uint32_t size = std::min(chunks.dataSize, kMaxDataBytes);
  auto bytes = std::make_shared<std::vector<uint8_t>>(size);
  try {
    file->Seek(chunks.dataOffset, CFile::begin);
    // Shrunk to the bytes really read, so every later bound rests on data that is there.
    bytes->resize(size ? file->Read(bytes->data(), size) : 0);
  } catch (const std::exception&) {
    r.error = LE_CANT_OPEN;
    return r;
  }
  r.error = LE_NONE;
  r.format = f;
  const int64_t dataSize = static_cast<int64_t>(bytes->size());
  r.data = std::move(bytes);
  r.dataOffset = static_cast<int32_t>(std::min<int64_t>(chunks.dataOffset, INT32_MAX));

  // The file counts its loop in frames, while playback counts in bytes. For 16-bit stereo a frame
  // is 4 bytes, so a loop start at frame 1000 becomes byte 4000.
  const int64_t frameSize = int64_t(f.bitsPerSample) * f.channels / 8;
  int64_t ls = frameSize * chunks.loopStart;
  int64_t le = frameSize * chunks.loopEnd;
  // No loop, a loop outside the data, or one of no length (which would
  // never advance) plays the file once.
  if (!chunks.hasLoop || ls < 0 || le < 0 || ls > dataSize || le > dataSize || le <= ls) {
    // An end beyond the data makes the looping test in FillBuffer fail, so no separate flag is
    // needed for playing once.
    le = dataSize + 20;
    ls = 0;
  }
  r.loopStart = static_cast<int32_t>(ls);
  r.loopEnd = static_cast<int32_t>(std::min<int64_t>(le, INT32_MAX));
  return r;
}

}  // namespace tw

ug_wave_in::ug_wave_in() : inner(&ug_wave_in::PlaySilence) {}

ug_wave_in::~ug_wave_in() {
  // The loader holds a bare pointer to the job, so it must let go before the job is destroyed.
  if (job) tw::WaveFileLoader::Instance().Unregister(job.get());
}

// The order of the plugs fixes their indices: OnPlugStateChange and the GetPlug calls rely on gate
// 0, pitch 1, left 2, right 3 and file name 4. ListPlugs adds the mode after them as 5.
void ug_wave_in::ListCommonPlugs(std::vector<InterfaceObject>& list, const char* gateDefault) {
  list.push_back(InterfaceObject::Audio(&gate_ptr, DR_IN, "Gate", gateDefault, IO_PLAIN, kHelpGate));
  InterfaceObject pitch = InterfaceObject::Audio(&pitch_ptr, DR_IN, "Pitch Shift", "5", IO_PLAIN, kHelpPitch);
  pitch.metaData = "100, 0, 10, 0";
  list.push_back(pitch);
  list.push_back(InterfaceObject::Audio(&left_ptr, DR_OUT, "Left Out", ""));
  list.push_back(InterfaceObject::Audio(&right_ptr, DR_OUT, "Right Out", ""));
  list.push_back(InterfaceObject::Var(&file_name, DR_IN, DT_TEXT, "File Name", "Wavefile", "wav", 0x10, kHelpFile));
}

void ug_wave_in::ListPlugs(std::vector<InterfaceObject>& list) {
  ListCommonPlugs(list, "1");
  list.push_back(InterfaceObject::Var(&mode, DR_IN, DT_LIST, "Mode", "1", "File,Soundcard In", 0,
                                      "Selects either live audio or Wave file playback"));
}

void ug_wave_player::ListPlugs(std::vector<InterfaceObject>& list) { ListCommonPlugs(list, "10"); }

// Gives the distance in file frames per output sample as 8.24 fixed point. An input of 0.5 (5 V)
// is the original pitch and each further 0.1 is an octave: with both rates at 44100, 0.5 gives
// 16777216, one frame per sample, and 0.6 gives 33554432.
int32_t ug_wave_in::ComputeStep(float pitch, float engineRate, uint32_t fileRate) {
  if (!(engineRate > 0.0f)) return 0;
  const double v = static_cast<double>(pitch);
  const double s = std::trunc(std::exp2((v - 0.5) * 10.0) / engineRate * fileRate * 16777216.0);
  // Negative, NaN and 2^31 or more all give 0, as the int32 cut would.
  if (!(s >= 0.0 && s < 2147483648.0)) return 0;
  return static_cast<int32_t>(s);
}

int ug_wave_in::Open() {
  ug_base::Open();
  sinc = GetSincTable();
  file_mode = mode == 0;
  if (!file_mode) {
    // With the mode on live input this module loads nothing and does no processing of its own.
    SET_PROCESS_FUNC(&ug_base::ProcessNothing);
    return 0;
  }
  SET_PROCESS_FUNC(&ug_wave_in::PlaySilence);
  if (!job) {
    job = std::make_unique<tw::WaveLoadJob>();
    tw::WaveFileLoader::Instance().Register(job.get());
  }
  job->master = m_audio_master;
  // Load the file now, off the audio thread; its name's state arrives at
  // the first block and finds it loaded. A voice takes the first voice's
  // copy of the same file.
  auto* original = dynamic_cast<ug_wave_in*>(GetOriginal());
  // Sharing is possible only when the first voice holds data for exactly this name. The shared
  // pointer is copied, so the voices read the same bytes and the last one to let go frees them.
  if (original && original != this && original->loaded_name[0] && file_name == original->loaded_name &&
      original->data) {
    std::memcpy(loaded_name, original->loaded_name, sizeof loaded_name);
    has_format = original->has_format;
    format = original->format;
    data = original->data;
    data_size = original->data_size;
    data_offset = original->data_offset;
    loop_start = original->loop_start;
    loop_end = original->loop_end;
    preload_error = LE_NONE;
  } else {
    preload_error = LoadFile();
  }
  // Name and result are kept until the file name's first state change, which compares them and
  // reports a failure then instead of here.
  preloaded_name = file_name;
  preloaded = true;
  failed_name[0] = '\0';
  if (GetOriginal() == this) message_shown = false;  // each start may report again
  return 0;
}

void ug_wave_in::Unload() {
  loaded_name[0] = '\0';
  data.reset();
  has_format = false;
  data_size = 0;
  data_offset = -1;
  loop_start = loop_end = -1;
}

// Loads in the calling thread, and Open is its caller. The old file is dropped before the new one
// is read, so after a failure nothing is loaded.
int ug_wave_in::LoadFile() {
  if (file_name == loaded_name) return LE_NONE;
  Unload();
  if (file_name.empty()) return LE_NONE;
  if (file_name.size() > kMaxName) return LE_CANT_OPEN;
  tw::WaveLoadResult r = tw::LoadWave(m_audio_master, file_name);
  if (r.error == LE_NONE) {
    Apply(r);
    CopyName(loaded_name, file_name);
  }
  return r.error;
}

// Takes the data out of the result and leaves its pointer empty, so the job no longer holds the
// bytes the player is using.
void ug_wave_in::Apply(tw::WaveLoadResult& r) {
  has_format = r.data != nullptr;
  format = r.format;
  data = std::move(r.data);
  data_size = data ? static_cast<uint32_t>(data->size()) : 0;
  data_offset = r.dataOffset;
  loop_start = r.loopStart;
  loop_end = r.loopEnd;
}

// Ends a load however it came about. A failed name is remembered, so the same name arriving again
// neither reloads nor reports; a success clears it and lets the gate drive playback again,
// starting from silence.
void ug_wave_in::LoadFinished(int error) {
  if (error == LE_NONE)
    failed_name[0] = '\0';
  else
    CopyName(failed_name, file_name);
  if (error == LE_NONE) {
    started = false;
    SetInner(&ug_wave_in::PlaySilence);
    SET_PROCESS_FUNC(&ug_wave_in::ProcessGated);
  } else {
    ReportLoadError(error);
    SET_PROCESS_FUNC(&ug_wave_in::PlaySilence);
  }
}

void ug_wave_in::RequestLoad() {
  // The old file stops at once; its data goes back with the answer.
  started = false;
  SetInner(&ug_wave_in::PlaySilence);
  // Only a wish at this point: if the loader is still busy, PollLoader sends the request in a
  // later block, using the name as it is then.
  load_wanted = true;
  SET_PROCESS_FUNC(&ug_wave_in::ProcessLoading);
  PollLoader();
}

// Moves the job one step on and never waits. REQUESTED means that the loader owns the job and
// nothing in it may be touched. DONE brings an answer, which is taken, or retired if another name
// is wanted by now. After that, or when the job is IDLE, a wanted load is filled in and submitted.
void ug_wave_in::PollLoader() {
  if (!job) return;
  const int state = job->state.load(std::memory_order_acquire);
  if (state == tw::WaveLoadJob::REQUESTED) return;  // the loader has it
  tw::WaveFileLoader& loader = tw::WaveFileLoader::Instance();
  if (state == tw::WaveLoadJob::DONE) {
    load_submitted = false;
    tw::WaveLoadResult& r = job->result;
    if (load_wanted) {
      // The name changed again while the loader read the file: the answer
      // is stale; it is freed with the next request.
      job->retired = std::move(r.data);
    } else {
      // The loader freed what the job retired before it loaded, so the
      // slot is empty and the old data is handed over, not freed here.
      job->retired = std::move(data);
      Unload();
      // Copied out first, because the job belongs to the loader again after Submit.
      const int error = r.error;
      if (error == LE_NONE) {
        Apply(r);
        CopyName(loaded_name, file_name);
      }
      if (job->retired) {
        // With load off, the loader only frees the retired data and sets the job back to IDLE.
        job->load = false;
        loader.Submit(job.get());
      } else {
        job->state.store(tw::WaveLoadJob::IDLE, std::memory_order_release);
      }
      LoadFinished(error);
      return;
    }
  }
  if (!load_wanted) return;
  job->load = true;
  job->nameTooLong = !CopyName(job->name, file_name);
  // Cleared as the request goes out, so a set flag at DONE can only mean that the name has changed
  // since.
  load_wanted = false;
  load_submitted = true;
  loader.Submit(job.get());
}

void ug_wave_in::ProcessLoading(int start, int count) {
  std::fill(left_ptr + start, left_ptr + start + count, 0.0f);
  std::fill(right_ptr + start, right_ptr + start + count, 0.0f);
  // Runs once per call, so a finished load takes effect from the next processing call; this one
  // stays silent.
  PollLoader();
}

void ug_wave_in::ReportLoadError(int error) {
  switch (error) {
    case LE_CANT_OPEN: {
      // One message for all voices of the module.
      auto* original = dynamic_cast<ug_wave_in*>(GetOriginal());
      if (!original) original = this;
      // The first voice keeps the flag and the name for all voices, so a file that fails in each
      // of them is reported once, while a different name is reported again.
      if (original->message_shown && file_name == original->message_name) return;
      original->message_shown = true;
      CopyName(original->message_name, file_name);
      char text[400];
      std::snprintf(text, sizeof text,
                    "Can't open: %s. Check: filename is correct, check it's a WAVE file, check your directory "
                    "settings (Audio/Preferences)",
                    file_name.c_str());
      ReportMessage(text);
      break;
    }
    case LE_NOT_VALID: ReportMessage("This is not a valid WAVE file format"); break;
    case LE_MULTICHANNEL: ReportMessage("Multichannel WAVE file format is not supported"); break;
    case LE_PCM16_ONLY:
      ReportMessage("This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.");
      break;
    case LE_PCM_OR_FLOAT: ReportMessage("This WAVE file format is not supported.  Convert it to PCM or Float."); break;
    default: break;
  }
}

void ug_wave_in::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  switch (c->destination->GetIndex()) {
    case 5:  // Mode: taken at Open only
      if (m_clock >= 6 && !(m_flags & UGF_CLONE)) ReportMessage("For change to take effect, Restart sound");
      break;
    case 4: {  // File Name
      if (!file_mode) break;
      // Makes PlaySilence write zeros again for a full hold time, whichever case below is taken.
      ResetHoldCount();
      // The cases go from cheapest to dearest: a file already tried at Open, the file now playing,
      // a name already refused, and last a real request. The preload result is good for one use,
      // so every case clears it.
      if (preloaded && preloaded_name == file_name) {
        preloaded = false;
        LoadFinished(preload_error);  // loaded at Open
      } else if (!Loading() && file_name == loaded_name) {
        // The same name again (its value arrives more than once at a start).
        preloaded = false;
        LoadFinished(LE_NONE);
      } else if (!Loading() && !file_name.empty() && file_name == failed_name) {
        // Refused already, and said so.
        preloaded = false;
        SET_PROCESS_FUNC(&ug_wave_in::PlaySilence);
      } else {
        preloaded = false;
        RequestLoad();
      }
      break;
    }
    case 1:  // Pitch Shift
      // The state is kept even before a file is loaded, so a pitch that runs
      // from the start is followed once one is.
      pitch_state = s;
      // Before a load there is no file rate to work with; Trigger computes the step again when a
      // note starts.
      if (has_format) step = ComputeStep(GetPlug(1)->GetCurrentValue(), EngineSampleRate(), format.sampleRate);
      break;
    case 0:  // Gate
      // A lower state is raised to ST_STATIC, so that ProcessGated looks at the gate samples for
      // at least one call after every change.
      gate_state = std::max(s, ST_STATIC);
      // While a load is under way ProcessLoading has to stay in place, since it is what polls for
      // the answer; LoadFinished picks the next function.
      if (file_mode && !Loading()) {
        if (data)
          SET_PROCESS_FUNC(&ug_wave_in::ProcessGated);
        else
          SET_PROCESS_FUNC(&ug_wave_in::PlaySilence);
      }
      break;
    default: break;
  }
  (void)time;
}

void ug_wave_in::Trigger(uint32_t time, int sample) {
  if (!data) return;
  started = true;
  SetInner(format.channels == 2 ? &ug_wave_in::PlayStereo : &ug_wave_in::PlayMono);
  phase = 0;
  position = 0;
  const int ch = format.channels;
  const int frames = kBufferFloats / ch;
  // FillBuffer moves the last frames of the buffer to its front as history. Clearing them gives
  // the filter silence before the first frame instead of the end of the previous note.
  std::fill(buffer + (frames - kHistoryFrames) * ch, buffer + frames * ch, 0.0f);
  // The gate is passed as high, so a loop that ends within the first buffer already repeats.
  if (FillBuffer(1.0f)) return;  // an empty data chunk plays nothing
  // Points at the first frame of the file, just behind the history. It is set after FillBuffer,
  // which subtracts from it.
  read_pos = kHistoryFrames;
  GetPlug(2)->TransmitState(time, ST_RUN);
  GetPlug(3)->TransmitState(time, ST_RUN);
  step = ComputeStep(pitch_ptr ? pitch_ptr[sample] : 0.5f, EngineSampleRate(), format.sampleRate);
}

// Cuts the block wherever the gate crosses zero. If it rises at sample 40 of a block from 0 to 95,
// the inner function first runs over 0 to 39, Trigger starts the note, and the new inner function
// runs over 40 to 95.
void ug_wave_in::ProcessGated(int start, int count) {
  if (gate_state == ST_STOP) {
    (this->*inner)(start, count);
    return;
  }
  // The clock is moved along with the pieces, so state changes sent from within them carry the
  // right time, and is put back at the end.
  const uint32_t clock0 = m_clock;
  const int end = start + count;
  int i = start;
  while (i < end) {
    int j = i;
    if (gate_high) {
      while (j < end && gate_ptr[j] > 0.0f) ++j;
    } else {
      while (j < end && !(gate_ptr[j] > 0.0f)) ++j;
    }
    if (j > i) {
      (this->*inner)(i, j - i);
      m_clock += static_cast<uint32_t>(j - i);
    }
    if (j < end) {
      gate_high = !gate_high;
      // Only a rise does anything here. A falling gate does not stop the note; FillBuffer sees it
      // and no longer loops, so the file plays on to its end.
      if (gate_high) Trigger(m_clock, j);
    }
    i = j;
  }
  m_clock = clock0;
  // A static gate has now been scanned once, so later calls skip the search until the next state
  // change.
  if (gate_state == ST_STATIC) gate_state = ST_STOP;
}

// Refills the buffer behind a few frames of history and moves read_pos back to match. Returns
// true, with silence set as the inner function, when no data is left.
bool ug_wave_in::FillBuffer(float gateSample) {
  // The fill that reaches the end pads with zeros and still returns false; the note ends at the
  // next call, when those last frames have been played.
  if (static_cast<uint32_t>(position) >= data_size) {
    SetInner(&ug_wave_in::PlaySilence);
    ResetHoldCount();
    return true;
  }
  const int ch = format.channels;
  const int frames = kBufferFloats / ch;
  const int history = kHistoryFrames * ch;
  // The filter reaches back before the reading position, so the frames at the end of the old
  // buffer are kept in front of the new ones.
  std::memmove(buffer, buffer + (frames - kHistoryFrames) * ch, sizeof(float) * history);

  // Copy sample bytes from the data chunk, converted to floats.
  const int bytesPerSample = format.bitsPerSample / 8;
  const uint8_t* src = data->data();
  float* out = buffer + history;
  const int want = frames * ch - history;  // floats to fill
  int filled = 0;
  // Converts as many whole samples as fit, appends them to the buffer and returns their number. It
  // leaves position alone, so both callers below have to advance it.
  auto take = [&](uint32_t bytes) {
    const int n = std::min<int>(want - filled, static_cast<int>(bytes / bytesPerSample));
    const uint8_t* p = src + position;
    float* o = out + filled;
    if (format.formatTag == 3) {
      std::memcpy(o, p, sizeof(float) * n);
    } else if (bytesPerSample == 2) {
      for (int k = 0; k < n; ++k) o[k] = static_cast<int16_t>(tw::Le16(p + 2 * k)) * (1.0f / 32768.0f);
    } else {
      for (int k = 0; k < n; ++k) o[k] = (static_cast<int>(p[k]) - 128) * (1.0f / 256.0f);
    }
    filled += n;
    return n;
  };
  // Decided anew at each fill from the current gate sample. Data already in the buffer still plays
  // after the gate falls, so the loop is left with a delay of up to one buffer.
  const bool looping = loop_end >= 0 && static_cast<uint32_t>(loop_end) < data_size && gateSample > 0.0f &&
                       position < loop_end && loop_start < loop_end;
  if (looping) {
    while (filled < want) {
      const uint32_t avail = static_cast<uint32_t>(loop_end - position);
      const uint32_t bytes = std::min<uint32_t>(avail, static_cast<uint32_t>(want - filled) * bytesPerSample);
      const int n = take(bytes);
      position += n * bytesPerSample;
      // Wrapping on n == 0 as well keeps the loop from standing still when less than one sample is
      // left before its end.
      if (position >= loop_end || n == 0) position = loop_start;
    }
  } else {
    const uint32_t avail = data_size - static_cast<uint32_t>(position);
    const uint32_t bytes = std::min<uint32_t>(avail, static_cast<uint32_t>(want) * bytesPerSample);
    take(bytes);
    // A trailing part of a sample counts as read, so the end is reached.
    position += static_cast<int32_t>(bytes);
  }
  std::fill(out + filled, out + want, 0.0f);
  // The kept frames now sit at the front, so the reading position moves back by the same distance
  // and goes on pointing at the same frame.
  read_pos -= frames - kHistoryFrames;
  return false;
}

// Tells both outputs the exact sample at which sound stopped and clears the rest of the piece.
// With start 32 and from 40, the time sent is m_clock + 8.
void ug_wave_in::EndOfData(int from, int end, int start) {
  const uint32_t t = m_clock + static_cast<uint32_t>(from - start);
  GetPlug(2)->TransmitState(t, ST_STOP);
  GetPlug(3)->TransmitState(t, ST_STOP);
  std::fill(left_ptr + from, left_ptr + end, 0.0f);
  std::fill(right_ptr + from, right_ptr + end, 0.0f);
  // FillBuffer has just reset the hold count; the zeros written here already count towards it.
  m_hold_count -= end - from;
}

// One loop serves mono and stereo, with the channel count fixed at compile time. Each sample
// advances the position, refills the buffer if needed and then filters every channel.
template <int Channels>
void ug_wave_in::Play(int start, int count) {
  const int frames = kBufferFloats / Channels;
  const float rate = EngineSampleRate();
  const int end = start + count;
  for (int i = start; i < end; ++i) {
    if (pitch_state == ST_RUN) step = ComputeStep(pitch_ptr[i], rate, format.sampleRate);
    // The phase is below 2^24 before the addition and the step below 2^31, so the sum fits 32
    // bits. With a step of 1.5 frames, phase 0.75 becomes 2.25: read_pos moves by 2 and 0.25
    // remains.
    phase += static_cast<uint32_t>(step);
    if (phase > 0xFFFFFFu) {
      read_pos += static_cast<int>(phase >> 24);
      phase &= 0xFFFFFFu;
    }
    // The taps reach read_pos + 4, which has to lie inside the buffer. A loop is used because a
    // very high pitch can skip more than a whole buffer in one step.
    while (read_pos >= frames - 4) {
      if (FillBuffer(gate_ptr[i])) {
        EndOfData(i, end, start);
        return;
      }
    }
    // Bits 19 to 23 of the phase choose one of 32 filter phases and the low 19 bits blend it with
    // the next, so the table needs a 33rd phase for t1.
    const float* t0 = sinc + 8 * (phase >> 19);
    const float* t1 = t0 + 8;
    const float f = static_cast<float>(phase & 0x7FFFFu);
    const float* s = buffer + (read_pos - 3) * Channels;
    for (int c = 0; c < Channels; ++c) {
      float a = 0.0f, b = 0.0f;
      for (int k = 0; k < 8; ++k) {
        const float v = s[k * Channels + c];
        a += t0[k] * v;
        b += t1[k] * v;
      }
      // The blend weights add up to 524288, so dividing by 1048576 both removes them and halves
      // the level.
      const float y = (a * (524288.0f - f) + b * f) * (1.0f / 1048576.0f);
      if (Channels == 1) {
        left_ptr[i] = y;
        right_ptr[i] = y;
      } else if (c == 0) {
        left_ptr[i] = y;
      } else {
        right_ptr[i] = y;
      }
    }
  }
}

void ug_wave_in::PlayMono(int start, int count) { Play<1>(start, count); }
void ug_wave_in::PlayStereo(int start, int count) { Play<2>(start, count); }

void ug_wave_in::PlaySilence(int start, int count) {
  // Zeros are written only until the hold count has run below zero; after that the output buffers
  // are left as they are.
  if (m_hold_count >= 0) {
    std::fill(left_ptr + start, left_ptr + start + count, 0.0f);
    std::fill(right_ptr + start, right_ptr + start + count, 0.0f);
  }
  m_hold_count -= count;
  // A gate that still has to be scanned keeps the module awake, so a rise is not missed.
  if (gate_state == ST_STOP && m_hold_count <= 0) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

namespace tw {

void RegisterWaveModules() {
  BindDsp<ug_wave_in>("Audio In");
  BindDsp<ug_wave_player>("Wave Player");
  BindDsp<ug_wave_out>("Audio Out");
  BindDsp<ug_wave_recorder>("Wave Recorder");
}
}  // namespace tw
