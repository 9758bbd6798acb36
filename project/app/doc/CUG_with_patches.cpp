/*
 * Moves a module's programs between memory and files, and connects its small selector to the
 * panel. A load or save command settles the path first; a save then passes the block from GetChunk
 * through MakeFxFile to disk, while a load reads the file, lets ParseFxFile locate the chunk and
 * hands it to SetChunk. Modules that answer false to UsesChunkFiles go through their own
 * parameter-file methods instead. Painting, the name menu and the decoration are looked up through
 * the panel's hooks at each use, so a missing panel simply turns them off.
 */
#include "project/app/doc/CUG_with_patches.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "base/Notifier.h"
#include "platform/classlib/Text.h"
#include "platform/vst2/FxFile.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Paths.h"
#include "project/ui/PanelServices.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/generic_parameter.h"

IMPLEMENT_SERIAL(CUG_with_patches, CUG, 1)

namespace vst2 = platform::vst2;

namespace {

// The extra four bytes are the chunk size that follows the header struct, so the chunk itself
// starts at this offset.
constexpr size_t kProgramHeaderBytes = vst2::kFxProgramHeaderSize + 4;  // 60
constexpr size_t kBankHeaderBytes = vst2::kFxBankHeaderSize + 4;        // 160
// Shorter than the 28 bytes ParseFxFile scans: a 25-character name is stored as its first 20
// characters.
constexpr size_t kStoredNameLength = 20;
// The clickable triangle of the selector.
constexpr int32_t kMenuLeft = 118, kMenuTop = 2, kMenuRight = 126, kMenuBottom = 6;

const char* Extension(bool program) { return program ? "fxp" : "fxb"; }
const char* KindName(bool program) { return program ? "program" : "bank"; }

}  // namespace

namespace {
// What the panel showing the module's document does for its selector;
// null without a panel.
const tw::PatchSelectorHooks* PanelHooks(CUG_with_patches* module) {
  // Nothing is cached here, so callers test both the returned table and the single hook they need;
  // either may be null.
  tw::IPanelServices* panel = tw::PanelServicesOf(module);
  return panel ? panel->GetPatchSelectorHooks() : nullptr;
}
}  // namespace

CUG_with_patches::CUG_with_patches(Module_Info* type) : CUG(type), m_selector(this) {}

CUG_with_patches::~CUG_with_patches() = default;

int32_t CUG_with_patches::KeepChunk(std::vector<uint8_t> bytes, void** data) {
  // Replacing the buffer invalidates the pointer from an earlier call, even when the new block is
  // empty. An empty block gives null and length 0, which SaveFxFile takes as nothing to save.
  m_lastChunk = std::move(bytes);
  if (data) *data = m_lastChunk.empty() ? nullptr : m_lastChunk.data();
  return static_cast<int32_t>(m_lastChunk.size());
}

void CUG_with_patches::Init(bool loaded) {
  CUG::Init(loaded);
  if (loaded) return;
  // The frame holds the selector with a title bar of 16 pixels above it.
  for (int32_t kind : {tw::VK_STRUCTURE, tw::VK_PANEL}) {
    const tw::Rect r = GetRect(kind);
    // The top left corner stays where it was: a rectangle at (10, 20) becomes (10, 20, 138, 86),
    // from 128 across and 50 + 16 down.
    SetRect(kind, {r.left, r.top, r.left + kSelectorWidth, r.top + kSelectorHeight + 16});
  }
}

void CUG_with_patches::OnCommand(int32_t id) {
  switch (id) {
    // The empty path makes ResolveFxPath ask the user. For chunk files the result can be dropped,
    // because failures other than a missing path have already been shown through Tell.
    case kCmdLoadBank: LoadProgramOrBank(false, CString()); break;
    case kCmdSaveBank: SaveProgramOrBank(false, CString()); break;
    case kCmdLoadProgram: LoadProgramOrBank(true, CString()); break;
    case kCmdSaveProgram: SaveProgramOrBank(true, CString()); break;
    default: CUG::OnCommand(id); break;
  }
}

