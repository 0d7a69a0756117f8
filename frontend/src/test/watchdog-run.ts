// A store in the middle of a play of one kind, and a watchdog that judges it on a clock the test
// moves.
import type { PlayerStatus } from '../api-types';
import { PlaybackWatchdog } from '../playback/watchdog';
import { createAppStore, type AppState } from '../store';

// A status the player reports: active and at 0 but for what is given.
export const statusWith = (s: Partial<PlayerStatus>): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos: 0, duration: 0, seekable: false, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [], ...s,
});
export const playingAt = (time_pos: number, duration = 0) => statusWith({ time_pos, duration });

// The stored maps live for the whole test file: every play takes an address of its own.
let urls = 0;

export function watchedPlay(kind: 'live' | 'movie' | 'episode', extra: Partial<AppState> = {}) {
  const store = createAppStore();
  const url = `http://s/${kind}/${++urls}`;
  store.setState({
    playStatus: 'playing', videoMode: kind === 'live' ? 'preview' : 'fullscreen', playNonce: 1,
    currentUrl: url, currentIsLive: kind === 'live', ...extra,
  });
  let time = 1_000_000;
  const dog = new PlaybackWatchdog(store, () => time);
  // Each step: the milliseconds since the start, and the status seen then.
  const run = (script: Array<[number, PlayerStatus | null]>) => {
    for (const [at, s] of script) {
      time = 1_000_000 + at;
      dog.evaluate(s);
    }
  };
  return { store, url, run };
}
