// The services' part of starting and shutting down the machine.
#pragma once

namespace qmachine {

// Starts every installed service whose start type is automatic and that is
// not running, in the order the registry lists them; prints a line for each
// start that fails. Answers the number of failed starts.
int StartAutomaticServices();

// Sends the shutdown control to every running service that accepts it.
// Answers the number of services that refused it.
int ShutDownServices();

}  // namespace qmachine
