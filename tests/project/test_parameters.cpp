// The parameter interface: normalised and text mappings by data type, the
// patch-search arrays, and the parameter iterators.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/Random.h"
#include "project/ParamIterators.h"
#include "project/generic_parameter.h"

namespace {

// A parameter whose value is a text of a given data type.
class TextParam : public generic_parameter {
public:
  TextParam(int32_t type, const char* list, const char* value = "0") : m_type(type), m_list(list), m_value(value) {}
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  CString GetValueAsText() override { return m_value; }
  void SetValueFromText(const CString& t) override {
    // Stores the text unchecked, so the tests see exactly what the base class mappings wrote.
    m_value = t;
    ++sets;
  }
  CString GetName() override { return "P"; }
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return m_type; }
  CString GetEnumList() override { return m_list; }
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFilename() override { return false; }
  // Counts writes, which also reveals a write that leaves the text as it was.
  int sets = 0;

private:
  int32_t m_type;
  CString m_list;
  CString m_value;
};

// A boolean turns true only above 0.5. For the four entries at 0.25 the results fit 0.25 * 3 =
// 0.75, cut to entry 0, for the stored value, and 0.25 * 4 = 1, entry "b", for the text. What is
// stored is an entry's value, not its position: "None=-1" stores "-1".
TEST(Parameters, NormalisedMappingsByType) {
  struct Case {
    int32_t type;
    const char* list;
    float x;
    const char* stored;  // after SetNormalized(x)
    const char* text;    // NormalizedToText(x)
  } cases[] = {
      {4, "", 0.5f, "0", "false"},
      {4, "", 0.50001f, "1", "true"},
      {4, "", 0.0f, "0", "false"},
      {0, "a,b,c,d", 0.25f, "0", "b"},  // the two mappings differ at entry boundaries
      {0, "a,b,c,d", 1.0f, "3", "d"},
      {0, "a,b,c,d", 0.0f, "0", "a"},
      {0, "range 1,16", 0.0f, "1", "1"},
      {0, "range 1,16", 1.0f, "16", "16"},
      {0, "None=-1,Saw,Square", 0.0f, "-1", "None"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.x));
    TextParam p(c.type, c.list);
    // Asked before the write, so the text comes from the position and not from a value just
    // stored.
    EXPECT_EQ(p.NormalizedToText(c.x), CString(c.text));
    p.SetNormalized(c.x);
    EXPECT_EQ(p.GetValueAsText(), CString(c.stored));
  }
}

// Type 3 spans 0 to 10, so 5 gives 0.5. A list divides the entry's index by the last index: "B" is
// 1 / 2. The range gives (37 - 1) / (200 - 1). A value missing from the list counts as index -1,
// hence -1 / 2 = -0.5 and an empty text, so callers cannot rely on a result from 0 to 1.
TEST(Parameters, GetNormalizedAndDisplayText) {
  struct Case {
    int32_t type;
    const char* list;
    const char* value;
    float normalised;
    const char* display;
  } cases[] = {
      {3, "", "5", 0.5f, "5"},      {3, "", "10", 1.0f, "10"},
      {5, "", "5", 0.0f, "5"},      {6, "", "5", 0.0f, "5"},
      {8, "", "5", 0.0f, "5"},      {4, "", "1", 1.0f, "true"},
      {4, "", "2", 0.0f, "false"},  {0, "A,B,C", "1", 0.5f, "B"},
      {0, "A,B,C", "7", -0.5f, ""}, {0, "range 1,200", "37", 36.0f / 199.0f, "37"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.value);
    TextParam p(c.type, c.list, c.value);
    EXPECT_FLOAT_EQ(p.GetNormalized(), c.normalised);
    EXPECT_EQ(p.GetDisplayText(), CString(c.display));
  }
  // Other types keep their value whatever the position.
  TextParam d(6, "", "2.5");
  EXPECT_EQ(d.NormalizedToText(0.9f), CString("2.5"));
  d.SetNormalized(0.9f);
  // The setter is not called at all, not even with the old text.
  EXPECT_EQ(d.sets, 0);
}

