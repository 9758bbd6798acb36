/*
 * Checks the class records behind RUNTIME_CLASS, with their schema and base chain, and the
 * creation of objects by name. The registry is shared by the whole process, so the creation test
 * empties it first and registers the classes again before looking them up.
 */
#include "platform/classlib/CObject.h"

#include <memory>

#include <gtest/gtest.h>

#include "ArchiveFixtures.h"

namespace {

TEST(CObject, RuntimeClassRecords) {
  const CRuntimeClass* node = RUNTIME_CLASS(TNode);
  EXPECT_STREQ(node->m_lpszClassName, "TNode");
  EXPECT_EQ(node->m_nObjectSize, static_cast<int>(sizeof(TNode)));
  // Declared as VERSIONABLE_SCHEMA | 3; Schema() gives the number without the flag.
  EXPECT_EQ(node->Schema(), 3u);
  EXPECT_TRUE(node->IsVersionable());
  EXPECT_FALSE(RUNTIME_CLASS(TPoint)->IsVersionable());
  EXPECT_EQ(RUNTIME_CLASS(TLabelPoint)->m_pBaseClass, RUNTIME_CLASS(TPoint));
  EXPECT_TRUE(RUNTIME_CLASS(TLabelPoint)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(RUNTIME_CLASS(TPoint)->IsDerivedFrom(RUNTIME_CLASS(TLabelPoint)));
  EXPECT_FALSE(RUNTIME_CLASS(TPoint)->IsDerivedFrom(nullptr));
}

TEST(CObject, CreationByNameNeedsRegistration) {
  // Another test in the same process may have registered these classes already, and then the null
  // result below would depend on the order of tests.
  CRuntimeClass::ResetRegistry();
  EXPECT_EQ(CRuntimeClass::CreateObject("TLabelPoint"), nullptr);
  RegisterTestClasses();
  RegisterTestClasses();  // registering again is harmless
  std::unique_ptr<CObject> obj(CRuntimeClass::CreateObject("TLabelPoint"));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetRuntimeClass(), RUNTIME_CLASS(TLabelPoint));
  EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(TPoint)));
  EXPECT_FALSE(obj->IsKindOf(RUNTIME_CLASS(TNode)));
  EXPECT_TRUE(obj->IsSerializable());
  EXPECT_EQ(CRuntimeClass::FromName("tlabelpoint"), nullptr);  // names are exact

  // A second record under a taken name is refused; the first stays.
  static const CRuntimeClass impostor = {"TPoint", 1, 1, nullptr, RUNTIME_CLASS(CObject)};
  EXPECT_FALSE(CRuntimeClass::RegisterClass(&impostor));
  EXPECT_EQ(CRuntimeClass::FromName("TPoint"), RUNTIME_CLASS(TPoint));
}

}  // namespace
