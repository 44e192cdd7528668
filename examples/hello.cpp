// examples/hello.cpp — the smallest host: a container-like object with the
// library's validity check and sticky state.
#include <qxcommon/qxcommon.h>

#include <cstdio>

class Job : public ValidityChecker, public CBaseState {};

int main() {
  Job job;
  if (!ValidityChecker::IsValid(&job)) return 1;
  job.SetState(CBR_ERROR);  // the first failure sticks...
  const bool refused = job.isValidState() == 0;
  job.SetState(CBR_SUCCESS);  // ...until the host resets it
  std::printf("hello from qxcommon: refused=%d valid=%d\n", refused, job.isValidState());
  return refused && job.isValidState() == 1 ? 0 : 1;
}
