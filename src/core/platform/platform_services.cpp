/*
 * Keeps one owning pointer per service, which the setters replace and the getters lend out.
 * Replacing a service destroys the one before it, so a pointer fetched earlier must not be used
 * after a later set call.
 */
#include "core/platform/platform_services.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Ends the process where it stands: no event loop, no destructors, no quit path.
class ImmediateExit final : public ProcessExit
{
public:
    void exitNow(int code) override
    {
        // _Exit need not flush stdio buffers, so the pending output of all open streams is written
        // first.
        std::fflush(nullptr);
        std::_Exit(code);
    }
};

std::unique_ptr<SecureStorage> g_secureStorage;
std::unique_ptr<FilePicker> g_filePicker;
std::unique_ptr<Printing> g_printing;
std::unique_ptr<RealtimeMedia> g_realtimeMedia;
std::unique_ptr<ProcessExit> g_processExit;
} // namespace

void PlatformServices::setSecureStorage(std::unique_ptr<SecureStorage> s) { g_secureStorage = std::move(s); }
void PlatformServices::setFilePicker(std::unique_ptr<FilePicker> s) { g_filePicker = std::move(s); }
void PlatformServices::setPrinting(std::unique_ptr<Printing> s) { g_printing = std::move(s); }
void PlatformServices::setRealtimeMedia(std::unique_ptr<RealtimeMedia> s) { g_realtimeMedia = std::move(s); }
SecureStorage *PlatformServices::secureStorage() { return g_secureStorage.get(); }
FilePicker *PlatformServices::filePicker() { return g_filePicker.get(); }
Printing *PlatformServices::printing() { return g_printing.get(); }
RealtimeMedia *PlatformServices::realtimeMedia() { return g_realtimeMedia.get(); }
void PlatformServices::setProcessExit(std::unique_ptr<ProcessExit> s) { g_processExit = std::move(s); }
ProcessExit *PlatformServices::processExit()
{
    // Static, so the address handed out stays valid; registering a null pointer brings this
    // fallback back.
    static ImmediateExit immediate;
    return g_processExit ? g_processExit.get() : &immediate;
}