TEST(Parameters, AListTakesItsRangeFromTheList) {
  TextParam list(0, "Off=0,On=5");
  EXPECT_EQ(list.GetMinValue(), 0);
  // The limits are the entries' values, 0 and 5, not their positions 0 and 1.
  EXPECT_EQ(list.GetMaxValue(), 5);
}

TEST(Parameters, PatchSearchArrays) {
  TextParam list(0, "a,b");
  // Each array writes back into the parameter that made it, so the parameter is declared first and
  // outlives it.
  std::unique_ptr<gp_array> la(list.CreateGpArray(3));
  la->SetShort(0, 1);
  la->Randomize();  // lists are not randomised
  EXPECT_EQ(la->GetShort(0), 1);
  la->Apply(0);
  EXPECT_EQ(list.GetValueAsText(), CString("1"));

  TextParam dbl(3, "");
  std::unique_ptr<gp_array> da(dbl.CreateGpArray(4));
  // A fixed seed makes the random values repeat from run to run.
  platform::srand(1);
  da->Randomize();
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(da->GetDouble(i), 0.0);
    EXPECT_LE(da->GetDouble(i), 10.0);
  }
  da->SetDouble(0, 2.0);
  da->SetDouble(1, 2.0);
  // The first index is the child's slot, the other two are the parents'.
  da->Breed(2, 0, 1);  // both parents 2.0: the child is within the 0.0025 offset
  EXPECT_NEAR(da->GetDouble(2), 2.0, 0.0025);
  da->SetDouble(3, 1.5);
  da->Apply(3);
  // Doubles are written back with six decimals.
  EXPECT_EQ(dbl.GetValueAsText(), CString("1.500000"));
  // Indexes outside the array are ignored.
  da->Breed(9, 0, 1);
  da->Apply(-1);
  // Still the one write from Apply(3), so the call with -1 never reached the parameter.
  EXPECT_EQ(dbl.sets, 1);

  TextParam midi(2, "");
  std::unique_ptr<gp_array> ma(midi.CreateGpArray(2));
  // Type 2 gets an array object without storage; callers receive no null, and applying it writes
  // nothing.
  EXPECT_FALSE(ma->HasStorage());
  ma->Apply(0);
  EXPECT_EQ(midi.sets, 0);
}

// The listener lives outside the inner block because the parameter's destructor still calls it.
TEST(Parameters, DestructorTellsListenersOnce) {
  struct L : Notifiable {
    void OnNotify(Notifier*, int32_t code, intptr_t) override { codes.push_back(code); }
    std::vector<int32_t> codes;
  } l;
  {
    TextParam p(3, "");
    p.AddListener(&l);
    // Quiet or not, this call does reach the listeners, as the first expected code shows.
    p.NotifyValueChangedQuiet();
  }
  EXPECT_EQ(l.codes, (std::vector<int32_t>{NC_VALUE_CHANGED, NC_DESTROYED}));
}

TEST(Iterators, DualIteratorSkipsAnEmptyFirstHalf) {
  TextParam a(3, ""), b(3, "");
  std::vector<generic_parameter*> list{&a, &b};
  DualIterator<generic_parameter> it(new EmptyIterator<generic_parameter>(), new it_parameter_list(list));
  std::vector<generic_parameter*> seen;
  // First() must already move on to the second half when the first is empty; otherwise IsDone()
  // would end the loop with nothing seen.
  for (it.First(); !it.IsDone(); it.Next()) seen.push_back(it.CurrentItem());
  EXPECT_EQ(seen, list);

  SingleIterator<generic_parameter> one(&a);
  one.First();
  ASSERT_FALSE(one.IsDone());
  EXPECT_EQ(one.CurrentItem(), &a);
  // One step finishes the iterator, since it holds a single item.
  one.Next();
  EXPECT_TRUE(one.IsDone());
}

}  // namespace