void CUG_with_patches::PopulateVisualObject(CVisualOb* frame) {
  CUG::PopulateVisualObject(frame);
  if (frame) m_selector.CreateVisualObject(frame);
}

CVisualOb* CUG_with_patches::AddPatchSelector(CVisualOb* view) {
  const tw::PatchSelectorHooks* hooks = PanelHooks(this);
  if (!hooks || !hooks->addPatchSelector || !view) return view;
  CVisualOb* decorator = hooks->addPatchSelector(this, view);
  return decorator ? decorator : view;
}

CUG_with_patches::SelectorPart::SelectorPart(CUG_with_patches* module)
    : hasOwnerDrawn(static_cast<CUG*>(module), true), m_module(module) {}

void CUG_with_patches::SelectorPart::OnPaint(CVisualOb* host, CDC& dc) {
  const tw::PatchSelectorHooks* hooks = PanelHooks(m_module);
  if (hooks && hooks->paintSelector) hooks->paintSelector(m_module, host, dc);
}

void CUG_with_patches::SelectorPart::OnLButtonUp(CVisualOb* host, unsigned, int x, int y) {
  if (!m_module->GetSelectorError().IsEmpty()) return;
  // This call opens the program list itself when the label was hit; only a hit on the triangle is
  // left for the panel's menu hook.
  if (m_module->OnLButtonUp(x, y) != SelectorHit::ProgramMenu) return;
  const tw::PatchSelectorHooks* hooks = PanelHooks(m_module);
  if (hooks && hooks->showProgramMenu) hooks->showProgramMenu(m_module, host);
}

void CUG_with_patches::NotifyProgramsChanged() { Notify(NC_PROGRAMS, 0); }

void CUG_with_patches::ShowProgramList() {
  tw::DocumentServices(this).OpenView(this, tw::VK_PANEL, GetTitle(), GetProgramCount());
}

void CUG_with_patches::Tell(const CString& text) { tw::DocumentServices(this).ShowMessage(text); }

// --- program and bank files ---------------------------------------------------------------------

bool CUG_with_patches::LoadProgramOrBank(bool program, const CString& path) {
  // The parameter form reports no result, so it counts as done and OnProgramChanged follows it. A
  // chunk load that failed or was cancelled skips that call.
  bool done = true;
  if (UsesChunkFiles())
    done = LoadFxFile(program, path);
  else
    LoadParameterFile(program, path);
  if (done) OnProgramChanged();
  return done;
}

bool CUG_with_patches::SaveProgramOrBank(bool program, const CString& path) {
  if (UsesChunkFiles()) return SaveFxFile(program, path);
  SaveParameterFile(program, path);
  return true;
}

bool CUG_with_patches::ResolveFxPath(const CString& path, const CString& extension, bool reading, CString& full) {
  CString name = path;
  if (name.IsEmpty()) {
    const tw::FxFileBrowser* browse = nullptr;
    // The search starts at this module and climbs through the parents, stopping at the first one
    // with a browser. Parents that are not modules with programs fail the cast and are passed
    // over.
    for (CDocOb* ob = this; ob && !browse; ob = ob->GetParent())
      if (auto* owner = dynamic_cast<CUG_with_patches*>(ob); owner && owner->m_browser) browse = &owner->m_browser;
    if (!browse || !(*browse)(reading, extension, name) || name.IsEmpty()) return false;
  }
  CTonewrightDocBase* doc = GetDocument();
  CTonewrightAppBase* app = doc ? doc->GetApp() : nullptr;
  // Without a document or application the name is used exactly as given.
  full = app ? app->MakeFullPath(name, extension) : name;
  return true;
}

