/*
 * Checks the archive's byte format in both directions: hand-written streams are loaded through
 * ReadFrom, and the output of WriteWith is compared with hand-written bytes. Classes and objects
 * draw their indexes from one sequence that starts at 1, in order of first appearance, so the
 * meaning of a tag depends on everything before it in the stream. Malformed input goes through
 * CauseOf, which turns the archive's exception into a comparable cause. The fixture counts live
 * objects, so a test has to free what it reads, on success and on failure.
 */
#include "platform/classlib/CArchive.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ArchiveFixtures.h"

namespace {

class ArchiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestClasses();
    CRuntimeClass::RegisterClass(RUNTIME_CLASS(CObject));
    // The counter is global; without the reset, a wrong count from one test would carry over into
    // the next.
    g_liveObjects = 0;
  }
  // Runs after the test body's locals are gone, so objects on the stack or in smart pointers
  // already count as freed. A positive count is a leak, a negative one a double delete.
  void TearDown() override { EXPECT_EQ(g_liveObjects, 0) << "objects leaked or freed twice"; }
};

// Returns `none` when the body finishes. Exceptions of other types pass through and fail the test,
// so they can't be mistaken for an archive error.
int CauseOf(const Bytes& bytes, const std::function<void(CArchive&)>& body) {
  try {
    ReadFrom(bytes, body);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return CArchiveException::none;
}

// "TPoint" as a new class with schema 1.
const Bytes kPointClass = Hex("FF FF 01 00 06 00") + Ascii("TPoint");
// Tag 0xFFFF announces a new class; schema 3 and name length 5 follow as little-endian 16-bit
// values, then the name without a terminator.
const Bytes kNodeClass3 = Hex("FF FF 03 00 05 00") + Ascii("TNode");

// Deletes each distinct object once, however often the list names it: {a, b, a} is reduced to {a,
// b} first. Null entries do no harm, since deleting null does nothing.
void FreeShared(std::vector<CObject*>& list) {
  std::vector<CObject*> seen;
  for (CObject* p : list) {
    if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
  }
  for (CObject* p : seen) delete p;
  list.clear();
}

// Reads an object list that may share objects; on failure frees what was
// read, as an owner of such a list must.
std::vector<CObject*> ReadSharedList(CArchive& ar) {
  // Declared outside the try block so that the handler can still reach the objects read before the
  // failure.
  std::vector<CObject*> list;
  try {
    ar.ReadObjectList(list, nullptr);
  } catch (...) {
    FreeShared(list);
    // Rethrows the same exception, so CauseOf still sees the original cause.
    throw;
  }
  return list;
}

// ---- object tags --------------------------------------------------------

TEST_F(ArchiveTest, NullTagGivesNoObject) {
  ReadFrom(Hex("00 00"), [](CArchive& ar) { EXPECT_EQ(ar.ReadObject(nullptr), nullptr); });
}

// The tag 01 80 is 0x8001: bit 15 marks a class and the remaining bits give index 1. The tag 02 00
// lacks that bit and so names object 2.
TEST_F(ArchiveTest, NewClassThenClassSeenBeforeThenObjectSeenBefore) {
  // count 3: new class TPoint (index 1) + object (2); class 1 again + object (3);
  // object 2 again.
  const Bytes stream =
      Hex("03 00") + kPointClass + Hex("05 00 00 00 F9 FF FF FF") + Hex("01 80 0A 00 00 00 0B 00 00 00") + Hex("02 00");
  ReadFrom(stream, [](CArchive& ar) {
    auto list = ReadSharedList(ar);
    ASSERT_EQ(list.size(), 3u);
    auto* a = dynamic_cast<TPoint*>(list[0]);
    auto* b = dynamic_cast<TPoint*>(list[1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->x, 5);
    EXPECT_EQ(a->y, -7);
    EXPECT_EQ(b->x, 10);
    EXPECT_EQ(b->y, 11);
    // The same pointer, not an equal copy, which is why the list has to be freed with FreeShared.
    EXPECT_EQ(list[2], list[0]);
    EXPECT_EQ(ar.BytesRemaining(), 0u);
    FreeShared(list);
  });
}

// The writer uses short tags for indexes this small, but the reader has to accept both forms.
TEST_F(ArchiveTest, LargeIndexFormForClassesAndObjects) {
  // The 0x7FFF form with small indexes: class 1 with bit 31, then object 2.
  const Bytes stream = Hex("03 00") + kPointClass + Hex("01 00 00 00 02 00 00 00") +
                       Hex("FF 7F 01 00 00 80 03 00 00 00 04 00 00 00") + Hex("FF 7F 02 00 00 00");
  ReadFrom(stream, [](CArchive& ar) {
    auto list = ReadSharedList(ar);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(static_cast<TPoint*>(list[1])->x, 3);
    EXPECT_EQ(list[2], list[0]);
    FreeShared(list);
  });
}

// The class record takes index 1 and the node index 2. The node must be entered in the table
// before its Serialize runs, or the parent tag 02 00 would name an index that is not yet defined.
TEST_F(ArchiveTest, ObjectTakesItsIndexBeforeItsFields) {
  // A node whose parent field refers to itself (object index 2).
  const Bytes stream = kNodeClass3 + Hex("04") + Ascii("root") + Hex("2A 00 00 00") + Hex("00 00") + Hex("02 00");
  ReadFrom(stream, [](CArchive& ar) {
    std::unique_ptr<CObject> obj(ar.ReadObject(RUNTIME_CLASS(TNode)));
    auto* node = static_cast<TNode*>(obj.get());
    EXPECT_EQ(node->name, "root");
    EXPECT_EQ(node->extra, 42);
    EXPECT_EQ(node->parent, node);
    EXPECT_EQ(node->loadedSchema, 3u);
  });
}

TEST_F(ArchiveTest, BadTagsAndClassesTable) {
  struct Case {
    const char* what;
    Bytes bytes;
    const CRuntimeClass* expected;
    int cause;
  };
  // The index cases start from an empty table, so no index can be valid. The wrong-class and
  // schema cases carry complete point fields, so that the class or schema is the only thing wrong,
  // not a short stream. The name with a zero byte has length 7: compared as a C string it would
  // stop at the zero and match TPoint.
  const std::vector<Case> cases = {
      {"object index never defined", Hex("05 00"), nullptr, CArchiveException::badIndex},
      {"class index never defined", Hex("01 80"), nullptr, CArchiveException::badIndex},
      {"class index 0", Hex("00 80"), nullptr, CArchiveException::badIndex},
      {"large class index never defined", Hex("FF 7F 09 00 00 80"), nullptr, CArchiveException::badIndex},
      {"large object index never defined", Hex("FF 7F 09 00 00 00"), nullptr, CArchiveException::badIndex},
      {"unknown class name", Hex("FF FF 01 00 05 00") + Ascii("TNope"), nullptr, CArchiveException::badClass},
      {"wrong class for the reference", kPointClass + Hex("01 00 00 00 02 00 00 00"), RUNTIME_CLASS(TNode),
       CArchiveException::badClass},
      {"schema differs, not versionable", Hex("FF FF 02 00 06 00") + Ascii("TPoint") + Hex("01 00 00 00 02 00 00 00"),
       nullptr, CArchiveException::badSchema},
      {"class that is not serialisable", Hex("FF FF FF FF 07 00") + Ascii("CObject"), nullptr,
       CArchiveException::badClass},
      {"class name with a zero byte", Hex("FF FF 01 00 07 00") + Ascii("TPoint") + Hex("00"), nullptr,
       CArchiveException::badClass},
  };
  for (const Case& c : cases) {
    // If a bad stream were accepted after all, the delete frees the object and only the cause is
    // reported as wrong.
    EXPECT_EQ(CauseOf(c.bytes, [&](CArchive& ar) { delete ar.ReadObject(c.expected); }), c.cause) << c.what;
  }
}

TEST_F(ArchiveTest, BackReferenceOfWrongClassIsBadClass) {
  // Object 2 is a TPoint; a reference to it where a TNode is expected.
  const Bytes stream = kPointClass + Hex("01 00 00 00 02 00 00 00") + Hex("02 00");
  EXPECT_EQ(CauseOf(stream,
                    [](CArchive& ar) {
                      // Keeps object 2 alive while the second read looks it up; unwinding from the
                      // exception then frees it.
                      std::unique_ptr<CObject> first(ar.ReadObject(nullptr));
                      ar.ReadObject(RUNTIME_CLASS(TNode));
                    }),
            CArchiveException::badClass);
}

TEST_F(ArchiveTest, DerivedClassSatisfiesBaseExpectation) {
  // 0x0B is the length of the name TLabelPoint. The base fields 1 and 2 come before the label
  // because TLabelPoint::Serialize calls the base version first.
  const Bytes stream =
      Hex("FF FF 01 00 0B 00") + Ascii("TLabelPoint") + Hex("01 00 00 00 02 00 00 00 02") + Ascii("hi");
  ReadFrom(stream, [](CArchive& ar) {
    std::unique_ptr<CObject> obj(ar.ReadObject(RUNTIME_CLASS(TPoint)));
    ASSERT_TRUE(obj->IsKindOf(RUNTIME_CLASS(TPoint)));
    EXPECT_EQ(static_cast<TLabelPoint*>(obj.get())->label, "hi");
  });
}

TEST_F(ArchiveTest, VersionableClassReadsOlderSchema) {
  // Stored with schema 2: no `extra` field.
  const Bytes stream = Hex("FF FF 02 00 05 00") + Ascii("TNode") + Hex("01") + Ascii("n") + Hex("00 00 00 00");
  // The last four bytes are the null child and the null parent. If Serialize read `extra` whatever
  // the schema, it would use them up and find no tag left for the child.
  ReadFrom(stream, [](CArchive& ar) {
    std::unique_ptr<CObject> obj(ar.ReadObject(nullptr));
    auto* node = static_cast<TNode*>(obj.get());
    EXPECT_EQ(node->loadedSchema, 2u);
    EXPECT_EQ(node->name, "n");
    EXPECT_EQ(node->extra, 0);
  });
}

TEST_F(ArchiveTest, ClassSeenBeforeKeepsItsStoredSchema) {
  // Two nodes stored with schema 2; the second names the class by index.
  const Bytes stream = Hex("02 00") + Hex("FF FF 02 00 05 00") + Ascii("TNode") + Hex("01") + Ascii("a") +
                       Hex("00 00 00 00") + Hex("01 80 01") + Ascii("b") + Hex("00 00 00 00");
  // The class tag 01 80 carries no schema, so the reader has to remember the 2 from the first
  // record. With the class's current schema 3, Serialize would read `extra` and swallow the second
  // node's child and parent tags.
  ReadFrom(stream, [](CArchive& ar) {
    std::vector<TNode*> nodes;
    ar.ReadOwnedObjectList(nodes, RUNTIME_CLASS(TNode));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1]->loadedSchema, 2u);
    EXPECT_EQ(nodes[1]->name, "b");
    // After a successful read the caller owns the objects in the list.
    for (TNode* n : nodes) delete n;
  });
}

