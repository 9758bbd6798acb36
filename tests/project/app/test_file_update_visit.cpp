// The document's file-update visit (vi_OnFileUpdate over
// CContainer::AcceptVisitor): every object below the root is told once,
// nested containers included, reloads are counted, and an object that a
// reload takes out of its container meanwhile is not visited.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"

namespace {

std::vector<std::string> g_told;

// A document object that records being told and may reload.
class Probe : public CDocOb {
public:
  Probe(std::string name, bool reloads) : m_name(std::move(name)), m_reloads(reloads) {}
  bool OnFileUpdate() override {
    g_told.push_back(m_name);
    if (m_drop) {
      // A reload that removes a sibling (as a plug-in with fewer pins drops
      // its wires).
      CDocOb* container = m_drop->GetParent();
      container->RemoveChild(m_drop);
      delete m_drop;
    }
    return m_reloads;
  }
  CDocOb* m_drop = nullptr;

private:
  std::string m_name;
  bool m_reloads;
};

TEST(FileUpdateVisit, TellsEveryObjectBelowTheRootOnceAndCountsReloads) {
  g_told.clear();
  auto root = std::make_unique<CContainer>();
  auto* inner = new CContainer;
  // Children are listed newest first: insert in reverse order.
  auto* late = new Probe("late", false);
  root->InsertChild(late);
  auto* dropped = new Probe("dropped", true);
  root->InsertChild(dropped);
  root->InsertChild(inner);
  auto* first = new Probe("first", true);
  root->InsertChild(first);
  inner->InsertChild(new Probe("nested", true));
  first->m_drop = dropped;

  vi_OnFileUpdate visitor;
  root->AcceptVisitor(visitor);
  EXPECT_EQ(g_told, (std::vector<std::string>{"first", "nested", "late"}));
  EXPECT_EQ(visitor.reloaded, 2);
}

}  // namespace
