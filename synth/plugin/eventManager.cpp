/*
 * Holds delayed events that addEvent queues and update counts down and delivers, freeing each data
 * block on replacement, after delivery or at destruction.
 */
#include "synth/plugin/eventManager.h"

#include <cstdlib>
#include <ctime>

eventManager::~eventManager()
{
    for (_tEvent& e : events_)
        std::free(e.data);
}

void eventManager::addEvent(eventListener* listener, long delay, void* data, bool replace)
{
    if (replace)
    {
        for (_tEvent& e : events_)
        {
            if (e.listener == listener)
            {
                // Requeuing the same block must not free it, as the event still uses it.
                if (e.data != data)
                    std::free(e.data);
                e.delay = delay;
                e.data = data;
                return;
            }
        }
    }
    events_.push_back({listener, delay, data});
}

long eventManager::getTicks()
{
    return static_cast<long>(std::time(nullptr));
}

void eventManager::update()
{
    update(getTicks());
}

void eventManager::update(long now)
{
    const long elapsed = now - lastUpdate_;
    for (size_t i = 0; i < events_.size();)
    {
        events_[i].delay -= elapsed;
        if (events_[i].delay < 1)
        {
            // Copied and erased before the call, because the handler may queue events and
            // reallocate the vector; i stays, since the next event slides into its place.
            _tEvent due = events_[i];
            events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
            if (due.listener)
                due.listener->handleEvent(due.data);
            std::free(due.data);
        }
        else
        {
            ++i;
        }
    }
    lastUpdate_ = now;
}
