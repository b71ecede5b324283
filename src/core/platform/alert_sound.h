// The system alert sound: the staff chat plays it on a colleague's new message, the incoming-call
// watcher every 2 seconds while a call rings. The host registers one that plays a short tone;
// tests register one that counts. With none registered nothing sounds.
#pragma once

#include <memory>

class AlertSound
{
public:
    virtual ~AlertSound() = default;
    virtual void play() = 0;

    static void set(std::unique_ptr<AlertSound> sound);
    static AlertSound *current();
    // Plays the registered sound, if there is one.
    static void playOnce();
};
