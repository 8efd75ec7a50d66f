// Probes that only a hypervisor answers: the I/O-port backdoor of one vendor's
// virtual machines and the illegal-instruction backdoor of another's. Each
// runs the instruction under a vectored exception handler that skips it when
// the processor faults (the usual answer on real hardware and under Wine), so
// a fault simply means no. They run only in x86 and x64 code on x86 or x64
// processors; on ARM64 Windows (where x86 code is emulated) and in other
// builds they answer no without running.
#pragma once

namespace platform {

// IN on port 0x5658 with EAX = 0x564D5868 ("VMXh"), ECX = 10: true when EBX
// comes back equal to the magic.
bool VmwareBackdoorAnswers();

// The four bytes 0F 3F 07 0B with EAX = 1, EBX = 0: true when the instruction
// runs and leaves EBX at 0 (the fault handler sets it to -1).
bool VirtualPcBackdoorAnswers();

}  // namespace platform
