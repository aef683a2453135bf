// The start-up steps that the graphics core owns and that the shell cannot run itself (it does
// not link the graphics core): installed in front of the subsystems installed before, in the
// way every subsystem joins the start-up chain.
#pragma once

namespace kve {

// Step kResamplingWeights builds the weight table of the centred stretch.
void InstallGraphicsStartupSteps();

}  // namespace kve
