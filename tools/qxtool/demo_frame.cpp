// tools/qxtool/demo_frame.cpp — the demo step for results and base objects.
#include <qxcommon/frame.h>

#include "command.h"

namespace qxtool {
namespace {

// Joins the validity check and the recorded state in one object, so DemoFrame can test a live and
// a null pointer, then record a failure and clear it. The step succeeds if the object is valid
// again afterwards.
class DemoObject : public ValidityChecker, public CBaseState {};

bool DemoFrame(DemoContext& ctx) {
  DemoObject obj;
  fprintf(ctx.out, "   a live object tests valid: %d\n", ValidityChecker::IsValid(&obj));
  fprintf(ctx.out, "   a null pointer tests valid: %d\n", ValidityChecker::IsValid(nullptr));
  obj.SetState(CBR_ERROR);
  fprintf(ctx.out, "   after a recorded failure, the state is %u and isValidState() is %d\n",
          static_cast<unsigned>(obj.GetState()), obj.isValidState());
  obj.SetState(CBR_SUCCESS);
  return obj.isValidState() == 1;
}

const DemoRegistration reg{{10, "Result codes and base objects", &DemoFrame}};

}  // namespace
}  // namespace qxtool
