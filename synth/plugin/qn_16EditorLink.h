// What qn-0's core and part tell the editor, and what the plug-in object
// asks of it. The editor implements this; the core and its part hold it as
// a plain pointer (null while no editor is attached) and only ever store
// values and flags through it: the editor turns them into drawing at its
// next idle call, on its own thread.
#pragma once

class qn_16EditorLink
{
  public:
    virtual ~qn_16EditorLink() = default;
    // A parameter changed on the engine side (no host automation).
    virtual void setParameter(int index, float value) = 0;
    // MIDI arrived for a part: flash the activity light.
    virtual void midiIn(int part) = 0;
    // -1 the panel, 1 the inactive view.
    virtual void viewRequestSet(int view) = 0;
    // True while the editor's window frame exists.
    virtual bool keysRequired() = 0;
};
