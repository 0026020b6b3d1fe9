// The automatic logging object of a process: VlInstance(), a TVarlo named after the
// executable (file name with extension) whose connections are
// "pipe(reconnect=true, reconnect.interval=1s)", and VlMain(), its session "Main"
// (stored by name), so that VlMain().LogMessage("...") works without any set-up once
// the instance is enabled (it starts disabled).
//
// Contract:
// - Created on first use, from any thread (a function-local static), so no order of
//   static initialisation matters.
// - At exit the instance is disabled and its protocols are disconnected and freed. Its
//   memory and its sessions stay, disabled, so a log call during or after the
//   destruction of static objects (also through a reference kept from earlier) does
//   nothing instead of touching freed memory.
#pragma once

#include <atomic>

#include "varlo/VlSession.h"

namespace varlo {

TVarlo& VlInstance();
TVlSession& VlMain();
// The stored session of that name in the automatic instance, added (with the colour) when
// there is none. Thread-safe: two units naming the same session share it.
TVlSession& VlUnitSession(std::string_view name, TVlColor color = clDefaultColor);
namespace detail {
// The automatic instance once it is built; read by VlInstanceOn.
extern std::atomic<TVarlo*> gVlAutoInstance;
} // namespace detail

// True once the automatic instance exists and is enabled. It never makes the instance, so a
// program that never enables it (the builder, the plug-in) never builds one through the
// method scopes of the code it links. Inline: every method scope tests it.
inline bool VlInstanceOn() noexcept {
    const TVarlo* instance = detail::gVlAutoInstance.load(std::memory_order_acquire);
    return instance && instance->Enabled();
}

} // namespace varlo
