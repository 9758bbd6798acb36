/*
 * Keeps the parameter table and turns host and editor calls into reads and writes of it,
 * formatting numbers and labels through a unit table indexed by parameter type. A product defines
 * its parameters first and attaches links afterwards, because defining a record resets it. Changes
 * arrive plain or normalised, and an accepted one is pushed to the linked floats straight away.
 * process() advances the sample clock and then the event queue, whose delayed MIDI blocks come
 * back through handleEvent into processMidi.
 */
#include "synth/plugin/pluginCore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{

struct Unit
{
    int32_t reserved; // -1 in every row; nothing reads it
    const char* label;
    enum Display
    {
        Fixed2,
        Integer,
        OnOff,
        Fixed1
    } display;
};

// Row n serves type n, so the order matters: the kType constants in the header point at fixed
// rows, and a row inserted in the middle would shift every later type.
const Unit kUnits[pluginCore::kTypeCount] = {
    {-1, "Cents", Unit::Fixed2},     {-1, "Beats", Unit::Fixed2},   {-1, "", Unit::OnOff},
    {-1, "BPM", Unit::Fixed2},       {-1, "Ct", Unit::Fixed2},      {-1, " ", Unit::Integer},
    {-1, "dB", Unit::Fixed2},        {-1, "Deg", Unit::Fixed2},     {-1, "X-fade", Unit::Fixed2},
    {-1, "", Unit::Fixed2},          {-1, "Hz", Unit::Fixed2},      {-1, "Note", Unit::Fixed2},
    {-1, "", Unit::Fixed2},          {-1, "CC", Unit::Fixed2},      {-1, "Note", Unit::Fixed2},
    {-1, "Meters", Unit::Fixed2},    {-1, "ms", Unit::Fixed2},      {-1, "", Unit::Fixed2},
    {-1, "Octave", Unit::Fixed2},    {-1, "Pan", Unit::Fixed2},     {-1, "%", Unit::Fixed1},
    {-1, "Phase", Unit::Fixed2},     {-1, "Rate", Unit::Fixed2},    {-1, "Ratio", Unit::Fixed2},
    {-1, "Semitones", Unit::Fixed2}, {-1, "Frames", Unit::Integer}, {-1, "Sec", Unit::Fixed2},
    {-1, "Hz", Unit::Fixed2},        {-1, "String", Unit::Fixed2},  {-1, "Chunk", Unit::Fixed2},
};

// dst must hold kTextSize bytes. Longer text is cut to leave room for the terminator: 30
// characters become 23.
void putText(char* dst, const char* src)
{
    size_t n = std::strlen(src);
    if (n >= static_cast<size_t>(qn::kTextSize))
        n = qn::kTextSize - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// printf's %.Nf without the locale; %2.1f pads to two characters.
void fixedText(char* dst, double v, int decimals, int width)
{
    char buf[64];
    if (!std::isfinite(v))
        v = 0.0; // a display never reads "nan" or "inf"
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        p = buf;
    *p = 0;
    char padded[80];
    int len = static_cast<int>(p - buf);
    int pad = width > len ? width - len : 0;
    std::memset(padded, ' ', static_cast<size_t>(pad));
    std::memcpy(padded + pad, buf, static_cast<size_t>(len) + 1);
    putText(dst, padded);
}

void integerText(char* dst, float v)
{
    char buf[32];
    long long i = 0;
    // Casting a float beyond the range of long long is undefined behaviour, so the limit sits just
    // under 2^63 (about 9.22e18). Anything outside it, and NaN, shows as 0; -2.7 shows as -2.
    if (std::isfinite(v) && std::fabs(v) < 9.0e18f)
        i = static_cast<long long>(v); // truncated toward zero
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf - 1, i);
    *p = 0;
    (void)ec;
    putText(dst, buf);
}

} // namespace

// The array is sized from the argument rather than count_, because members initialise in
// declaration order and count_ comes after params_. A negative count gives an empty table, for
// which valid() refuses each index.
pluginCore::pluginCore(int32_t reserved, int32_t count, long version)
    : params_(new tParameter[count > 0 ? count : 0]), logger_(std::make_unique<binaryLogger>()),
      reserved_(reserved), count_(count > 0 ? count : 0), version_(version)
{
    for (int32_t& m : learnMap_)
        m = -1;
    // Not the virtual: derived cores are not built yet.
    pluginCore::setTuning(440.0f);
    logger_->logD(2);
}

pluginCore::~pluginCore() = default;

