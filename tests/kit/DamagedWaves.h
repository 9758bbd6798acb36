// DamagedWaves: small WAVE files whose chunks or sub-chunks do not fit the
// bytes that hold them, or that lack what describes their samples, each with
// the reason plughost gives when it refuses it, and small legal files with
// the chunks those checks must let through.
// For the plughost tests and the WAVE fuzz target's seeds (any thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::kit {

using Bytes = std::vector<uint8_t>;

// A chunk: id, stated size (little-endian, big-endian for RIFX), body, and
// the pad byte after an odd body unless `pad` is false.
inline Bytes RiffChunk(const char* id, const Bytes& body, uint32_t size, bool bigEndian = false, bool pad = true) {
  Bytes b(id, id + 4);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(size >> (bigEndian ? 24 - 8 * i : 8 * i)));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && body.size() % 2) b.push_back(0);
  return b;
}
inline Bytes RiffChunk(const char* id, const Bytes& body) { return RiffChunk(id, body, uint32_t(body.size())); }

// Four bytes of text followed by the chunks, as a list's or a file's body.
inline Bytes RiffBody(const char* type, const std::vector<Bytes>& chunks) {
  Bytes b(type, type + 4);
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

inline Bytes U32s(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values)
    for (int s = 0; s < 32; s += 8) b.push_back(uint8_t(v >> s));
  return b;
}

// A RIFF WAVE file of the chunks, its RIFF size stating what follows it.
inline Bytes RiffWave(const std::vector<Bytes>& chunks) {
  const Bytes body = RiffBody("WAVE", chunks);
  return RiffChunk("RIFF", body);
}

// 8 kHz mono 16-bit PCM, and two samples of it: a quarter and a half scale.
inline Bytes PcmFormatChunk() {
  return RiffChunk("fmt ", {1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0});
}
inline Bytes PcmDataChunk() { return RiffChunk("data", {0x00, 0x20, 0x00, 0x40}); }

// An RF64 file: 'ds64' (RIFF size, data size, frames, table length) before
// the format, a 'data' chunk whose own size is 0xFFFFFFFF, then `after`.
inline Bytes Rf64Wave(uint32_t tableLength, const Bytes& table, const Bytes& after) {
  Bytes ds64 = U32s({0, 0, 4, 0, 2, 0, tableLength});
  ds64.insert(ds64.end(), table.begin(), table.end());
  Bytes b = RiffBody(
      "WAVE", {RiffChunk("ds64", ds64), PcmFormatChunk(), RiffChunk("data", {0x00, 0x20, 0x00, 0x40}, 0xFFFFFFFF)});
  b.insert(b.end(), after.begin(), after.end());
  return RiffChunk("RF64", b, 0xFFFFFFFF);
}

// An INFO list with one sub-chunk that wraps the walk back onto itself: the
// 32-byte file that kept libsndfile walking for ever.
inline Bytes ListSubChunkWrap() {
  return RiffWave({RiffChunk("LIST", RiffBody("INFO", {RiffChunk("abcd", {}, 0xFFFFFFF8)}))});
}

struct DamagedWave {
  const char* name;  // also the seed's file name
  Bytes bytes;
  std::string reason;  // what plughost says after "the file is damaged: "
};

