// The steps of otpctl demo. Each does one part of the factory and bring-up story on the simulated device in
// effect, prints what it did to `out`, and says what it expected and what it got.
#ifndef OTPCTL_DEMO_STEPS_H
#define OTPCTL_DEMO_STEPS_H

#include <ostream>
#include <string>
#include <vector>

#include "files.h"
#include "pack.h"

namespace otpctl {

struct StepResult {
    std::string expected;
    std::string got;
    bool ok = false;
};

// Everything the later steps need to know about what the earlier ones did.
struct DemoState {
    std::vector<unsigned int> positions;
    std::vector<Bytes> bodies;         // by copy
    std::vector<Packed> packed;        // by copy
    std::vector<std::string> serials;  // module serial hex, by copy
};

StepResult SimulateDevice(std::ostream& out, DemoState& state);
StepResult PackAndWrite(std::ostream& out, DemoState& state);
// The status codes of every demo position, against `expectedCodes` ("0 valid, 2 other sensor, ...").
StepResult ShowStatus(std::ostream& out, DemoState& state, const std::string& expectedCodes);
StepResult ReadIdentityStep(std::ostream& out, DemoState& state);
StepResult ListPositions(std::ostream& out, DemoState& state);
StepResult ReplaceSensor(std::ostream& out);
StepResult DamageBody(std::ostream& out);
StepResult CompareAndVerify(std::ostream& out, DemoState& state);
StepResult ReportEvent(std::ostream& out);

}  // namespace otpctl

#endif  // OTPCTL_DEMO_STEPS_H
