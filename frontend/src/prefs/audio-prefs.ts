// The stored volume and mute state, which every stream started from the window "main" begins with.
import { KEYS } from './keys';
import { readText, writeText } from './storage';

const MAX_VOLUME = 130;
const DEFAULT_VOLUME = 100;

export function readStoredVolume(): number {
  const text = readText(KEYS.volume);
  if (text === null || text.trim() === '') return DEFAULT_VOLUME;
  const volume = Number(text);
  if (!Number.isFinite(volume) || volume < 0) return DEFAULT_VOLUME;
  return Math.min(volume, MAX_VOLUME);
}

export function storeVolume(volume: number): void {
  writeText(KEYS.volume, String(Math.round(volume)));
}

export function readStoredMuted(): boolean {
  return readText(KEYS.muted) === '1';
}

export function storeMuted(muted: boolean): void {
  writeText(KEYS.muted, muted ? '1' : '0');
}
