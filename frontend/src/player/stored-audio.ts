// Hands the stored volume and mute state to the player, as every stream from the window "main" starts.
import { api } from '../api';
import { readStoredMuted, readStoredVolume } from '../prefs';

// Sent without waiting; the outcome does not matter.
export function applyStoredAudio(): void {
  api.setVolume(readStoredVolume()).catch(() => undefined);
  api.setMute(readStoredMuted()).catch(() => undefined);
}
