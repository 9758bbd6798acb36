// The "Control Group" module as a project stores it: its panel rectangle
// and members are read, the members follow the group's container and go
// with the group, and a member of the wrong class or a cut stream is an
// archive error that leaves nothing behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/panel/ControlGroupOb.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/project/ProjectFixture.h"

namespace tw::test {
namespace {

using kit::ModuleSpec;
using kit::ProjectStreamWriter;

// A group at (30, 40, 90, 100) whose members are objects of the given
// classes, each with its own panel rectangle.
std::vector<uint8_t> GroupStream(const std::vector<std::string>& memberClasses) {
  ProjectStreamWriter w(kCurrentFileVersion);
  auto controlOb = [&w](const std::string& cls, const std::string& title, int32_t x) {
    ModuleSpec m;
    m.cls = cls;
    m.typeId = "Control Group";
    m.title = title;
    w.BeginModule(m);
    w.Count(0);
    w.EndModule(m);
    if (cls == "CUG") return;
    w.Null();  // no linked object
    for (int32_t v : {x, 40, x + 60, 100}) w.I32(v);
  };
  controlOb("control_group_ob", "Group", 30);
  int32_t x = 100;
  for (const std::string& cls : memberClasses) controlOb(cls, "Member", x += 10);
  w.Null();
  return w.Bytes();
}

class ControlGroupDocumentTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    RegisterAppClasses();
  }
  static int Read(std::vector<uint8_t> bytes, std::unique_ptr<CObject>& out) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    ScopedArchiveVersion v(kCurrentFileVersion);
    try {
      ProjectLoadScope scope(ar);
      out.reset(ReadOwnedObject(ar, RUNTIME_CLASS(CUG)));
    } catch (const CArchiveException& e) {
      return e.m_cause;
    }
    return 0;
  }
};

TEST_F(ControlGroupDocumentTest, AGroupReadsItsMembersGivesThemItsContainerAndDeletesThemWithItself) {
  std::unique_ptr<CObject> read;
  ASSERT_EQ(Read(GroupStream({"control_ob_base", "control_ob_base", "control_ob_base"}), read), 0);
  auto* group = dynamic_cast<control_group_ob*>(read.get());
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->IsPanelControl());
  EXPECT_EQ(group->GetRect(VK_PANEL), (Rect{30, 40, 90, 100}));
  ASSERT_EQ(group->GetMembers().size(), 3u);
  EXPECT_EQ(group->GetMembers()[2]->GetRect(VK_PANEL), (Rect{130, 40, 190, 100}));
  EXPECT_EQ(group->GetMembers()[0]->GetLinkedObject(), nullptr);

  CUG container;
  group->SetContainer(&container);
  group->Init(true);
  for (control_ob_base* member : group->GetMembers()) EXPECT_EQ(member->GetParent(), &container);

  // Deleting the group deletes every member: each tells its listeners.
  std::vector<NoticeRecorder> heard(3);
  for (size_t i = 0; i < 3; ++i) group->GetMembers()[i]->AddListener(&heard[i]);
  read.reset();
  for (const NoticeRecorder& h : heard) EXPECT_EQ(h.codes, std::vector<int32_t>{NC_GOING_AWAY});

  // The module type makes a group.
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo("Control Group");
  ASSERT_NE(type, nullptr);
  std::unique_ptr<CDocOb> made(type->CreateDocumentObject());
  EXPECT_NE(dynamic_cast<control_group_ob*>(made.get()), nullptr);
}

TEST_F(ControlGroupDocumentTest, AMemberOfAnotherClassOrACutStreamIsAnArchiveError) {
  std::unique_ptr<CObject> read;
  EXPECT_EQ(Read(GroupStream({"control_ob_base", "CUG"}), read), CArchiveException::badClass);
  EXPECT_EQ(read, nullptr);
  const std::vector<uint8_t> whole = GroupStream({"control_ob_base", "control_ob_base"});
  for (size_t cut : {whole.size() - 1, whole.size() - 5, whole.size() / 2}) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Read(bytes, read), CArchiveException::endOfFile) << cut;
    EXPECT_EQ(read, nullptr);
  }
}

}  // namespace
}  // namespace tw::test
