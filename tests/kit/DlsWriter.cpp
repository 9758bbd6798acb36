#include "tests/kit/DlsWriter.h"

#include <cstring>

namespace tw::kit {

namespace {

struct Out {
    std::vector<uint8_t> b;
    Out& u8(uint8_t v) { b.push_back(v); return *this; }
    Out& u16(uint16_t v) { u8(v & 0xFF); return u8(v >> 8); }
    Out& u32(uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
    Out& id(const char* s) { b.insert(b.end(), s, s + 4); return *this; }
    Out& bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
};

std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& data)
{
    Out o;
    o.id(id).u32(static_cast<uint32_t>(data.size())).bytes(data);
    if (data.size() & 1)
        o.u8(0);
    return o.b;
}

std::vector<uint8_t> list(const char* type, const std::vector<std::vector<uint8_t>>& chunks)
{
    Out body;
    body.id(type);
    for (const auto& c : chunks)
        body.bytes(c);
    return chunk("LIST", body.b);
}

std::vector<uint8_t> info(const std::string& name)
{
    std::vector<uint8_t> text(name.begin(), name.end());
    text.push_back(0);
    return list("INFO", {chunk("INAM", text)});
}

std::vector<uint8_t> wsmpChunk(const DlsWsmp& w)
{
    Out o;
    o.u32(20).u16(w.unityNote).u16(static_cast<uint16_t>(w.fineTune)).u32(static_cast<uint32_t>(w.attenuation));
    o.u32(0).u32(w.loop ? 1 : 0);
    if (w.loop)
        o.u32(16).u32(w.loopType).u32(w.loopStart).u32(w.loopLength);
    return chunk("wsmp", o.b);
}

std::vector<uint8_t> artList(const DlsArtList& a)
{
    std::vector<std::vector<uint8_t>> chunks;
    for (const DlsArtChunk& c : a.chunks) {
        if (!c.otherId.empty()) {
            chunks.push_back(chunk(c.otherId.c_str(), c.otherData));
            continue;
        }
        Out o;
        o.u32(8).u32(static_cast<uint32_t>(c.conns.size()));
        for (const DlsConn& k : c.conns)
            o.u16(k.source).u16(k.control).u16(k.destination).u16(k.transform).u32(static_cast<uint32_t>(k.scale));
        chunks.push_back(chunk(c.level2 ? "art2" : "art1", o.b));
    }
    return list(a.lar2 ? "lar2" : "lart", chunks);
}

}  // namespace

DlsWave DlsWave::pcm16(const std::vector<int16_t>& samples, uint32_t rate)
{
    DlsWave w;
    w.sampleRate = rate;
    w.bits = 16;
    for (int16_t s : samples) {
        w.data.push_back(static_cast<uint8_t>(s & 0xFF));
        w.data.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
    }
    return w;
}

DlsWave DlsWave::pcm8(const std::vector<int8_t>& samples, uint32_t rate)
{
    DlsWave w;
    w.sampleRate = rate;
    w.bits = 8;
    for (int8_t s : samples)
        w.data.push_back(static_cast<uint8_t>(s + 128));
    return w;
}

std::vector<uint8_t> Dls::build() const
{
    std::vector<std::vector<uint8_t>> top;
    if (vers) {
        Out v;
        v.u32(0x00010000).u32(0);
        top.push_back(chunk("vers", v.b));
    }
    Out colh;
    colh.u32(colhCount.value_or(static_cast<uint32_t>(instruments.size())));
    top.push_back(chunk("colh", colh.b));

    std::vector<std::vector<uint8_t>> ins;
    for (const DlsInstrument& in : instruments) {
        Out insh;
        insh.u32(in.regionCount.value_or(static_cast<uint32_t>(in.regions.size())));
        insh.u32((in.drum ? 0x80000000u : 0u) | static_cast<uint32_t>(in.bankMsb) << 8 | in.bankLsb);
        insh.u32(in.program);
        std::vector<std::vector<uint8_t>> rgns;
        for (const DlsRegion& r : in.regions) {
            std::vector<std::vector<uint8_t>> parts;
            Out rgnh;
            rgnh.u16(r.keyLow).u16(r.keyHigh).u16(r.velLow).u16(r.velHigh).u16(0).u16(r.keyGroup);
            parts.push_back(chunk("rgnh", rgnh.b));
            if (r.wsmp)
                parts.push_back(wsmpChunk(*r.wsmp));
            if (r.wave) {
                Out wlnk;
                wlnk.u16(0).u16(0).u32(1).u32(*r.wave);
                parts.push_back(chunk("wlnk", wlnk.b));
            }
            for (const DlsArtList& a : r.arts)
                parts.push_back(artList(a));
            rgns.push_back(list(r.level2 ? "rgn2" : "rgn ", parts));
        }
        std::vector<std::vector<uint8_t>> parts = {chunk("insh", insh.b), list("lrgn", rgns)};
        for (const DlsArtList& a : in.arts)
            parts.push_back(artList(a));
        parts.push_back(info(in.name));
        ins.push_back(list("ins ", parts));
    }
    top.push_back(list("lins", ins));

    std::vector<std::vector<uint8_t>> wvpl;
    std::vector<uint32_t> cues;
    uint32_t offset = 4;  // offsets from the wvpl list data
    for (const DlsWave& w : waves) {
        cues.push_back(offset);
        Out fmt;
        const uint16_t frameBytes = static_cast<uint16_t>(w.channels * (w.bits / 8));
        fmt.u16(w.formatTag).u16(w.channels).u32(w.sampleRate).u32(w.sampleRate * frameBytes).u16(frameBytes).u16(w.bits);
        std::vector<std::vector<uint8_t>> parts;
        if (w.dataBeforeFmt)
            parts.push_back(chunk("data", w.data));
        parts.push_back(chunk("fmt ", fmt.b));
        if (w.wsmp)
            parts.push_back(wsmpChunk(*w.wsmp));
        if (!w.dataBeforeFmt)
            parts.push_back(chunk("data", w.data));
        parts.push_back(info(w.name));
        wvpl.push_back(list("wave", parts));
        offset += static_cast<uint32_t>(wvpl.back().size());
    }
    Out ptbl;
    const uint32_t cueCountOut = cueCount.value_or(static_cast<uint32_t>(waves.size()));
    ptbl.u32(8).u32(cueCountOut);
    for (uint32_t c : cues)
        ptbl.u32(c);
    top.push_back(chunk("ptbl", ptbl.b));
    top.push_back(list("wvpl", wvpl));
    top.push_back(info(libraryName));

    Out body;
    body.id("DLS ");
    for (const auto& c : top)
        body.bytes(c);
    return chunk("RIFF", body.b);
}

}  // namespace tw::kit