std::vector<uint8_t> CUG_with_patches::MakeFxFile(bool program, const void* chunk, size_t length) {
  const size_t header = program ? kProgramHeaderBytes : kBankHeaderBytes;
  std::vector<uint8_t> file(header + length, 0);
  // Counts what follows the first eight bytes: a program with a 100-byte chunk makes a 160-byte
  // file and stores 152.
  const auto byteSize = static_cast<VstInt32>(file.size() - 8);
  if (program) {
    vst2::FxProgramHeader h;
    h.byteSize = byteSize;
    h.fxMagic = vst2::kFxProgramChunkMagic;
    h.fxID = GetFxId();
    h.fxVersion = GetFxVersion();
    h.numParams = 1;
    const CString name = GetProgramName();
    std::memcpy(h.prgName, name.GetString(),
                std::min<size_t>(static_cast<size_t>(name.GetLength()), kStoredNameLength));
    vst2::encodeFxProgramHeader(h, file.data());
  } else {
    vst2::FxBankHeader h;
    h.byteSize = byteSize;
    h.fxMagic = vst2::kFxBankChunkMagic;
    h.fxID = GetFxId();
    h.fxVersion = GetFxVersion();
    h.numPrograms = GetNumParams();
    vst2::encodeFxBankHeader(h, file.data());
  }
  vst2::writeBigEndian32(file.data() + header - 4, static_cast<uint32_t>(length));
  // With length 0 the chunk may be null, which memcpy does not accept even for no bytes.
  if (length > 0) std::memcpy(file.data() + header, chunk, length);
  return file;
}

bool CUG_with_patches::ParseFxFile(bool program, const std::vector<uint8_t>& file, CString& programName,
                                   size_t& chunkOffset, size_t& chunkLength, CString& message) {
  const size_t header = program ? kProgramHeaderBytes : kBankHeaderBytes;
  // The kind first (a program file is shorter than a bank header), then
  // the length.
  if (file.size() >= 12) {
    const auto chunkMagic = static_cast<VstInt32>(vst2::readBigEndian32(file.data()));
    const auto fxMagic = static_cast<VstInt32>(vst2::readBigEndian32(file.data() + 8));
    if (chunkMagic != vst2::kFxChunkMagic ||
        fxMagic != (program ? vst2::kFxProgramChunkMagic : vst2::kFxBankChunkMagic)) {
      message = CString("This file is not a ") + KindName(program) + " file (." + Extension(program) + ").";
      return false;
    }
  }
  if (file.size() < header) {
    message = CString("This file is too short to be a ") + KindName(program) + " file.";
    return false;
  }
  const auto fxId = static_cast<int32_t>(vst2::readBigEndian32(file.data() + 16));
  const int32_t own = GetFxId();
  // A file passes when the ids match, when it carries one of the two shared ids, or when this
  // module's own id is kSharedFxId, in which case a file with any id is accepted.
  if (fxId != own && fxId != kBlankFxId && fxId != kSharedFxId && own != kSharedFxId) {
    message = "This file not compatible - " + FourCCToString(fxId);
    return false;
  }
  const auto size = static_cast<int32_t>(vst2::readBigEndian32(file.data() + header - 4));
  // The file holds at least the header by now, so the subtraction cannot wrap. A 170-byte program
  // file may state up to 110 bytes; a smaller size passes too, and the bytes behind the chunk are
  // ignored.
  if (size < 0 || static_cast<uint64_t>(size) > file.size() - header) {
    message = "This file is damaged: its chunk size does not fit the file.";
    return false;
  }
  programName = CString();
  if (program) {
    const char* name = reinterpret_cast<const char*>(file.data() + 28);
    // The scan is bounded because a name filling the whole field has no terminating zero.
    programName = CString(std::string(name, strnlen(name, 28)).c_str());
  }
  chunkOffset = header;
  chunkLength = static_cast<size_t>(size);
  return true;
}

