// The five patch messages between a container's patch memory on the
// document side (CPatchManager, PatchParameter) and its DSP twin
// (dsp_patch_manager, dsp_patch_parameter).
//
//   "init"  document -> DSP, to the manager's handle: int32 DSP id, int32
//           parameter handle, int32 module handle, int32 plug index, int32
//           controller id, value, meta data, then the document stamp
//           with the news slot: int32 generation, int32 program slot in
//           use, the address of the document's tw::ValueNews
//   "ppc"   both ways, to the parameter's handle: flag byte, value
//           (to DSP: 1 = a patch was selected, 0 = an edit, then the
//            document stamp without the news slot;
//            to the document: 1 = the host set it, 0 = a controller or a
//            watched output; values the twin takes itself go to the news
//            slot instead when the document gave one)
//           A reader takes a stamp only when the message holds one.
//   "CCID"  document -> DSP: int32 controller id
//   "meta"  document -> DSP: meta data (list parameters: the enum list)
//   "lern"  DSP -> document: int32 learnt controller id
// Values: float 4 bytes, list value 2 bytes, text as a queue text (int32
// count with terminator, UTF-16 units). Meta data: float lo and hi; list
// and text: a queue text.
//
// Controller ids: 0x02000000 + MIDI controller number, 0x03000000 + RPN,
// 0x04000000 + NRPN; -1 none, -2 learn the next one.
#pragma once

#include <cstdint>

namespace tw {

// A multi-character constant as the compiler of the stored formats made it
// ('ppc' is three characters: ('p' << 16) | ('p' << 8) | 'c').
constexpr int32_t MessageId(const char (&s)[4]) { return (s[0] << 16) | (s[1] << 8) | s[2]; }
constexpr int32_t MessageId(const char (&s)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(s[0]) << 24) | (s[1] << 16) | (s[2] << 8) | s[3]);
}

inline constexpr int32_t kMsgInit = MessageId("init");
inline constexpr int32_t kMsgPatchValue = MessageId("ppc");
inline constexpr int32_t kMsgController = MessageId("CCID");
inline constexpr int32_t kMsgMeta = MessageId("meta");
inline constexpr int32_t kMsgLearn = MessageId("lern");

inline constexpr int32_t kControllerNone = -1;
inline constexpr int32_t kControllerLearn = -2;
inline constexpr int32_t kControllerMidiCc = 0x02000000;
inline constexpr int32_t kControllerRpn = 0x03000000;
inline constexpr int32_t kControllerNrpn = 0x04000000;

// Persistence ids of the patch parameters (PersistenceRegistry.h).
enum : int32_t {
  kPersistPatchList = 0,
  kPersistPatchText = 1,
  kPersistPatchFloat = 6,
  kPersistDspText = 20,
  kPersistDspList = 21,
  kPersistDspFloat = 22,
};

}  // namespace tw
