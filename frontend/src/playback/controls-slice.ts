// The controls of what plays in the window "main": pause, seek, volume, mute, tracks and their
// panel. They show the player's status at once and have it read back after the player took them.
import { api } from '../api';
import type { PlayerStatus } from '../api-types';
import { storeMuted, storeVolume } from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { sendMute, sendPause, sendVolume } from './controls';

export type TrackKind = 'audio' | 'sub';

export interface ControlsSlice {
  tracksPanel: boolean;

  // The bar's button: nothing changes on screen until the player has taken it and is read back.
  setPaused: (paused: boolean) => void;
  // Space in fullscreen: only while the player is active, shown at once, before the player confirms.
  togglePause: () => void;
  seek: (position: number) => void;
  setVolume: (volume: number) => void;
  toggleMute: () => void;
  chooseTrack: (kind: TrackKind, id: number) => void;
  setTracksPanel: (open: boolean) => void;
}

// The status with exactly the track of that id selected among the tracks of that kind.
export function withTrackSelected(status: PlayerStatus, kind: TrackKind, id: number): PlayerStatus {
  const field = kind === 'audio' ? 'audio_tracks' : 'sub_tracks';
  return { ...status, [field]: status[field].map((track) => ({ ...track, selected: track.id === id })) };
}

export const createControlsSlice = ownSlice<AppState, ControlsSlice>((set, get) => {
  const edit = (change: (status: PlayerStatus) => PlayerStatus) => {
    const status = get().playerStatus;
    if (status) get().setPlayerStatus(change(status));
  };
  const readBack = () => void get().refreshPlayerStatus();

  return {
    tracksPanel: false,

    setPaused: (paused) => {
      void api.setPause(paused).then(readBack, () => undefined);
    },

    togglePause: () => {
      const status = get().playerStatus;
      if (!status?.active) return;
      get().setPlayerStatus({ ...status, paused: !status.paused });
      void sendPause(!status.paused);
    },

    seek: (position) => {
      void api.seek(position).then(readBack, () => undefined);
    },

    setVolume: (volume) => {
      const wasMuted = get().playerStatus?.muted ?? false;
      edit((status) => ({ ...status, volume, muted: false }));
      storeVolume(volume);
      void sendVolume(volume);
      if (wasMuted) {
        storeMuted(false);
        void sendMute(false);
      }
    },

    toggleMute: () => {
      const next = !(get().playerStatus?.muted ?? false);
      storeMuted(next);
      void api.setMute(next).then(readBack, () => undefined);
    },

    chooseTrack: (kind, id) => {
      const call = kind === 'audio' ? api.setAudioTrack(id) : api.setSubTrack(id);
      edit((status) => withTrackSelected(status, kind, id));
      void call.then(readBack, () => undefined);
    },

    setTracksPanel: (open) => set({ tracksPanel: open }),
  };
});
