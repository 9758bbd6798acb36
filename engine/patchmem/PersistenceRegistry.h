// PersistanceRegistry: patch-parameter objects made from a small id.
//
// The project stream and the "init" patch message carry only an int32 id
// in front of a patch parameter's data; the reader asks this registry for
// a fresh object of the matching class and lets it read itself. The ids:
//   0, 1, 6     document patch parameters (short/enum, text, float)
//   20, 21, 22  their DSP twins (text, short/enum, float)
// Each side registers its own classes with an explicit init function
// (RegisterDspPatchParameters, and the document side's), so neither layer
// needs to know the other.
//
// Every registered class derives from persistent_object; callers cast the
// result to the base they expect (and delete it when it is not one).
//
// Threads: registration at start-up on one thread; afterwards the table is
// only read (GUI thread while loading, build thread for "init").
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace tw {

class persistent_object {
public:
  virtual ~persistent_object() = default;
};

class PersistanceRegister_base {
public:
  virtual ~PersistanceRegister_base() = default;
  virtual persistent_object* Create() const = 0;
};

template <class T>
class PersistanceRegister : public PersistanceRegister_base {
public:
  persistent_object* Create() const override { return new T(); }
};

class PersistanceRegistry {
public:
  static PersistanceRegistry& Instance();

  // Stores the factory under id (the registry owns it). When the id is
  // taken the first factory stays and false is returned.
  bool Add(int32_t id, std::unique_ptr<PersistanceRegister_base> factory);
  template <class T>
  bool Add(int32_t id) {
    return Add(id, std::make_unique<PersistanceRegister<T>>());
  }

  // A new object of the class registered under id (the caller owns it),
  // or null.
  persistent_object* Create(int32_t id) const;

  // A new object when the class under id derives from T; otherwise null
  // (a wrong object is deleted at once).
  template <class T>
  T* CreateAs(int32_t id) const {
    persistent_object* p = Create(id);
    T* t = dynamic_cast<T*>(p);
    if (!t) delete p;
    return t;
  }

private:
  PersistanceRegistry() = default;
  std::map<int32_t, std::unique_ptr<PersistanceRegister_base>> m_factories;
};

}  // namespace tw