TEST_F(ArchiveTest, OwnersTakeFreshObjectsAndLinksTakeExistingOnes) {
  // A node whose owned child is a back-reference to the node itself.
  const Bytes selfChild = kNodeClass3 + Hex("01") + Ascii("x") + Hex("00 00 00 00") + Hex("02 00") + Hex("00 00");
  // The child tag names object 2, the node itself. Were it accepted, the node's destructor would
  // delete the node a second time.
  EXPECT_EQ(CauseOf(selfChild, [](CArchive& ar) { delete ar.ReadObject(nullptr); }), CArchiveException::badIndex);

  // An owned list that names the same object twice.
  const Bytes twice = Hex("02 00") + kPointClass + Hex("01 00 00 00 02 00 00 00") + Hex("02 00");
  EXPECT_EQ(CauseOf(twice,
                    [](CArchive& ar) {
                      // Nothing here frees the raw pointers, yet TearDown expects a count of 0:
                      // when the read fails, ReadOwnedObjectList has to free the first point
                      // itself.
                      std::vector<TPoint*> points;
                      ar.ReadOwnedObjectList(points, RUNTIME_CLASS(TPoint));
                    }),
            CArchiveException::badIndex);

  // A node whose non-owning parent link is a new node: nobody would own it.
  const Bytes freshParent = kNodeClass3 + Hex("01") + Ascii("x") + Hex("00 00 00 00") + Hex("00 00") + Hex("01 80") +
                            Hex("00 00 00 00 00 00 00 00 00");
  // The nine zero bytes form a complete node: name length 1, `extra` 4, child 2 and parent 2. The
  // stream is therefore long enough, and only the rule that ReadReference takes existing objects
  // can refuse it.
  EXPECT_EQ(CauseOf(freshParent, [](CArchive& ar) { delete ar.ReadObject(nullptr); }), CArchiveException::badIndex);
}

