// WaveFileLoader: reads the WAVE files a wave player asks for while the
// engine runs, on a thread of its own, so the audio thread never opens a
// file, allocates or frees sample data.
//
// Each player owns one WaveLoadJob and registers it here (off the audio
// thread). The job changes hands through its atomic state: the audio
// thread fills the request while the job is idle or done, sets it
// REQUESTED and posts the semaphore (no lock, no heap call); the loader
// first frees whatever the job retires (the data the player stopped
// playing, or a result that came too late), then, for a load request,
// reads the file into the job's result and sets it DONE; a request that
// only retires goes back to IDLE.
//
// The thread starts with the first registered job and ends with the last
// one. Register and Unregister are not for the audio thread; Unregister
// waits until the loader has finished with the job.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/wave/ug_wave_in.h"

class TwAudioMaster;

namespace tw {

// Why a file is refused.
enum WaveLoadError { LE_NONE, LE_CANT_OPEN, LE_NOT_VALID, LE_MULTICHANNEL, LE_PCM16_ONLY, LE_PCM_OR_FLOAT };

// What a load gives: the data chunk's bytes and how to read them.
struct WaveLoadResult {
  int error = LE_NONE;
  WaveFormatChunk format;
  std::shared_ptr<const std::vector<uint8_t>> data;
  int32_t dataOffset = -1;
  int32_t loopStart = -1;  // byte offsets in the data chunk
  int32_t loopEnd = -1;
};

// Reads the named file completely (the empty name loads nothing and is no
// error). Not for the audio thread.
WaveLoadResult LoadWave(TwAudioMaster* master, const std::string& name);

struct WaveLoadJob {
  enum State { IDLE, REQUESTED, DONE };
  static constexpr size_t kMaxName = 4095;

  std::atomic<int> state{IDLE};
  TwAudioMaster* master = nullptr;
  // The request: whether to load, and the name.
  bool load = false;
  char name[kMaxName + 1] = {};
  bool nameTooLong = false;  // a name that did not fit cannot be opened
  // Data the player no longer uses; freed by the loader.
  std::shared_ptr<const std::vector<uint8_t>> retired;
  // The answer to the last load request (valid while DONE).
  WaveLoadResult result;
};

class WaveFileLoader {
public:
  static WaveFileLoader& Instance();

  void Register(WaveLoadJob* job);
  void Unregister(WaveLoadJob* job);
  // Audio thread: hands the job (already filled) to the loader.
  void Submit(WaveLoadJob* job);

  ~WaveFileLoader();

private:
  WaveFileLoader();
  void Run();
  void Serve(WaveLoadJob* job);

  std::mutex m_jobsMutex;  // never taken on the audio thread
  std::vector<WaveLoadJob*> m_jobs;
  std::atomic<bool> m_quit{false};
  sem_t m_wake;
  std::thread m_thread;
};

}  // namespace tw
