// Menus and dialogs: answered by the test in the headless back end; the
// argument vectors of the chooser programs and the way their output is
// read.
#include <gtest/gtest.h>

#include "UiTestWindows.h"

namespace ui_test {
namespace {

// Drives menus, file dialogs and messages with scripted answers in place of a user, then checks
// the chooser programs' command lines, output parsing and process handling. The fixture tests
// queue an answer on the headless back end, make the call that consumes it, and read back what the
// back end recorded. Each test gets a new context, so queues and records start empty. The
// ChooserPrograms tests need neither context nor windows.
struct Menus : ::testing::Test {
  // Declared before the windows so that it is destroyed after them; hl also points into it.
  std::unique_ptr<Context> ctx = Context::CreateHeadless({100, 50});
  HeadlessBackend& hl = *ctx->Headless();
  RecordingWindow top{"top"}, owner{"owner"};
  Menu menu;

  void SetUp() override {
    ASSERT_TRUE(top.Create(*ctx, nullptr, {0, 0, 300, 200}));
    ASSERT_TRUE(owner.Create(*ctx, &top, {10, 10, 50, 50}));
    menu.AppendMenu(MF_STRING, 34927, "1:a");
    menu.AppendMenu(MF_STRING | MF_CHECKED, 34928, "2:b");
    menu.AppendSeparator();
    menu.AppendMenu(MF_STRING | MF_GRAYED, 34929, "3:c");
  }
};

TEST_F(Menus, TheChosenIdReachesTheOwnerWhichIsTheMenuTargetMeanwhile) {
  hl.QueueMenuAnswer(34928);
  owner.SetCapture();
  EXPECT_EQ(owner.TrackPopupMenu(menu, owner.ClientToScreen({5, 5})), 34928u);
  // The order matters: the capture is lost before the command arrives. Without TPM_RETURNCMD the
  // id is both returned and sent to the owner.
  EXPECT_EQ(owner.Take(), "capturechanged; command 34928");  // the menu took the mouse
  EXPECT_EQ(owner.menuTargetDuringCommand, &owner);
  EXPECT_EQ(ctx->GetMenuTarget(), nullptr);
  ASSERT_EQ(hl.ShownMenus().size(), 1u);
  // Context origin, owner position and client point add up: 100+10+5 = 115 and 50+10+5 = 65.
  EXPECT_EQ(hl.ShownMenus()[0].screen, (Point{115, 65}));
  const auto& items = hl.ShownMenus()[0].menu.Items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].text, "2:b");
  EXPECT_TRUE(items[1].IsChecked());
  EXPECT_TRUE(items[2].IsSeparator());

  // With TPM_RETURNCMD the id only comes back.
  hl.QueueMenuAnswer(34927);
  EXPECT_EQ(owner.TrackPopupMenu(menu, {0, 0}, TPM_RETURNCMD), 34927u);
  // The earlier Take emptied the log and the capture is already gone, so nothing at all may be
  // logged here.
  EXPECT_EQ(owner.Take(), "");
}

TEST_F(Menus, DismissedOrImpossibleChoicesGiveZero) {
  struct Case {
    // False leaves the queue empty; true with answer 0 queues an explicit dismissal. Both must
    // give 0.
    bool queue;
    unsigned answer;
  } cases[] = {{false, 0}, {true, 0}, {true, 34929 /* greyed */}, {true, 4242 /* not in the menu */}};
  for (const Case& c : cases) {
    if (c.queue) hl.QueueMenuAnswer(c.answer);
    EXPECT_EQ(owner.TrackPopupMenu(menu, {0, 0}), 0u) << c.answer;
  }
  EXPECT_EQ(owner.Take(), "");
  // A refused choice still counts as a menu shown, one for each case.
  EXPECT_EQ(hl.ShownMenus().size(), 4u);
}

TEST_F(Menus, MenuEditing) {
  EXPECT_TRUE(menu.CheckMenuItem(34927, true));
  EXPECT_TRUE(menu.FindItem(34927)->IsChecked());
  // The result tells whether the id was found, not the earlier check state: it is true here
  // although the entry was checked.
  EXPECT_TRUE(menu.CheckMenuItem(34927, false));
  EXPECT_FALSE(menu.FindItem(34927)->IsChecked());
  EXPECT_FALSE(menu.CheckMenuItem(1, true));
  EXPECT_EQ(menu.FindItem(0), nullptr);  // separators have no id
  EXPECT_EQ(menu.GetMenuItemCount(), 4);
}

