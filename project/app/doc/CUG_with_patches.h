// CUG_with_patches: a module that owns programs.
//
// Such a module keeps numbered programs with names and hands their contents
// out and takes them back as one opaque block, the chunk. The container's
// chunk is the project's patch memory (ProgramChunk.h); the module that
// hosts another plug-in hands out that plug-in's chunk. This class holds
// what they share:
//
//   - the program and chunk operations (virtual; the answers here are those
//     of a module with nothing to save);
//   - the last chunk handed out, which it owns so a host may read it after
//     GetChunk returned (freed by the next GetChunk and by destruction);
//   - saving and loading one program (.fxp) or the whole bank (.fxb) in the
//     published program and bank file form, the chunk stored unchanged:
//
//       offset  size  field        written value (integers big-endian)
//       0       4     chunkMagic   "CcnK"
//       4       4     byteSize     the bytes after this field
//       8       4     fxMagic      "FPCh" (program) or "FBCh" (bank)
//       12      4     version      1
//       16      4     fxID         GetFxId
//       20      4     fxVersion    GetFxVersion
//       24      4     count        program: 1; bank: GetNumParams (128)
//       program: 28   28  prgName  at most 20 characters, rest zero
//                56   4   chunk size, then the chunk from byte 60
//       bank:    28  128  zero, then at 156 the chunk size and from byte
//                         160 the chunk
//
//     Files are written to a temporary name and renamed into place, so a
//     failed save never leaves a damaged or empty file behind. Loading
//     checks the file before anything changes: its length must hold the
//     header, its magic values must name a chunk file of the kind asked
//     for, its fxID must belong to this module (or be the shared ids "TWdt"
//     or four blanks), and the chunk size must fit the bytes that remain.
//     Any failure is told to the user and leaves the programs untouched;
//     the byteSize field is not relied on (older files hold 0 there).
//
// The small program selector that such a module draws in its frame is an
// owner-drawn area (a child window of its own): PopulateVisualObject adds it
// to the module's frame. Its painting and its menu of program names belong
// to the panel, whose services (the module's document's) give them
// together with the program-selector decoration that AddPatchSelector puts
// around a panel view; in a document without a panel the area paints
// nothing and no decoration is made.
//
// Threads: GUI thread (commands, files, the selector). GetChunk and SetChunk
// may also run on the host's thread while the caller holds the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "project/CUG.h"
#include "project/ui/hasOwnerDrawn.h"

class CUG_with_patches;

namespace tw {
// What the panel does for modules with programs.
struct PatchSelectorHooks {
  // A new program-selector decoration for the module holding view (row 1,
  // column 0 of its grid, tab index 0); null when none could be made.
  CVisualOb* (*addPatchSelector)(CUG_with_patches* module, CVisualOb* view) = nullptr;
  // Paints the selector in its area.
  void (*paintSelector)(CUG_with_patches* module, CVisualOb* area, CDC& dc) = nullptr;
  // Pops up the menu of program names at the selector's triangle.
  void (*showProgramMenu)(CUG_with_patches* module, CVisualOb* area) = nullptr;
};

// The file dialog used when a program or bank command has no path: open
// (true) or save dialog for the extension; it fills path and answers false
// when the user cancelled.
using FxFileBrowser = std::function<bool(bool open, const CString& extension, CString& path)>;
}  // namespace tw

class CUG_with_patches : public CUG {
  DECLARE_SERIAL(CUG_with_patches)

public:
  // Menu commands of a module with programs.
  static constexpr int32_t kCmdLoadBank = 34909;
  static constexpr int32_t kCmdSaveBank = 34910;
  static constexpr int32_t kCmdLoadProgram = 34911;
  static constexpr int32_t kCmdSaveProgram = 34912;
  // Size of the program selector in the module frame.
  static constexpr int32_t kSelectorWidth = 128;
  static constexpr int32_t kSelectorHeight = 50;
  // Four-character ids a file may carry to load into any module.
  static constexpr int32_t kSharedFxId = 0x54576474;  // "TWdt"
  static constexpr int32_t kBlankFxId = 0x20202020;   // four blanks

  explicit CUG_with_patches(Module_Info* type = nullptr);
  ~CUG_with_patches() override;

  // --- operations that modules with programs answer -------------------------
  virtual void OnProgramChanged() {}
  // True: program and bank files hold the chunk.
  virtual bool UsesChunkFiles() { return true; }
  // Asks the document for the program list view (kind 128) of the module.
  virtual void ShowProgramList();
  virtual void CopyPatch(int32_t first, int32_t last) { (void)first, (void)last; }
  // The file forms of modules whose programs are not one chunk.
  virtual void SaveParameterFile(bool program, const CString& path) { (void)program, (void)path; }
  virtual void LoadParameterFile(bool program, const CString& path) { (void)program, (void)path; }
  // The four-character id written into and expected in files.
  virtual int32_t GetFxId() { return 0; }
  virtual int32_t GetFxVersion() { return 0; }
  virtual void SetProgramName(const CString& name) { (void)name; }
  virtual CString GetProgramName() { return CString(); }
  // Written as the program count of a bank.
  virtual int32_t GetNumParams() { return 128; }
  // The programs as one block: the current program alone (program true) or
  // the bank. Stores the block's address at *data (it stays valid until the
  // next call or the module's destruction) and returns its length; 0 when
  // there is nothing to save.
  virtual int32_t GetChunk(void** data, bool program) {
    (void)program;
    if (data) *data = nullptr;
    return 0;
  }
  // Takes a block made by GetChunk. True when it was read and applied;
  // false (nothing changed) when it was refused.
  virtual bool SetChunk(const void* data, size_t length, bool program) {
    (void)data, (void)length, (void)program;
    return false;
  }
  virtual int32_t GetProgramCount() { return 128; }

