// The class library's object model: CObject, run-time class records and
// creation by class name.
//
// Every persistent class carries a CRuntimeClass record: its name, size,
// schema number (with VERSIONABLE_SCHEMA set when the class reads older
// schemas itself), a factory and its base class. Archives write the name
// and schema of each class once and create objects by name when they read
// them back (CArchive.h), so a class must be registered before a stream
// that names it is read. Registration is explicit: each area has an init
// function that calls RegisterClass for its classes; no static initialiser
// does it behind the linker's back.
//
// The macros stand in for the class library's:
//   DECLARE_DYNAMIC(C) / IMPLEMENT_DYNAMIC(C, Base)        run-time class, IsKindOf
//   DECLARE_DYNCREATE(C) / IMPLEMENT_DYNCREATE(C, Base)    ... and a factory
//   DECLARE_SERIAL(C) / IMPLEMENT_SERIAL(C, Base, schema)  ... and `ar >> C*&`
// CObject itself is IMPLEMENT_DYNAMIC-like with no base. A class template
// can define its record by hand: it is an aggregate (see CObject.cpp).
//
// Records are constant-initialised; the registry is guarded by a mutex and
// is read while streams load (never on the audio thread).
#pragma once

#include <cstddef>

#include "platform/classlib/Types.h"

class CArchive;
class CObject;

// Set in a class's schema when its Serialize reads every stored schema
// (it then asks the archive with GetObjectSchema which one it has).
inline constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serialisable; VERSIONABLE_SCHEMA may be or-ed in
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  // A new object of this class, or nullptr when it has no factory.
  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  UINT Schema() const { return m_wSchema & ~VERSIONABLE_SCHEMA; }
  bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }

  // The registry. Registering a name twice keeps the first record (and
  // returns false unless it is the same record).
  static bool RegisterClass(const CRuntimeClass* cls);
  static const CRuntimeClass* FromName(const char* className);
  static CObject* CreateObject(const char* className);
  // For tests: forget every registration.
  static void ResetRegistry();
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CObject {
public:
  static const CRuntimeClass classCObject;

  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  // Reads or writes the object's fields; the base does nothing.
  virtual void Serialize(CArchive& ar);

  bool IsKindOf(const CRuntimeClass* cls) const;
  bool IsSerializable() const;

protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define DECLARE_DYNAMIC(class_name)             \
public:                                         \
  static const CRuntimeClass class##class_name; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define TW_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, factory)                                     \
  const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), (schema), \
                                                       (factory), RUNTIME_CLASS(base_class_name)};                  \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  TW_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFFu, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  TW_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFFu, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                \
  CObject* class_name::CreateObject() { return new class_name; }                             \
  TW_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, (schema), class_name::CreateObject) \
  CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                     \
    pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                \
    return ar;                                                                               \
  }
