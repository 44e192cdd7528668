// tests/containers/containers_model_test.cpp — random operation sequences
// checked against standard-library models, with allocation failures
// injected at random points. Run under ASan, they also catch any read or
// write outside the buffers.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/counted_text.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Seeded random source. std::mt19937 gives the same numbers for the same seed, so the seed printed
// with a failure is enough to repeat its run.
struct Rng {
  explicit Rng(unsigned seed) : engine(seed) {}
  unsigned operator()() { return static_cast<unsigned>(engine()); }
  std::mt19937 engine;
};

// Arms a failure of the next allocation with probability 1/`one_in`, and
// reports after the operation whether it was delivered.
class MaybeFail {
 public:
  // The failure is set for the first, second or third allocation from here. An operation that
  // makes fewer allocations finishes without meeting it, which is why callers ask Delivered()
  // instead of assuming an error.
  MaybeFail(Rng& rng, unsigned one_in) : armed_(rng() % one_in == 0) {
    if (armed_) qx::testing::FailAllocationAt(1 + static_cast<long>(rng() % 3));
  }
  // Reads the outcome before disarming, and disarms in any case, so what the test does next is not
  // hit. A further call in the same step is expected to return false.
  bool Delivered() {
    const bool d = armed_ && qx::testing::AllocationFailureDelivered();
    qx::testing::FailAllocationAt(0);
    return d;
  }
  // Covers steps that never ask, and a failed ASSERT that leaves the test early. An armed failure
  // would otherwise carry over into later code.
  ~MaybeFail() { qx::testing::FailAllocationAt(0); }

 private:
  bool armed_;
};

// Copies the list out record by record, so that it can be compared with the model by value. It
// reads the full width of each record.
std::vector<Bytes> Records(const CFastList& l, unsigned width) {
  std::vector<Bytes> out;
  for (int i = 0; i < l.Size(); ++i) out.emplace_back(l.Get(i), l.Get(i) + width);
  return out;
}

// Applies the same random operation to a CFastList and to a vector, and compares the whole content
// after each step. A failed or refused operation leaves the model alone, so the comparison also
// proves that the list did not change.
TEST(ContainersModel, FastListMatchesAVector) {
  // Factors of 1 or less, negative ones and NaN cannot enlarge a buffer by multiplication. Adding
  // must still succeed with each of them.
  const float factors[] = {1.1f, 2.0f, 1.0f, 1.5f, 0.5f, 0.0f, -2.0f, std::nanf(""), 3.7f};
  for (unsigned seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Rng rng(seed);
    const unsigned width = 1 + rng() % 40;
    // Ranges from -2 to 5, so lists also start with a zero or negative initial size.
    const int initial = static_cast<int>(rng() % 8) - 2;
    const float growth = factors[rng() % (sizeof factors / sizeof factors[0])];
    CFastList l(width, initial, growth);
    std::vector<Bytes> model;
    for (int step = 0; step < 250; ++step) {
      Bytes rec(width);
      for (auto& b : rec) b = static_cast<unsigned char>(rng());
      const int size = static_cast<int>(model.size());
      // Ranges from -1 to size + 2, so with 5 records it runs from -1 to 7 and covers both invalid
      // sides. The second index below runs from -1 to size.
      const int index = static_cast<int>(rng() % static_cast<unsigned>(size + 4)) - 1;
      const int other = static_cast<int>(rng() % static_cast<unsigned>(size + 2)) - 1;
      const unsigned op = rng() % 20;
      MaybeFail fail(rng, 12);
      if (op < 10) {
        const CBaseResult r = l.Add(index, rec.data());
        if (fail.Delivered()) {
          ASSERT_EQ(CBR_ERROR, r);
        } else if (index < 0) {
          ASSERT_EQ(CBR_INVALID_PARAMETER, r);
        } else {
          ASSERT_EQ(CBR_SUCCESS, r);
          // An index past the end appends: with 5 records, index 7 inserts at 5.
          model.insert(model.begin() + std::min(index, size), rec);
        }
      } else if (op < 15) {
        const CBaseResult r = l.Remove(index);
        // Checked without asking about a failure, because removal has to give this result even
        // when one is armed.
        ASSERT_EQ(index >= 0 && index < size ? CBR_SUCCESS : CBR_NOT_FOUND, r);
        if (r == CBR_SUCCESS) model.erase(model.begin() + index);
      } else if (op < 18) {
        const CBaseResult r = l.Swap(index, other);
        const bool valid = index >= 0 && other >= 0 && index < size && other < size;
        // Comes before the question about a failure, so bad indexes must be refused as such even
        // when one is armed. Equal indexes are valid.
        if (!valid) {
          ASSERT_EQ(CBR_INVALID_PARAMETER, r);
        } else if (fail.Delivered()) {
          ASSERT_EQ(CBR_ERROR, r);
        } else {
          ASSERT_EQ(CBR_SUCCESS, r);
          std::swap(model[static_cast<size_t>(index)], model[static_cast<size_t>(other)]);
        }
      } else if (op < 19) {
        // Copy out and back: through the copy constructor and assignment.
        CFastList copy(l);
        // Asked before the assignment back, which therefore runs with the failure disarmed. If the
        // copy failed it is dropped, and the original must still match the model.
        const bool copy_failed = fail.Delivered();
        if (!copy_failed) {
          ASSERT_EQ(model, Records(copy, width));
          l = copy;
        }
      } else {
        ASSERT_EQ(CBR_SUCCESS, l.RemoveAll());
        model.clear();
      }
      ASSERT_EQ(model, Records(l, width)) << "after op " << op << " at step " << step;
    }
  }
}

