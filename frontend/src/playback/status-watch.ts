// The player's status as pages follow it: its events and a first read, and in the window "main"
// a read every 2,000 ms into the store, judged by the watchdog once a second.
import type { StoreApi } from 'zustand';
import { api } from '../api';
import type { PlayerStatus } from '../api-types';
import { listen, type UnlistenFn } from '../shell';
import type { AppState } from '../store';
import { PlaybackWatchdog, WATCHDOG_TICK_MS } from './watchdog';

export const PLAYER_STATUS_EVENT = 'player-status';

// Hands every status event, and the reply of one read now, to take until the returned end is called.
export function followPlayerStatus(take: (status: PlayerStatus) => void): () => void {
  let ended = false;
  let unlisten: UnlistenFn | null = null;
  const kept = (status: PlayerStatus) => {
    if (!ended) take(status);
  };
  listen<PlayerStatus>(PLAYER_STATUS_EVENT, (event) => kept(event.payload)).then(
    (stop) => {
      if (ended) stop();
      else unlisten = stop;
    },
    () => undefined,
  );
  api.playerStatus().then(kept, () => undefined);
  return () => {
    ended = true;
    unlisten?.();
  };
}

// Starts watching the play of the window "main"; the function it returns ends it.
export function watchPlayer(store: StoreApi<AppState>): () => void {
  const watchdog = new PlaybackWatchdog(store);
  const unfollow = followPlayerStatus((status) => {
    store.getState().setPlayerStatus(status);
    watchdog.evaluate(status);
  });
  let ticks = 0;
  const timer = setInterval(() => {
    ticks += 1;
    if (ticks % 2 === 0) store.getState().refreshPlayerStatus();
    watchdog.evaluate(store.getState().playerStatus);
  }, WATCHDOG_TICK_MS);
  return () => {
    clearInterval(timer);
    unfollow();
  };
}
