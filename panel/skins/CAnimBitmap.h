// CAnimBitmap: a skin image with frame geometry (knob strips, sliders,
// buttons, bar graphs, the background, the group-box lines).
//
// The pixels, their loading and drawing are CSkinBitmap's; this class adds
// the geometry of AnimDescription.h, read from the image's ".txt"
// description or from a project stream. Images are shared: the skin that
// found an image and every control that draws it hold a SkinImage
// (shared_ptr); the image goes when the last holder lets go, and a skin's
// image list keeps each image for as long as the skin lives.
//
// Stream form (reading only; writing throws): the CSkinBitmap part, then
// int32 segment count, mouse response, handle range end, handle range
// start, the handle rectangle (4 x int32), the frame size (2 x int32), the
// last frame, the type, and from file version 95061 on the paddings left,
// right, top, bottom. The geometry is clamped to the image afterwards.
//
// Threads: GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "panel/skins/AnimDescription.h"
#include "panel/skins/CSkinBitmap.h"

class CAnimBitmap : public CSkinBitmap {
  DECLARE_SERIAL(CAnimBitmap)
public:
  static constexpr int32_t kFirstVersionWithPadding = 95061;

  CAnimBitmap();
  // key: the image's name in its skin (file name without extension);
  // kind 1: an 8-bit grey mask image.
  CAnimBitmap(const CString& key, int32_t kind);

  // Reads the description beside path (a file system path, UTF-8) when
  // there is one, loads the image with the description's transparent pixel
  // and computes the frames. True when the image could not be loaded.
  bool ReadDescription(const std::string& path);

  void Serialize(CArchive& ar) override;

  const tw::AnimDescription& Geometry() const { return m_geometry; }
  int32_t GetType() const { return m_geometry.type; }
  int32_t GetMouseResponse() const { return m_geometry.mouseResponse; }
  int32_t GetSegmentCount() const { return m_geometry.segmentCount; }
  int32_t GetLastFrame() const { return m_geometry.lastFrame; }
  int32_t GetFrameWidth() const { return m_geometry.frameWidth; }
  int32_t GetFrameHeight() const { return m_geometry.frameHeight; }
  // left, top, right, bottom
  const int32_t* GetHandleRect() const { return m_geometry.handleRect; }
  void GetHandleRange(int32_t& start, int32_t& end) const {
    start = m_geometry.handleRangeStart;
    end = m_geometry.handleRangeEnd;
  }
  void GetPaddedSize(int32_t& width, int32_t& height) const { m_geometry.GetPaddedSize(width, height); }
  void GetFrameOrigin(int32_t& x, int32_t& y) const {
    x = m_geometry.paddingLeft;
    y = m_geometry.paddingTop;
  }
  // Background images: the "tiled" mark (mouse response 0).
  bool IsTiled() const { return m_geometry.mouseResponse == 0; }

private:
  tw::AnimDescription m_geometry;
};

namespace tw {
using SkinImage = std::shared_ptr<CAnimBitmap>;
// Registers CSkinBitmap and CAnimBitmap by their class names.
void RegisterSkinImageClasses();
}  // namespace tw
