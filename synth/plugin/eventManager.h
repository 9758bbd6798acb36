// A small queue of delayed events counted in samples.
//
// A listener queues a malloc'ed data block with a delay; every update ages
// each queued event by the samples counted since the previous update and
// hands the due ones (delay below 1) to their listener, in insertion order.
// The queue owns the records and their data blocks and releases both once
// an event has been handled.
//
// Real-time status: update() allocates nothing; addEvent() appends to a
// vector and may allocate (this product queues nothing at run time).
#pragma once

#include <vector>

class eventListener
{
  public:
    virtual ~eventListener() = default;
    // Called when an event of this listener falls due; the queue frees data
    // afterwards.
    virtual void handleEvent(void* data) = 0;
};

class eventManager
{
  public:
    struct _tEvent
    {
        eventListener* listener = nullptr;
        long delay = 0;       // samples still to wait
        void* data = nullptr; // malloc'ed by whoever queued the event; owned
    };

    eventManager() = default;
    virtual ~eventManager();
    eventManager(const eventManager&) = delete;
    eventManager& operator=(const eventManager&) = delete;

    // With replace, the first queued event of the same listener takes the
    // new delay and data (its old block is freed); otherwise appends.
    virtual void addEvent(eventListener* listener, long delay, void* data, bool replace);
    // Calendar time in seconds.
    virtual long getTicks();
    virtual void update();
    // Ages every event by now - last update and handles the due ones. An
    // event queued by a handler is visited in the same pass.
    virtual void update(long now);

    int eventCount() const { return static_cast<int>(events_.size()); }

  private:
    long lastUpdate_ = 0;
    std::vector<_tEvent> events_;
};
