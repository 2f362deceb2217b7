// Which view each of the program's window names opens.
#pragma once

namespace brisken::desktop {

class Agent;

// Registers a maker for every window the agent's models open through the UI port.
void RegisterAgentWindows(Agent& agent);

}  // namespace brisken::desktop
