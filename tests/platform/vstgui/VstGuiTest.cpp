// The GUI kit over the headless window layer: film-strip drawing, the
// meter, kick buttons and option menus reporting to their listener, the
// file selector, and view ownership.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/ImageDecode.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/vst2/AEffGUIEditor.h"
#include "platform/vstgui/Controls.h"

namespace {

namespace vg = vstgui;
using platform::ui::MouseButton;

const std::string kBitmaps = TW_SOURCE_DIR "/assets/qn-0";

struct Recorder : vg::CControlListener {
  void valueChanged(vg::CDrawContext*, vg::CControl* control) override {
    calls.emplace_back(control->getTag(), control->getValue());
    if (auto* menu = dynamic_cast<vg::COptionMenu*>(control)) chosen.push_back(menu->getCurrent());
  }
  std::vector<std::pair<long, float>> calls;
  std::vector<long> chosen;
};

class VstGuiTest : public ::testing::Test {
protected:
  void SetUp() override {
    vg::CBitmap::setResourceFolder(kBitmaps);
    frame = new vg::CFrame(vg::CRect(0, 0, 570, 265), nullptr, nullptr);
    auto* background = new vg::CBitmap(10001);
    frame->setBackground(background);
    background->forget();
  }
  void TearDown() override {
    delete frame;
    vg::CBitmap::setResourceFolder("");
  }
  platform::ui::HeadlessBackend& headless() { return *frame->getContext()->Headless(); }
  platform::ui::Context& context() { return *frame->getContext(); }

  // The window's pixels after the next idle, as 0x00RRGGBB.
  std::vector<uint32_t> paint() {
    frame->idle();
    cairo_surface_t* shot = headless().Snapshot(context());
    std::vector<uint32_t> pixels(570 * 265);
    for (int y = 0; y < 265; ++y)
      for (int x = 0; x < 570; ++x) pixels[y * 570 + x] = platform::ui::HeadlessBackend::PixelAt(shot, x, y);
    cairo_surface_destroy(shot);
    return pixels;
  }

  static platform::DecodedImage image(long id) {
    platform::DecodedImage out;
    char name[32];
    std::snprintf(name, sizeof name, "/bmp%05ld.png", id);
    EXPECT_EQ(platform::DecodePngFile(kBitmaps + name, false, out), platform::DecodeResult::ok);
    return out;
  }

  // True when the w x h area at (x, y) of the window shows the image's
  // pixels from (sx, sy).
  static ::testing::AssertionResult shows(const std::vector<uint32_t>& window, int x, int y, int w, int h,
                                          const platform::DecodedImage& img, int sx, int sy) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        uint32_t want = img.colour[(sy + j) * img.width + sx + i] & 0xFFFFFF;
        uint32_t got = window[(y + j) * 570 + x + i];
        if (want != got)
          return ::testing::AssertionFailure()
                 << "pixel " << i << "," << j << ": " << std::hex << got << " not " << want;
      }
    return ::testing::AssertionSuccess();
  }

  vg::CFrame* frame = nullptr;
  Recorder listener;
};

TEST_F(VstGuiTest, BitmapsHaveTheirSizesAndAMissingOneIsEmpty) {
  struct Case {
    long id, w, h;
  } cases[] = {{10001, 570, 265}, {10002, 570, 265}, {10003, 570, 265}, {10004, 60, 28},  {10020, 8, 8},
               {10021, 8, 8},     {10030, 30, 870},  {10040, 190, 14},  {10041, 165, 14}, {10042, 96, 14},
               {10043, 30, 14},   {10050, 14, 28},   {10055, 14, 28},   {10057, 14, 28}};
  for (const Case& c : cases) {
    auto* bitmap = new vg::CBitmap(c.id);
    EXPECT_EQ(bitmap->getWidth(), c.w) << c.id;
    EXPECT_EQ(bitmap->getHeight(), c.h) << c.id;
    bitmap->forget();
  }
  // Without an override the images lie in a folder beside the binary that
  // holds the kit, named after it.
  vg::CBitmap::setResourceFolder("");
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(vg::CBitmap::getResourceFolder(), std::string(exe));
  vg::CBitmap::setResourceFolder(kBitmaps);

  auto* missing = new vg::CBitmap(12345);
  EXPECT_FALSE(missing->isLoaded());
  EXPECT_EQ(missing->getWidth(), 0);
  missing->forget();
}

