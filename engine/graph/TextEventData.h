// Text payload of a UET_PARAM_VALUE event, kept by the parameter that posts
// it (events never free their data).
#pragma once

#include <string>

#include "engine/graph/ug_event.h"

class TextEventData : public ug_event_data {
public:
  explicit TextEventData(std::string t) : text(std::move(t)) {}
  std::string text;
};
