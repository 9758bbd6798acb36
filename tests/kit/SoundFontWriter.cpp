/*
 * Builds a SoundFont 2 image from the inside out: little-endian fields are appended to RiffOut
 * buffers, and each finished buffer is wrapped by riffChunk or riffList, so a size is known before
 * its header is written. SoundFont2::build turns zones into bag and generator records first,
 * because the preset and instrument headers store the bag indices that step yields. The fixture
 * makers fill a SoundFont2 for the caller to build, or build one and then overwrite fields in the
 * image, finding them with riffFind and writing them with putU16.
 */
#include "tests/kit/SoundFontWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tw::kit {

RiffOut& RiffOut::u8(uint8_t v) {
  b.push_back(v);
  return *this;
}
// The low byte goes first, so 0x1234 becomes 34 12; u32 relies on the same order for its two
// halves.
RiffOut& RiffOut::u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
RiffOut& RiffOut::u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
// Copies exactly four characters and no terminator, so the string must have at least four.
RiffOut& RiffOut::id(const char* fourChars) {
  b.insert(b.end(), fourChars, fourChars + 4);
  return *this;
}
// A name of 20 or more bytes fills the field and leaves no terminating zero.
RiffOut& RiffOut::name20(const std::string& s) {
  char n[20] = {};
  std::memcpy(n, s.data(), std::min<size_t>(s.size(), 20));
  b.insert(b.end(), n, n + 20);
  return *this;
}
RiffOut& RiffOut::bytes(const std::vector<uint8_t>& v) {
  b.insert(b.end(), v.begin(), v.end());
  return *this;
}

// The size field counts the data without the pad byte: 5 bytes of data give a size of 5 and a
// chunk of 8 + 5 + 1 = 14 bytes. A walker must add the pad itself, as riffFind does.
std::vector<uint8_t> riffChunk(const char* id, const std::vector<uint8_t>& data) {
  RiffOut o;
  o.id(id).u32(static_cast<uint32_t>(data.size())).bytes(data);
  if (data.size() & 1) o.u8(0);
  return o.b;
}

// The list type is part of the body, so it counts in the size: one 10-byte chunk gives a LIST size
// of 14. The chunks must already carry their headers and padding.
std::vector<uint8_t> riffList(const char* type, const std::vector<std::vector<uint8_t>>& chunks) {
  RiffOut body;
  body.id(type);
  for (const auto& c : chunks) body.bytes(c);
  return riffChunk("LIST", body.b);
}

namespace {

using Out = RiffOut;

// Bags and generators of a list of zone lists (presets or instruments).
void zonesOut(const std::vector<const std::vector<Sf2Zone>*>& owners, uint16_t terminal, Out& bags, Out& gens,
              Out& mods, std::vector<uint16_t>& firstBag) {
  // Both indices count records, not bytes, and are 16 bits wide, so more than 65535 generators or
  // bags in one call would wrap.
  uint16_t bagIndex = 0;
  uint16_t genIndex = 0;
  for (const auto* zones : owners) {
    firstBag.push_back(bagIndex);
    for (const Sf2Zone& z : *zones) {
      // A bag stores only where its generators begin; they end where the next bag's begin. Two
      // zones with 2 and 1 generators, both with a target, give 0 and 3, and the terminal bag
      // gives 5.
      bags.u16(genIndex);
      bags.u16(0);
      ++bagIndex;
      for (const Sf2Gen& g : z.gens) {
        gens.u16(g.oper);
        gens.u16(g.amount);
        ++genIndex;
      }
      // The target follows the zone's own generators because the format wants the instrument or
      // sample ID last. A global zone gets none, which is how a reader tells it apart.
      if (z.target >= 0) {
        gens.u16(terminal);
        gens.u16(static_cast<uint16_t>(z.target));
        ++genIndex;
      }
    }
  }
  firstBag.push_back(bagIndex);  // the terminal record's bag
  // This extra bag closes the last zone's range. The all-zero generator (4 bytes) and modulator
  // (10 bytes) after it are the terminal records of their own lists.
  bags.u16(genIndex);
  bags.u16(0);
  gens.u32(0);
  for (int i = 0; i < 10; ++i) mods.u8(0);
}

}  // namespace

