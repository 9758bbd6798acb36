// ProjectStreamWriter: project streams for tests, written from a compact
// description in code.
//
// The stream is the class library's archive form (little-endian; object
// tags with new classes, classes seen before and back-references sharing
// one index counter from 1; counts and texts in their escaped length
// forms). The writer keeps its own index books, so it can also write
// hostile streams: back-references anywhere, counts that lie, indexes
// that were never defined.
//
// Document classes written whole: modules (CUG, subclasses that add no
// fields, and the add-on modules CPlugin and CPlugin2) with their pins (CPlug2, CPlugNameable, CPlugIO2, CPlugFeature,
// CPlugFeature2/3/4, CPlugGui, CPlugControled), containers, panel group
// boxes, control objects and the graphic objects of very old projects, each field gated by
// the file version as the reader gates it; and the skins a project stores
// (SkinInfo: name, CAnimBitmap images with their CSkinBitmap part and
// frame geometry, SkinFontInfo styles).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw::kit {

struct PinSpec {
  std::string cls = "CPlug2";
  int16_t index = 0;
  std::string value;
  std::vector<uint32_t> wireRefs;  // back-references to wires written before
  // CPlugNameable, CPlugIO2, CPlugControled
  std::string name;
  // CPlugIO2
  uint16_t ioDirection = 2;
  uint32_t partnerRef = 0;              // back-reference, 0 = none
  std::shared_ptr<PinSpec> partnerNew;  // or a partner written here in full
  uint16_t ioDatatype = 5;
  // CPlugFeature family, CPlugControled
  int32_t direction = 0;
  int32_t datatype = 6;
  int32_t featureIndex = -1;
  std::string list;
  int32_t flags = 0;
  uint8_t relay = 0;      // CPlugFeature3
  std::string extension;  // CPlugControled
};

// The fields a panel control (CControl and the Ctl_ classes) writes after
// its module part: parameter id (versions above 83), the values of its value
// type (versions above 18; `count` overrides the number written before
// them, so a stream may claim more or fewer than it holds), the panel
// rectangle and the hint (versions above 60).
struct ControlSpec {
  bool present = false;
  int32_t parameterId = 0;
  int32_t valueType = 3;  // 0 int32, 1 text, 3 double
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
  std::vector<double> doubles;
  int32_t count = -1;  // -1: the number of values given; other values are written as given
  int32_t panelRect[4] = {0, 0, 10, 10};
  std::string hint;
};

// What a pattern sequencer ("CStepSeq2", "CDrumSeq") writes after its
// control fields: the song part, then exactly 32 patterns. Patterns not
// given are written with `defaultSteps` steps of the kind's defaults (note
// 48 velocity 100, or an empty mask). Counts are written as given, so a
// stream may claim more steps or song entries than the arrays hold.
struct SeqStepSpec {
  int32_t note = 48, velocity = 100, modulation = 0, reserved = 1;
  int32_t slide = 0;  // from version 23 on
};
struct SeqPatternSpec {
  int32_t count = -1;  // -1: the number of steps (or masks) given
  std::vector<SeqStepSpec> steps;
  std::vector<uint32_t> masks;
};
struct SequencerSpec {
  bool present = false;
  bool drum = false;
  float tempo = 120.0f;
  int32_t mode = 0;  // nonzero: song mode
  std::vector<int32_t> song = {1};
  int32_t songCount = -1;      // -1: the number of entries given
  int32_t currentPattern = 1;  // from version 25 on
  std::vector<SeqPatternSpec> patterns;
  int32_t defaultSteps = 16;
};

// The older step sequencer document's fields (class "CStepSeq").
struct OldSequencerSpec {
  bool present = false;  // written by WriteModule when set
  int32_t values[4] = {10, 10, 100, 100};
  int32_t patternCount = -1;  // -1: the number of patterns given
  float tempo = 120.0f;
  std::vector<SeqPatternSpec> patterns;  // steps only
  int32_t mode = 0;
  std::vector<int32_t> song;
  int32_t songCount = -1;  // -1: the number of entries given
};

