#pragma once

// Registers the Qt implementations of the platform services the library reaches the platform
// through: the keychain, file dialogs, printing and the staff calls' audio (GStreamer).
void registerQtPlatformServices();
