/*
 * Measures two synths one after the other with the same test note and publishes the two
 * spectrograms as a pair. Open finds the trigger and starts the original's pass; StartPass sends
 * the note, Capture fills a ring of samples, and queued Frame callbacks turn it into rows until
 * EndMeasurement starts the clone's pass or publishes. The clone is measured again only after a
 * re-arm and a stretch of silence. Both passes write spectrogram_a, so the original's result is
 * copied aside in between.
 */
#include "modules/genprog/ug_genprog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_container.h"

// --- ug_genprog_trigger ---------------------------------------------------------

void ug_genprog_trigger::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&to_original, DR_OUT, DT_MIDI, "MIDI Out(Original)"));
  list.push_back(InterfaceObject::Var(&to_clone, DR_OUT, DT_MIDI, "MIDI Out(Clone)"));
}

int ug_genprog_trigger::Open() {
  ug_base::Open();
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  return 0;
}

uint32_t ug_genprog_trigger::SendNote(int targetSynth, int noteNumber, int velocity, uint32_t duration, uint32_t time) {
  // Stored before Output is called, since it chooses the plug by target, and kept so that NoteOff
  // reaches the same synth with the same note.
  note = noteNumber;
  target = targetSynth;
  const midi_output& out = Output();
  // The status is the low byte, then note and velocity: note 38 at velocity 100 gives 0x642690.
  out.Send(time, 0x90 | (note & 0x7F) << 8 | (velocity & 0x7F) << 16);
  if (out.plug) out.plug->WakeDestinations();
  QueueCallback(time + duration, UG_FUNC(&ug_genprog_trigger::NoteOff));
  return time;
}

void ug_genprog_trigger::NoteOff() {
  const midi_output& out = Output();
  out.Send(m_clock, 0x80 | (note & 0x7F) << 8 | 0x41 << 16);
  if (out.plug) out.plug->WakeDestinations();
}

// --- ug_genprog -----------------------------------------------------------------

ug_genprog::ug_genprog()
    : spectrogram_a(size_t(kFrames) * kBands, 0.0f), spectrogram_b(size_t(kFrames) * kBands, 0.0f) {
  m_flags |= UGF_NO_POLYPHONY;
  for (int i = 0; i < kFrame; ++i) {
    const double s = std::sin(std::numbers::pi * i / kFrame);
    window[i] = static_cast<float>(s * s);
  }
  std::fill(std::begin(band_of_bin), std::end(band_of_bin), -1);
}

void ug_genprog::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&original_in, DR_IN, "Original", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(&clone_in, DR_IN, "Clone", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Var(&mode, DR_PARAMETER, DT_LIST, "Mode", "0", "Program,Compare", 0));
}

int ug_genprog::Open() {
  ug_base::Open();
  trigger = nullptr;
  if (parent_container && parent_container->VoiceCount() > 0)
    for (ug_base* m : parent_container->VoiceAt(0)->m_modules)
      if (auto* t = dynamic_cast<ug_genprog_trigger*>(m)) trigger = t;
  if (!trigger) {
    ReportMessage("You need a 'GenProg Trigger unit' to trigger the two synths");
    if (m_audio_master) m_audio_master->RequestStop();
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    return 0;
  }
  frame_hop = kFrame / 2;
  // Band of each FFT bin: 256 bands, log-spaced from 40 Hz to half the rate.
  const double rate = EngineSampleRate();
  const double lowest = std::log2(40.0), span = std::log2(rate / 2) - lowest;
  for (int k = 0; k < kFrame / 2; ++k) {
    const double f = k * rate / kFrame;
    int band = -1;
    // Bin 0 is left out because its logarithm is infinite. At a rate of 48000, bin 1 (46.875 Hz)
    // gets band 6 and bin 2 band 34, so low bands have gaps that Frame fills.
    if (k > 0 && f > 0.5 && span > 0) band = static_cast<int>((std::log2(f) - lowest) / span * kBands);
    band_of_bin[k] = band < 0 ? -1 : std::min(band, kBands - 1);
  }
  first_pass = true;
  halted = false;
  StartPass(true);
  return 0;
}

