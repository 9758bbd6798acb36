/*
 * Keeps parameter values in a vector whose element addresses are given to the core as links, which
 * the destructor withdraws.
 */
#include "synth/plugin/effectCore.h"

#include "synth/plugin/pluginCore.h"

// values_ takes its size from parameters_, which is declared and so built first; it must not be
// resized later, because linked addresses would dangle.
effectCore::effectCore(pluginCore* core, int n)
    : core_(core), parameters_(static_cast<size_t>(n > 0 ? n : 0), -1), values_(parameters_.size(), 0.0f)
{
}

effectCore::~effectCore()
{
    if (core_)
        for (float& v : values_)
            core_->removeEffectLink(&v);
}

void effectCore::linkParameter(int parameter, int slot)
{
    if (slot < 0 || slot >= static_cast<int>(values_.size()) || !core_)
        return;
    parameters_[slot] = parameter;
    core_->addEffectLink(parameter, &values_[slot]);
}

void effectCore::recache()
{
    // A slot still at -1 was never linked and keeps its 0.0f.
    for (size_t i = 0; i < values_.size(); ++i)
        if (core_ && parameters_[i] >= 0)
            values_[i] = core_->getParameter(4, parameters_[i], nullptr);
}

float effectCore::getParameter(int slot) const
{
    return (slot >= 0 && slot < static_cast<int>(values_.size())) ? values_[slot] : 0.0f;
}

void effectCore::process(float**, float**, long) {}
void effectCore::process(double**, double**, long) {}
void effectCore::process(float*, float*, long) {}
