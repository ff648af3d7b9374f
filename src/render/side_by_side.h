#pragma once

#include <cstddef>
#include <functional>

namespace Orv {

// Calls work(k) for every k from 0 to count - 1 on `workers` threads (the
// caller's among them), each taking the next k as it finishes one: the
// batch of orvaly-render --jobs. Where no more threads can be started (the
// WebAssembly build has none), fewer workers do the same work. Returns when
// all are done. `work` must not throw.
void runSideBySide(size_t count, unsigned workers, const std::function<void(size_t)>& work);

}  // namespace Orv
