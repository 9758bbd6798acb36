// An editor link that records what the core and part tell the editor.
#pragma once

#include <map>

#include "synth/plugin/qn_16EditorLink.h"

namespace qn::test
{
struct FakeEditor : qn_16EditorLink
{
    std::map<int, float> values;
    int midiFlashes = 0;
    int view = 0;
    bool keys = false;
    void setParameter(int index, float value) override { values[index] = value; }
    void midiIn(int) override { ++midiFlashes; }
    void viewRequestSet(int v) override { view = v; }
    bool keysRequired() override { return keys; }
};
} // namespace qn::test