struct ModuleSpec {
  std::string cls = "CUG";
  std::string typeId;     // file versions >= 79
  int32_t legacyId = -1;  // file versions <= 78
  std::vector<PinSpec> pins;
  std::string title;
  int16_t disabled = 0;
  int32_t rect[4] = {0, 0, 20, 20};
  // Add-on modules ("CPlugin", "CPlugin2"): the module id written after the
  // module part (the type id when empty). CPlugin2 and CUG2 (a module that
  // is a panel control) store a panel rectangle after everything else.
  std::string addOnId;
  int32_t panelRect[4] = {0, 0, 0, 0};
  // Panel controls.
  ControlSpec control;
  // Control objects ("control_ob" and its image, list and text classes)
  // write a null linked object and the panel rectangle, then these records
  // (an id and two values each) and the closing id -1.
  std::vector<std::array<int32_t, 3>> controlObRecords;
  // Pattern sequencers (written after the control fields).
  SequencerSpec sequencer;
  OldSequencerSpec oldSequencer;
};

// A container's fields after its child list (where the version has them):
// its rectangle on the parent's panel, its panel and structure window
// rectangles, the two scroll positions, the view flags, the skin name and
// the hide-spare byte.
struct ContainerTailSpec {
  int32_t panelRect[4] = {0, 0, 0, 0};
  int32_t panelWindow[4] = {30, 30, 530, 330};
  int32_t structureWindow[4] = {0, 0, 500, 400};
  int32_t panelScroll[2] = {0, 0};
  int32_t structureScroll[2] = {0, 0};
  int32_t viewFlags = 0;
  std::string skin = "default";
  uint8_t hideSpare = 0;
};

// A graphic object of very old projects ("CGraphicObject" fields).
struct GraphicSpec {
  int32_t id = 0;         // file versions above 7
  uint32_t ownerRef = 0;  // the owning container, 0 = null
  int32_t rect[4] = {0, 0, 0, 0};
};

// A stored skin image ("CAnimBitmap"): the CSkinBitmap part, then the
// frame geometry.
struct SkinImageSpec {
  std::string fileName;  // the image key
  int32_t width = 0;     // the stored size (the PNG data's size wins)
  int32_t height = 0;
  int32_t kind = 0;           // written from version 95163 on
  std::vector<uint8_t> png;   // from version 94961 on: the PNG data
  int64_t pngLength = -1;     // the length written before it (-1: its size)
  std::vector<uint32_t> raw;  // older versions: raw pixels
  int32_t rawCount = -1;      // the count written before them (-1: their number)
  int32_t segmentCount = 5;
  int32_t mouseResponse = -1;
  int32_t handleRangeEnd = 50;
  int32_t handleRangeStart = 0;
  int32_t handleRect[4] = {0, 0, 10, 10};
  int32_t frameWidth = 10;
  int32_t frameHeight = 10;
  int32_t lastFrame = 0;
  int32_t type = 1;
  int32_t padding[4] = {0, 0, 0, 0};  // left, right, top, bottom; from version 95061 on
};

// A stored font style ("SkinFontInfo"); background and flags from version
// 95130 on.
struct SkinFontSpec {
  std::string name;
  std::string face = "Arial";
  int32_t size = 12;
  int32_t colour = 0xFFFFFF;
  int32_t background = -1;
  uint32_t flags = 0;
  bool null = false;  // written as a null reference in the list (damaged)
};

struct SkinSpec {
  std::string name;
  std::vector<SkinImageSpec> images;
  std::vector<SkinFontSpec> styles;
};

// The fields a "VST Plugin" module (Ctl_VST_Plugin) writes after its
// module part, each gated by the file version as the reader gates it.
// Counts are written as given, so a stream may claim more than it holds.
struct VstPluginSpec {
  std::string library;   // the library's file name
  int32_t uniqueId = 0;  // versions above 54
  int32_t chunkFlag = 0;
  int32_t paramCount = 0;    // P
  int32_t programCount = 1;  // N
  int32_t currentProgram = 0;
  std::vector<uint8_t> bankChunk;                   // versions above 38 with the chunk flag
  std::vector<std::string> programNames;            // N names (missing ones are empty)
  std::vector<std::vector<float>> values;           // without the chunk flag: P values per program (missing: 0)
  std::vector<std::vector<uint8_t>> programChunks;  // versions below 39 with the chunk flag
  std::vector<int32_t> automation;                  // versions above 41: controller << 16 | NRPN
};