TEST_F(ArchiveTest, FailedObjectIsFreedWithWhatItOwns) {
  // A node with a fresh child node, cut inside the child's parent reference.
  const Bytes stream = kNodeClass3 + Hex("01") + Ascii("a") + Hex("00 00 00 00") + Hex("01 80 01") + Ascii("b") +
                       Hex("00 00 00 00 00 00") + Hex("02");
  // When the child's read throws, the root's `child` member is not yet assigned. Deleting the root
  // can't reach the child then, so the two have to be freed separately.
  EXPECT_EQ(CauseOf(stream, [](CArchive& ar) { delete ar.ReadObject(nullptr); }), CArchiveException::endOfFile);
  // TearDown checks that both nodes were deleted exactly once.
}

TEST_F(ArchiveTest, DeepNestingEndsWithAnErrorNotAStackOverflow) {
  // Each node's child is a new node: 0x8001 (class 1), name "", extra 0.
  Bytes stream = kNodeClass3 + Hex("00 00 00 00 00");
  // Seven bytes per level: a two-byte class tag, an empty name and a four-byte `extra`. The tag
  // that opens the next level serves as this level's child.
  for (int i = 0; i < CArchive::kMaxDepth + 10; ++i) stream = stream + Hex("01 80 00 00 00 00 00");
  // Null child and parent for the innermost node only. The outer nodes lack their parent tags, so
  // without a depth limit the cause would be endOfFile instead.
  stream = stream + Hex("00 00 00 00");
  EXPECT_EQ(CauseOf(stream, [](CArchive& ar) { delete ar.ReadObject(nullptr); }), CArchiveException::genericException);
}

