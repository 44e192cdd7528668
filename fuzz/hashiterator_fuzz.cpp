// fuzz/hashiterator_fuzz.cpp — hash-table iterators of every flag
// combination, stepped while the table is changed under them, checked
// against a std::map model.
//
// Input: operations, each an opcode byte and its arguments:
//   0 Add, 1 Replace, 2 Remove   a key byte: key k of 1-40 bytes (long keys
//                                 live in blocks that Remove frees)
//   3 open iterator               a slot byte, a flags byte, a sorted byte
//   4 step iterator               a slot byte
//   5 restart iterator            a slot byte
//   6 close iterator              a slot byte
// Data are owned copies of "hex(key):version", so ASan sees a stale read
// and the checks can tell which entry a datum came from. Keys mode without
// copies lends the table's key blocks: nobody may remove or replace entries
// during such a walk, so those iterators are closed before a Remove or
// Replace, as their callers must.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/fuzz_check.h"

namespace {

class Owning : public CBaseHashTable {
 public:
  Owning() : CBaseHashTable(3) {}
  ~Owning() override { RemoveAll(); }

 protected:
  void* CopyData(const void* data) override {
    const size_t n = strlen(static_cast<const char*>(data)) + 1;
    void* p = qx::Malloc(n);
    if (p != nullptr) memcpy(p, data, n);
    return p;
  }
  void FreeData(void* data) override { qx::Free(data); }
};

std::string KeyFor(uint8_t b) {
  const size_t n = 1 + b % 40;
  std::string k(n, static_cast<char>('a' + b % 7));
  k[0] = static_cast<char>(b);  // distinct keys for distinct bytes
  return k;
}

std::string Hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

struct Walk {
  std::unique_ptr<CBaseHashTableIterator> it;
  unsigned long flags = 0;
  std::set<std::string> snapshot;  // keys present when it was opened
  std::set<std::string> yielded;   // keys returned since the last restart
};

bool LendsKeys(unsigned long flags) { return (flags & 1) != 0 && (flags & 4) != 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Owning t;
  std::map<std::string, std::string> model;
  Walk walks[3];
  int version = 0;
  size_t i = 0;
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const uint8_t op = next() % 7;
    if (op <= 2) {
      const std::string k = KeyFor(next());
      const auto* kb = reinterpret_cast<const unsigned char*>(k.data());
      const auto kn = static_cast<unsigned int>(k.size());
      const std::string v = Hex(k) + ":" + std::to_string(++version);
      if (op != 0)
        for (Walk& w : walks)
          if (w.it && LendsKeys(w.flags)) w.it.reset();
      if (op == 0) {
        const CBaseResult r = t.Add(v.c_str(), kb, kn);
        QX_FUZZ_CHECK(r == (model.count(k) ? CBR_ALREADY_EXISTS : CBR_SUCCESS));
        if (r == CBR_SUCCESS) model[k] = v;
      } else if (op == 1) {
        QX_FUZZ_CHECK(t.Replace(v.c_str(), kb, kn) == CBR_SUCCESS);
        model[k] = v;
      } else {
        QX_FUZZ_CHECK(t.Remove(kb, kn) == (model.erase(k) ? CBR_SUCCESS : CBR_NOT_FOUND));
      }
      continue;
    }
    Walk& w = walks[next() % 3];
    if (op == 3) {
      w.flags = next() & 7;
      const bool sorted = next() & 1;
      w.it.reset();
      if (sorted) w.it = std::make_unique<CBaseHashTableSortedIterator>(t, w.flags, nullptr);
      else w.it = std::make_unique<CBaseHashTableIterator>(t, w.flags);
      w.snapshot.clear();
      for (const auto& kv : model) w.snapshot.insert(kv.first);
      w.yielded.clear();
    } else if (op == 5) {
      if (w.it) w.it->restart();
      w.yielded.clear();
    } else if (op == 6) {
      w.it.reset();
    } else if (w.it) {
      const void* p = w.it->nextElement();
      QX_FUZZ_CHECK(w.it->GetState() == CBR_SUCCESS);
      if (p == nullptr) continue;
      std::string k;
      if ((w.flags & 1) != 0) {
        auto& rec = *static_cast<CBaseHashKey*>(const_cast<void*>(p));
        unsigned int n = 0;
        const unsigned char* b = GetKey(rec, &n);
        QX_FUZZ_CHECK(b[n] == 0);
        k.assign(reinterpret_cast<const char*>(b), n);
      } else {
        QX_FUZZ_CHECK((w.flags & 2) != 0);
        const std::string v = static_cast<const char*>(p);
        bool found = false;
        for (const auto& kv : model)
          if (kv.second == v) {
            k = kv.first;
            found = true;
          }
        QX_FUZZ_CHECK(found);  // the datum stored now, not a stale one
      }
      QX_FUZZ_CHECK(w.snapshot.count(k) == 1);  // nothing added after the snapshot
      QX_FUZZ_CHECK(w.yielded.insert(k).second);
    }
  }
  return 0;
}
