// Hands the stored volume and mute state to the player, as every stream from the window "main" starts.
import { readStoredMuted, readStoredVolume } from '../prefs';
import { sendMute, sendVolume } from './controls';

// Sent without waiting; the outcome does not matter.
export function applyStoredAudio(): void {
  void sendVolume(readStoredVolume());
  void sendMute(readStoredMuted());
}
