// examples/hello.cpp — the smallest host: a container-like object with the
// library's validity check and sticky state, and a bounded buffer.
#include <qxcommon/qxcommon.h>

#include <cstdio>

class Job : public ValidityChecker, public CBaseState {};

int main() {
  Job job;
  if (!ValidityChecker::IsValid(&job)) return 1;
  job.SetState(CBR_ERROR);  // the first failure sticks...
  const bool refused = job.isValidState() == 0;
  job.SetState(CBR_SUCCESS);  // ...until the host resets it
  char greeting[16] = "hello";
  StrCatIntoBuf(greeting, " from qxcommon, and more", sizeof greeting);  // cut to fit
  std::printf("%s: refused=%d valid=%d\n", greeting, refused, job.isValidState());
  return refused && job.isValidState() == 1 ? 0 : 1;
}
