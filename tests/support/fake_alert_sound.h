// An alert sound for tests: counts the plays instead of sounding.
#pragma once

#include "core/platform/alert_sound.h"

class CountingAlertSound : public AlertSound
{
public:
    int plays = 0;
    void play() override { ++plays; }

    // Registers a fresh counter and answers it (owned by the registry until the next install).
    static CountingAlertSound *install()
    {
        auto sound = std::make_unique<CountingAlertSound>();
        CountingAlertSound *raw = sound.get();
        AlertSound::set(std::move(sound));
        return raw;
    }
};
