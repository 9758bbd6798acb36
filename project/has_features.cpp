/*
 * Finds a feature by asking for indexes from 0 until GetFeatureInfo answers false.
 */
#include "project/has_features.h"

generic_control* has_features::FindFeatureControl(const CString& name) {
  feature_info info;
  // The record is reset each round so fields left unset do not carry over.
  for (int i = 0; GetFeatureInfo(i, info); ++i, info = feature_info()) {
    if (info.name == name) return info.control;
  }
  return nullptr;
}

generic_feature* has_features::FindFeatureValue(const CString& name) {
  feature_info info;
  for (int i = 0; GetFeatureInfo(i, info); ++i, info = feature_info()) {
    if (info.name == name) return info.value;
  }
  return nullptr;
}