using qx::test::Counts;

// Table of texts that counts each copy made and freed through its hooks, so the test can compare
// live copies with entries.
class OwningTable : public CBaseHashTable {
 public:
  OwningTable(Counts& c, int size, float load) : CBaseHashTable(size, load), counts(&c) {}
  // Assigns only the table part. The counter pointer stays the one given at construction.
  OwningTable& operator=(const OwningTable& other) {
    CBaseHashTable::operator=(other);
    return *this;
  }
  // Must empty the table here. Once the base destructor runs, virtual calls no longer reach this
  // class's FreeData, and the copies would go uncounted.
  ~OwningTable() override { RemoveAll(); }
  using CBaseHashTable::GetKeys;

  // Passes the length with the bytes, since keys may contain NULs. Returns null for an absent key.
  const char* Value(const std::string& k) const {
    return static_cast<const char*>(Get(reinterpret_cast<const unsigned char*>(k.data()),
                                        static_cast<unsigned int>(k.size())));
  }

 protected:
  void* CopyData(const void* data) override { return qx::test::CopyCountedText(data, *counts); }
  void FreeData(void* data) override { qx::test::FreeCountedText(data, *counts); }

 private:
  // Not owned, and used by the destructor through FreeData, so the counter must outlive the table.
  Counts* counts;
};

using Model = std::map<std::string, std::string>;

// Checks the size, each value by key, and then the key listing. A failed ASSERT leaves only this
// function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void ExpectSame(const Model& model, OwningTable& t) {
  ASSERT_EQ(static_cast<int>(model.size()), t.Size());
  for (const auto& [k, v] : model) {
    const char* got = t.Value(k);
    ASSERT_NE(nullptr, got) << "key of " << k.size() << " bytes";
    ASSERT_STREQ(v.c_str(), got);
  }
  if (model.empty()) return;
  std::vector<CBaseHashKey> keys(model.size());
  ASSERT_EQ(CBR_SUCCESS, t.GetKeys(keys.data(), t.Size(), 1));
  // A set drops duplicates. If a key were listed twice in place of another, the set would be
  // smaller than the model.
  std::set<std::string> seen;
  for (auto& k : keys) {
    unsigned int n = 0;
    const unsigned char* b = GetKey(k, &n);
    seen.insert(std::string(reinterpret_cast<const char*>(b), n));
  }
  ASSERT_EQ(model.size(), seen.size());
  for (const auto& [k, v] : model) ASSERT_TRUE(seen.count(k));
}

