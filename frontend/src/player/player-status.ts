// Reading the player's status into the store, and the optimistic edits of the track choice.
import { api } from '../api';
import type { PlayerStatus } from '../api-types';
import { useAppStore } from '../store';

// Reads player_status once into the store; a failure leaves the stored status as it was, and so
// does a reply that comes after playback stopped (mode "off").
export function refreshPlayerStatus(): void {
  api
    .playerStatus()
    .then((status) => {
      if (useAppStore.getState().videoMode !== 'off') useAppStore.setState({ playerStatus: status });
    })
    .catch(() => undefined);
}

// The status with exactly the track of that id selected among the tracks of that kind.
export function withTrackSelected(status: PlayerStatus, kind: 'audio' | 'sub', id: number): PlayerStatus {
  const field = kind === 'audio' ? 'audio_tracks' : 'sub_tracks';
  return { ...status, [field]: status[field].map((track) => ({ ...track, selected: track.id === id })) };
}

// Marks the choice in the stored status before the player confirms it; nothing without a status.
export function markTrackSelected(status: PlayerStatus | null, kind: 'audio' | 'sub', id: number): void {
  if (!status) return;
  useAppStore.setState({ playerStatus: withTrackSelected(status, kind, id) });
}