// Images built into the library stand in for those the folder lacks or
// cannot give; an image the folder has wins.
TEST_F(VstGuiTest, BuiltinImagesFillInForTheFolderImageByImage) {
  std::string folder = ::testing::TempDir() + "vstgui-images-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  std::vector<uint8_t> lamp, meter;  // 8 x 8 and 30 x 14
  ASSERT_TRUE(platform::ReadWholeFile(kBitmaps + "/bmp10020.png", lamp, 1 << 20));
  ASSERT_TRUE(platform::ReadWholeFile(kBitmaps + "/bmp10043.png", meter, 1 << 20));
  const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  write("bmp00001.png", meter);            // in the folder and built in
  write("bmp00003.png", {'n', 'o', 't'});  // damaged in the folder, built in
  const std::vector<platform::EmbeddedFile> builtin = {{"bmp00001.png", lamp.data(), lamp.size()},
                                                       {"bmp00002.png", lamp.data(), lamp.size()},
                                                       {"bmp00003.png", lamp.data(), lamp.size()},
                                                       {"bmp00004.png", meter.data(), 5}};  // cut short
  vg::CBitmap::setResourceFolder(folder);
  vg::CBitmap::setBuiltinImages(&builtin);
  struct Case {
    long id, width;
  } cases[] = {{1, 30}, {2, 8}, {3, 8}, {4, 0}, {5, 0}};
  for (const Case& c : cases) {
    auto* bitmap = new vg::CBitmap(c.id);
    EXPECT_EQ(bitmap->getWidth(), c.width) << c.id;
    bitmap->forget();
  }
  vg::CBitmap::setBuiltinImages(nullptr);
  auto* none = new vg::CBitmap(2);
  EXPECT_FALSE(none->isLoaded());
  none->forget();
  for (const char* name : {"bmp00001.png", "bmp00003.png"}) std::remove((folder + "/" + name).c_str());
  rmdir(folder.c_str());
}

TEST_F(VstGuiTest, KnobShowsTheFilmStripFrameOfItsValue) {
  auto* strip = new vg::CBitmap(10030);
  auto* knob = new vg::CAnimKnob(vg::CRect(14, 200, 44, 230), &listener, 0, 29, strip->getHeight() / 29, strip);
  strip->forget();  // the knob keeps its own reference
  frame->addView(knob);
  platform::DecodedImage film = image(10030), panel = image(10001);
  // Frames are picked to the nearest of the 29; values outside 0..1 clamp.
  for (auto [value, index] : {std::pair{0.0f, 0}, {0.5f, 14}, {1.0f, 28}, {0.26f, 7}, {1.5f, 28}}) {
    knob->setValue(value);
    std::vector<uint32_t> window = paint();
    EXPECT_TRUE(shows(window, 14, 200, 30, 30, film, 0, index * 30)) << "value " << value;
    // The panel shows around it.
    EXPECT_TRUE(shows(window, 0, 0, 10, 10, panel, 0, 0));
    EXPECT_TRUE(shows(window, 44, 200, 5, 30, panel, 44, 200));
  }
  EXPECT_TRUE(listener.calls.empty());  // values set by the program are not reported

  // The snapshot file shows the same.
  const std::string file = ::testing::TempDir() + "vstgui-knob.png";
  knob->setValue(0.5f);
  ASSERT_TRUE(frame->savePng(file));
  platform::DecodedImage saved;
  ASSERT_EQ(platform::DecodePngFile(file, false, saved), platform::DecodeResult::ok);
  ASSERT_EQ(saved.width, 570);
  ASSERT_EQ(saved.height, 265);
  std::vector<uint32_t> pixels;
  for (uint32_t p : saved.colour) pixels.push_back(p & 0xFFFFFF);
  EXPECT_TRUE(shows(pixels, 14, 200, 30, 30, film, 0, 14 * 30));
  std::remove(file.c_str());
}