// ---- counts and texts ---------------------------------------------------

TEST_F(ArchiveTest, CountForms) {
  // Three bytes follow the count because ReadCount compares it with the bytes left; the data
  // itself is not read.
  ReadFrom(Hex("03 00 61 62 63"), [](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), 3u); });
  ReadFrom(Hex("FF FF 03 00 00 00 61 62 63"), [](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), 3u); });
  // A count larger than the data that follows is refused before use.
  EXPECT_EQ(CauseOf(Hex("FF FF FF FF FF 7F 00"), [](CArchive& ar) { ar.ReadCount(); }), CArchiveException::endOfFile);
  // Just past the limit: four claimed, three left.
  EXPECT_EQ(CauseOf(Hex("04 00 61 62 63"), [](CArchive& ar) { ar.ReadCount(); }), CArchiveException::endOfFile);

  // 0xFFFE is the largest count in the 16-bit form. 0xFFFF is itself the escape value, so that
  // count already needs the escape and 32 bits.
  EXPECT_EQ(WriteWith([](CArchive& ar) { ar.WriteCount(0xFFFE); }), Hex("FE FF"));
  EXPECT_EQ(WriteWith([](CArchive& ar) { ar.WriteCount(0xFFFF); }), Hex("FF FF FF FF 00 00"));
  EXPECT_EQ(WriteWith([](CArchive& ar) { ar.WriteCount(0x12345); }), Hex("FF FF 45 23 01 00"));
}

