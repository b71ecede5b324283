#include "core/platform/platform_services.h"

namespace {
std::unique_ptr<SecureStorage> g_secureStorage;
std::unique_ptr<FilePicker> g_filePicker;
std::unique_ptr<Printing> g_printing;
std::unique_ptr<RealtimeMedia> g_realtimeMedia;
} // namespace

void PlatformServices::setSecureStorage(std::unique_ptr<SecureStorage> s) { g_secureStorage = std::move(s); }
void PlatformServices::setFilePicker(std::unique_ptr<FilePicker> s) { g_filePicker = std::move(s); }
void PlatformServices::setPrinting(std::unique_ptr<Printing> s) { g_printing = std::move(s); }
void PlatformServices::setRealtimeMedia(std::unique_ptr<RealtimeMedia> s) { g_realtimeMedia = std::move(s); }
SecureStorage *PlatformServices::secureStorage() { return g_secureStorage.get(); }
FilePicker *PlatformServices::filePicker() { return g_filePicker.get(); }
Printing *PlatformServices::printing() { return g_printing.get(); }
RealtimeMedia *PlatformServices::realtimeMedia() { return g_realtimeMedia.get(); }