  // --- CDocOb slots ---------------------------------------------------------
  // After creation the module's rectangles fit the program selector.
  void Init(bool loaded) override;
  // "Load Bank", "Save Bank", "Load Inst", "Save Inst" ask the user for a
  // file; other commands go to the module part.
  void OnCommand(int32_t id) override;

  // The module's frame contents, then the program selector's area.
  void PopulateVisualObject(CVisualOb* frame) override;

  // NC_PROGRAMS to the listeners.
  void NotifyProgramsChanged();

  // Wraps view in a program-selector decoration for this module (the
  // panel's services of its document); returns the decoration, or view
  // itself without a panel.
  CVisualOb* AddPatchSelector(CVisualOb* view);
  hasOwnerDrawn& GetSelectorPart() { return m_selector; }

  // --- program and bank files -----------------------------------------------
  // An empty path asks the user for a file first. True when done.
  bool LoadProgramOrBank(bool program, const CString& path);
  bool SaveProgramOrBank(bool program, const CString& path);
  bool SaveFxFile(bool program, const CString& path);
  bool LoadFxFile(bool program, const CString& path);
  // The file's bytes for the given chunk (program or bank form). Also used
  // by the module that hosts another plug-in.
  std::vector<uint8_t> MakeFxFile(bool program, const void* chunk, size_t length);
  // Checks a whole program or bank file and finds its chunk. False with a
  // message for the user when the file is refused.
  bool ParseFxFile(bool program, const std::vector<uint8_t>& file, CString& programName, size_t& chunkOffset,
                   size_t& chunkLength, CString& message);

  // --- the program selector, as the panel draws it --------------------------
  static void GetSelectorSize(int32_t& width, int32_t& height) {
    width = kSelectorWidth;
    height = kSelectorHeight;
  }
  // "%3d %s" with the program number counted from 1 and the program name,
  // when the module has the parameters "Program" and "Program Name"; else
  // empty.
  CString GetSelectorText();
  // A module whose programs cannot be shown (a hosted plug-in that did not
  // load) draws this text in place of the selector, and the selector takes
  // no clicks; empty: the selector is drawn.
  virtual CString GetSelectorError() { return CString(); }
  // A line drawn under the selector (empty: none), such as when the
  // module's library was last replaced.
  virtual CString GetSelectorNote() { return CString(); }
  // Where the painter put the clickable "EDIT" label.
  void SetEditLabelRect(const tw::Rect& r) { m_editLabel = r; }
  enum class SelectorHit { None, ProgramList, ProgramMenu };
  // A mouse release in the selector: on the "EDIT" label the program list
  // opens; on the small triangle at (118..126, 2..6) the panel pops up the
  // menu of program names (choosing entry i sends command 34927 + i).
  SelectorHit OnLButtonUp(int32_t x, int32_t y);

  // The editor's file dialog, installed on the document's root container;
  // a module asks the nearest module with programs up its parent chain
  // that has one. Without one, commands without a path do nothing.
  void SetFileBrowser(tw::FxFileBrowser browser) { m_browser = std::move(browser); }

protected:
  // Keeps bytes as the last chunk (the one handed out before is freed),
  // stores its address at *data and returns its length.
  int32_t KeepChunk(std::vector<uint8_t> bytes, void** data);

private:
  // The selector's area: 128 x 50, paints through the panel's hook, and a
  // release on the "EDIT" label opens the program list, on the triangle
  // the menu of program names.
  class SelectorPart : public hasOwnerDrawn {
  public:
    explicit SelectorPart(CUG_with_patches* module);
    void OnLButtonUp(CVisualOb* host, unsigned flags, int x, int y) override;
    void OnPaint(CVisualOb* host, CDC& dc) override;
    void GetSize(int32_t& width, int32_t& height) override { GetSelectorSize(width, height); }

  private:
    CUG_with_patches* m_module;
  };

protected:
  // The full path for a file of this extension; an empty path asks the user
  // (false when cancelled or when no one can be asked).
  bool ResolveFxPath(const CString& path, const CString& extension, bool reading, CString& full);

private:
  void Tell(const CString& text);

  std::vector<uint8_t> m_lastChunk;
  tw::Rect m_editLabel{};
  tw::FxFileBrowser m_browser;
  SelectorPart m_selector;
};