class ProjectStreamWriter {
public:
  explicit ProjectStreamWriter(int32_t fileVersion) : m_version(fileVersion) {}
  int32_t Version() const { return m_version; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  // Document objects; each returns the object's index.
  uint32_t WriteModule(const ModuleSpec& m);
  uint32_t WritePin(const PinSpec& p);
  // A module in two halves, for pins written by hand in between (after
  // Count(number of pins)): the tag and the CDocOb part, then the fields
  // after the pin list.
  uint32_t BeginModule(const ModuleSpec& m);
  void EndModule(const ModuleSpec& m);
  // The CDocOb part: the module type (a legacy id up to version 78, the
  // type id after) and, before version 59, a null parent reference.
  void DocObPart(const std::string& typeId, int32_t legacyId);
  void ControlFields(const ControlSpec& c);
  void VstPluginFields(const VstPluginSpec& v);
  void SequencerFields(const SequencerSpec& s);
  void OldSequencerFields(const OldSequencerSpec& s);

  // Containers: the module part ("CContainer", type "Container", no pins),
  // the child list's head (the patch memory as a null reference from
  // version 95270 on; a count up to version 95320, in the object-list form
  // up to version 9) and end (a null object from version 95321 on), and
  // the fields after it (no program names where the version has them).
  uint32_t BeginContainer(const std::string& title);
  void BeginChildren(uint32_t count);
  void EndChildren();
  void ContainerTail() { ContainerTail(ContainerTailSpec{}); }
  void ContainerTail(const ContainerTailSpec& tail);

  // The project header of a file of this writer's version (95710 and
  // near it): the version, the embedded files, the plug-in's unique id, the
  // mono flag, a 400 x 300 editor, the project flags (2: outputs pair as
  // stereo), the program count, no product texts and the skins given.
  struct EmbeddedFile {
    std::string name;  // as stored: a Windows path, of which the base name counts
    std::vector<uint8_t> bytes;
  };
  // The editor size and the about text (the header's text D) the next
  // ProjectHeader writes in place of 400 x 300 and "".
  void SetEditorSize(int32_t width, int32_t height) {
    m_editorWidth = width;
    m_editorHeight = height;
  }
  void SetAboutText(const std::string& text) { m_aboutText = text; }
  // The header's flag that has hosted plug-ins load from a copy of their
  // library (off unless set).
  void SetCopyHostedPlugins(bool copy) { m_copyHostedPlugins = copy; }
  void ProjectHeader(const std::string& uniqueId, bool mono, int32_t projectFlags, int32_t programs,
                     const std::vector<SkinSpec>& skins = {}, const std::vector<EmbeddedFile>& embedded = {});

  // The skins after the header's skin count: from version 59 on their own
  // count, then each skin (older versions store exactly one).
  void Skins(const std::vector<SkinSpec>& skins);
  void Skin(const SkinSpec& skin);
  uint32_t SkinImage(const SkinImageSpec& image);
  uint32_t SkinFont(const SkinFontSpec& style);

  // A container IO pin ("CPlugIO2", index 0, no value text): wires(self)
  // writes its wire list (count first); partner 0 writes a null partner.
  uint32_t WriteIoPin(const std::string& name, uint16_t direction, uint32_t partner, uint16_t datatype,
                      const std::function<void(uint32_t self)>& wires);

  // Panel group boxes ("CPanelBox2": from version 41 on with its CDocOb
  // part, type "Panel Group").
  uint32_t WritePanelBox2(const std::string& title, const int32_t (&rect)[4]);
  // A sub-panel ("Sub Panel"): the title of the module it shows, its panel
  // rectangle and, from version 68 on, its scroll mode.
  uint32_t WritePortal(const std::string& target, const int32_t (&rect)[4], int32_t scrollMode);
  // Old graphic objects: the tag of an old line ("CLine") with its graphic
  // fields (the caller writes its two pin references next), and an old
  // panel box ("CPanelBox") whole.
  uint32_t BeginOldLine(const GraphicSpec& g);
  uint32_t WriteOldPanelBox(const GraphicSpec& g, const std::string& caption);
  void GraphicFields(const GraphicSpec& g);

  // Primitives.
  void U8(uint8_t v) { m_bytes.push_back(v); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U16(uint16_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U32(uint32_t v);
  void Count(uint32_t n);
  void Text(const std::string& s);
  // The tag of a new object of a class (a new class, or one seen before);
  // returns the object's index.
  uint32_t NewObject(const std::string& className, uint16_t schema);
  void Ref(uint32_t objectIndex);
  void Null() { U16(0); }
  // The index the next class or object would take.
  uint32_t NextIndex() const { return m_next; }

private:
  int32_t m_editorWidth = 400;
  int32_t m_editorHeight = 300;
  std::string m_aboutText;
  bool m_copyHostedPlugins = false;
  int32_t m_version;
  std::vector<uint8_t> m_bytes;
  std::vector<std::pair<std::string, uint32_t>> m_classes;
  uint32_t m_next = 1;
};

}  // namespace tw::kit