inline std::vector<DamagedWave> DamagedWaves() {
  const Bytes fmt = PcmFormatChunk(), data = PcmDataChunk();
  auto list = [](const char* type, const std::vector<Bytes>& subs) { return RiffChunk("LIST", RiffBody(type, subs)); };
  // A 'smpl' chunk with `count` loops stated and `loops` there; a loop of
  // zero frames (start and end at frame 1).
  auto smpl = [](uint32_t count, int loops) {
    Bytes b = U32s({0, 0, 125000, 60, 0, 0, 0, count, 0});
    for (int i = 0; i < loops; ++i) {
      const Bytes loop = U32s({0, 0, 1, 1, 0, 0});
      b.insert(b.end(), loop.begin(), loop.end());
    }
    return RiffChunk("smpl", b);
  };
  Bytes cue = U32s({3, 1, 0, 0x61746164, 0, 0, 0});
  // A RIFX file: its sizes big-endian.
  Bytes rifx =
      RiffBody("WAVE", {RiffChunk("fmt ", {0, 1, 0, 1, 0, 0, 0x1f, 0x40, 0, 0, 0x3e, 0x80, 0, 2, 0, 16}, 16, true),
                        RiffChunk("LIST", RiffBody("INFO", {RiffChunk("Ixyz", {}, 0xFFFFFFF4, true)}), 12, true),
                        RiffChunk("data", {0x20, 0x00}, 2, true)});
  rifx = RiffChunk("RIFX", rifx, uint32_t(rifx.size()), true);
  return {
      {"list_subchunk_wrap.wav", ListSubChunkWrap(),
       "its 'abcd' chunk at byte 24 in the 'LIST' chunk at byte 12 claims 4294967288 bytes where 0 remain"},
      {"list_subchunk_wraps_when_padded.wav",
       RiffWave({fmt, data, list("INFO", {RiffChunk("ISxx", {'a', 'b'}, 0xFFFFFFF7)})}),
       "its 'ISxx' chunk at byte 60 in the 'LIST' chunk at byte 48 claims 4294967287 bytes where 2 remain"},
      {"adtl_subchunk_steps_back.wav", RiffWave({fmt, list("adtl", {RiffChunk("labl", U32s({1}), 0xFFFFFFF0)}), data}),
       "its 'labl' chunk at byte 48 in the 'LIST' chunk at byte 36 claims 4294967280 bytes where 4 remain"},
      {"list_subchunk_past_its_list.wav",
       RiffWave({fmt, list("INFO", {RiffChunk("INAM", {'a', 'b'}, 20)}), data, RiffChunk("junk", Bytes(24, 0))}),
       "its 'INAM' chunk at byte 48 in the 'LIST' chunk at byte 36 claims 20 bytes where 2 remain"},
      {"list_ends_inside_a_subchunk_header.wav",
       RiffWave({fmt, list("INFO", {RiffChunk("INAM", {'a', 'b'}), Bytes{'I', 'A', 'R'}}), data}),
       "its 'LIST' chunk at byte 36 ends in 3 bytes at byte 58 that hold no chunk"},
      {"list_too_short_for_its_type.wav", RiffWave({fmt, RiffChunk("LIST", {}), data}),
       "its 'LIST' chunk at byte 36 holds 0 bytes where its fields take 4"},
      {"adtl_label_without_its_cue_id.wav", RiffWave({fmt, data, list("adtl", {RiffChunk("labl", {})})}),
       "its 'labl' chunk at byte 60 in the 'LIST' chunk at byte 48 holds 0 bytes where its fields take 4"},
      {"exif_version_cut_short.wav", RiffWave({fmt, list("exif", {RiffChunk("ever", {'0', '2'})}), data}),
       "its 'ever' chunk at byte 48 in the 'LIST' chunk at byte 36 holds 2 bytes where its fields take 4"},
      // A list of a type of its own, and a sub-chunk header cut by its end
      // that a walk from the list's type would read on past it; the file
      // holds nothing else.
      {"list_of_another_type_cut_header_wraps.wav",
       {'R', 'I', 'F', 'F', 24,  0,   0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S',  'T',  12,   0,
        0,   0,   'I', 'N', 'F', 'N', 0, 0, 0,   0,   'a', 'b', 'c', 'd', 0xF8, 0xFF, 0xFF, 0xFF},
       "it has no 'fmt ' chunk"},
      {"smpl_loops_past_the_chunk.wav", RiffWave({fmt, smpl(3, 1), data}),
       "its 'smpl' chunk at byte 36 counts 3 loops of 24 bytes where 24 bytes remain"},
      {"smpl_cut_short.wav", RiffWave({fmt, RiffChunk("smpl", U32s({0, 0, 125000})), data}),
       "its 'smpl' chunk at byte 36 holds 12 bytes where its fields take 36"},
      {"cue_points_past_the_chunk.wav", RiffWave({fmt, RiffChunk("cue ", cue), data}),
       "its 'cue ' chunk at byte 36 counts 3 cue points of 24 bytes where 24 bytes remain"},
      {"rf64_ds64_table_past_the_chunk.wav", Rf64Wave(0x10000000, {'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 0}, {}),
       "its 'ds64' chunk at byte 12 counts 268435456 table entries of 12 bytes where 12 bytes remain"},
      {"rf64_list_after_the_data.wav", Rf64Wave(0, {}, list("INFO", {RiffChunk("Ixyz", {}, 0xFFFFFFF8)})),
       "its 'Ixyz' chunk at byte 96 in the 'LIST' chunk at byte 84 claims 4294967288 bytes where 0 remain"},
      {"rifx_list_subchunk_wrap.wav", rifx,
       "its 'Ixyz' chunk at byte 48 in the 'LIST' chunk at byte 36 claims 4294967284 bytes where 0 remain"},
  };
}

// Legal files the checks must let through, each holding the two samples of
// PcmDataChunk().
inline std::vector<std::pair<const char*, Bytes>> LegalChunkWaves() {
  const Bytes fmt = PcmFormatChunk(), data = PcmDataChunk();
  auto list = [](const char* type, const std::vector<Bytes>& subs) { return RiffChunk("LIST", RiffBody(type, subs)); };
  Bytes smpl = U32s({0, 0, 125000, 60, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0});  // one loop of zero frames
  Bytes ltxt = U32s({1, 2, 0, 0, 0});
  return {
      {"info_list_with_zero_size_and_odd_entries.wav",
       RiffWave({fmt, list("INFO", {RiffChunk("INAM", {}), RiffChunk("IART", {'a', 'b', 'c'}), RiffChunk("ICMT", {})}),
                 data})},
      {"adtl_list_of_labels.wav",
       RiffWave({fmt, data, list("adtl", {RiffChunk("labl", U32s({1})), RiffChunk("ltxt", ltxt)})})},
      // The last entry's pad byte left out of the list, and of the file.
      {"info_list_without_its_last_pad_byte.wav",
       RiffWave({fmt, data,
                 RiffChunk("LIST", RiffBody("INFO", {RiffChunk("INAM", {'a'}, 1, false, false)}), 13, false, false)})},
      // Lists of other types whose bytes are no chunks: their bytes are
      // their own.
      {"list_of_another_type.wav", RiffWave({fmt, list("vend", {RiffChunk("abcd", {}, 0xFFFFFFF8)}), data})},
      {"list_of_another_type_with_a_size_that_wraps.wav",
       RiffWave({fmt, RiffChunk("LIST", {'v', 'b', 'c', 'd', 0xF8, 0xFF, 0xFF, 0xFF, 'd', 'a', 't', 'a'}), data})},
      {"exif_list.wav",
       RiffWave({fmt, list("exif", {RiffChunk("ever", {'0', '2', '2', '0'}), RiffChunk("etim", {})}), data})},
      {"zero_size_chunk_and_zero_frame_loop.wav",
       RiffWave({fmt, RiffChunk("junk", {}), RiffChunk("smpl", smpl), RiffChunk("cue ", U32s({0})), data})},
      {"rf64_with_a_list_after_the_data.wav", Rf64Wave(0, {}, list("INFO", {RiffChunk("INAM", {'a', 'b'})}))},
  };
}

// An MPEG Layer III WAVE file (format tag 0x55, 44.1 kHz) whose 'data'
// chunk holds `frames`: MPEG frames as an MP3 file holds them.
inline Bytes MpegWave(uint16_t channels, const Bytes& frames) {
  // The format's fields, then the MPEG ones: id, flags, frame size, frames
  // per block, codec delay.
  Bytes fmt = {0x55, 0,    uint8_t(channels),
               0,    0x44, 0xAC,
               0,    0,    0,
               0,    0,    0,
               36,   0,    0,
               0,    12,   0,
               1,    0,    2,
               0,    0,    0,
               0,    0,    0xA1,
               1,    1,    0,
               0x71, 5};
  return RiffWave({RiffChunk("fmt ", fmt), RiffChunk("fact", U32s({0})), RiffChunk("data", frames)});
}

// MPEG Layer III files whose sound data holds no frame the decoder can
// decode: no data, zeros, a lone frame header, frames cut short, headers of
// no legal frame. In WAVE files, and bare (".mp3").
inline std::vector<std::pair<std::string, Bytes>> DamagedMpegFiles() {
  // A frame header: MPEG 1 Layer III, 128 kbit/s, 44.1 kHz, mono; its frame
  // takes 417 bytes.
  const Bytes header = {0xFF, 0xFB, 0x90, 0xC4};
  auto frame = [&](uint8_t byte2, uint8_t byte3, size_t bodyBytes) {
    Bytes b = {0xFF, byte2, byte3, 0xC4};
    b.resize(4 + bodyBytes);
    return b;
  };
  Bytes headersOnly;
  for (int i = 0; i < 100; ++i) headersOnly.insert(headersOnly.end(), header.begin(), header.end());
  Bytes noise(600);
  uint32_t x = 12345;
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245 + 12345) >> 24);
  const std::vector<std::pair<std::string, Bytes>> data = {
      {"four_zero_bytes", Bytes(4, 0)},
      {"no_data", {}},
      {"zeros", Bytes(1000, 0)},
      {"lone_frame_header", header},
      {"frame_cut_short", frame(0xFB, 0x90, 100)},
      {"headers_without_frames", headersOnly},
      {"bitrate_index_15", frame(0xFB, 0xF0, 413)},
      {"sample_rate_index_3", frame(0xFB, 0x9C, 413)},
      {"reserved_layer", frame(0xF9, 0x90, 413)},
      {"noise", noise},
  };
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& [name, bytes] : data) files.push_back({"mpeg_" + name + ".wav", MpegWave(1, bytes)});
  files.push_back({"mpeg_stereo_four_zero_bytes.wav", MpegWave(2, Bytes(4, 0))});
  // Bare, the data must start as MPEG frames do to be taken for MPEG.
  for (const char* name : {"frame_cut_short", "headers_without_frames"})
    for (const auto& [n, bytes] : data)
      if (n == name) files.push_back({"bare_" + n + ".mp3", bytes});
  return files;
}

// An 8SVX file whose 'ANNO' chunk claims -8 bytes: libsndfile steps back
// onto that chunk's header and reads it again, for ever, while it opens the
// file. plughost hands 8SVX files to the library as they are.
inline Bytes AnnoStepsBackSvx() {
  const Bytes vhdr = {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0xAC, 0x44, 1, 0, 0, 1, 0, 0};
  const Bytes body = RiffBody("8SVX", {RiffChunk("VHDR", vhdr, 20, true), RiffChunk("ANNO", {}, 0xFFFFFFF8, true),
                                       RiffChunk("BODY", Bytes(4, 0), 4, true)});
  return RiffChunk("FORM", body, uint32_t(body.size()), true);
}

}  // namespace tw::kit
