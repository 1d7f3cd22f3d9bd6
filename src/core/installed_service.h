#pragma once

#include <atomic>

namespace skimbolt {

// The instance the launch installed for a shared service, one slot per service type; empty until
// then (and in tests of other parts), when callers use their stand-in.
template <class Service>
std::atomic<Service*>& installedService() {
    static std::atomic<Service*> service{nullptr};
    return service;
}

}  // namespace skimbolt