struct TextCase {
  const char* what;
  Bytes bytes;
  std::string expected;
};

// Whole texts with their expected cp1252 result, used by the prefix test and the cut test. The
// UTF-16 marker is FF followed by 0xFFFE; after it comes a second length in the same byte, uint16
// or uint32 forms, counting 16-bit units. U+20AC becomes the single byte 0x80, while U+4E2D has no
// cp1252 equivalent and becomes '?'.
std::vector<TextCase> TextCases() {
  return {
      {"empty", Hex("00"), ""},
      {"byte length", Hex("03") + Ascii("abc"), "abc"},
      {"0xFF + uint16 length", Hex("FF 03 00") + Ascii("abc"), "abc"},
      {"0xFF 0xFFFF + uint32 length", Hex("FF FF FF 03 00 00 00") + Ascii("abc"), "abc"},
      {"stored bytes are kept", Hex("02 E9 80"), "\xE9\x80"},
      {"UTF-16 marker, byte length", Hex("FF FE FF 03 68 00 AC 20 E9 00"), "h\x80\xE9"},
      {"UTF-16 marker, uint16 length", Hex("FF FE FF FF 02 00 68 00 69 00"), "hi"},
      {"UTF-16 marker, uint32 length", Hex("FF FE FF FF FF FF 02 00 00 00 68 00 69 00"), "hi"},
      {"UTF-16 outside cp1252", Hex("FF FE FF 02 2D 4E 41 00"), "?A"},
  };
}

TEST_F(ArchiveTest, TextPrefixForms) {
  for (const TextCase& c : TextCases()) {
    ReadFrom(c.bytes, [&](CArchive& ar) {
      CString s;
      ar >> s;
      EXPECT_EQ(s.str(), c.expected) << c.what;
      // Shows that the prefix was taken at its exact size, with no byte left over.
      EXPECT_EQ(ar.BytesRemaining(), 0u) << c.what;
    });
  }
}

TEST_F(ArchiveTest, TextWriterChoosesTheShortestForm) {
  auto written = [](size_t length) {
    return WriteWith([&](CArchive& ar) { ar << CString(std::string(length, 'x')); });
  };
  auto head = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
  EXPECT_EQ(written(0), Hex("00"));
  // 254 is the longest text with a one-byte length. 255 would be 0xFF, the escape byte, so it
  // moves on to the escape plus a 16-bit length.
  EXPECT_EQ(head(written(254), 1), Hex("FE"));
  EXPECT_EQ(head(written(255), 3), Hex("FF FF 00"));
  EXPECT_EQ(head(written(0xFFFD), 3), Hex("FF FD FF"));
  // 0xFFFE would read as the UTF-16 marker: it takes the 32-bit form.
  EXPECT_EQ(head(written(0xFFFE), 7), Hex("FF FF FF FE FF 00 00"));
  // The prefix is 1 + 2 + 4 bytes: the escape byte, the 16-bit escape and the 32-bit length.
  EXPECT_EQ(written(0xFFFE).size(), 7u + 0xFFFE);

  EXPECT_EQ(WriteWith([](CArchive& ar) { ar << std::u16string(u"h\u20AC"); }), Hex("FF FE FF 02 68 00 AC 20"));
  // Long texts read back whole in both forms.
  const std::string longText(70000, 'q');
  // 70000 exceeds 16 bits and needs the 32-bit length, while 300 units are too many for a byte
  // length. Each U+00E9 takes two bytes in the stream but comes back as one.
  ReadFrom(WriteWith([&](CArchive& ar) { ar << CString(longText) << std::u16string(300, u'\u00E9'); }),
           [&](CArchive& ar) {
             CString a, b;
             ar >> a >> b;
             EXPECT_EQ(a.str(), longText);
             EXPECT_EQ(b.str(), std::string(300, '\xE9'));
           });
}

