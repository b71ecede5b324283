/*
 * Holds the one registered sound in a function-local static, so set() finds it built even during
 * static initialisation.
 */
#include "core/platform/alert_sound.h"

namespace {
std::unique_ptr<AlertSound> &registered()
{
    static std::unique_ptr<AlertSound> sound;
    return sound;
}
} // namespace

void AlertSound::set(std::unique_ptr<AlertSound> sound) { registered() = std::move(sound); }

AlertSound *AlertSound::current() { return registered().get(); }

void AlertSound::playOnce()
{
    if (AlertSound *sound = current())
        sound->play();
}
