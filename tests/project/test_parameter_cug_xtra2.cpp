// Named owner values: each of the four forms reads and writes its owner
// through the member functions it was given, as text.
#include <gtest/gtest.h>

#include "base/Notifier.h"
#include "project/parameter_cug_xtra2.h"
#include "tests/project/ProjectFixture.h"

namespace tw::test {
namespace {

struct OwnerBase {
  void SetGain(float v) { gain = v; }
  float gain = 0.0f;
};

// The getters and setters live partly in a base class.
struct Owner : OwnerBase {
  float GetGain() { return gain; }
  void SetMode(int32_t v) { mode = v; }
  int32_t GetMode() { return mode; }
  CString GetModes() { return modes; }
  void SetFile(const CString& t) { file = t; }
  CString GetFile() { return file; }
  int32_t mode = 0;
  CString modes = "Off,On";
  CString file;
};

TEST(ParameterCugXtra2, EachFormReadsAndWritesItsOwner) {
  Owner o;
  parameter_cug_xtra2 gain(&o, "Gain", &Owner::SetGain, &Owner::GetGain);
  parameter_cug_xtra2 mode(&o, "Mode", &Owner::SetMode, &Owner::GetMode, "A,B,C");
  parameter_cug_xtra2 live(&o, "Live", &Owner::SetMode, &Owner::GetMode, &Owner::GetModes);
  parameter_cug_xtra2 file(&o, "File", &Owner::SetFile, &Owner::GetFile, true, "wav");

  struct Case {
    parameter_cug_xtra2* p;
    const char* in;
    const char* out;
    int32_t datatype;
    const char* list;
  };
  const Case cases[] = {
      {&gain, "2.5", "2.5", 1, ""},
      {&mode, "2", "2", 0, "A,B,C"},
      {&live, "1", "1", 0, "Off,On"},
      {&file, "C:\\x.wav", "C:\\x.wav", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    NoticeRecorder heard;
    c.p->AddListener(&heard);
    c.p->SetValueFromText(c.in);
    EXPECT_EQ(c.p->GetValueAsText(), c.out);
    EXPECT_EQ(heard.codes, (std::vector<int32_t>{NC_VALUE_CHANGED}));
    EXPECT_EQ(c.p->GetDataType(), c.datatype);
    EXPECT_EQ(c.p->GetEnumList(), c.list);
    EXPECT_EQ(c.p->GetNormalized(), 0.0f);
    EXPECT_FALSE(c.p->IsAutomatable());
    EXPECT_TRUE(c.p->IsEditable());
    c.p->RemoveListener(&heard);
  }
  EXPECT_EQ(o.gain, 2.5f);
  EXPECT_EQ(o.mode, 1);
  EXPECT_EQ(o.file, "C:\\x.wav");
  EXPECT_TRUE(file.IsFilename());
  EXPECT_EQ(file.GetFileExtension(), "wav");
  EXPECT_FALSE(gain.IsFilename());

  // The enum-list getter is asked each time: the list follows the owner.
  o.modes = "Off,On,Auto";
  EXPECT_EQ(live.GetEnumList(), "Off,On,Auto");
  EXPECT_EQ(gain.GetName(), "Gain");
}

}  // namespace
}  // namespace tw::test
