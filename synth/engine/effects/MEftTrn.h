// Control-signal generators of the voices: linear transitions, envelopes and
// the triangle LFO.
//
// Every generator produces one 16-bit level per sample. Levels live in a
// fixed-point accumulator with `shift` fraction bits; the output level is the
// accumulator shifted right (arithmetically) by the shift. The accumulator and
// step are 64-bit so that large shifts (the filter envelope uses 23 bits) and
// large level spans never wrap; levels are saturated to 16 bits where they are
// written, so an out-of-range sum gives the nearest extreme rather than a
// wrapped value.
//
//   MEftTrn       a transition from one level to another over a number of
//                 samples. The first sample is the start level; the generator
//                 keeps stepping until re-assigned (it does not count).
//   MEftTrnEg     delay, attack, hold, decay, sustain and release on MEftTrn.
//   MEftTrnEgVol  the amplitude envelope: levels are attenuation steps
//                 (8 per centibel, 0 full level, 7680 and above silence) and
//                 the attack follows a convex table so the amplitude rises
//                 linearly. It reports when it has become silent.
//   MEftTrnLfo    a triangle around the offset level with an optional start
//                 delay; one cycle is four periods.
//
// Real-time status: assign/generate calls run on the audio thread; they only
// do integer arithmetic. The attack table is built once per process by the
// first MEftTrnEgVol constructed (thread-safe static initialisation).
#pragma once

#include <array>
#include <cstdint>

class MEftTrn
{
  public:
    MEftTrn() = default;
    explicit MEftTrn(long shift) : m_shift(clampShift(shift)) {}
    virtual ~MEftTrn() = default;

    // Moves every level of the generator (a running transition keeps its slope).
    virtual void offsetLevelSet(int16_t offset);

    // Sets up from -> to (offset added to both) over `samples`; returns the
    // start level. samples < 1 keeps the previous step and a count of 0.
    int16_t assign(int16_t from, int16_t to, int16_t offset, long samples);
    void generateReplacing(short* buffer, long n);
    // Adds the levels into the buffer (saturating).
    void generate(short* buffer, long n);

    // Fraction bits, limited to 0..30.
    void shiftSet(long shift) { m_shift = clampShift(shift); }
    int shiftGet() const { return m_shift; }
    int16_t offsetLevelGet() const { return m_offset; }
    int16_t currentLevelGet() const { return m_current; }
    int16_t startLevelGet() const { return m_start; }
    int16_t endLevelGet() const { return m_end; }
    long countGet() const { return m_count; }
    int64_t stepGet() const { return m_step; }
    bool descendingGet() const { return m_descending != 0; }

  protected:
    static int clampShift(long s) { return static_cast<int>(s < 0 ? 0 : s > 30 ? 30 : s); }
    int16_t accLevel() const;
    // Steps the accumulator n > 0 times, writing (Add: adding) the levels;
    // returns the last level.
    template <bool Add> int16_t run(short* buffer, long n);

    int m_descending = 0;
    long m_count = 0;
    int64_t m_acc = 0;
    int64_t m_step = 0;
    int16_t m_offset = 0;
    int16_t m_current = 0;
    int m_shift = 0;
    int16_t m_start = 0;
    int16_t m_end = 0;
};

class MEftTrnEg : public MEftTrn
{
  public:
    MEftTrnEg() = default;
    explicit MEftTrnEg(long shift) : MEftTrn(shift) {}

    // The sustain lies `depth` from the peak towards the start.
    void assign(int16_t start, int16_t peak, int16_t offset, long delay, long attack, long hold, long decay,
                int16_t depth);
    // Release from the current level back to the start level over max(n, 1).
    void assignRelease(long n);

    virtual void generateReplacing(short* buffer, long n);
    // Returns 1 once the release has ended; the level then holds at the
    // release's end level.
    virtual int generateReplacingRelease(short* buffer, long n);

    int16_t sustainLevelGet() const { return m_sustain; }
    long delayCountGet() const { return m_delay; }
    long attackCountGet() const { return m_attack; }
    long holdCountGet() const { return m_hold; }
    long decayCountGet() const { return m_decay; }
    long releaseCountGet() const { return m_release; }

  protected:
    void fill(short* buffer, long n, int16_t level);
    // Sets up what follows the delay, the attack or the hold.
    void afterDelay();
    void afterAttack();
    void afterHold();
    // Runs the release transition; shared by the amplitude envelope.
    int releaseRun(short* buffer, long n);
    virtual void attackRun(short* buffer, long n) { MEftTrn::generateReplacing(buffer, n); }

    long m_delay = 0;
    long m_attack = 0;
    long m_hold = 0;
    long m_decay = 0;
    long m_release = 0;
    int16_t m_sustain = 0;
    int16_t m_startLevel = 0;
    int16_t m_peak = 0;
};

class MEftTrnEgVol : public MEftTrnEg
{
  public:
    static constexpr int kSilence = 7680;

    MEftTrnEgVol();

    // Starts silent, peaks at full level (0) and sustains at `sustain`.
    void assign(int16_t offset, long delay, long attack, long hold, long decay, int16_t sustain);

    void generateReplacing(short* buffer, long n) override;
    int generateReplacingRelease(short* buffer, long n) override;

    bool finished() const { return m_finished != 0; }
    // Of the levels the last generate call wrote, the first of those from
    // which the envelope is silent for good (the call's length while it is
    // not finished). The same sample whatever the lengths of the calls.
    long silentFromGet() const { return m_silentFrom; }

    // 1281 attenuation steps: the convex attack curve.
    static const std::array<uint16_t, 1281>& shAttackBuffer();
    // The curve as a fraction: clamp(-20 log10((b - a) / b) / 768, 0, 1).
    static float convex(int a, int b);

  protected:
    void attackRun(short* buffer, long n) override;

  private:
    // Sets m_silentFrom for the n levels just written, of which the first
    // `rising` were the delay and the attack.
    void silentFromFind(const short* buffer, long n, long rising);

    int64_t m_attackAcc = 0;
    int64_t m_attackStep = 0;
    int m_finished = 0;
    long m_silentFrom = 0;
};

class MEftTrnLfo : public MEftTrn
{
  public:
    enum State
    {
        Off = 0,
        Delay = 1,
        FirstQuarter = 2,
        MiddleHalf = 3,
        LastQuarter = 4
    };

    MEftTrnLfo() = default;
    explicit MEftTrnLfo(long shift) : MEftTrn(shift) {}

    void initialize();
    // Samples per quarter cycle (limited so a half cycle still fits an int).
    void periodSet(long samples)
    {
        m_period = static_cast<int>(samples < 0 ? 0 : samples > (1L << 29) ? (1L << 29) : samples);
    }
    void delaySet(long samples) { m_delayLen = static_cast<int>(samples); }
    void depthSet(int16_t depth);
    void update();
    void phaseSwitch();
    void offsetLevelSet(int16_t offset) override;

    void generate(short* buffer, long n);
    void generateReplacing(short* buffer, long n);

    int stateGet() const { return m_state; }
    bool running() const { return m_state != Off; }
    int periodGet() const { return m_period; }
    int delayGet() const { return m_delayLen; }
    int64_t depthStepGet() const { return m_depthStep; }

  private:
    void cycleStart(int state);
    template <bool Add> void run(short* buffer, long n);

    int m_state = Off;
    int m_counter = 0;
    int m_phaseLength = 0;
    int m_period = 0;
    int m_delayLen = 0;
    int64_t m_depthStep = 0;
};