// Runs random operations on a table and a map, with a second table as the target of assignments.
// After each step the contents, the error state and the number of live copies must agree.
TEST(ContainersModel, HashTableMatchesAMap) {
  for (unsigned seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Rng rng(seed);
    // A pool of keys 0 to 40 bytes long, across the 16-byte inline limit,
    // some differing only in length or in a trailing NUL.
    std::vector<std::string> pool;
    for (int i = 0; i < 70; ++i) {
      std::string k(rng() % 41, '\0');
      // Few distinct characters and many NULs make short keys likely to repeat or to be prefixes
      // of each other. Keys of length 0 stay in the pool to test their refusal.
      for (auto& c : k) c = static_cast<char>(rng() % 4 == 0 ? 0 : 'a' + rng() % 3);
      pool.push_back(k);
    }
    // Declared outside the inner block so that it is still there when the tables are destroyed and
    // for the final balance.
    Counts counts;
    {
      OwningTable t(counts, static_cast<int>(rng() % 12), rng() % 2 ? 0.75f : 0.4f);
      OwningTable other(counts, 5, 0.75f);
      Model model;
      for (int step = 0; step < 300; ++step) {
        const std::string& key = pool[rng() % pool.size()];
        const auto* kb = reinterpret_cast<const unsigned char*>(key.data());
        const auto kl = static_cast<unsigned int>(key.size());
        // The step number makes each value unique, so after a failure the test can tell a new
        // value from an old one.
        const std::string value = "v" + std::to_string(step);
        const unsigned op = rng() % 20;
        MaybeFail fail(rng, 10);
        if (op < 8) {
          const CBaseResult r = t.Add(value.c_str(), kb, kl);
          const bool failed = fail.Delivered();
          if (kl == 0) {
            ASSERT_EQ(CBR_INVALID_PARAMETER, r);
          } else if (failed) {
            ASSERT_EQ(CBR_ERROR, r);
            // The failure stays recorded in the table, so it is cleared here before the state
            // check at the end of the step.
            t.SetState(CBR_SUCCESS);
            const char* now = t.Value(key);
            if (model.count(key)) {
              ASSERT_STREQ(model[key].c_str(), now);  // the old entry stays
            } else if (now != nullptr) {
              ASSERT_EQ(value, now);  // placed, then the growth failed
              model[key] = value;
            }
          } else {
            ASSERT_EQ(model.count(key) ? CBR_ALREADY_EXISTS : CBR_SUCCESS, r);
            // emplace keeps an existing entry, just as Add does when it answers
            // CBR_ALREADY_EXISTS.
            model.emplace(key, value);
          }
        } else if (op < 12) {
          const CBaseResult r = t.Replace(value.c_str(), kb, kl);
          const bool failed = fail.Delivered();
          if (kl == 0) {
            ASSERT_EQ(CBR_INVALID_PARAMETER, r);
          } else if (failed) {
            ASSERT_EQ(CBR_ERROR, r);
            t.SetState(CBR_SUCCESS);
            const char* now = t.Value(key);
            // A failed Replace may already have stored the new value. Otherwise the old entry must
            // be intact, or the key still absent, and the model follows what is found.
            if (now != nullptr && value == now) {
              model[key] = value;
            } else if (model.count(key)) {
              ASSERT_NE(nullptr, now);
              ASSERT_STREQ(model[key].c_str(), now);
            } else {
              ASSERT_EQ(nullptr, now);
            }
          } else {
            ASSERT_EQ(CBR_SUCCESS, r);
            model[key] = value;
          }
        } else if (op < 16) {
          const CBaseResult r = t.Remove(kb, kl);
          // erase returns 1 or 0 and so gives the expected result while updating the model.
          // Removal must not fail for want of memory.
          ASSERT_EQ(kl == 0 ? CBR_INVALID_PARAMETER : (model.erase(key) ? CBR_SUCCESS : CBR_NOT_FOUND), r);
        } else if (op < 18) {
          const CBaseResult r = t.Shrink();
          if (fail.Delivered()) {
            ASSERT_EQ(CBR_ERROR, r);
            t.SetState(CBR_SUCCESS);
          } else {
            ASSERT_EQ(CBR_SUCCESS, r);
          }
        } else if (op < 19) {
          // The target may still hold entries from an earlier round, which the assignment has to
          // release.
          other = t;
          if (fail.Delivered()) {
            // A partial copy is failed; empty it for the next round.
            ASSERT_EQ(CBR_ERROR, other.GetState());
            other.RemoveAll();
            other.SetState(CBR_SUCCESS);
          } else {
            ASSERT_NO_FATAL_FAILURE(ExpectSame(model, other));
            t.RemoveAll();
            t = other;  // back again, so t is now a copy of a copy
            // The failure was disarmed by the call above, so the copy back must succeed.
            ASSERT_FALSE(fail.Delivered());
          }
        } else {
          ASSERT_EQ(CBR_SUCCESS, t.RemoveAll());
          model.clear();
        }
        (void)fail.Delivered();
        ASSERT_EQ(CBR_SUCCESS, t.GetState());
        ASSERT_NO_FATAL_FAILURE(ExpectSame(model, t)) << "after op " << op << " at step " << step;
        // Each entry in either table owns one copied value. A leak or a double free shows up at
        // the step that caused it, failed operations included.
        ASSERT_EQ(static_cast<long>(t.Size() + other.Size()), counts.copies - counts.frees);
      }
    }
    EXPECT_EQ(counts.copies, counts.frees);
  }
}

// The list counterpart of OwningTable, counting the copies made and freed through its hooks.
class OwningList : public CBaseList {
 public:
  OwningList(Counts& c, int iterators) : CBaseList(iterators), counts(&c) {}
  // Empties the list while FreeData still resolves to this class.
  ~OwningList() override { RemoveAll(); }

