/*
 * Keeps one function slot per hook for the whole program: a register call moves its function into
 * the slot, replacing what was there, and the getter returns a reference to that slot, which is
 * empty until something is registered.
 */
#include "shell/home_hooks.h"

namespace HomeHooks {

namespace {

struct Registry
{
    SyncStrip syncStrip;
    UpdatePrompt updatePrompt;
    InstallRequestHandler installRequest;
    CallWatcher callWatcher;
};

Registry &registry()
{
    // Built on first use, so registering works even during static initialisation.
    static Registry r;
    return r;
}

} // namespace

void registerSyncStrip(SyncStrip build) { registry().syncStrip = std::move(build); }
const SyncStrip &syncStrip() { return registry().syncStrip; }

void registerUpdatePrompt(UpdatePrompt prompt) { registry().updatePrompt = std::move(prompt); }
const UpdatePrompt &updatePrompt() { return registry().updatePrompt; }

void registerInstallRequestHandler(InstallRequestHandler handler) { registry().installRequest = std::move(handler); }
const InstallRequestHandler &installRequestHandler() { return registry().installRequest; }

void registerIncomingCallWatcher(CallWatcher build) { registry().callWatcher = std::move(build); }
const CallWatcher &incomingCallWatcher() { return registry().callWatcher; }

} // namespace HomeHooks
