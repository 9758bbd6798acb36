/*
 * Turns a described DLS collection into RIFF bytes, from the inside out. The contents of each
 * chunk are gathered in an Out buffer or a vector of finished chunks, then wrapped by riffChunk or
 * riffList, so a container is made only once its parts are complete. Dls::build puts the
 * instruments before the waves, and collects the wave offsets while it writes the waves, because
 * the cue table that precedes them in the file needs those offsets.
 */
#include "tests/kit/DlsWriter.h"

#include "tests/kit/SoundFontWriter.h"

#include <cstring>

namespace tw::kit {

namespace {

using Out = RiffOut;

std::vector<uint8_t> info(const std::string& name) {
  std::vector<uint8_t> text(name.begin(), name.end());
  text.push_back(0);
  return riffList("INFO", {riffChunk("INAM", text)});
}

std::vector<uint8_t> wsmpChunk(const DlsWsmp& w) {
  Out o;
  // The leading 20 is the length of the fixed part, itself included: 4 + 2 + 2 + 4 + 4 + 4. The
  // loop record after it states its own 16 bytes and is there only when the loop count is 1.
  o.u32(20).u16(w.unityNote).u16(static_cast<uint16_t>(w.fineTune)).u32(static_cast<uint32_t>(w.attenuation));
  o.u32(0).u32(w.loop ? 1 : 0);
  if (w.loop) o.u32(16).u32(w.loopType).u32(w.loopStart).u32(w.loopLength);
  return riffChunk("wsmp", o.b);
}

std::vector<uint8_t> artList(const DlsArtList& a) {
  std::vector<std::vector<uint8_t>> chunks;
  for (const DlsArtChunk& c : a.chunks) {
    // A chunk given by id replaces the connection blocks, so conns and level2 are ignored for it.
    if (!c.otherId.empty()) {
      chunks.push_back(riffChunk(c.otherId.c_str(), c.otherData));
      continue;
    }
    Out o;
    o.u32(8).u32(static_cast<uint32_t>(c.conns.size()));
    for (const DlsConn& k : c.conns)
      o.u16(k.source).u16(k.control).u16(k.destination).u16(k.transform).u32(static_cast<uint32_t>(k.scale));
    chunks.push_back(riffChunk(c.level2 ? "art2" : "art1", o.b));
  }
  // The list's level comes from lar2 and each chunk's from level2, so a test can mix the two.
  return riffList(a.lar2 ? "lar2" : "lart", chunks);
}

}  // namespace

DlsWave DlsWave::pcm16(const std::vector<int16_t>& samples, uint32_t rate) {
  DlsWave w;
  w.sampleRate = rate;
  w.bits = 16;
  for (int16_t s : samples) {
    w.data.push_back(static_cast<uint8_t>(s & 0xFF));
    // The low byte is stored first: -2 becomes 0xFE, 0xFF.
    w.data.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
  }
  return w;
}

DlsWave DlsWave::pcm8(const std::vector<int8_t>& samples, uint32_t rate) {
  DlsWave w;
  w.sampleRate = rate;
  w.bits = 8;
  // Shifts signed samples to the unsigned form: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
  for (int8_t s : samples) w.data.push_back(static_cast<uint8_t>(s + 128));
  return w;
}

std::vector<uint8_t> Dls::build() const {
  std::vector<std::vector<uint8_t>> top;
  if (vers) {
    Out v;
    v.u32(0x00010000).u32(0);
    top.push_back(riffChunk("vers", v.b));
  }
  Out colh;
  colh.u32(colhCount.value_or(static_cast<uint32_t>(instruments.size())));
  top.push_back(riffChunk("colh", colh.b));

  std::vector<std::vector<uint8_t>> ins;
  for (const DlsInstrument& in : instruments) {
    Out insh;
    // An override changes only the stated count; the regions written stay those described.
    insh.u32(in.regionCount.value_or(static_cast<uint32_t>(in.regions.size())));
    // Bit 31 marks a drum kit, bits 8 to 15 hold bankMsb and the low byte bankLsb: a drum kit in
    // bank 1, 2 gives 0x80000102.
    insh.u32((in.drum ? 0x80000000u : 0u) | static_cast<uint32_t>(in.bankMsb) << 8 | in.bankLsb);
    insh.u32(in.program);
    std::vector<std::vector<uint8_t>> rgns;
    for (const DlsRegion& r : in.regions) {
      std::vector<std::vector<uint8_t>> parts;
      Out rgnh;
      rgnh.u16(r.keyLow).u16(r.keyHigh).u16(r.velLow).u16(r.velHigh).u16(0).u16(r.keyGroup);
      parts.push_back(riffChunk("rgnh", rgnh.b));
      if (r.wsmp) parts.push_back(wsmpChunk(*r.wsmp));
      // The index is written unchecked, so a region can point at a wave that does not exist.
      if (r.wave) {
        Out wlnk;
        wlnk.u16(0).u16(0).u32(1).u32(*r.wave);
        parts.push_back(riffChunk("wlnk", wlnk.b));
      }
      for (const DlsArtList& a : r.arts) parts.push_back(artList(a));
      rgns.push_back(riffList(r.level2 ? "rgn2" : "rgn ", parts));
    }
    std::vector<std::vector<uint8_t>> parts = {riffChunk("insh", insh.b), riffList("lrgn", rgns)};
    for (const DlsArtList& a : in.arts) parts.push_back(artList(a));
    parts.push_back(info(in.name));
    ins.push_back(riffList("ins ", parts));
  }
  top.push_back(riffList("lins", ins));

  std::vector<std::vector<uint8_t>> wvpl;
  std::vector<uint32_t> cues;
  // The first wave follows the list's four-byte type. If its finished list takes 100 bytes, the
  // cues are 4 and 104.
  uint32_t offset = 4;  // offsets from the wvpl list data
  for (const DlsWave& w : waves) {
    cues.push_back(offset);
    Out fmt;
    // Bytes for one sample on all channels: 16-bit stereo gives 4, and at 22050 Hz a byte rate of
    // 88200.
    const uint16_t frameBytes = static_cast<uint16_t>(w.channels * (w.bits / 8));
    fmt.u16(w.formatTag).u16(w.channels).u32(w.sampleRate).u32(w.sampleRate * frameBytes).u16(frameBytes).u16(w.bits);
    std::vector<std::vector<uint8_t>> parts;
    if (w.dataBeforeFmt) parts.push_back(riffChunk("data", w.data));
    parts.push_back(riffChunk("fmt ", fmt.b));
    if (w.wsmp) parts.push_back(wsmpChunk(*w.wsmp));
    if (!w.dataBeforeFmt) parts.push_back(riffChunk("data", w.data));
    parts.push_back(info(w.name));
    wvpl.push_back(riffList("wave", parts));
    offset += static_cast<uint32_t>(wvpl.back().size());
  }
  Out ptbl;
  const uint32_t cueCountOut = cueCount.value_or(static_cast<uint32_t>(waves.size()));
  ptbl.u32(8).u32(cueCountOut);
  // Every real offset is written even when cueCount states another number.
  for (uint32_t c : cues) ptbl.u32(c);
  top.push_back(riffChunk("ptbl", ptbl.b));
  top.push_back(riffList("wvpl", wvpl));
  top.push_back(info(libraryName));

  Out body;
  body.id("DLS ");
  for (const auto& c : top) body.bytes(c);
  return riffChunk("RIFF", body.b);
}

}  // namespace tw::kit
