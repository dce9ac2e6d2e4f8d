/*
 * Records alert sounds in one process-wide list instead of playing them. Every function takes the
 * same mutex, so appends and reads from different threads never interleave.
 */
#include "platform/media/SystemSound.h"

#include <mutex>

namespace platform {

namespace {

struct Played {
  std::mutex mutex;
  std::vector<SystemSoundID> sounds;
};

Played& played() {
  static auto* instance = new Played;  // lives until the process ends: any thread may play
  return *instance;
}

}  // namespace

void AudioServicesPlayAlertSound(SystemSoundID sound) {
  std::lock_guard lock(played().mutex);
  played().sounds.push_back(sound);
}

std::vector<SystemSoundID> playedAlertSounds() {
  std::lock_guard lock(played().mutex);
  // A copy, so the caller reads it without holding the lock.
  return played().sounds;
}

void clearPlayedAlertSounds() {
  std::lock_guard lock(played().mutex);
  played().sounds.clear();
}

}  // namespace platform