// Defines or redefines one record. Assigning a fresh tParameter drops the old links and chunk, so
// links must be added after this call. String and chunk types get a zeroed buffer of chunkLen
// bytes; with a length of 0 or less they have none and setParameterChunk refuses them.
void pluginCore::addParameter(int index, const char* name, int type, float min, float max, float def,
                              bool locked, int chunkLen)
{
    if (!valid(index))
    {
        logger_->logD(4, index);
        return;
    }
    logger_->logD(5, index);
    tParameter& p = params_[index];
    p = tParameter{};
    std::strncpy(p.name, name ? name : "", sizeof p.name - 1);
    logger_->logS(6, p.name);
    p.type = type;
    p.locked = locked;
    p.min = min;
    p.max = max;
    p.value = def;
    p.def = def;
    p.defined = true;
    if (type == kTypeString || type == kTypeChunk)
    {
        if (chunkLen > 0)
        {
            p.chunk.assign(static_cast<size_t>(chunkLen), 0);
            p.chunkLen = chunkLen;
        }
    }
    else
    {
        p.chunkLen = 4;
    }
    logger_->logD(14, index);
}

// Stores the pointer only: the target gets its first value at the next change. It must stay alive
// until removeEffectLink drops it, since linksUpdate writes through it unchecked.
void pluginCore::addEffectLink(int index, float* target)
{
    if (valid(index) && target)
        params_[index].links.push_back(target);
}

void pluginCore::removeEffectLink(float* target)
{
    for (int i = 0; i < count_; ++i)
        std::erase(params_[i].links, target);
}

void pluginCore::lockParameter(int index, bool locked)
{
    logger_->logD(10, index, locked);
    if (valid(index))
        params_[index].locked = locked;
}

void pluginCore::linksUpdate(tParameter& p)
{
    for (float* f : p.links)
        *f = p.value;
}

float pluginCore::getParameter(int kind, int index, char* text)
{
    logger_->logD(9, kind, index);
    if (!valid(index) || kind < 0 || kind > 10)
        return -1.0f;
    tParameter& p = params_[index];
    // addParameter accepts any type number, so it is checked before it indexes kUnits; an unknown
    // type shows two decimals and an empty label.
    const bool knownType = p.type >= 0 && p.type < kTypeCount;
    switch (kind)
    {
    case 0:
    {
        if (!text)
            return -1.0f;
        const Unit::Display d = knownType ? kUnits[p.type].display : Unit::Fixed2;
        if (d == Unit::OnOff)
            putText(text, p.value == 0.0f ? "Off" : "On");
        else if (d == Unit::Integer)
            integerText(text, p.value);
        else if (d == Unit::Fixed1)
            fixedText(text, p.value, 1, 2);
        else
            fixedText(text, p.value, 2, 0);
        return 0.0f;
    }
    case 1:
        if (!text)
            return -1.0f;
        // A locked parameter hides its name here, and writePresetFile, which asks for kind 1,
        // stores "(Hidden)" as well.
        putText(text, p.locked ? "(Hidden)" : p.name);
        return 0.0f;
    case 2:
    case 8:
        if (!text)
            return -1.0f;
        putText(text, knownType ? kUnits[p.type].label : "");
        return 0.0f;
    case 3:
        return getParameterNormalized(index);
    case 4:
        return p.value;
    case 5:
        return p.min;
    case 6:
        return p.max;
    case 7:
        return p.def;
    case 9:
        return static_cast<float>(p.type);
    case 10:
        return static_cast<float>(p.chunkLen);
    }
    return -1.0f;
}

float pluginCore::getParameterNormalized(int index)
{
    if (!valid(index))
        return -1.0f;
    const tParameter& p = params_[index];
    // Hosts store these values as text and take NaN or values outside 0..1
    // for garbage: an empty range (a record never defined) reads 0, and the
    // quotient is kept within 0..1.
    double n = 0.0;
    if (p.type == kTypeLogHz)
    {
        // The logarithm needs positive numbers. With 20 to 20000 Hz, 200 gives log(10) /
        // log(1000), about 0.333.
        if (p.min > 0.0f && p.max > p.min && p.value > 0.0f)
        {
            const double lo = std::log(static_cast<double>(p.min));
            n = (std::log(static_cast<double>(p.value)) - lo) / (std::log(static_cast<double>(p.max)) - lo);
        }
    }
    else if (p.max > p.min)
    {
        n = static_cast<double>((p.value - p.min) / (p.max - p.min));
    }
    if (!std::isfinite(n))
        return 0.0f;
    return static_cast<float>(std::clamp(n, 0.0, 1.0));
}

