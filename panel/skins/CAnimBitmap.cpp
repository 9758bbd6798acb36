/*
 * Joins the pixels of CSkinBitmap with frame geometry, from a description file or a project
 * stream. Either way the pixels come first, because the geometry is fitted to their size.
 */
#include "panel/skins/CAnimBitmap.h"

#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "project/FileVersion.h"

IMPLEMENT_SERIAL(CAnimBitmap, CSkinBitmap, 1)

CAnimBitmap::CAnimBitmap() : CSkinBitmap(CString(), 0) {}

CAnimBitmap::CAnimBitmap(const CString& key, int32_t kind) : CSkinBitmap(key, kind) {}

bool CAnimBitmap::ReadDescription(const std::string& path) {
  tw::AnimDescription d = m_geometry;
  // These fields belong to one description, so values from an earlier read must not carry over.
  d.frameSizeGiven = false;
  d.transparentX = d.transparentY = -1;
  d.ReadFile(path);
  m_geometry = d;
  // The image loader takes the system's 8-bit text for its path.
  if (LoadFile(CString(platform::Utf8ToCp1252(path)), d.transparentX, d.transparentY)) return true;
  // LoadFile answers true on failure, so this point is reached with a known image size.
  m_geometry.ComputeFrames(GetWidth(), GetHeight());
  return false;
}

void CAnimBitmap::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  CSkinBitmap::Serialize(ar);
  tw::AnimDescription& g = m_geometry;
  // The stream holds the range end before its start.
  ar >> g.segmentCount >> g.mouseResponse >> g.handleRangeEnd >> g.handleRangeStart;
  for (int32_t& v : g.handleRect) ar >> v;
  ar >> g.frameWidth >> g.frameHeight >> g.lastFrame >> g.type;
  if (GetArchiveVersion() >= kFirstVersionWithPadding)
    ar >> g.paddingLeft >> g.paddingRight >> g.paddingTop >> g.paddingBottom;
  g.ClampToImage(GetWidth(), GetHeight());
}

namespace tw {
void RegisterSkinImageClasses() {
  RegisterSkinBitmapClass();
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CAnimBitmap));
}
}  // namespace tw
