// The built-in module types of tw_vst.
//
// Two tables: the registry's own table of the 44 oldest types (their
// positions are the legacy ids of old projects; registered when the
// registry is first created) and the load-time registrations of the further
// built-in types (RegisterBuiltInModules). Each row names its document
// class and DSP class; a row whose class is built by a later area is
// registered with a pending mark and gets its factory from that area
// (ModuleRegistry::BindFactories), so every id and legacy id resolves from
// the start while nothing unbuilt can be created.
//
// The string table of this build carries texts for a handful of name ids
// only (BuiltInModuleString); other name ids give empty names.
//
// Threads: library load / GUI thread only.
#pragma once

#include <cstdint>

#include "engine/registry/ModuleRegistry.h"

namespace tw {

// One row of a built-in type table.
struct BuiltInModuleRow {
  int32_t legacyId;
  const char* id;
  int32_t nameId;
  int32_t groupId;
  int32_t flags;                       // as listed (0x1000 is added when registered)
  const char* docClass;                // "CUG" = the plain document class
  const char* dspClass;                // null = the type has no DSP object
  ModuleDspFactory dsp;                // null while the DSP class is not built yet
  const ModuleDescriptor* descriptor;  // non-null: registered from it
};

// The registry's own table, positions 1..44 (position 10 is empty).
const BuiltInModuleRow* OwnModuleTable(int& count);
// The load-time registrations, in registration order.
const BuiltInModuleRow* LoadTimeModuleTable(int& count);

// Registers every load-time row with the registry (the own table comes
// first by itself). Safe to call more than once: later calls change
// nothing.
void RegisterBuiltInModules();

// The text of a string id of this build's string table, or null.
const char* BuiltInModuleString(int32_t id);

// Registers a type from a row (used for both tables).
bool RegisterBuiltInRow(ModuleRegistry& registry, const BuiltInModuleRow& row);

}  // namespace tw
