// The player's controls as every page sends them; a failed call changes nothing and shows nothing.
import { api } from '../api';

const ignore = () => undefined;

export function sendPause(paused: boolean): Promise<void> {
  return api.setPause(paused).then(ignore, ignore);
}

export function sendVolume(volume: number): Promise<void> {
  return api.setVolume(volume).then(ignore, ignore);
}

export function sendMute(muted: boolean): Promise<void> {
  return api.setMute(muted).then(ignore, ignore);
}