TEST_F(VstGuiTest, KnobDragAndDefaultClickReportChanges) {
  auto* strip = new vg::CBitmap(10030);
  auto* knob = new vg::CAnimKnob(vg::CRect(14, 24, 44, 54), &listener, 71, 29, 30, strip);
  strip->forget();
  frame->addView(knob);
  knob->setValue(0.5f);
  knob->setDefaultValue(0.25f);
  headless().InjectMouseDown(context(), MouseButton::Left, {20, 40});
  headless().InjectMouseMove(context(), {20, 20});  // 20 pixels up
  headless().InjectMouseUp(context(), MouseButton::Left, {20, 20});
  ASSERT_FALSE(listener.calls.empty());
  EXPECT_EQ(listener.calls.back().first, 71);
  EXPECT_NEAR(listener.calls.back().second, 0.6f, 1e-4);
  headless().InjectClick(context(), MouseButton::Left, {20, 40}, platform::ui::kModCtrl);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
  EXPECT_FLOAT_EQ(listener.calls.back().second, 0.25f);
}

TEST_F(VstGuiTest, KickButtonReportsPressAndReleaseAndShowsItsFrames) {
  auto* bitmap = new vg::CBitmap(10051);
  auto* button = new vg::CKickButton(vg::CRect(439, 175, 453, 189), &listener, 99, bitmap->getHeight() / 2, bitmap);
  bitmap->forget();
  button->setTransparency(true);
  frame->addView(button);
  platform::DecodedImage faces = image(10051);
  EXPECT_TRUE(shows(paint(), 439, 175, 14, 14, faces, 0, 0));

  headless().InjectMouseDown(context(), MouseButton::Left, {445, 180});
  EXPECT_TRUE(shows(paint(), 439, 175, 14, 14, faces, 0, 14));  // pressed
  headless().InjectMouseUp(context(), MouseButton::Left, {445, 180});
  EXPECT_TRUE(shows(paint(), 439, 175, 14, 14, faces, 0, 0));
  std::vector<std::pair<long, float>> expected{{99, 1.0f}, {99, 0.0f}};
  EXPECT_EQ(listener.calls, expected);

  // A press beside the button reaches nothing.
  headless().InjectClick(context(), MouseButton::Left, {300, 5});
  EXPECT_EQ(listener.calls.size(), 2u);

  // A press whose release never comes (the mouse taken away) is released.
  headless().InjectMouseDown(context(), MouseButton::Left, {445, 180});
  context().ReleaseCapture();
  expected.insert(expected.end(), {{99, 1.0f}, {99, 0.0f}});
  EXPECT_EQ(listener.calls, expected);
  headless().InjectMouseUp(context(), MouseButton::Left, {445, 180});
  EXPECT_EQ(listener.calls.size(), 4u);  // reported once

  // Held while taken out of the frame: up again when shown again.
  headless().InjectMouseDown(context(), MouseButton::Left, {445, 180});
  frame->removeView(button, false);  // the test holds the frame's reference now
  EXPECT_FLOAT_EQ(button->getValue(), 0.0f);
  frame->addView(button);
  headless().InjectMouseUp(context(), MouseButton::Left, {445, 180});
  EXPECT_EQ(listener.calls.size(), 5u);  // the press only
}

