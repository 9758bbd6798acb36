// Edit checkpoints: the panel's entry points apply edits and never record a
// snapshot (the project classes only read), without a message to the user.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/win/MessageSink.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/CommandMgr.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"

namespace {

// Drives the application's CommandMgr against a document with a real Container as root, and shows
// that edits reach their target although no snapshot can be kept. The attempt count rises when a
// snapshot is tried while the checkpoint count stays at zero, so together they tell a failed
// snapshot from one never tried. The manager points to a document it does not own, so the fixture
// sets it after building the document and clears it before destroying it.
class RootDocument : public CTonewrightDocBase {
public:
  explicit RootDocument(CContainer* root) : CTonewrightDocBase(nullptr) { m_root.reset(root); }
};

struct Target : tw::ICommandTarget {
  void OnCommand(int32_t command, int32_t x, int32_t y) override { calls.emplace_back(command, x, y); }
  std::vector<std::tuple<int32_t, int32_t, int32_t>> calls;
};

class CheckpointTest : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    // The base resets the registry, so the classes must be registered after it and before
    // "Container" is created by name.
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterContainerClass();
    auto* root = static_cast<CContainer*>(ModuleRegistry::Instance().CreateModule("Container"));
    root->Attach(nullptr);
    root->Init(true);
    // The document takes ownership of the root.
    doc = std::make_unique<RootDocument>(root);
    app.GetCommandMgr().SetDocument(doc.get());
  }
  void TearDown() override {
    app.GetCommandMgr().SetDocument(nullptr);
    // The document and its modules go before the base resets the registry that holds their types.
    doc.reset();
    ProjectTest::TearDown();
  }
  CommandMgr& mgr() { return app.GetCommandMgr(); }

  tw::test::RecordingApp app;
  std::unique_ptr<RootDocument> doc;
};

TEST_F(CheckpointTest, EndingADragClearsTheMarkAndRecordsNothing) {
  EXPECT_EQ(mgr().GetApp(), &app);
  EXPECT_TRUE(mgr().IsEnabled());
  // Without a drag mark the call returns with no attempt counted.
  mgr().CheckpointDrag();  // no drag started
  EXPECT_EQ(mgr().GetAttemptCount(), 0u);

  mgr().BeginDrag();
  EXPECT_TRUE(mgr().HasDragMark());
  mgr().CheckpointDrag();
  EXPECT_FALSE(mgr().HasDragMark());
  EXPECT_EQ(mgr().GetAttemptCount(), 1u) << "a snapshot was tried";
  EXPECT_EQ(mgr().GetCheckpointCount(), 0u) << "and, the project being read-only, not kept";
  EXPECT_EQ(platform::MessageSink::PendingCount(), 0u) << "the user is not bothered";
  ASSERT_NE(doc->GetRoot(), nullptr);
  EXPECT_EQ(doc->GetRoot()->GetChildren().size(), 1u) << "the document is as it was (its IO module)";
}

TEST_F(CheckpointTest, ContextMenuCommandIsAppliedAndCheckpointedOnlyWithADescription) {
  Target target;
  mgr().ApplyAndCheckpoint(&target, 33000, CString(), 12, 34);
  EXPECT_EQ(mgr().GetAttemptCount(), 0u) << "empty description: no attempt";
  mgr().ApplyAndCheckpoint(&target, 33001, "Set Value", 5, 6);
  EXPECT_EQ(mgr().GetAttemptCount(), 1u);
  EXPECT_EQ(mgr().GetCheckpointCount(), 0u);
  EXPECT_EQ(target.calls, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{33000, 12, 34}, {33001, 5, 6}}));

  mgr().SetEnabled(false);
  // Disabling stops the snapshot only; the command is still forwarded.
  mgr().ApplyAndCheckpoint(&target, 33002, "Set Value", 0, 0);
  EXPECT_EQ(target.calls.size(), 3u) << "the edit still happens";
  EXPECT_EQ(mgr().GetAttemptCount(), 1u) << "but no snapshot is tried";
}

TEST(CheckpointSnapshot, WritingAReadOnlyProjectRaisesTheArchiveException) {
  RootDocument doc(new CContainer);
  // Called without the manager in between, so the exception reaches the caller instead of showing
  // up only as an attempt that kept nothing.
  EXPECT_THROW(Checkpoint(&doc, "Drag Selection"), CArchiveException);
}

}  // namespace
