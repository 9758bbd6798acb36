// The container's factory table: the engine's own module types are there
// without any start-up call, each id makes its class, a family's later
// registration of an id replaces the earlier one, and unknown ids give null.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "engine/modules/EngineModules.h"
#include "engine/modules/ug_notesource.h"
#include "engine/modules/ug_patch_param.h"
#include "engine/modules/ug_adder.h"
#include "engine/graph/ug_container.h"
#include "engine/modules/ug_feedback_delay.h"

namespace {
// The reference stays valid because type_info objects last until the program ends.
struct EngineType {
  const char* id;
  const std::type_info& type;
};

// First and Second differ in nothing but their type, which is all the replacement test needs to
// see which factory ran.
class First : public ug_base {};
class Second : public ug_base {};
}  // namespace

TEST(DspFactories, EngineTypesMakeTheirClasses) {
  const EngineType types[] = {
      {"Float Adder", typeid(ug_adder)},
      {"Voice Combiner", typeid(ug_voice_combiner)},
      {"VoiceMonitor", typeid(ug_voice_monitor)},
      {"Feedback Delay", typeid(ug_feedback_delay)},
      {"Notesource", typeid(ug_notesource)},
      {tw::kPatchParamSetterId, typeid(ug_patch_param_setter)},
      {tw::kPatchParamWatcherId, typeid(ug_patch_param_watcher)},
  };
  for (const EngineType& t : types) {
    std::unique_ptr<ug_base> m(tw::CreateDspModule(t.id));
    // Must stop the test on null, because typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    ASSERT_NE(m, nullptr) << t.id;
    // The static type is ug_base; typeid of the object itself gives the class the factory really
    // made.
    EXPECT_EQ(typeid(*m), t.type) << t.id;
  }
  EXPECT_EQ(tw::CreateDspModule("No Such Type"), nullptr);
  EXPECT_EQ(tw::CreateDspModule(""), nullptr);
}

TEST(DspFactories, LaterRegistrationReplacesEarlier) {
  const char* id = "DspFactories test type";
  // The cast makes the lambda return ug_base* instead of First*. Nothing here takes the
  // registration back, so the id is one no real module uses.
  tw::RegisterDspFactory(id, [] { return static_cast<ug_base*>(new First); });
  std::unique_ptr<ug_base> a(tw::CreateDspModule(id));
  EXPECT_EQ(typeid(*a), typeid(First));
  // Same id again: from here on it must make a Second.
  tw::RegisterDspFactory(id, [] { return static_cast<ug_base*>(new Second); });
  std::unique_ptr<ug_base> b(tw::CreateDspModule(id));
  EXPECT_EQ(typeid(*b), typeid(Second));
}

TEST(DspFactories, ContainerMakesItsHiddenModulesOnce) {
  ug_container c;
  // The container stands alone, without a graph or an audio master, so asking for the hidden
  // modules must work that early.
  ug_base* setter = c.GetPatchParamSetter();
  ug_base* watcher = c.GetPatchParamWatcher();
  ASSERT_NE(setter, nullptr);
  ASSERT_NE(watcher, nullptr);
  EXPECT_EQ(typeid(*setter), typeid(ug_patch_param_setter));
  EXPECT_EQ(typeid(*watcher), typeid(ug_patch_param_watcher));
  // Asking again must return the same module and not make another.
  EXPECT_EQ(c.GetPatchParamSetter(), setter);
  EXPECT_EQ(c.GetPatchParamWatcher(), watcher);
  EXPECT_EQ(setter->GetParentContainer(), &c);
  EXPECT_TRUE(c.VoiceAt(0)->Contains(watcher));
}