// Nothing is checked here: targets, loop points and links are written as given, so a test can
// describe an inconsistent file directly.
std::vector<uint8_t> SoundFont2::build() const {
  // INFO
  Out ifil;
  ifil.u16(versionMajor);
  ifil.u16(versionMinor);
  std::vector<uint8_t> inam(libraryName.begin(), libraryName.end());
  // The terminating zero counts in the chunk size: "Test Library" gives 13, and riffChunk adds a
  // pad byte after it.
  inam.push_back(0);
  std::vector<uint8_t> isng = {'E', 'M', 'U', '8', '0', '0', '0', 0};
  auto info = riffList("INFO", {riffChunk("ifil", ifil.b), riffChunk("isng", isng), riffChunk("INAM", inam)});

  // sdta: each sample followed by 46 zero frames.
  Out smpl;
  // Starts are in frames, hence the division by 2. With a first sample of 32 frames, the second
  // starts at 32 + 46 = 78.
  std::vector<uint32_t> starts;
  for (const Sf2Sample& s : samples) {
    starts.push_back(static_cast<uint32_t>(smpl.b.size() / 2));
    for (int16_t v : s.data) smpl.u16(static_cast<uint16_t>(v));
    for (int i = 0; i < 46; ++i) smpl.u16(0);
  }
  auto sdta = riffList("sdta", {riffChunk("smpl", smpl.b)});

  // pdta
  Out phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  // These point into the presets and instruments of this object, which stay unchanged during the
  // call.
  std::vector<const std::vector<Sf2Zone>*> presetZones, instZones;
  for (const auto& p : presets) presetZones.push_back(&p.zones);
  for (const auto& i : instruments) instZones.push_back(&i.zones);
  std::vector<uint16_t> presetBags, instBags;
  // Must run before the headers below, which read presetBags and instBags. Each gets one entry per
  // owner plus a final one for the terminal record.
  zonesOut(presetZones, kGenInstrument, pbag, pgen, pmod, presetBags);
  zonesOut(instZones, kGenSampleId, ibag, igen, imod, instBags);
  for (size_t i = 0; i < presets.size(); ++i) {
    phdr.name20(presets[i].name);
    phdr.u16(presets[i].program);
    phdr.u16(presets[i].bank);
    phdr.u16(presetBags[i]);
    phdr.u32(0);
    phdr.u32(0);
    phdr.u32(0);
  }
  // The terminal record's bag index marks the end of the last preset's zones; "EOI" does the same
  // for instruments.
  phdr.name20("EOP");
  phdr.u16(0);
  phdr.u16(0);
  phdr.u16(presetBags.back());
  phdr.u32(0);
  phdr.u32(0);
  phdr.u32(0);
  for (size_t i = 0; i < instruments.size(); ++i) {
    inst.name20(instruments[i].name);
    inst.u16(instBags[i]);
  }
  inst.name20("EOI");
  inst.u16(instBags.back());
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sf2Sample& s = samples[i];
    shdr.name20(s.name);
    shdr.u32(starts[i]);
    // The end is the frame just past the data. Loop points are relative in Sf2Sample but absolute
    // in the file, so the start is added to them as well.
    shdr.u32(starts[i] + static_cast<uint32_t>(s.data.size()));
    shdr.u32(starts[i] + s.loopStart);
    shdr.u32(starts[i] + s.loopEnd);
    shdr.u32(s.sampleRate);
    shdr.u8(s.rootKey);
    shdr.u8(static_cast<uint8_t>(s.correction));
    shdr.u16(s.link);
    shdr.u16(s.type);
  }
  shdr.name20("EOS");
  // With the 20-byte name this fills a 46-byte record, the same size as the sample headers above.
  for (int i = 0; i < 26; ++i) shdr.u8(0);
  auto pdta = riffList("pdta", {riffChunk("phdr", phdr.b), riffChunk("pbag", pbag.b), riffChunk("pmod", pmod.b),
                                riffChunk("pgen", pgen.b), riffChunk("inst", inst.b), riffChunk("ibag", ibag.b),
                                riffChunk("imod", imod.b), riffChunk("igen", igen.b), riffChunk("shdr", shdr.b)});

  Out body;
  body.id("sfbk");
  body.bytes(info);
  body.bytes(sdta);
  body.bytes(pdta);
  return riffChunk("RIFF", body.b);
}

SoundFont2 simpleSoundFont(const std::vector<int16_t>& data, uint32_t loopStart, uint32_t loopEnd, uint8_t rootKey,
                           const std::vector<Sf2Gen>& instrumentGens, uint32_t sampleRate, uint16_t bank,
                           uint16_t program) {
  SoundFont2 sf;
  Sf2Sample s;
  s.name = "one";
  s.data = data;
  s.loopStart = loopStart;
  s.loopEnd = loopEnd;
  s.rootKey = rootKey;
  s.sampleRate = sampleRate;
  sf.samples.push_back(s);
  Sf2Instrument inst;
  inst.name = "one";
  // Target 0 is the only sample; build() appends its ID after the caller's generators.
  inst.zones.push_back({instrumentGens, 0});
  sf.instruments.push_back(inst);
  Sf2Preset p;
  p.name = "one";
  p.bank = bank;
  p.program = program;
  p.zones.push_back({{}, 0});
  sf.presets.push_back(p);
  return sf;
}

SoundFont2 manyInstrumentReferences(int references, int zones) {
  SoundFont2 sf;
  sf.samples = {{"one", std::vector<int16_t>(32, 1000)}};
  sf.instruments = {{"dense", std::vector<Sf2Zone>(static_cast<size_t>(zones), Sf2Zone{{}, 0})}};
  // The zone's target supplies the last reference, so only references - 1 are listed: 3 gives two
  // generators here and one from build(). A count below 1 still gives one reference.
  Sf2Zone many{std::vector<Sf2Gen>(static_cast<size_t>(references > 1 ? references - 1 : 0), {kGenInstrument, 0}), 0};
  sf.presets = {{"many", 0, 0, {many}}};
  return sf;
}