void ug_genprog::StartPass(bool original) {
  // Old samples would otherwise show up in the first frame, which comes after 512 new samples and
  // so reads a half-empty ring.
  std::fill(std::begin(ring), std::end(ring), 0.0f);
  ring_index = 0;
  frame_counter = 0;
  current_in = original ? original_in : clone_in;
  const uint32_t t = trigger->SendNote(original ? 1 : 2, kTestNote, kTestVelocity, kTestNoteLength, m_clock);
  QueueCallback(t + frame_hop, UG_FUNC(&ug_genprog::Frame));
  SET_PROCESS_FUNC(&ug_genprog::Capture);
}

void ug_genprog::Capture(int pos, int count) {
  for (int i = 0; i < count; ++i) {
    ring[ring_index] = current_in[pos + i];
    ring_index = (ring_index + 1) & (kFrame - 1);
  }
}

void ug_genprog::Frame() {
  for (int i = 0; i < kFrame; ++i) {
    // ring_index names the oldest sample, so reading from there puts the frame in time order.
    re[i] = ring[(ring_index + i) & (kFrame - 1)] * window[i];
    im[i] = 0.0f;
  }
  fft.Forward(re, im);
  float* row = &spectrogram_a[size_t(frame_counter) * kBands];
  std::fill_n(row, kBands, 0.0f);
  // Spread each bin's power over the bands up to its own; bins that share
  // a band add up.
  constexpr float scale = 1.0f / kFrame;
  int current = -1;
  for (int k = 0; k < kFrame / 2; ++k) {
    const int b = band_of_bin[k];
    if (b < 0) continue;
    const float r = re[k] * scale, i = im[k] * scale;
    const float power = r * r + i * i;
    if (b > current) {
      // If the first two bins belong to bands 6 and 34, the first is split in sevenths over bands
      // 0 to 6 and the second over 7 to 34.
      for (int j = current + 1; j <= b; ++j) row[j] = power / float(b - current);
      current = b;
    } else if (b == current) {
      row[b] += power;
    }
  }
  for (int v = 0; v < kBands; ++v) {
    // The floor keeps the logarithm finite for silence. An amplitude of 0.0625 gives 0 dB and the
    // value 1; -40 dB and below give 0.
    const double db = 10.0 * std::log10(16.0 * std::max(std::sqrt(double(row[v])), 1e-11));
    row[v] = static_cast<float>(std::max(0.0, (db + 40.0) * 0.025));
  }
  if (++frame_counter < kFrames)
    QueueCallback(m_clock + frame_hop, UG_FUNC(&ug_genprog::Frame));
  else
    EndMeasurement();
}

void ug_genprog::EndMeasurement() {
  RequestGuiRefresh();
  if (first_pass) {
    spectrogram_b = spectrogram_a;  // same size: no allocation
    first_pass = false;
    StartPass(false);
    return;
  }
  // The release store pairs with the acquire load in CopySpectrograms, so a reader that sees the
  // flag also sees the finished rows.
  published.store(true, std::memory_order_release);
  if (mode == 1) {
    if (m_audio_master) m_audio_master->RequestStop();
    SET_PROCESS_FUNC(&ug_genprog::Silence);
  } else {
    halted = true;
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  }
}

void ug_genprog::Silence(int pos, int count) {
  for (int i = 0; i < count; ++i) {
    --silence_counter;
    // One louder sample restarts the count, so 100 silent samples in a row are needed.
    if (std::fabs(current_in[pos + i]) > 1e-6f) silence_counter = 100;
  }
  // A published pair stays as it is until the twin re-arms the module.
  if (!halted && silence_counter <= 0 && !published.load(std::memory_order_relaxed)) StartPass(false);
}

void ug_genprog::HandleNotification(int code, int value) {
  if (code != kRearm) {
    ug_base::HandleNotification(code, value);
    return;
  }
  silence_counter = 100;
  halted = false;
  if (!trigger) return;
  published.store(false, std::memory_order_release);
  SET_PROCESS_FUNC(&ug_genprog::Silence);
}

bool ug_genprog::CopySpectrograms(float* current, float* original) const {
  // Returns without touching the destinations until a pair is published; each must have room for
  // 25600 floats.
  if (!published.load(std::memory_order_acquire)) return false;
  std::copy(spectrogram_a.begin(), spectrogram_a.end(), current);
  std::copy(spectrogram_b.begin(), spectrogram_b.end(), original);
  return true;
}
