#pragma once

// Registers the Qt implementations of the platform services the library reaches the platform
// through: the keychain, file dialogs and printing.
void registerQtPlatformServices();
