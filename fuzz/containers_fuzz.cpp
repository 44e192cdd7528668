// fuzz/containers_fuzz.cpp — operation sequences on the hash table and on a
// list walked by an iterator, read from the input and checked against
// std::map / std::vector models; some operations run with an allocation
// failure armed. Every datum is an owned copy, so ASan sees any leak,
// double free or stale read, and the copy and free counts must balance.
//
// Input: a stream of operations, each an opcode byte followed by its
// arguments (a key length byte and that many key bytes for the table, an
// index byte for the list). A byte with the top bit set arms a failure of
// the next allocation for that operation.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/fuzz_check.h"

namespace {

// Counts successful copies only. CopyString returns before the increment when its allocation
// fails, so an injected failure doesn't upset the final balance with g_frees.
long g_copies = 0;
long g_frees = 0;

void* CopyString(const void* data) {
  const size_t n = strlen(static_cast<const char*>(data)) + 1;
  void* p = qx::Malloc(n);
  if (p == nullptr) return nullptr;
  memcpy(p, data, n);
  ++g_copies;
  return p;
}

void FreeString(void* p) {
  ++g_frees;
  qx::Free(p);
}

class Table : public CBaseHashTable {
 public:
  explicit Table(int size) : CBaseHashTable(size) {}
  // The elements must go while this class still exists: once its destructor has finished, virtual
  // calls from the base destructor no longer reach the FreeData defined here.
  ~Table() override { RemoveAll(); }
  using CBaseHashTable::GetKeys;

 protected:
  void* CopyData(const void* data) override { return CopyString(data); }
  void FreeData(void* data) override { FreeString(data); }
};

class List : public CBaseList {
 public:
  List() : CBaseList(1) {}
  // Emptied here for the same reason as in Table, so that FreeString sees each remaining element.
  ~List() override { RemoveAll(); }

