#pragma once

#include <functional>

namespace skysail::test {

// Lets events run, in short slices, until done() holds or the time is up; whether it held.
// The slices are short because upload workers wait on the UI thread for every screen step.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000);

// Lets events run for that long.
void RunEventsFor(int milliseconds);

} // namespace skysail::test