std::vector<uint8_t> overlappingBags(int n) {
  SoundFont2 sf;
  sf.samples = {{"one", std::vector<int16_t>(32, 1000)}};
  sf.instruments = {{"i", std::vector<Sf2Zone>(static_cast<size_t>(n), Sf2Zone{{}, 0})}};
  sf.presets = {{"p", 0, 0, std::vector<Sf2Zone>(static_cast<size_t>(n), Sf2Zone{{}, 0})}};
  // The image starts out valid, with one generator per zone, so index n is the terminal generator
  // and still lies inside the chunk.
  std::vector<uint8_t> image = sf.build();
  // Every bag but the terminal one: odd ones at n, even ones at 0.
  for (const char* id : {"pbag", "ibag"}) {
    const size_t at = static_cast<size_t>(riffFind(image, id)) + 8;
    // A bag record is 4 bytes with the generator index first. For n = 4 the bags become 0, 4, 0,
    // 4, and the terminal bag keeps 4.
    for (int i = 0; i < n; ++i) putU16(image, at + 4 * static_cast<size_t>(i), static_cast<uint16_t>(i % 2 ? n : 0));
  }
  return image;
}

// The chunk must exist in the image, and indices must not outnumber its records, or the writes run
// into the bytes that follow.
void putBagModulators(std::vector<uint8_t>& image, const char* bags, const std::vector<uint16_t>& indices) {
  const size_t at = static_cast<size_t>(riffFind(image, bags)) + 8;
  for (size_t i = 0; i < indices.size(); ++i) putU16(image, at + 4 * i + 2, indices[i]);
}

// The frame that would close the cycle is left out, so looping the whole vector repeats smoothly:
// length 4 at peak 16000 gives 0, 16000, 0, -16000. A length of 0 or less gives an empty vector.
std::vector<int16_t> oneCycleSine(int length, int16_t peak) {
  std::vector<int16_t> v(static_cast<size_t>(length > 0 ? length : 0));
  for (int i = 0; i < length; ++i)
    v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(peak * std::sin(2.0 * M_PI * i / length)));
  return v;
}

std::vector<uint8_t> sfpFromSf2(const std::vector<uint8_t>& sf2) {
  std::vector<uint8_t> v = sf2;
  // Only the tag at 0 and the form type at 8 change; the size between them stays. An image under
  // 12 bytes comes back as it was.
  if (v.size() >= 12) {
    std::memcpy(v.data(), "sfp ", 4);
    const uint8_t words[4] = {1, 0, 0, 0};
    std::memcpy(v.data() + 8, words, 4);
  }
  return v;
}

long riffFind(const std::vector<uint8_t>& image, const char* id) {
  // Walks the tree; every LIST is entered.
  struct Walker {
    const std::vector<uint8_t>& im;
    const char* id;
    // Searches depth first, in file order. A match on a list type returns the offset of the list's
    // header, not of the type word.
    long find(size_t pos, size_t end) {
      while (pos + 8 <= end && pos + 8 <= im.size()) {
        const uint32_t size = getU32(im, pos + 4);
        const bool isList = std::memcmp(&im[pos], "LIST", 4) == 0 || std::memcmp(&im[pos], "RIFF", 4) == 0;
        if (std::memcmp(&im[pos], id, 4) == 0) return static_cast<long>(pos);
        if (isList && pos + 12 <= im.size()) {
          if (std::memcmp(&im[pos + 8], id, 4) == 0) return static_cast<long>(pos);
          // The contents begin after the 12 bytes of tag, size and type. The end is cut to the
          // image, so an overstated list size cannot lead the search past it.
          const long inner = find(pos + 12, std::min(im.size(), pos + 8 + size));
          if (inner >= 0) return inner;
        }
        pos += 8 + size + (size & 1);
      }
      return -1;
    }
  } w{image, id};
  return w.find(0, image.size());
}

// Overwrites in place and never grows the image: at() throws std::out_of_range past the end.
void putU16(std::vector<uint8_t>& image, size_t at, uint16_t v) {
  image.at(at) = v & 0xFF;
  image.at(at + 1) = v >> 8;
}

void putU32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  putU16(image, at, v & 0xFFFF);
  putU16(image, at + 2, v >> 16);
}

// Each byte is widened to unsigned before its shift, since a high byte moved up by 24 as an int
// would reach the sign bit.
uint32_t getU32(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint32_t>(image.at(at)) | static_cast<uint32_t>(image.at(at + 1)) << 8 |
         static_cast<uint32_t>(image.at(at + 2)) << 16 | static_cast<uint32_t>(image.at(at + 3)) << 24;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector skips fwrite and leaves an empty file.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so the file is closed even after a short write; its result
  // counts because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace tw::kit