TEST_F(ArchiveTest, TextLengthBeyondTheDataIsRefused) {
  // In turn: five bytes claimed with one present; 0x7FFFFFFF bytes claimed; two UTF-16 units, or
  // four bytes, with only two present; and 0xFFFFFFFF units, whose size in bytes no longer fits in
  // 32 bits.
  for (const Bytes& b : {Hex("05 61"), Hex("FF FF FF FF FF FF 7F 61"), Hex("FF FE FF 02 61 00"),
                         Hex("FF FE FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF")}) {
    EXPECT_EQ(CauseOf(b,
                      [](CArchive& ar) {
                        CString s;
                        ar >> s;
                      }),
              CArchiveException::endOfFile);
  }
}

// ---- every input cut at every byte --------------------------------------

TEST_F(ArchiveTest, EveryCutEndsInEndOfFile) {
  struct Input {
    const char* what;
    Bytes bytes;
    std::function<void(CArchive&)> read;
  };
  // On a cut stream ReadSharedList frees the partial list and rethrows, so FreeShared here runs
  // only for whole input.
  auto readList = [](CArchive& ar) {
    auto list = ReadSharedList(ar);
    FreeShared(list);
  };
  auto readObject = [](CArchive& ar) { delete ar.ReadObject(nullptr); };
  // Each input must need its very last byte, or the longest cut would succeed. The escaped count
  // qualifies although ReadCount reads only the prefix: with one byte cut, it claims three and
  // finds two.
  std::vector<Input> inputs = {
      {"null", Hex("00 00"), readObject},
      {"shared list",
       Hex("03 00") + kPointClass + Hex("05 00 00 00 F9 FF FF FF") + Hex("01 80 0A 00 00 00 0B 00 00 00") +
           Hex("02 00"),
       readList},
      {"large index list",
       Hex("03 00") + kPointClass + Hex("01 00 00 00 02 00 00 00") + Hex("FF 7F 01 00 00 80 03 00 00 00 04 00 00 00") +
           Hex("FF 7F 02 00 00 00"),
       readList},
      {"node tree",
       kNodeClass3 + Hex("01") + Ascii("a") + Hex("07 00 00 00") + Hex("01 80 01") + Ascii("b") +
           Hex("00 00 00 00 00 00 02 00") + Hex("00 00"),
       readObject},
      {"older schema", Hex("FF FF 02 00 05 00") + Ascii("TNode") + Hex("01") + Ascii("n") + Hex("00 00 00 00"),
       readObject},
      {"escaped count", Hex("FF FF 03 00 00 00 61 62 63"), [](CArchive& ar) { ar.ReadCount(); }},
      {"plain values", Hex("01 02 03 00 04 00 00 00 00 00 80 3F 00 00 00 00 00 00 F0 3F"),
       [](CArchive& ar) {
         bool b;
         BYTE c;
         WORD w;
         DWORD d;
         float f;
         double g;
         ar >> b >> c >> w >> d >> f >> g;
       }},
  };
  for (const TextCase& t : TextCases()) {
    inputs.push_back({t.what, t.bytes, [](CArchive& ar) {
                        CString s;
                        ar >> s;
                      }});
  }
  for (const Input& in : inputs) {
    // The whole input has to load first; only then does a failure at a cut show that the cut
    // caused it.
    EXPECT_EQ(CauseOf(in.bytes, in.read), CArchiveException::none) << in.what << " (whole)";
    // Runs from the empty input up to one byte short of the whole. Any other cause, such as
    // badIndex, would mean that a truncated value had been used.
    for (size_t cut = 0; cut < in.bytes.size(); ++cut) {
      const Bytes part(in.bytes.begin(), in.bytes.begin() + static_cast<long>(cut));
      EXPECT_EQ(CauseOf(part, in.read), CArchiveException::endOfFile) << in.what << " cut at " << cut;
    }
  }
}

// ---- writing ------------------------------------------------------------