TEST_F(VstGuiTest, OptionMenuChoiceIsReportedWithItsIndex) {
  auto* menu = new vg::COptionMenu(vg::CRect(90, 3, 125, 17), &listener, 94, nullptr, nullptr, vg::kMultipleCheckStyle);
  for (const char* text :
       {"Setup", "-", "Reset Envelope Generator", "Reset Filter", "Reset Vibrato", "-", "Ignore Bank Select"})
    menu->addEntry(text);
  menu->checkEntry(6, true);
  menu->setTransparency(true);
  frame->addView(menu);

  headless().QueueMenuAnswer(4);  // the entry at index 3
  headless().InjectClick(context(), MouseButton::Left, {100, 10});
  ASSERT_EQ(listener.chosen, std::vector<long>{3});
  EXPECT_EQ(listener.calls.back().first, 94);
  char text[vg::COptionMenu::kMaxEntryText];
  EXPECT_EQ(menu->getCurrent(text, false), 2);  // without the separator
  EXPECT_STREQ(text, "Reset Filter");

  // The shown menu: separators as such, the per-entry check mark, ids i + 1.
  const platform::ui::Menu& shown = headless().ShownMenus().back().menu;
  ASSERT_EQ(shown.GetMenuItemCount(), 7);
  EXPECT_TRUE(shown.Items()[1].IsSeparator());
  EXPECT_TRUE(shown.Items()[6].IsChecked());
  EXPECT_FALSE(shown.Items()[3].IsChecked());
  EXPECT_EQ(shown.Items()[6].id, 7u);

  // Dismissed: nothing reported, the selection stays.
  headless().QueueMenuAnswer(0);
  headless().InjectClick(context(), MouseButton::Left, {100, 10});
  EXPECT_EQ(listener.chosen.size(), 1u);
  EXPECT_EQ(menu->getCurrent(), 3);
}

TEST_F(VstGuiTest, OptionMenuIndicesWithAndWithoutSeparators) {
  vg::COptionMenu menu(vg::CRect(0, 0, 30, 14), nullptr, 70, nullptr, nullptr, vg::kCheckStyle);
  for (const char* text : {"0: Piano", "1: Bright", "-", "5: --------"}) menu.addEntry(text);
  EXPECT_TRUE(menu.setCurrent(2, false));  // the third real entry
  EXPECT_EQ(menu.getCurrent(), 3);
  EXPECT_EQ(menu.getCurrent(nullptr, false), 2);
  EXPECT_FALSE(menu.setCurrent(3, false));
  EXPECT_FALSE(menu.setCurrent(4));
  EXPECT_FALSE(menu.setEntry(4, "x"));
  EXPECT_TRUE(menu.setEntry(3, "5: -----"));
  EXPECT_TRUE(menu.removeEntry(3));
  EXPECT_TRUE(menu.removeEntry(2));
  EXPECT_EQ(menu.getNbEntries(), 2);
  EXPECT_EQ(menu.getCurrent(), 1);  // the selection stays on an existing entry
  EXPECT_TRUE(menu.addEntry("first", 0));
  EXPECT_FALSE(menu.addEntry("x", 9));
  char text[vg::COptionMenu::kMaxEntryText];
  EXPECT_TRUE(menu.getEntry(0, text));
  EXPECT_STREQ(text, "first");
  menu.removeAllEntry();
  EXPECT_EQ(menu.getCurrent(text), -1);
  EXPECT_STREQ(text, "");
  // Over-long texts are cut to what getCurrent may write.
  std::string longText(1000, 'x');
  menu.addEntry(longText.c_str());
  menu.getCurrent(text);
  EXPECT_EQ(std::string(text).size(), size_t(vg::COptionMenu::kMaxEntryText - 1));
}

TEST_F(VstGuiTest, MeterShowsLitOrDarkBitmap) {
  auto* lit = new vg::CBitmap(10020);
  auto* dark = new vg::CBitmap(10021);
  auto* led = new vg::CVuMeter(vg::CRect(492, 72, 500, 80), lit, dark, 1, vg::kVertical);
  lit->forget();
  dark->forget();
  frame->addView(led);
  led->setValue(0.0f);
  EXPECT_TRUE(shows(paint(), 492, 72, 8, 8, image(10021), 0, 0));
  led->setValue(1.0f);
  EXPECT_TRUE(shows(paint(), 492, 72, 8, 8, image(10020), 0, 0));
}

