// GS system effect parameter sets: chorus, delay and reverb (on the common
// base MMidEftGs) and the two-band equaliser. They hold 7-bit values only; a
// macro number loads a whole preset at once, and the modified flag tells an
// owner that a single parameter changed since the last macro. Turning them
// into signal blocks is an owner's job.
#pragma once

#include <cstdint>

// Common base that remembers which macro was loaded last and whether a parameter has changed
// since. Derived classes send their setters through change and end their macroSet with this one.
// Construction only notes the default number; the parameters stay 0 until macroSet loads a row.
class MMidEftGs
{
  public:
    explicit MMidEftGs(uint8_t defaultMacro) : m_defaultMacro(defaultMacro), m_macro(defaultMacro) {}
    virtual ~MMidEftGs() = default;

    // Accepts any number, so the derived versions check the range before they get here. It touches
    // no parameter, only the number and the flag.
    virtual int macroSet(uint8_t m)
    {
        m_macro = m;
        m_modified = 0;
        return 0;
    }

    uint8_t defaultMacroGet() const { return m_defaultMacro; }
    uint8_t macroGet() const { return m_macro; }
    bool modifiedGet() const { return m_modified != 0; }

  protected:
    // Stores v and raises the modified flag when it changes the field.
    int change(uint8_t& field, uint8_t v)
    {
        // Compared before the store, since afterwards the two would be equal. The flag is not
        // lowered here: going from 80 to 64 and back to 80 leaves it raised until the next
        // macroSet.
        if (field != v)
            m_modified = 1;
        field = v;
        return 0;
    }

    // Set at construction and not altered by macroSet, so an owner can return to the default with
    // macroSet(defaultMacroGet()).
    uint8_t m_defaultMacro;
    uint8_t m_macro;
    int m_modified = 0;
};

// Chorus parameters, seven values that match the seven columns of the chorus table. Setters store
// the byte as given, so keeping it within 0..127 is up to the caller.
class MMidEftGsCho : public MMidEftGs
{
  public:
    // Macro 2 stands for the values 0, 8, 80, 3, 19, 0, 0 once it is loaded.
    MMidEftGsCho() : MMidEftGs(2) {}

    int macroSet(uint8_t m) override; // 0..7

    // macroSet goes through these virtual setters too, so an override also sees preset values, at
    // a moment when macroGet still returns the previous number.
    virtual int preLPFSet(uint8_t v) { return change(m_preLPF, v); }
    virtual int fbSet(uint8_t v) { return change(m_feedback, v); }
    virtual int dlySet(uint8_t v) { return change(m_delay, v); }
    virtual int rateSet(uint8_t v) { return change(m_rate, v); }
    virtual int depthSet(uint8_t v) { return change(m_depth, v); }
    virtual int sendLvlToRevSet(uint8_t v) { return change(m_sendToRev, v); }
    virtual int sendLvlToDlySet(uint8_t v) { return change(m_sendToDly, v); }

    uint8_t preLPFGet() const { return m_preLPF; }
    uint8_t fbGet() const { return m_feedback; }
    uint8_t dlyGet() const { return m_delay; }
    uint8_t rateGet() const { return m_rate; }
    uint8_t depthGet() const { return m_depth; }
    uint8_t sendLvlToRevGet() const { return m_sendToRev; }
    uint8_t sendLvlToDlyGet() const { return m_sendToDly; }

  private:
    // Starting from 0 means that setting a parameter to 0 on a new object does not raise the
    // modified flag.
    uint8_t m_preLPF = 0, m_feedback = 0, m_delay = 0, m_rate = 0, m_depth = 0, m_sendToRev = 0,
            m_sendToDly = 0;
};

// Delay parameters, nine values loaded in the order of the setters below. A new column in the
// table needs its setter call in macroSet as well.
class MMidEftGsDly : public MMidEftGs
{
  public:
    // Macro 0 has a center time of 97, both ratios at 1 and only the center level above 0.
    MMidEftGsDly() : MMidEftGs(0) {}

    int macroSet(uint8_t m) override; // 0..9