 private:
  void* CopyData(const void* data) override { return CopyString(data); }
  void FreeData(void* data) override { FreeString(data); }
};

struct Input {
  const uint8_t* p;
  const uint8_t* end;
  bool empty() const { return p >= end; }
  // Past the end this gives 0, so an operation cut short by the end of the input still has
  // arguments.
  uint8_t Byte() { return p < end ? *p++ : 0; }
  std::string Bytes(size_t n) {
    // Takes what is left if that is less than n: asked for 10 with 3 remaining, it returns 3 bytes
    // and p stops at end.
    const size_t k = static_cast<size_t>(end - p) < n ? static_cast<size_t>(end - p) : n;
    std::string s(reinterpret_cast<const char*>(p), k);
    p += k;
    return s;
  }
};

void CheckTable(const std::map<std::string, std::string>& model, Table& t) {
  // The size check complements the lookups below, which would not notice an extra entry in the
  // table.
  QX_FUZZ_CHECK(t.Size() == static_cast<int>(model.size()));
  for (const auto& [k, v] : model) {
    const char* got = static_cast<const char*>(
        t.Get(reinterpret_cast<const unsigned char*>(k.data()), static_cast<unsigned int>(k.size())));
    QX_FUZZ_CHECK(got != nullptr && v == got);
  }
}

void RunTable(Input& in) {
  // Initial sizes run from 0 to 7, so zero and growth from a small table are both tried.
  Table t(in.Byte() % 8);
  Table other(3);
  std::map<std::string, std::string> model;
  int step = 0;
  while (!in.empty() && step < 400) {
    const uint8_t op = in.Byte();
    // The arming bit is masked off, so 0x7F and 0xFF both hand over to the list.
    if ((op & 0x7F) == 0x7F) break;  // the rest drives the list
    const bool arm = (op & 0x80) != 0;
    // Keys are 0 to 40 bytes long and may contain NULs; the empty key is there to be refused.
    const std::string key = in.Bytes(in.Byte() % 41);
    const auto* kb = reinterpret_cast<const unsigned char*>(key.data());
    const auto kl = static_cast<unsigned int>(key.size());
    // The step number makes each value unique, so finding it later proves that this very operation
    // stored it.
    const std::string value = std::to_string(step++);
    qx::testing::FailAllocationAt(arm ? 1 : 0);
    CBaseResult r = CBR_SUCCESS;
    // The arming bit takes part in the remainder: 0x00 is a plain Add, but 0x80 is 128 and selects
    // Remove; an armed Add is 0x84.
    switch (op % 6) {
      case 0: r = t.Add(value.c_str(), kb, kl); break;
      case 1: r = t.Replace(value.c_str(), kb, kl); break;
      case 2: r = t.Remove(kb, kl); break;
      case 3: r = t.Shrink(); break;
      case 4: other = t; break;
      default: r = t.RemoveAll(); break;
    }
    // An armed operation that made no allocation counts as not failed and must give its normal
    // result.
    const bool failed = arm && qx::testing::AllocationFailureDelivered();
    qx::testing::FailAllocationAt(0);
    switch (op % 6) {
      case 0:
      case 1:
        if (kl == 0) {
          QX_FUZZ_CHECK(r == CBR_INVALID_PARAMETER);
        } else if (failed) {
          QX_FUZZ_CHECK(r == CBR_ERROR && t.GetState() == CBR_ERROR);
          // The error stays in the table's state, so it is cleared here for the check after the
          // switch.
          t.SetState(CBR_SUCCESS);
          const char* now = static_cast<const char*>(t.Get(kb, kl));
          // A failed call may still have stored the value. The model follows what the table now
          // holds, but otherwise the old value, or the absence of the key, must be unchanged.
          if (now != nullptr && value == now) {
            model[key] = value;  // placed, then growth failed
          } else if (model.count(key)) {
            QX_FUZZ_CHECK(now != nullptr && model[key] == now);
          } else {
            QX_FUZZ_CHECK(now == nullptr);
          }
        } else if (op % 6 == 0 && model.count(key)) {
          QX_FUZZ_CHECK(r == CBR_ALREADY_EXISTS);
        } else {
          QX_FUZZ_CHECK(r == CBR_SUCCESS);
          model[key] = value;
        }
        break;
      case 2:
        // The erase updates the model and supplies the expected answer at once: it returns 1 if
        // the key was there and 0 if not.
        QX_FUZZ_CHECK(r == (kl == 0 ? CBR_INVALID_PARAMETER : (model.erase(key) ? CBR_SUCCESS : CBR_NOT_FOUND)));
        break;
      case 3:
        QX_FUZZ_CHECK(r == (failed ? CBR_ERROR : CBR_SUCCESS));
        t.SetState(CBR_SUCCESS);
        break;
      case 4:
        if (failed) {
          // A failed assignment may leave a partial copy, so its contents are not judged. Emptying
          // it and clearing its state readies it for the next assignment; the source is still
          // checked below.
          other.RemoveAll();
          other.SetState(CBR_SUCCESS);
        } else {
          CheckTable(model, other);
        }
        break;
      default:
        model.clear();
        break;
    }
    QX_FUZZ_CHECK(t.GetState() == CBR_SUCCESS);
    CheckTable(model, t);
  }
  if (t.Size() > 0) {
    // The returned keys belong to this function: each is looked up, checked for a zero byte just
    // past its length, and then released with FreeKey.
    std::vector<CBaseHashKey> keys(static_cast<size_t>(t.Size()));
    QX_FUZZ_CHECK(t.GetKeys(keys.data(), t.Size(), 0) == CBR_SUCCESS);
    for (auto& k : keys) {
      unsigned int n = 0;
      const unsigned char* b = GetKey(k, &n);
      QX_FUZZ_CHECK(model.count(std::string(reinterpret_cast<const char*>(b), n)) == 1 && b[n] == 0);
      FreeKey(k);
    }
  }
}

void RunList(Input& in) {
  List l;
  // The iterator is made on the empty list and stays in use through every later change, so its
  // position has to follow insertions and removals.
  CBaseListIterator it(l);
  QX_FUZZ_CHECK(it.GetState() == CBR_SUCCESS);
  std::vector<std::string> model;
  // It is -1 before the first element and the list's size once the iterator has run out.
  int cursor = -1;  // the element the iterator returned last
  int step = 0;
  while (!in.empty() && step < 400) {
    const uint8_t op = in.Byte();
    const int size = static_cast<int>(model.size());
    // Gives -2 to 45, which covers negative indexes as well as ones beyond the end.
    const int index = static_cast<int>(in.Byte() % 48) - 2;
    const std::string value = std::to_string(step++);
    switch (op % 5) {
      case 0: {
        const CBaseResult r = l.Add(index, value.c_str());
        QX_FUZZ_CHECK(r == (index < 0 ? CBR_INVALID_PARAMETER : CBR_SUCCESS));
        if (r == CBR_SUCCESS) {
          // An index beyond the end appends: with three elements, index 10 inserts at 3.
          const int at = index < size ? index : size;
          model.insert(model.begin() + at, value);
          // Inserting at or before the cursor moves the returned element up by one. An iterator
          // that has run out moves too, so an appended element does not revive it.
          if (cursor >= at) ++cursor;
        }
        break;
      }
      case 1: {
        const CBaseResult r = l.Replace(index, value.c_str());
        QX_FUZZ_CHECK(r == (index < 0 ? CBR_INVALID_PARAMETER : CBR_SUCCESS));
        if (r == CBR_SUCCESS) {
          if (index < size) {
            model[static_cast<size_t>(index)] = value;
          } else {
            model.push_back(value);
            if (cursor >= size) ++cursor;
          }
        }
        break;
      }
      case 2: {
        const CBaseResult r = l.Remove(index);
        // A negative index is reported as not found here, unlike in Add and Replace.
        QX_FUZZ_CHECK(r == (index >= 0 && index < size ? CBR_SUCCESS : CBR_NOT_FOUND));
        if (r == CBR_SUCCESS) {
          model.erase(model.begin() + index);
          // With the cursor at 2, removing element 2 sets it to 1, so the next call returns the
          // element that moved into place 2 and skips nothing.
          if (cursor >= index) --cursor;
        }
        break;
      }
      case 3: {
        const char* got = static_cast<const char*>(it.nextElement());
        if (cursor + 1 < static_cast<int>(model.size())) {
          ++cursor;
          QX_FUZZ_CHECK(got != nullptr && model[static_cast<size_t>(cursor)] == got);
        } else {
          // Parking at the size, not on the last element, records that the end was reported.
          cursor = static_cast<int>(model.size());
          QX_FUZZ_CHECK(got == nullptr);
        }
        break;
      }
      default:
        // The top bit arms nothing for the list; it chooses between restarting (0x81) and emptying
        // (0x04).
        if (op & 0x80) {
          it.restart();
          cursor = -1;
        } else {
          QX_FUZZ_CHECK(l.RemoveAll() == CBR_SUCCESS);
          model.clear();
          cursor = -1;
        }
        break;
    }
    QX_FUZZ_CHECK(l.Size() == static_cast<int>(model.size()));
    for (int i = 0; i < l.Size(); ++i)
      QX_FUZZ_CHECK(model[static_cast<size_t>(i)] == static_cast<const char*>(l.Get(i)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // The counters outlive a call, so each input starts them again from zero.
  g_copies = g_frees = 0;
  Input in{data, data + size};
  RunTable(in);
  RunList(in);
  // Both containers are locals of the functions above and are already destroyed here, so any
  // difference means a copy leaked or was freed twice.
  QX_FUZZ_CHECK(g_copies == g_frees);
  return 0;
}
