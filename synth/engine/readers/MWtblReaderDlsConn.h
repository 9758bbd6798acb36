// DLS articulation: connection blocks turned into region settings.
//
// "art1" (level 1) and "art2" (level 2) chunks inside "lart"/"lar2" lists
// carry 12-byte connection blocks: source, control, destination, transform
// (u16 each) and a 16.16 scale. A fixed set of (destination, source,
// control) triples is recognised, each mapped to one region field with a
// fixed conversion; all other blocks, and every block with a transform, are
// ignored. There is no run-time modulation matrix. Some mappings act only
// for blocks from "art2".
#pragma once

#include "synth/engine/voices/MSynRegionWtbl.h"

#include <cstdint>

class MWtblReaderDlsConn
{
  public:
    virtual ~MWtblReaderDlsConn() = default;

    void level2Set(bool v) { m_level2 = v; }
    bool isLevel2() const { return m_level2; }
    void routingSet(int32_t v) { m_routing = v; }
    int32_t routingGet() const { return m_routing; }
    void scaleSet(int32_t v) { m_scale = v; }
    int32_t scaleGet() const { return m_scale; }

    // Reads a 12-byte block and finds its routing index (-1: not recognised).
    void connSet(const uint8_t* block);
    // Applies the routed block to a region.
    void regionSet(MSynRegionWtbl* region, float outputRate) const;

    // The routing index of a (destination, source, control, transform), or -1.
    static int32_t route(uint16_t destination, uint16_t source, uint16_t control, uint16_t transform);

  private:
    bool m_level2 = false;
    int32_t m_routing = -1;
    int32_t m_scale = 0;
};

// An articulation holder; part of the record set, not created by the reader.
class MWtblReaderDlsArt
{
  public:
    virtual ~MWtblReaderDlsArt() = default;
    void level2Set(bool v) { m_level2 = v; }
    bool isLevel2() const { return m_level2; }

  private:
    bool m_level2 = false;
};