TEST_F(Menus, FileDialogsAndMessagesAreAnsweredAndRecorded) {
  FileDialogRequest request;
  request.title = "Open";
  request.filters = {{"Soundfont Files", {"sf2"}}};
  hl.QueueFileAnswer(std::string("/tmp/a.sf2"));
  hl.QueueFileAnswer(std::nullopt);
  EXPECT_EQ(ctx->RunFileDialog(request), std::optional<std::string>("/tmp/a.sf2"));
  EXPECT_EQ(ctx->RunFileDialog(request), std::nullopt);
  EXPECT_EQ(ctx->RunFileDialog(request), std::nullopt);  // nothing queued: cancelled
  // The request that found no queued answer is recorded too.
  ASSERT_EQ(hl.FileRequests().size(), 3u);
  EXPECT_EQ(hl.FileRequests()[0].title, "Open");

  ctx->ShowMessage("Can't load file", "Player");
  ASSERT_EQ(hl.Messages().size(), 1u);
  EXPECT_EQ(hl.Messages()[0].text, "Can't load file");
  EXPECT_EQ(hl.Messages()[0].caption, "Player");
}

TEST(ChooserPrograms, ArgumentVectorsCarryTheRequestWithoutAShell) {
  FileDialogRequest open;
  open.title = "Open \xE9";  // Windows-1252 e acute
  open.initialPath = "/home/u/it's here/";
  open.filters = {{"Soundfont Files", {"sf2"}}, {"DLS (Downloadable Sounds) Files", {"dls", "DLS"}}};
  // Each string is one argument, so the spaces and the apostrophe need no quoting. The title's
  // byte E9 becomes UTF-8 C3 A9. An extension gives a lower and an upper case pattern, and "dls"
  // with "DLS" gives that pair only once.
  EXPECT_EQ(ZenityArguments(open),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Open \xC3\xA9",
                                      "--filename=/home/u/it's here/", "--file-filter=Soundfont Files | *.sf2 *.SF2",
                                      "--file-filter=DLS (Downloadable Sounds) Files | *.dls *.DLS"}));
  // Here the path is a positional argument and all filters share one argument, separated by
  // newlines.
  EXPECT_EQ(KdialogArguments(open),
            (std::vector<std::string>{"kdialog", "--title", "Open \xC3\xA9", "--getopenfilename", "/home/u/it's here/",
                                      "Soundfont Files (*.sf2 *.SF2)\nDLS (Downloadable Sounds) Files (*.dls *.DLS)"}));

  FileDialogRequest folder;
  folder.mode = FileDialogMode::Folder;
  folder.filters = open.filters;  // folders take no filter
  EXPECT_EQ(ZenityArguments(folder), (std::vector<std::string>{"zenity", "--file-selection", "--directory"}));
  // With no initial path "." fills the positional place, while zenity's optional arguments are
  // simply left out.
  EXPECT_EQ(KdialogArguments(folder), (std::vector<std::string>{"kdialog", "--getexistingdirectory", "."}));

  FileDialogRequest save;
  save.mode = FileDialogMode::Save;
  EXPECT_EQ(ZenityArguments(save), (std::vector<std::string>{"zenity", "--file-selection", "--save"}));
  EXPECT_EQ(KdialogArguments(save), (std::vector<std::string>{"kdialog", "--getsavefilename", "."}));
}

TEST(ChooserPrograms, OutputGivesThePathOfItsFirstLine) {
  EXPECT_EQ(ChosenPathFromOutput("/tmp/x y.sf2\n"), std::optional<std::string>("/tmp/x y.sf2"));
  EXPECT_EQ(ChosenPathFromOutput("/tmp/a\r\n/tmp/b\n"), std::optional<std::string>("/tmp/a"));
  // An empty first line means no choice, not an empty path.
  EXPECT_EQ(ChosenPathFromOutput("\n"), std::nullopt);
  EXPECT_EQ(ChosenPathFromOutput(""), std::nullopt);
}

TEST(ChooserPrograms, RunsWithoutAShellAndCapsWhatItReads) {
  int idles = 0;
  ChooserOutcome echo = RunChooser({"echo", "/tmp/a b; $(rm x)"}, [&] { ++idles; });
  EXPECT_TRUE(echo.started);
  EXPECT_EQ(echo.exitCode, 0);
  // A shell would have split this at the semicolon and expanded the parentheses; the text must
  // come back unchanged.
  EXPECT_EQ(echo.output, "/tmp/a b; $(rm x)\n");

  ChooserOutcome fails = RunChooser({"false"});
  EXPECT_TRUE(fails.started);
  // A failing exit code is kept apart from a program that could not be started.
  EXPECT_EQ(fails.exitCode, 1);

  EXPECT_FALSE(RunChooser({"no-such-chooser-program-here"}).started);
  EXPECT_FALSE(RunChooser({}).started);

  ChooserOutcome flood = RunChooser({"head", "-c", "200000", "/dev/zero"});
  // Exit code 0 shows that head could write all 200000 bytes: output beyond the cap is read and
  // dropped, as closing the pipe early would make head fail.
  EXPECT_EQ(flood.exitCode, 0);
  EXPECT_EQ(flood.output.size(), kMaxChooserOutput);
}

}  // namespace
}  // namespace ui_test