    virtual int preLPFSet(uint8_t v) { return change(m_preLPF, v); }
    virtual int timeCenterSet(uint8_t v) { return change(m_timeCenter, v); }
    // The ratio is stored as a plain number beside the center time. Changing the center time does
    // not touch either ratio, and no left or right time is worked out here.
    virtual int timeRatioLeftSet(uint8_t v) { return change(m_ratioLeft, v); }
    virtual int timeRatioRightSet(uint8_t v) { return change(m_ratioRight, v); }
    virtual int levelCenterSet(uint8_t v) { return change(m_levelCenter, v); }
    virtual int levelLeftSet(uint8_t v) { return change(m_levelLeft, v); }
    virtual int levelRightSet(uint8_t v) { return change(m_levelRight, v); }
    virtual int feedbackSet(uint8_t v) { return change(m_feedback, v); }
    virtual int sendLevelToRevSet(uint8_t v) { return change(m_sendToRev, v); }

    uint8_t preLPFGet() const { return m_preLPF; }
    uint8_t timeCenterGet() const { return m_timeCenter; }
    uint8_t timeRatioLeftGet() const { return m_ratioLeft; }
    uint8_t timeRatioRightGet() const { return m_ratioRight; }
    uint8_t levelCenterGet() const { return m_levelCenter; }
    uint8_t levelLeftGet() const { return m_levelLeft; }
    uint8_t levelRightGet() const { return m_levelRight; }
    uint8_t feedbackGet() const { return m_feedback; }
    uint8_t sendLevelToRevGet() const { return m_sendToRev; }

  private:
    uint8_t m_preLPF = 0, m_timeCenter = 0, m_ratioLeft = 0, m_ratioRight = 0, m_levelCenter = 0,
            m_levelLeft = 0, m_levelRight = 0, m_feedback = 0, m_sendToRev = 0;
};

// Reverb parameters, five values with the same flag handling as the chorus and delay.
class MMidEftGsRev : public MMidEftGs
{
  public:
    MMidEftGsRev() : MMidEftGs(4) {}

    int macroSet(uint8_t m) override; // 0..7

    // Changes the character alone: the other four values keep what the last macro gave them, and
    // macroGet still returns that macro's number.
    virtual int characterSet(uint8_t v) { return change(m_character, v); }
    virtual int preLPFSet(uint8_t v) { return change(m_preLPF, v); }
    virtual int timeSet(uint8_t v) { return change(m_time, v); }
    virtual int delayFeedbackSet(uint8_t v) { return change(m_delayFeedback, v); }
    virtual int predelayTimeSet(uint8_t v) { return change(m_predelay, v); }

    uint8_t characterGet() const { return m_character; }
    uint8_t preLPFGet() const { return m_preLPF; }
    uint8_t timeGet() const { return m_time; }
    uint8_t delayFeedbackGet() const { return m_delayFeedback; }
    uint8_t predelayTimeGet() const { return m_predelay; }

  private:
    uint8_t m_character = 0, m_preLPF = 0, m_time = 0, m_delayFeedback = 0, m_predelay = 0;
};

// Two-band equaliser settings, kept apart from MMidEftGs because there is no macro to track. The
// setters store the value without comparing it, so an owner gets no sign here that something
// changed.
class MMidEftGsEq
{
  public:
    // During construction the virtual calls reach this class's own init and setters. A subclass
    // that overrides them must call init again itself for its versions to run.
    MMidEftGsEq() { init(); }
    virtual ~MMidEftGsEq() = default;

    // On, both frequencies 0, both gains 64 (flat).
    virtual int init();
    // The byte is kept as it came and not reduced to 0 or 1, so 127 reads back as 127.
    virtual int onOffSet(uint8_t v)
    {
        m_onOff = v;
        return 0;
    }
    virtual int lowFreqSet(uint8_t v)
    {
        m_lowFreq = v;
        return 0;
    }
    virtual int lowGainSet(uint8_t v)
    {
        m_lowGain = v;
        return 0;
    }
    virtual int highFreqSet(uint8_t v)
    {
        m_highFreq = v;
        return 0;
    }
    virtual int highGainSet(uint8_t v)
    {
        m_highGain = v;
        return 0;
    }

    uint8_t onOffGet() const { return m_onOff; }
    uint8_t lowFreqGet() const { return m_lowFreq; }
    uint8_t lowGainGet() const { return m_lowGain; }
    uint8_t highFreqGet() const { return m_highFreq; }
    uint8_t highGainGet() const { return m_highGain; }

  private:
    // init replaces these zeros before the constructor ends, so a new object reads 1, 0, 64, 0,
    // 64.
    uint8_t m_onOff = 0, m_lowFreq = 0, m_lowGain = 0, m_highFreq = 0, m_highGain = 0;
};