TEST_F(ArchiveTest, WritingGivesTheHandWrittenBytes) {
  TPoint a(5, -7), b(10, 11);
  // Naming &a twice makes the writer emit the back-reference 02 00 instead of the fields again.
  const std::vector<TPoint*> list = {&a, &b, &a};
  EXPECT_EQ(WriteWith([&](CArchive& ar) { ar.WriteObjectList(list); }),
            Hex("03 00") + kPointClass + Hex("05 00 00 00 F9 FF FF FF") + Hex("01 80 0A 00 00 00 0B 00 00 00") +
                Hex("02 00"));

  TNode root;
  root.name = "a";
  root.extra = 7;
  // Must come from new, because the root's destructor deletes it. The root itself can live on the
  // stack, since the child's parent link is not an owner.
  auto* child = new TNode;
  child->name = "b";
  child->parent = &root;
  root.child = child;
  // The class takes index 1, the root 2 and the child 3. So 02 00 near the end is the child's link
  // back to the root, and the final 00 00 is the root's own null parent.
  const Bytes tree = kNodeClass3 + Hex("01") + Ascii("a") + Hex("07 00 00 00") + Hex("01 80 01") + Ascii("b") +
                     Hex("00 00 00 00 00 00 02 00") + Hex("00 00");
  EXPECT_EQ(WriteWith([&](CArchive& ar) { ar << &root; }), tree);

  ReadFrom(tree, [&](CArchive& ar) {
    std::unique_ptr<CObject> obj(ar.ReadObject(RUNTIME_CLASS(TNode)));
    auto* r = static_cast<TNode*>(obj.get());
    auto* c = dynamic_cast<TNode*>(r->child);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(r->name, root.name);
    EXPECT_EQ(r->extra, root.extra);
    EXPECT_EQ(r->parent, nullptr);
    EXPECT_EQ(c->name, "b");
    EXPECT_EQ(c->parent, r);
    // Writing the loaded tree again must give identical bytes, which also covers the links between
    // the nodes.
    EXPECT_EQ(WriteWith([&](CArchive& out) { out << obj.get(); }), tree);
  });
}

TEST_F(ArchiveTest, IndexesFrom0x7FFFUseTheLargeForm) {
  // Class TPoint is index 1, points take 2..0x7FFF; TNode's class is 0x8000.
  std::vector<std::unique_ptr<TPoint>> points;
  // 0x7FFE points starting at index 2 end exactly at 0x7FFF, the first index that can't be a short
  // tag because that value is the escape.
  for (int i = 0; i < 0x7FFE; ++i) points.push_back(std::make_unique<TPoint>(i, 0));
  TNode n1, n2;
  const Bytes stream = WriteWith([&](CArchive& ar) {
    for (auto& p : points) ar << p.get();
    ar << &n1 << &n2 << points.back().get();
  });
  // Only the size of this sample matters, 10 bytes per repeated point; the real points have
  // differing x values.
  const Bytes point = Hex("01 80 00 00 00 00 00 00 00 00");
  const Bytes node = Hex("00 00 00 00 00 00 00 00 00");  // name, extra, child, parent
  // The first point carries the 12-byte class record and 8 bytes of fields, the other 0x7FFD take
  // 10 bytes each: 20 + 327650 = 327670.
  const size_t nodeStart = kPointClass.size() + 8 + (0x7FFE - 1) * point.size();
  const Bytes tail(stream.begin() + static_cast<long>(nodeStart), stream.end());
  // n1: new class 0x8000, object 0x8001; n2: class 0x8000 in the large form,
  // object 0x8002; the last point is object 0x7FFF.
  EXPECT_EQ(tail, kNodeClass3 + node + Hex("FF 7F 00 80 00 80") + node + Hex("FF 7F FF 7F 00 00"));

  ReadFrom(stream, [&](CArchive& ar) {
    std::vector<std::unique_ptr<CObject>> read;
    for (size_t i = 0; i < points.size() + 2; ++i) read.emplace_back(ar.ReadObject(nullptr));
    // The back-reference returns a point that `read` already owns, so it is only compared and not
    // stored there a second time.
    EXPECT_EQ(ar.ReadObject(nullptr), read[points.size() - 1].get());
    EXPECT_EQ(static_cast<TPoint*>(read[100].get())->x, 100);
    EXPECT_TRUE(read.back()->IsKindOf(RUNTIME_CLASS(TNode)));
  });
}