bool pluginCore::setParameterNormalized(int index, float n, bool force)
{
    if (!valid(index))
        return false;
    tParameter& p = params_[index];
    // A record never defined has no value to set, and a value that is not a
    // number would poison it.
    if (!p.defined || !std::isfinite(n))
        return false;
    if (force || !p.locked)
    {
        if (p.type == kTypeLogHz)
        {
            const double lo = std::log(static_cast<double>(p.min));
            const double hi = std::log(static_cast<double>(p.max));
            // The inverse of the logarithmic reading: for 20 to 20000, n = 0.5 gives sqrt(20 *
            // 20000), about 632 Hz, so equal steps of n are equal musical intervals.
            p.value = static_cast<float>(std::exp(lo + n * (hi - lo)));
        }
        else
        {
            p.value = p.min + (p.max - p.min) * n;
        }
    }
    linksUpdate(p);
    return true;
}

bool pluginCore::setParameter(int index, float v, bool force)
{
    logger_->logF(13, static_cast<float>(index), v);
    if (!valid(index))
        return false;
    tParameter& p = params_[index];
    if (!p.defined || !std::isfinite(v))
        return false;
    if (p.locked && !force)
        return false;
    // Decides whether v is plain or normalised. With a maximum of 10, 5 is stored as 5, while 0.5
    // goes on to setParameterNormalized and becomes the middle of the range; with a maximum of
    // 0.5, 0.3 is stored as it is. A maximum of exactly 1 never takes this branch.
    if ((v >= 1.0f && p.max > 1.0f) || (v < 1.0f && p.max < 1.0f))
    {
        p.value = v;
        linksUpdate(p);
        return true;
    }
    if (p.type == kTypeOnOff)
    {
        p.value = v > 0.5f ? 1.0f : 0.0f;
        linksUpdate(p);
        return true;
    }
    return setParameterNormalized(index, v, false);
}

// Types other than string and chunk hold no buffer: the call succeeds and stores nothing. Null
// data clears the buffer.
bool pluginCore::setParameterChunk(int index, void* data)
{
    if (!valid(index))
        return false;
    tParameter& p = params_[index];
    if (p.chunkLen < 0)
        return false;
    if (p.type == kTypeString)
    {
        if (p.chunkLen == 0 || p.chunk.size() != static_cast<size_t>(p.chunkLen))
            return false;
        // Zeroed first so that a shorter text leaves no remains of the old one behind its end, and
        // the last byte is a terminator.
        std::fill(p.chunk.begin(), p.chunk.end(), 0);
        if (data)
        {
            const char* s = static_cast<const char*>(data);
            // Never reads past the chunk's length: the text ends at its
            // terminator or is cut to chunkLen - 1 characters.
            size_t n = strnlen(s, static_cast<size_t>(p.chunkLen));
            if (n >= static_cast<size_t>(p.chunkLen))
                n = static_cast<size_t>(p.chunkLen) - 1;
            std::memcpy(p.chunk.data(), s, n);
        }
        return true;
    }
    if (p.type == kTypeChunk)
    {
        if (p.chunkLen == 0 || p.chunk.size() != static_cast<size_t>(p.chunkLen))
            return false;
        if (data)
            std::memcpy(p.chunk.data(), data, p.chunk.size());
        else
            std::fill(p.chunk.begin(), p.chunk.end(), 0);
        return true;
    }
    return true;
}

int pluginCore::getParameterChunk(int index, void* dst)
{
    if (!valid(index))
        return 0;
    const tParameter& p = params_[index];
    // Plain parameters report a chunkLen of 4 but own no buffer, so they return 0. dst must hold
    // the full chunk.
    if (p.chunkLen < 1 || p.chunk.empty() || !dst)
        return 0;
    std::memcpy(dst, p.chunk.data(), p.chunk.size());
    return static_cast<int>(p.chunk.size());
}

long pluginCore::getVersion()
{
    return version_;
}

void pluginCore::setVersion(long v)
{
    logger_->logD(15, static_cast<int>(v));
    version_ = v;
}

void pluginCore::process(float**, float**, long n)
{
    logger_->logD(11, static_cast<int>(n));
    ticks_ += n;
    eventManager_.update(ticks_);
}

void pluginCore::reset()
{
    logger_->logD(12);
}

void pluginCore::handleEvent(void* data)
{
    if (!data)
    {
        logger_->logD(50);
        return;
    }
    // The block is the one processMidi builds for a delayed message: word 1 is the kind, words 2
    // to 5 the status, channel and two data values. 24 bytes are read, so a shorter block must not
    // be queued.
    int32_t w[6];
    std::memcpy(w, data, sizeof w);
    if (w[1] == 1)
    {
        logger_->logD(8);
        processMidi(w[2], w[3], w[4], w[5], 0);
    }
    else if (w[1] == 0)
    {
        logger_->logD(7);
    }
    else
    {
        logger_->logD(50);
    }
}