TEST_F(VstGuiTest, ParamDisplayShowsConvertedText) {
  auto* display = new vg::CParamDisplay(vg::CRect(13, 36, 233, 51));
  static const char kText[] = "Version";
  display->setStringConvert([](float, char* out, void* data) { std::snprintf(out, 256, "%s", (const char*)data); },
                            const_cast<char*>(kText));
  display->setFontColor(vg::kWhiteCColor);
  display->setBackColor(vg::kBlackCColor);
  display->setHoriAlign(vg::kLeftText);
  frame->addView(display);
  std::vector<uint32_t> window = paint();
  int white = 0;
  for (int y = 36; y < 51; ++y)
    for (int x = 13; x < 80; ++x) white += window[y * 570 + x] > 0x808080;
  EXPECT_GT(white, 10);  // some text shows on the black box
}

TEST_F(VstGuiTest, FileSelectorAnswersThroughTheFrameWindow) {
  char path[260] = {};
  VstFileType types[2] = {};
  std::snprintf(types[0].name, sizeof types[0].name, "Soundfont Files");
  std::snprintf(types[0].dosType, sizeof types[0].dosType, "sf2");
  std::snprintf(types[1].name, sizeof types[1].name, "DLS (Downloadable Sounds) Files");
  std::snprintf(types[1].dosType, sizeof types[1].dosType, "dls");
  VstFileSelect request{};
  request.command = kVstFileLoad;
  std::snprintf(request.title, sizeof request.title, "Open");
  request.nbFileTypes = 2;
  request.fileTypes = types;
  request.initialPath = path;
  request.returnPath = path;
  request.sizeReturnPath = sizeof path;

  vg::CFileSelector selector(nullptr);
  headless().QueueFileAnswer(std::string("/sounds/a b.sf2"));
  EXPECT_EQ(selector.run(&request), 1);
  EXPECT_STREQ(path, "/sounds/a b.sf2");
  const platform::ui::FileDialogRequest& shown = headless().FileRequests().back();
  EXPECT_EQ(shown.title, "Open");
  ASSERT_EQ(shown.filters.size(), 2u);
  EXPECT_EQ(shown.filters[1].extensions, std::vector<std::string>{"dls"});

  // Cancelled, or a path that would not fit: nothing returned, the buffer
  // keeps what it held.
  headless().QueueFileAnswer(std::nullopt);
  EXPECT_EQ(selector.run(&request), 0);
  headless().QueueFileAnswer("/" + std::string(259, 'x'));
  EXPECT_EQ(selector.run(&request), 0);
  EXPECT_STREQ(path, "/sounds/a b.sf2");
  ASSERT_EQ(headless().Messages().size(), 1u);
  EXPECT_NE(headless().Messages()[0].text.find("too long"), std::string::npos);

  // Malformed requests are refused before any dialog.
  size_t asked = headless().FileRequests().size();
  request.fileTypes = nullptr;
  EXPECT_EQ(selector.run(&request), 0);
  request.fileTypes = types;
  request.sizeReturnPath = 0;
  EXPECT_EQ(selector.run(&request), 0);
  EXPECT_EQ(headless().FileRequests().size(), asked);
}