TEST_F(ArchiveTest, ValuesAreLittleEndian) {
  // The casts choose the stored width: one byte for bool and BYTE, two for short and WORD, four
  // for LONG and DWORD.
  const Bytes bytes = WriteWith([](CArchive& ar) {
    ar << true << static_cast<BYTE>(0xAB) << static_cast<short>(-2) << static_cast<WORD>(0x1234)
       << static_cast<LONG>(-3) << static_cast<DWORD>(0x89ABCDEF) << 1.0f << -2.0 << 0x0102030405060708LL;
  });
  EXPECT_EQ(bytes, Hex("01 AB FE FF 34 12 FD FF FF FF EF CD AB 89 00 00 80 3F 00 00 00 00 00 00 00 C0 "
                       "08 07 06 05 04 03 02 01"));
}

TEST_F(ArchiveTest, WrongModeIsRefused) {
  CMemFile file;
  CArchive store(&file, CArchive::store);
  int x = 0;
  // Caught by hand because CauseOf only works with loading archives.
  try {
    store >> x;
    FAIL() << "read from a storing archive";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  EXPECT_EQ(CauseOf(Hex("00"), [](CArchive& ar) { ar << 1; }), CArchiveException::readOnly);
}

TEST_F(ArchiveTest, ClassReferencesOnTheirOwn) {
  const Bytes bytes = kPointClass + Hex("01 80");
  EXPECT_EQ(WriteWith([](CArchive& ar) {
              ar.WriteClass(RUNTIME_CLASS(TPoint));
              // The class is already in the table from the line before, so this writes only the
              // reference 01 80.
              ar.SerializeClass(RUNTIME_CLASS(TPoint));
            }),
            bytes);
  ReadFrom(bytes, [](CArchive& ar) {
    UINT schema = 0;
    // The expected class may be a base: TPoint derives from CObject. The stored schema comes back
    // through the pointer.
    EXPECT_EQ(ar.ReadClass(RUNTIME_CLASS(CObject), &schema), RUNTIME_CLASS(TPoint));
    EXPECT_EQ(schema, 1u);
    EXPECT_EQ(ar.ReadClass(), RUNTIME_CLASS(TPoint));
  });
  EXPECT_EQ(CauseOf(kPointClass, [](CArchive& ar) { ar.ReadClass(RUNTIME_CLASS(TNode)); }),
            CArchiveException::badClass);
  // An object tag or null where a class must stand.
  EXPECT_EQ(CauseOf(Hex("00 00"), [](CArchive& ar) { ar.ReadClass(); }), CArchiveException::badIndex);
  // Index 1 is defined, but as a class. Without bit 15 the tag 01 00 refers to an object, which
  // ReadClass refuses.
  EXPECT_EQ(CauseOf(kPointClass + Hex("01 00"),
                    [](CArchive& ar) {
                      ar.ReadClass();
                      ar.ReadClass();
                    }),
            CArchiveException::badIndex);
}

TEST_F(ArchiveTest, StringArrayForm) {
  // A 16-bit count, then each text with its own length prefix.
  const Bytes bytes = Hex("02 00 01") + Ascii("a") + Hex("02") + Ascii("bc");
  EXPECT_EQ(WriteWith([](CArchive& ar) { ar.WriteStringArray({CString("a"), CString("bc")}); }), bytes);
  ReadFrom(bytes, [](CArchive& ar) {
    std::vector<CString> list;
    ar.ReadStringArray(list);
    EXPECT_EQ(list, (std::vector<CString>{"a", "bc"}));
  });
}

}  // namespace
