// The host's hold on the running job: while its user is asked whether to cancel, nothing more is written
// and no further pass begins; a stop ends the job before anything more reaches the disc.
#pragma once

namespace receng {

// Waits while the host holds the job; false once the host has stopped it.
bool PassHold();

}  // namespace receng
