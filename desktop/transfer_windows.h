// The transfers of the desktop program: the transfer window "frmIO", the format chooser shown over
// it, and posts that run off the GUI thread so that the window keeps painting and Cancel can be
// pressed while the server takes its time.
#pragma once

namespace brisken::desktop {

class Agent;

// Registers the transfer window and puts the chooser and the poster into the agent's transfer
// state; what they need lives as long as the agent.
void InstallTransferWindows(Agent& agent);

}  // namespace brisken::desktop