 private:
  void* CopyData(const void* data) override { return qx::test::CopyCountedText(data, *counts); }
  void FreeData(void* data) override { qx::test::FreeCountedText(data, *counts); }
  Counts* counts;
};

// The iterator's contract, stated on the model: it stands on the element it
// returned last (an index into the model, -1 before the head, Size() past
// the end) and moves with that element when the list changes before it.
TEST(ContainersModel, ListAndIteratorMatchAVector) {
  for (unsigned seed = 0; seed < 100; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Rng rng(seed);
    Counts counts;
    {
      OwningList l(counts, 2);
      // Declared after the list, so it is destroyed before the list it walks.
      CBaseListIterator it(l);
      std::vector<std::string> model;
      int cursor = -1;
      for (int step = 0; step < 300; ++step) {
        const int size = static_cast<int>(model.size());
        const int index = static_cast<int>(rng() % static_cast<unsigned>(size + 3)) - 1;
        const std::string value = std::to_string(step);
        const unsigned op = rng() % 20;
        MaybeFail fail(rng, 15);
        if (op < 7) {
          const CBaseResult r = l.Add(index, value.c_str());
          if (index < 0) {
            ASSERT_EQ(CBR_INVALID_PARAMETER, r);
          } else if (fail.Delivered()) {
            ASSERT_EQ(CBR_ERROR, r);
            l.SetState(CBR_SUCCESS);
          } else {
            ASSERT_EQ(CBR_SUCCESS, r);
            const int at = std::min(index, size);
            model.insert(model.begin() + at, value);
            // An insertion at or before the current element pushes it back: with cursor 2, adding
            // at 1 or 2 makes it 3. A cursor past the end stays there, so an appended element is
            // not returned until a restart.
            if (cursor >= at) ++cursor;
          }
        } else if (op < 10) {
          const CBaseResult r = l.Replace(index, value.c_str());
          if (index < 0) {
            ASSERT_EQ(CBR_INVALID_PARAMETER, r);
          } else if (fail.Delivered()) {
            ASSERT_EQ(CBR_ERROR, r);
            l.SetState(CBR_SUCCESS);
          } else {
            ASSERT_EQ(CBR_SUCCESS, r);
            if (index < size) {
              model[static_cast<size_t>(index)] = value;
            } else {
              model.push_back(value);
              // Replace past the end appends, and a cursor past the end moves along as it does for
              // Add.
              if (cursor >= size) ++cursor;
            }
          }
        } else if (op < 14) {
          const CBaseResult r = l.Remove(index);
          ASSERT_EQ(index >= 0 && index < size ? CBR_SUCCESS : CBR_NOT_FOUND, r);
          if (r == CBR_SUCCESS) {
            model.erase(model.begin() + index);
            // Removing the current element steps back by one, so the next call returns its
            // successor. With cursor 2, removing index 2 gives 1, and the old element 3 now stands
            // at 2.
            if (cursor >= index) --cursor;
          }
        } else if (op < 19) {
          const char* got = static_cast<const char*>(it.nextElement());
          if (fail.Delivered()) {
            // The copy failed: recorded, and the same element comes next.
            ASSERT_EQ(nullptr, got);
            ASSERT_EQ(CBR_ERROR, it.GetState());
            it.SetState(CBR_SUCCESS);
          } else if (cursor + 1 < static_cast<int>(model.size())) {
            ++cursor;
            ASSERT_NE(nullptr, got);
            ASSERT_STREQ(model[static_cast<size_t>(cursor)].c_str(), got);
          } else {
            // Running off the end parks the iterator there, and further calls keep returning null.
            cursor = static_cast<int>(model.size());
            ASSERT_EQ(nullptr, got);
          }
          if (rng() % 8 == 0) {
            it.restart();
            cursor = -1;
          }
        } else {
          ASSERT_EQ(CBR_SUCCESS, l.RemoveAll());
          model.clear();
          // Emptying the list puts the iterator before the head, not past the end, so it will
          // return elements added later.
          cursor = -1;
        }
        (void)fail.Delivered();
        ASSERT_EQ(static_cast<int>(model.size()), l.Size());
        for (int i = 0; i < l.Size(); ++i)
          ASSERT_STREQ(model[static_cast<size_t>(i)].c_str(), static_cast<const char*>(l.Get(i)));
      }
    }
    // Checked after both the list and the iterator are gone, when no copy may be left.
    EXPECT_EQ(counts.copies, counts.frees);
  }
}

}  // namespace
