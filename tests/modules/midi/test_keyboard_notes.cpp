// The panel keyboard: keys under the mouse, computer keys, glides and hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midi/KeyboardNotes.h"

namespace {

using tw::KeyboardNotes;

// Logs notes as text such as "on48", so one comparison checks both the notes and their order. The
// callback captures this, so a copied Played would still write to the log of the original.
struct Played {
  std::vector<std::string> sent;
  KeyboardNotes keys{[this](int code, int note) {
    sent.push_back((code == KeyboardNotes::kNoteOn ? "on" : "off") + std::to_string(note));
  }};
};

constexpr int W = 120, H = 19;  // the default area: white keys 6 pixels wide

// White key n covers x from 6n to 6n + 5 and key 0 is note 36, so x = 119 is key 19, note 69. Near
// the top, a point close to a boundary takes the black key between its neighbours, if there is
// one. Points far outside are limited to notes 0 and 127.
TEST(KeyboardNotes, PointsMapToWhiteAndBlackKeys) {
  struct Case {
    int x, y, note;
  } cases[] = {
      {3, 15, 36}, {6, 5, 37},  {9, 15, 38}, {18, 5, 41},  // E/F boundary: no black key, white F
      {14, 5, 39}, {16, 5, 40}, {42, 5, 48}, {45, 5, 49}, {119, 15, 69}, {-5000, 15, 0}, {100000, 15, 127},
  };
  EXPECT_EQ(KeyboardNotes::WhiteWidth(W), 6);
  for (const Case& c : cases) EXPECT_EQ(KeyboardNotes::KeyFromPoint(W, H, c.x, c.y), c.note) << c.x << "," << c.y;
}

TEST(KeyboardNotes, TypewriterKeysBothCasesDigitsOnlyTheirOwn) {
  struct Case {
    int code, note;
  } cases[] = {{'Z', 48}, {'z', 48}, {'Q', 60}, {'q', 60}, {'2', 61}, {'P', 76}, {'0', 75}, {'A', -1}, {0, -1}};
  for (const Case& c : cases) EXPECT_EQ(KeyboardNotes::NoteFromKeyCode(c.code), c.note) << c.code;
}

// The new note starts before the old one is released, so a glide has no gap: "on49" comes before
// "off48". Moving within a key sends nothing.
TEST(KeyboardNotes, DragGlidesFromKeyToKey) {
  Played p;
  ASSERT_TRUE(p.keys.MouseDown(W, H, 43, 15, true));  // 48
  p.keys.MouseMove(W, H, 44, 15, true);               // still 48
  p.keys.MouseMove(W, H, 47, 5, true);                // 49
  p.keys.MouseMove(W, H, 50, 15, true);               // 50
  p.keys.MouseUp(true);
  EXPECT_EQ(p.sent, (std::vector<std::string>{"on48", "on49", "off48", "on50", "off49", "off50"}));
}

// With hold on, releasing the mouse or a computer key sends no note off. Pressing a latched key
// again releases that note, and switching hold off releases what is still latched, here note 36.
TEST(KeyboardNotes, HoldModeLatchesAndReleasesOnToggleOff) {
  Played p;
  EXPECT_FALSE(p.keys.MouseDown(W, H, 5, 5, true));  // the hold marker
  EXPECT_TRUE(p.keys.Hold());
  EXPECT_TRUE(p.sent.empty());
  p.keys.MouseDown(W, H, 3, 15, true);
  p.keys.MouseUp(true);
  p.keys.MouseDown(W, H, 9, 15, true);
  p.keys.KeyUp('Q', false, true);
  EXPECT_EQ(p.sent, (std::vector<std::string>{"on36", "on38"}));
  p.keys.MouseDown(W, H, 9, 15, true);  // a latched key again: off
  EXPECT_EQ(p.sent.back(), "off38");
  p.keys.MouseDown(W, H, 5, 5, true);
  EXPECT_FALSE(p.keys.Hold());
  EXPECT_EQ(p.sent.back(), "off36");
  EXPECT_FALSE(p.keys.Pressed(36));
}

// The arguments of KeyDown are the key code, its flags, whether a modifier is held and whether an
// engine is present. Repeats and modified keys add no note.
TEST(KeyboardNotes, AHeldKeySendsOneNoteOn) {
  Played p;
  p.keys.KeyDown('Q', 0, false, true);
  for (int i = 0; i < 20; ++i) p.keys.KeyDown('Q', KeyboardNotes::kAutoRepeat, false, true);
  p.keys.KeyUp('Q', false, true);
  p.keys.KeyDown('Q', 0, true, true);  // Shift or Ctrl held
  EXPECT_EQ(p.sent, (std::vector<std::string>{"on60", "off60"}));
}

// The last argument is false in these calls, so keys neither send a note nor count as pressed, yet
// a click on the marker still switches hold.
TEST(KeyboardNotes, WithoutAnEngineOnlyHoldToggles) {
  Played p;
  EXPECT_FALSE(p.keys.MouseDown(W, H, 3, 15, false));
  p.keys.KeyDown('Q', 0, false, false);
  p.keys.MouseDown(W, H, 0, 0, false);
  EXPECT_TRUE(p.keys.Hold());
  EXPECT_TRUE(p.sent.empty());
  EXPECT_FALSE(p.keys.Pressed(36));
}

// Clear sends no note off, and the later key release stays silent too, as the note is no longer
// marked as pressed.
TEST(KeyboardNotes, ClearForgetsPressedNotesSilently) {
  Played p;
  p.keys.KeyDown('Z', 0, false, true);
  p.keys.Clear();
  EXPECT_FALSE(p.keys.Pressed(48));
  p.keys.KeyUp('Z', false, true);
  EXPECT_EQ(p.sent, (std::vector<std::string>{"on48"}));
}

}  // namespace
