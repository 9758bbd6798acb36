// MSynVoiceControl: one ordered voice list of the voice pool (free, playing
// or releasing). A fixed array with shifting removal; position 0 is always
// the oldest entry. Real-time safe: never allocates after construction.
#pragma once

class MSynVoiceControl
{
  public:
    static constexpr int kStorage = 4;
    static constexpr int kListFull = 30;
    static constexpr int kListEmpty = 31;

    explicit MSynVoiceControl(int capacity = kStorage)
        : capacity_(capacity < 0 ? 0 : (capacity > kStorage ? kStorage : capacity))
    {
    }

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int at(int pos) const { return entries_[pos]; }
    void reset(int capacity)
    {
        capacity_ = capacity < 0 ? 0 : (capacity > kStorage ? kStorage : capacity);
        count_ = 0;
    }

    // Appends a voice index; 30 when the list is full.
    int add(int voice)
    {
        if (count_ >= capacity_)
            return kListFull;
        entries_[count_++] = voice;
        return 0;
    }
    // Removes the entry at pos, shifting the later entries forward; 31 when empty.
    int increment(int pos)
    {
        if (count_ <= 0)
            return kListEmpty;
        if (pos < 0 || pos >= count_)
            return 0;
        for (int i = pos; i + 1 < count_; ++i)
            entries_[i] = entries_[i + 1];
        --count_;
        return 0;
    }
    // Removes a voice index wherever it is; nothing when absent.
    void clear(int voice)
    {
        for (int i = 0; i < count_; ++i)
            if (entries_[i] == voice)
            {
                increment(i);
                return;
            }
    }
    bool contains(int voice) const
    {
        for (int i = 0; i < count_; ++i)
            if (entries_[i] == voice)
                return true;
        return false;
    }

  private:
    int count_ = 0;
    int capacity_;
    int entries_[kStorage] = {0, 0, 0, 0};
};
