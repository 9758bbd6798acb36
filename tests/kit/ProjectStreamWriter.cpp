/*
 * Appends project data to one growing byte buffer, strictly forwards: nothing already written is
 * patched, so a count or length goes out before what it counts. The composite writers call the
 * primitives in stream order and test the file version to decide which fields exist. Class and
 * object tags draw on one index counter, so the order of calls fixes the numbers that
 * back-references use. For a container the calls run BeginContainer, BeginChildren, the children,
 * EndChildren, ContainerTail.
 */
#include "tests/kit/ProjectStreamWriter.h"

#include <cstring>

namespace tw::kit {

namespace {
bool IsControlObClass(const std::string& cls) {
  for (const char* c : {"control_ob", "control_ob_bitmap", "control_ob_bitmap_tinted", "control_ob_bitmap_joystick",
                        "control_ob_text", "control_ob_list"})
    if (cls == c) return true;
  return false;
}
}  // namespace

void ProjectStreamWriter::U16(uint16_t v) {
  m_bytes.push_back(static_cast<uint8_t>(v));
  m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void ProjectStreamWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ProjectStreamWriter::Count(uint32_t n) {
  // 0xFFFF is the escape mark, so 65535 itself needs the long form: FF FF, then FF FF 00 00.
  if (n < 0xFFFF) {
    U16(static_cast<uint16_t>(n));
  } else {
    U16(0xFFFF);
    U32(n);
  }
}

void ProjectStreamWriter::Text(const std::string& s) {
  const size_t n = s.size();
  // A length byte of FF announces a 16-bit length, and FFFF there a 32-bit one: 300 characters
  // start FF 2C 01. The 16-bit form stops short of FFFE because MFC archives use that value to
  // mark a wide-character string.
  if (n < 0xFF) {
    U8(static_cast<uint8_t>(n));
  } else if (n < 0xFFFE) {
    U8(0xFF);
    U16(static_cast<uint16_t>(n));
  } else {
    U8(0xFF);
    U16(0xFFFF);
    U32(static_cast<uint32_t>(n));
  }
  m_bytes.insert(m_bytes.end(), s.begin(), s.end());
}

uint32_t ProjectStreamWriter::NewObject(const std::string& className, uint16_t schema) {
  // 0 can mean "not seen yet" because the counter starts at 1.
  uint32_t classIndex = 0;
  for (const auto& [name, index] : m_classes) {
    if (name == className) classIndex = index;
  }
  // A new class takes an index of its own before its object does. On a fresh writer the first CUG
  // is class 1 and object 2; a second one writes the tag 0x8001 and becomes object 3. The schema
  // goes out only with the first use of a class.
  if (classIndex == 0) {
    U16(0xFFFF);
    U16(schema);
    U16(static_cast<uint16_t>(className.size()));
    m_bytes.insert(m_bytes.end(), className.begin(), className.end());
    m_classes.emplace_back(className, m_next++);
  } else if (classIndex < 0x7FFF) {
    U16(static_cast<uint16_t>(0x8000 | classIndex));
  } else {
    // The class bit moves to the top of the 32-bit value here, since 7FFF is the escape for large
    // indexes.
    U16(0x7FFF);
    U32(0x80000000u | classIndex);
  }
  return m_next++;
}

// The index is written unchecked, so it may name an object that does not exist. The high bit stays
// clear, which tells a back-reference from a class tag; index 0 gives the same bytes as Null.
void ProjectStreamWriter::Ref(uint32_t objectIndex) {
  if (objectIndex < 0x7FFF) {
    U16(static_cast<uint16_t>(objectIndex));
  } else {
    U16(0x7FFF);
    U32(objectIndex);
  }
}

uint32_t ProjectStreamWriter::WritePin(const PinSpec& p) {
  const std::string& c = p.cls;
  // The index is taken before any field is written, so a partner or other object nested in this
  // pin gets a higher one.
  const uint32_t self = NewObject(c, c == "CPlug2" ? 2 : 1);
  I16(p.index);
  Text(p.value);
  if (m_version > 35) {
    Count(static_cast<uint32_t>(p.wireRefs.size()));
    for (uint32_t w : p.wireRefs) Ref(w);
  }
  if (c == "CPlugNameable" || c == "CPlugIO2" || c == "CPlugControled") Text(p.name);
  if (c == "CPlugIO2") {
    U16(p.ioDirection);
    // A partner given in full wins over partnerRef. It is written recursively at this very point,
    // tag and all fields, before this pin's own datatype follows.
    if (p.partnerNew) {
      WritePin(*p.partnerNew);
    } else if (p.partnerRef) {
      Ref(p.partnerRef);
    } else {
      Null();
    }
    if (m_version >= 94962) U16(p.ioDatatype);
  } else if (c == "CPlugControled") {
    I32(p.direction);
    I32(p.datatype);
    Text(p.extension);
  } else if (c.rfind("CPlugFeature", 0) == 0) {
    // The prefix test takes in the whole CPlugFeature family. Their name comes after the feature
    // index, not straight after the wires as in the nameable classes.
    I32(p.direction);
    I32(p.datatype);
    I32(p.featureIndex);
    Text(p.name);
    Text(p.list);
    if (m_version >= 95162) I32(p.flags);
    if (c == "CPlugFeature3") U8(p.relay);
  }
  return self;
}

uint32_t ProjectStreamWriter::WriteModule(const ModuleSpec& m) {
  const uint32_t self = BeginModule(m);
  // BeginModule does not write the pin count, so code that calls the two halves itself must write
  // it here, even when it is 0.
  Count(static_cast<uint32_t>(m.pins.size()));
  for (const PinSpec& p : m.pins) WritePin(p);
  EndModule(m);
  return self;
}

uint32_t ProjectStreamWriter::BeginModule(const ModuleSpec& m) {
  const uint32_t self = NewObject(m.cls, 1);
  if (m_version > 36) DocObPart(m.typeId, m.legacyId);
  return self;
}

void ProjectStreamWriter::EndModule(const ModuleSpec& m) {
  Text(m.title);
  if (m_version <= 7) I32(m.legacyId);
  I16(m.disabled);
  if (m_version > 36) {
    for (int32_t v : m.rect) I32(v);
  }
  // Here the class name picks the extra fields, while the control and sequencer parts below depend
  // on their present flags alone; the spec has to keep the two in agreement.
  if (m.cls == "CPlugin" || m.cls == "CPlugin2") Text(m.addOnId.empty() ? m.typeId : m.addOnId);
  if (m.cls == "CPlugin2" || m.cls == "CUG2")
    for (int32_t v : m.panelRect) I32(v);
  if (IsControlObClass(m.cls)) {
    Null();
    for (int32_t v : m.panelRect) I32(v);
    for (const auto& record : m.controlObRecords)
      for (int32_t v : record) I32(v);
    // The records have no count; -1 stands where the next record's id would be.
    I32(-1);
  }
  if (m.control.present) ControlFields(m.control);
  if (m.sequencer.present) SequencerFields(m.sequencer);
  if (m.oldSequencer.present) OldSequencerFields(m.oldSequencer);
}

void ProjectStreamWriter::OldSequencerFields(const OldSequencerSpec& s) {
  for (int32_t v : s.values) I32(v);
  // -1 asks for the true number, any other value goes out as it is: with three patterns, -1 writes
  // 3 and 1000 writes 1000, followed by the same three patterns.
  I32(s.patternCount != -1 ? s.patternCount : static_cast<int32_t>(s.patterns.size()));
  uint32_t tempo;
  // The float's bit pattern is copied, not its value converted: 120.0f goes out as 0x42F00000,
  // bytes 00 00 F0 42.
  std::memcpy(&tempo, &s.tempo, sizeof tempo);
  U32(tempo);
  for (const SeqPatternSpec& pattern : s.patterns) {
    I32(pattern.count != -1 ? pattern.count : static_cast<int32_t>(pattern.steps.size()));
    for (const SeqStepSpec& step : pattern.steps) {
      for (int32_t v : {step.note, step.velocity, step.modulation, step.reserved}) I32(v);
      if (m_version == 14) I32(0);
    }
  }
  I32(s.mode);
  I32(s.songCount != -1 ? s.songCount : static_cast<int32_t>(s.song.size()));
  for (int32_t e : s.song) I32(e);
}

void ProjectStreamWriter::SequencerFields(const SequencerSpec& s) {
  if (m_version < 18)
    for (int i = 0; i < 4; ++i) I32(0);
  I32(0);
  uint32_t tempo;
  std::memcpy(&tempo, &s.tempo, sizeof tempo);
  U32(tempo);
  I32(s.mode);
  I32(s.songCount != -1 ? s.songCount : static_cast<int32_t>(s.song.size()));
  for (int32_t e : s.song) I32(e);
  if (m_version >= 25) I32(s.currentPattern);
  // The stream holds 32 patterns with no count before them, so the loop must run to 32: given two
  // patterns it fills in 30, and given 40 it drops the last eight.
  for (size_t p = 0; p < 32; ++p) {
    SeqPatternSpec pattern;
    if (p < s.patterns.size()) {
      pattern = s.patterns[p];
    } else if (s.drum) {
      pattern.masks.assign(static_cast<size_t>(s.defaultSteps), 0);
    } else {
      pattern.steps.assign(static_cast<size_t>(s.defaultSteps), SeqStepSpec{});
    }
    const size_t given = s.drum ? pattern.masks.size() : pattern.steps.size();
    I32(pattern.count != -1 ? pattern.count : static_cast<int32_t>(given));
    // A drum step is a single mask word, so the note fields and their version tests are skipped.
    if (s.drum) {
      for (uint32_t m : pattern.masks) U32(m);
      continue;
    }
    for (const SeqStepSpec& step : pattern.steps) {
      for (int32_t v : {step.note, step.velocity, step.modulation, step.reserved}) I32(v);
      // The two tests exclude each other: a step is five words at version 14 and from 23 on, and
      // four otherwise.
      if (m_version >= 23) I32(step.slide);
      if (m_version == 14) I32(0);
    }
  }
}

void ProjectStreamWriter::ControlFields(const ControlSpec& c) {
  if (m_version > 18) {
    if (m_version > 83) I32(c.parameterId);
    // The count sent first may be overridden, but the values that follow are those really held.
    // Value types other than 0, 1 and 3 write the count and no values.
    if (c.valueType == 0) {
      I32(c.count != -1 ? c.count : static_cast<int32_t>(c.ints.size()));
      for (int32_t v : c.ints) I32(v);
    } else if (c.valueType == 1) {
      // The count of the text array itself follows the stored count.
      I32(c.count != -1 ? c.count : static_cast<int32_t>(c.texts.size()));
      Count(static_cast<uint32_t>(c.texts.size()));
      for (const std::string& t : c.texts) Text(t);
    } else if (c.valueType == 3) {
      I32(c.count != -1 ? c.count : static_cast<int32_t>(c.doubles.size()));
      for (double v : c.doubles) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // Low half first, which with U32's byte order makes eight little-endian bytes: 1.0 ends in
        // F0 3F.
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
      }
    } else {
      I32(c.count != -1 ? c.count : 0);
    }
  }
  for (int32_t v : c.panelRect) I32(v);
  if (m_version > 60) Text(c.hint);
}

void ProjectStreamWriter::DocObPart(const std::string& typeId, int32_t legacyId) {
  // Versions 8 to 78 store the number and 79 onwards the text; version 7 and below store neither
  // here, and EndModule writes the legacy id after the title instead.
  if (m_version > 7) {
    if (m_version <= 78) {
      I32(legacyId);
    } else {
      Text(typeId);
    }
  }
  if (m_version < 59) Null();  // the old parent reference
}

uint32_t ProjectStreamWriter::BeginContainer(const std::string& title) {
  ModuleSpec m;
  m.cls = "CContainer";
  m.typeId = "Container";
  m.legacyId = 3;
  m.title = title;
  // The spec has no pins, so a pin count of 0 is written and the module is complete; the child
  // list starts right after it.
  return WriteModule(m);
}

void ProjectStreamWriter::ProjectHeader(const std::string& uniqueId, bool mono, int32_t projectFlags, int32_t programs,
                                        const std::vector<SkinSpec>& skins, const std::vector<EmbeddedFile>& embedded) {
  I32(m_version);
  Count(static_cast<uint32_t>(embedded.size()));
  for (const EmbeddedFile& f : embedded) {
    // Embedded files are tagged objects and use up indexes: two of them take 1 to 3, so objects
    // after the header start higher. Use the returned indexes, not fixed numbers.
    NewObject("imbedded_file", 1);
    Text(f.name);
    I32(static_cast<int32_t>(f.bytes.size()));
    m_bytes.insert(m_bytes.end(), f.bytes.begin(), f.bytes.end());
  }
  Text("");
  I32(0);
  I32(m_copyHostedPlugins ? 1 : 0);
  Text(uniqueId);
  Text("");
  I32(0);
  Text(m_aboutText);
  I32(mono ? 1 : 0);
  I32(m_editorWidth);
  I32(m_editorHeight);
  I32(projectFlags);
  I32(programs);
  Text("");
  Text("");
  Text("");
  I32(static_cast<int32_t>(skins.size()));
  // Above version 58 Skins writes the count once more, so it stands in the stream twice.
  if (!skins.empty()) Skins(skins);
  if (m_version > 95272) U8(0);
}

void ProjectStreamWriter::Skins(const std::vector<SkinSpec>& skins) {
  if (m_version > 58) I32(static_cast<int32_t>(skins.size()));
  for (const SkinSpec& s : skins) Skin(s);
}

void ProjectStreamWriter::Skin(const SkinSpec& skin) {
  Text(skin.name);
  for (const SkinImageSpec& image : skin.images) SkinImage(image);
  // The images go out without a count; this null is what follows the last of them. The styles
  // below are counted, and a null style still counts as one.
  Null();
  Count(static_cast<uint32_t>(skin.styles.size()));
  for (const SkinFontSpec& style : skin.styles) {
    if (style.null)
      Null();
    else
      SkinFont(style);
  }
}

uint32_t ProjectStreamWriter::SkinImage(const SkinImageSpec& image) {
  const uint32_t self = NewObject("CAnimBitmap", 1);
  I32(image.height);
  I32(image.width);
  Text(image.fileName);
  if (m_version >= 95163) I32(image.kind);
  if (m_version >= 94961) {
    // A pngLength of 0 or more replaces the length only; the PNG bytes written stay the same, so
    // the two may disagree.
    I32(static_cast<int32_t>(image.pngLength >= 0 ? image.pngLength : static_cast<int64_t>(image.png.size())));
    m_bytes.insert(m_bytes.end(), image.png.begin(), image.png.end());
  } else {
    const int32_t count = image.rawCount >= 0 ? image.rawCount : static_cast<int32_t>(image.raw.size());
    I32(count);
    I32(0);
    for (uint32_t p : image.raw) U32(p);
  }
  I32(image.segmentCount);
  I32(image.mouseResponse);
  I32(image.handleRangeEnd);
  I32(image.handleRangeStart);
  for (int32_t v : image.handleRect) I32(v);
  I32(image.frameWidth);
  I32(image.frameHeight);
  I32(image.lastFrame);
  I32(image.type);
  if (m_version >= 95061) {
    for (int32_t v : image.padding) I32(v);
  }
  return self;
}

uint32_t ProjectStreamWriter::SkinFont(const SkinFontSpec& style) {
  const uint32_t self = NewObject("SkinFontInfo", 1);
  Text(style.name);
  Text(style.face);
  I32(style.size);
  I32(style.colour);
  if (m_version > 95129) {
    I32(style.background);
    U32(style.flags);
  }
  return self;
}

uint32_t ProjectStreamWriter::WriteIoPin(const std::string& name, uint16_t direction, uint32_t partner,
                                         uint16_t datatype, const std::function<void(uint32_t self)>& wires) {
  // Unlike WritePin, this writes the wire list and the datatype without a version test, so its
  // layout matches WritePin's from version 94962 on.
  const uint32_t self = NewObject("CPlugIO2", 1);
  I16(0);
  Text("");
  // The callback runs in the middle of the pin and gets its index, so wires written there can
  // refer back to a pin whose name and direction are still to come.
  wires(self);
  Text(name);
  U16(direction);
  if (partner)
    Ref(partner);
  else
    Null();
  U16(datatype);
  return self;
}

void ProjectStreamWriter::BeginChildren(uint32_t count) {
  if (m_version <= 9) {
    Count(count);
    return;
  }
  // Versions 10 to 95269 write a 32-bit count, 95270 to 95320 a null and then the count, and later
  // ones the null alone. From 95321 on count is therefore ignored, and the null from EndChildren
  // marks the end of the list.
  if (m_version > 95269) Null();
  if (m_version < 95321) I32(static_cast<int32_t>(count));
}

void ProjectStreamWriter::EndChildren() {
  if (m_version >= 95321) Null();
}

void ProjectStreamWriter::ContainerTail(const ContainerTailSpec& tail) {
  const int32_t v = m_version;
  if (v > 94950)
    for (int32_t x : tail.panelRect) I32(x);
  for (int32_t x : tail.panelWindow) I32(x);
  for (int32_t x : tail.structureWindow) I32(x);
  if (v > 27) {
    for (int32_t x : tail.panelScroll) I32(x);
    for (int32_t x : tail.structureScroll) I32(x);
  }
  if (v > 8) I32(tail.viewFlags);
  if (v > 47) Text(tail.skin);
  // Versions 50 to 95269 have a list here, written empty, and one more number.
  if (v > 49 && v < 95270) {
    Count(0);
    I32(0);
  }
  if (v > 94950) U8(tail.hideSpare);
}

uint32_t ProjectStreamWriter::WritePanelBox2(const std::string& title, const int32_t (&rect)[4]) {
  const uint32_t self = NewObject("CPanelBox2", 1);
  if (m_version > 40) DocObPart("Panel Group", 35);
  Text(title);
  for (int32_t v : rect) I32(v);
  return self;
}

uint32_t ProjectStreamWriter::WritePortal(const std::string& target, const int32_t (&rect)[4], int32_t scrollMode) {
  const uint32_t self = NewObject("CPortal", 1);
  // No version test is needed here for the type: DocObPart chooses between the id 102 and the text
  // itself.
  DocObPart("Sub Panel", 102);
  Text(target);
  for (int32_t v : rect) I32(v);
  if (m_version >= 68) I32(scrollMode);
  return self;
}

void ProjectStreamWriter::GraphicFields(const GraphicSpec& g) {
  // The id is missing up to version 7, so the owner reference then comes straight after the
  // object's tag.
  if (m_version > 7) I32(g.id);
  if (g.ownerRef)
    Ref(g.ownerRef);
  else
    Null();
  for (int32_t v : g.rect) I32(v);
}

uint32_t ProjectStreamWriter::BeginOldLine(const GraphicSpec& g) {
  const uint32_t self = NewObject("CLine", 1);
  GraphicFields(g);
  return self;
}

uint32_t ProjectStreamWriter::WriteOldPanelBox(const GraphicSpec& g, const std::string& caption) {
  const uint32_t self = NewObject("CPanelBox", 1);
  GraphicFields(g);
  Text(caption);
  return self;
}

void ProjectStreamWriter::VstPluginFields(const VstPluginSpec& v) {
  Text(v.library);
  if (m_version > 54) I32(v.uniqueId);
  for (int32_t x : {v.chunkFlag, v.paramCount, v.programCount, v.currentProgram}) I32(x);
  auto block = [this](const std::vector<uint8_t>& bytes) {
    I32(static_cast<int32_t>(bytes.size()));
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  };
  // With the chunk flag set, plug-in state is one block for the whole bank from version 39 on;
  // before that, the loop below writes a block after each program's name.
  if (m_version > 38 && v.chunkFlag) block(v.bankChunk);
  for (int32_t i = 0; i < v.programCount; ++i) {
    // The loop follows programCount, not the vectors, and fills gaps: a count of 3 with one name
    // writes that name and two empty ones, and missing parameter values become 0.0. Entries beyond
    // the count are not written.
    const auto at = static_cast<size_t>(i);
    Text(at < v.programNames.size() ? v.programNames[at] : std::string());
    if (!v.chunkFlag) {
      for (int32_t j = 0; j < v.paramCount; ++j) {
        const float f = at < v.values.size() && static_cast<size_t>(j) < v.values[at].size()
                            ? v.values[at][static_cast<size_t>(j)]
                            : 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
      }
    } else if (m_version < 39) {
      block(at < v.programChunks.size() ? v.programChunks[at] : std::vector<uint8_t>());
    }
  }
  if (m_version > 41) {
    I32(static_cast<int32_t>(v.automation.size()));
    for (int32_t e : v.automation) I32(e);
  }
}

}  // namespace tw::kit
