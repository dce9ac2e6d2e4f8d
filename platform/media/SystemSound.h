#pragma once
// System sounds. Nothing is played: every alert is recorded, in order, so
// tests and tools can see what would have been felt or heard.

#include <cstdint>
#include <vector>

namespace platform {

using SystemSoundID = std::uint32_t;

// The sound that makes the device vibrate.
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

// Any thread.
void AudioServicesPlayAlertSound(SystemSoundID sound);

// The alerts played so far, oldest first; and a way to start over.
std::vector<SystemSoundID> playedAlertSounds();
void clearPlayedAlertSounds();

}  // namespace platform
