#pragma once

// The descriptor the probe reads its start bytes from in mode "rounds", or -1.
int StartSignalDescriptor(int argc, char* argv[]);