TEST_F(VstGuiTest, RemovedViewsStayAliveUntilForgotten) {
  auto* view = new vg::CViewContainer(vg::CRect(0, 0, 570, 265), frame, nullptr);
  auto* button = new vg::CKickButton(vg::CRect(487, 241, 547, 255), &listener, 104, 14, nullptr);
  view->addView(button);
  frame->addView(view);
  EXPECT_TRUE(frame->isChild(view));
  EXPECT_FALSE(frame->addView(view));  // already in a container

  // A press reaches a control inside the container.
  headless().InjectClick(context(), MouseButton::Left, {490, 245});
  EXPECT_EQ(listener.calls.size(), 2u);

  view->remember();
  EXPECT_TRUE(frame->removeView(view, false));
  EXPECT_EQ(view->getNbReference(), 2);
  EXPECT_EQ(button->getFrame(), nullptr);
  headless().InjectClick(context(), MouseButton::Left, {490, 245});
  EXPECT_EQ(listener.calls.size(), 2u);
  EXPECT_TRUE(frame->addView(view));  // shown again
  view->forget();                     // the frame's reference remains
  headless().InjectClick(context(), MouseButton::Left, {490, 245});
  EXPECT_EQ(listener.calls.size(), 4u);
}

// Views made for a frame may outlive it: never attached, or taken back out
// with their reference. Freeing them afterwards touches no freed frame (the
// sanitizer builds catch the use after free).
TEST(VstGuiFrame, ViewsMadeForAFrameMayOutliveIt) {
  auto* frame = new vg::CFrame(vg::CRect(0, 0, 100, 100), nullptr, nullptr);
  auto* never = new vg::CViewContainer(vg::CRect(0, 0, 50, 50), frame, nullptr);
  auto* shown = new vg::CViewContainer(vg::CRect(0, 0, 50, 50), frame, nullptr);
  shown->remember();
  frame->addView(shown);
  EXPECT_EQ(never->getFrame(), nullptr);  // not in the frame until attached
  EXPECT_EQ(shown->getFrame(), frame);
  ASSERT_TRUE(frame->removeView(shown, true));
  delete frame;
  never->forget();
  shown->forget();
}

struct KeyEditor : AEffGUIEditor {
  KeyEditor() : AEffGUIEditor(nullptr) {}
  bool onKeyDown(VstKeyCode& key) override {
    keys.push_back(key);
    return true;
  }
  bool onWheel(float distance) override {
    wheels.push_back(distance);
    return true;
  }
  void setFrame(vg::CFrame* f) { frame = f; }
  std::vector<VstKeyCode> keys;
  std::vector<float> wheels;
};

TEST(VstGuiFrame, KeysAndUnusedWheelGoToTheEditorAndHostIdleDrawsTheFrame) {
  vg::CBitmap::setResourceFolder(kBitmaps);
  KeyEditor editor;
  auto* frame = new vg::CFrame(vg::CRect(0, 0, 570, 265), nullptr, &editor);
  auto* strip = new vg::CBitmap(10030);
  auto* knob = new vg::CAnimKnob(vg::CRect(14, 24, 44, 54), nullptr, 71, 29, 30, strip);
  strip->forget();
  frame->addView(knob);
  auto& headless = *frame->getContext()->Headless();
  auto& context = *frame->getContext();

  headless.InjectKeyDown(context, 'U', platform::ui::kModShift);
  ASSERT_EQ(editor.keys.size(), 1u);
  EXPECT_EQ(editor.keys[0].character, 'u');
  EXPECT_EQ(editor.keys[0].modifier, MODIFIER_SHIFT);

  headless.InjectWheel(context, 120, {300, 250});  // over no view
  EXPECT_EQ(editor.wheels, std::vector<float>{1.0f});
  knob->setValue(0.5f);
  headless.InjectWheel(context, -240, {20, 30});  // over the knob: the knob takes it
  EXPECT_EQ(editor.wheels.size(), 1u);
  EXPECT_NEAR(knob->getValue(), 0.48f, 1e-6);

  // The host's idle call draws what changed.
  knob->setValue(1.0f);
  EXPECT_TRUE(knob->isDirty());
  editor.idle();  // without a frame the base idles nothing
  EXPECT_TRUE(knob->isDirty());
  editor.setFrame(frame);
  editor.idle();
  EXPECT_FALSE(knob->isDirty());
  editor.setFrame(nullptr);
  delete frame;
  vg::CBitmap::setResourceFolder("");
}

}  // namespace