bool CUG_with_patches::SaveFxFile(bool program, const CString& path) {
  CString full;
  if (!ResolveFxPath(path, Extension(program), false, full)) return false;
  void* chunk = nullptr;
  const int32_t length = GetChunk(&chunk, program);
  if (length <= 0 || !chunk) {
    Tell("Save Disabled by plugin");
    return false;
  }
  // The block belongs to the module and lasts only until the next GetChunk. MakeFxFile asks for
  // the ids and the program name before it copies the block, so overrides of those getters must
  // not call GetChunk.
  const std::vector<uint8_t> bytes = MakeFxFile(program, chunk, static_cast<size_t>(length));
  const std::string native = platform::ResolveStoredPath(platform::Cp1252ToUtf8(full.str()));
  std::string error;
  if (!platform::WriteFileAtomically(native, bytes, &error)) {
    Tell("Couldn't open file.\n");
    return false;
  }
  return true;
}

bool CUG_with_patches::LoadFxFile(bool program, const CString& path) {
  CString full;
  if (!ResolveFxPath(path, Extension(program), true, full)) return false;
  std::string native = platform::ResolveStoredPath(platform::Cp1252ToUtf8(full.str()));
  // When no entry matches without regard to case, the path stays as it was and the open below
  // reports the failure.
  if (std::optional<std::string> found = platform::FindFileNoCase(native)) native = *found;

  // The chunk size is an int32: a longer file cannot be one of ours, and is
  // not read into memory.
  std::error_code ec;
  const uintmax_t fileSize = std::filesystem::file_size(native, ec);
  std::ifstream in(native, std::ios::binary);
  // A failed file_size returns the largest possible value, so ec must be tested before fileSize is
  // used.
  if (ec || !in) {
    Tell("Couldn't open file.\n");
    return false;
  }
  if (fileSize > kBankHeaderBytes + 0x7FFFFFFFull) {
    Tell("This file is damaged: its chunk size does not fit the file.");
    return false;
  }
  std::vector<uint8_t> file(static_cast<size_t>(fileSize));
  // An empty file skips the read and goes on to ParseFxFile, which refuses it as too short. A file
  // that shrank since it was measured fails here.
  if (!file.empty() && !in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()))) {
    Tell("Couldn't open file.\n");
    return false;
  }

  CString name, message;
  size_t offset = 0, length = 0;
  if (!ParseFxFile(program, file, name, offset, length, message)) {
    Tell(message);
    return false;
  }
  // The stored name goes first (the chunk may carry a longer one); it is
  // put back when the chunk is refused, so a failed load changes nothing.
  const CString oldName = program ? GetProgramName() : CString();
  if (program) SetProgramName(name);
  // The pointer leads into the local file buffer, so SetChunk must copy whatever it keeps before
  // it returns.
  if (!SetChunk(file.data() + offset, length, program)) {
    if (program) SetProgramName(oldName);
    Tell(CString("The programs in this file could not be read."));
    return false;
  }
  return true;
}

// --- the program selector ---------------------------------------------------------------------

CString CUG_with_patches::GetSelectorText() {
  generic_parameter* name = FindParameter("Program Name", false);
  generic_parameter* number = FindParameter("Program", false);
  if (!name || !number) return CString();
  char text[400];
  // The parameter counts from 0: the value 4 with the name Bass gives "  5 Bass". Text beyond 399
  // characters is cut.
  std::snprintf(text, sizeof text, "%3d %s", StringToInt(number->GetValueAsText(), 10) + 1,
                name->GetValueAsText().GetString());
  return text;
}

CUG_with_patches::SelectorHit CUG_with_patches::OnLButtonUp(int32_t x, int32_t y) {
  // The right and bottom edges are outside the label, so an empty rectangle matches no point.
  if (x >= m_editLabel.left && x < m_editLabel.right && y >= m_editLabel.top && y < m_editLabel.bottom) {
    ShowProgramList();
    return SelectorHit::ProgramList;
  }
  // Here all four edges count as hits, unlike the label above: a release at (126, 6) still opens
  // the menu.
  if (x >= kMenuLeft && x <= kMenuRight && y >= kMenuTop && y <= kMenuBottom) return SelectorHit::ProgramMenu;
  return SelectorHit::None;
}
