// effectCore: a cache of a few parameter values for signal code. Each slot
// is registered as a link of its parameter, so the framework keeps the
// cached float up to date on every change; signal code reads the floats
// without touching the parameter table. This product creates none.
//
// Real-time status: getParameter reads a float; linkParameter allocates
// (it adds a link) and is for set-up only.
#pragma once

#include <vector>

class pluginCore;

class effectCore
{
  public:
    effectCore(pluginCore* core, int n);
    // Removes its links, so the core never writes into a freed cache.
    virtual ~effectCore();

    // slot 0..n-1; other slots are ignored.
    void linkParameter(int parameter, int slot);
    // Reloads every slot from its parameter's value.
    void recache();
    float getParameter(int slot) const;
    virtual void process(float** in, float** out, long n);
    virtual void process(double** in, double** out, long n);
    virtual void process(float* in, float* out, long n);

  private:
    pluginCore* core_;
    std::vector<int> parameters_;
    std::vector<float> values_;
};
