/*
 * Reads the part of a project stream that comes before the root container, choosing each field by
 * the stored version. Everything goes first into a local record and a local file list, which reach
 * the caller only after the last field has been read, so an exception leaves the caller's header
 * and list as they were. Fields the caller has no use for are still read, because only reading
 * them moves the archive on to the next one.
 */
#include "project/app/ProjectHeader.h"

#include <algorithm>
#include <cstdio>

#include "platform/classlib/CArchive.h"
#include "project/ui/SkinCatalogue.h"
#include "project/app/imbedded_file.h"

namespace tw {

namespace {
int32_t ReadInt(CArchive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

CString ReadText(CArchive& ar) {
  CString t;
  ar >> t;
  return t;
}
}  // namespace

// The stored number counts hundredths: 95800 is shown as V958.00.
std::string NewerVersionMessage(int32_t version) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Load Cancelled.  File created by a newer version of Tonewright (V%.2f). See Tonewright web site for "
                "latest version.",
                version * 0.01);
  return text;
}

HeaderResult ReadProjectHeader(CArchive& ar, ProjectHeader& h, bool fullMode, std::vector<imbedded_file*>& files,
                               std::string& message, ISkinCatalogue* skins) {
  const int32_t v = ReadInt(ar);
  if (v > kNewestFileVersion) {
    message = NewerVersionMessage(v);
    return HeaderResult::NewerVersion;
  }
  // A negative version would fail every "v >" test below and be read as the oldest layout, so it
  // is refused as a bad schema.
  if (v < 0) AfxThrowArchiveException(CArchiveException::badSchema);
  ProjectHeader r;  // filled here, handed over only when complete
  r.fileVersion = v;
  std::vector<imbedded_file*> read;
  try {
    if (v > 82) {
      ar.ReadOwnedObjectList(read, RUNTIME_CLASS(imbedded_file));
      // A null entry (a damaged list) is no file: it is not handed on.
      read.erase(std::remove(read.begin(), read.end(), nullptr), read.end());
    }
    // The text is thrown away; the call only moves the archive past it.
    if (v > 15 && v < 49) ReadText(ar);
    if (v > 20 && v < 48) {
      uint8_t block[60];
      for (int i = 0; i < 3; ++i) ar.ReadExact(block, sizeof block);
    }
    CString first = ReadText(ar);
    if (fullMode) r.firstText = first;
    if (v > 8) {
      const int32_t a = ReadInt(ar);
      if (fullMode) r.flagA = a != 0;
    }
    if (v > 19 && v < 94960) ReadInt(ar);
    // The plug-in keeps this one too: its hosted plug-ins follow it.
    if (v > 44) r.copyHostedPlugins = ReadInt(ar) != 0;
    if (v > 55) {
      r.uniqueId = ReadText(ar);
      if (v > 61) {
        CString b = ReadText(ar);
        if (fullMode) r.textB = b;
      }
      if (v > 57) {
        r.flagC = ReadInt(ar) != 0;
        r.textD = ReadText(ar);
      }
      if (v > 63) r.mono = ReadInt(ar) != 0;
      if (v > 56) {
        // A stored width of 0 or -5 becomes 1, and 20000 becomes 16384.
        r.editorWidth = std::clamp<int32_t>(ReadInt(ar), 1, kMaxEditorSize);
        r.editorHeight = std::clamp<int32_t>(ReadInt(ar), 1, kMaxEditorSize);
      }
      if (v > 68) {
        r.projectFlags = ReadInt(ar);
        r.programCount = std::clamp<int32_t>(ReadInt(ar), 1, kMaxPrograms);
        if (v > 70) r.textE = ReadText(ar);
        if (v > 85) {
          CString f = ReadText(ar);
          if (fullMode) r.textF = f;
        }
        if (v < 94400) ReadText(ar);
        CString product = ReadText(ar);
        if (fullMode) r.product = product;
      }
      r.skinCount = ReadInt(ar);
      if (r.skinCount != 0) {
        // The skins' records have no length of their own: without their
        // reader the rest of the stream cannot be found. A negative count is
        // damaged data.
        if (r.skinCount < 0 || !skins || !skins->ReadProjectSkins(ar, r.skinCount, v))
          AfxThrowArchiveException(CArchiveException::generic);
      }
    }
    if (v > 95272) {
      uint8_t unused = 0;
      ar >> unused;
    }
  } catch (...) {
    // Until the hand-over at the end these objects belong to this function, so a failed read has
    // to delete them before the exception goes on.
    for (imbedded_file* f : read) delete f;
    throw;
  }
  h = r;
  // Appends, so entries the caller already had stay in front.
  files.insert(files.end(), read.begin(), read.end());
  return HeaderResult::Ok;
}

}  // namespace tw
