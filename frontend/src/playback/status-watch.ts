// The player's status as pages follow it: its events and a first read, and in the window "main"
// a read every 2,000 ms into the store, judged by the watchdog once a second.
import type { StoreApi } from 'zustand';
import { api } from '../api';
import type { PlayerStatus } from '../api-types';
import { listen, type UnlistenFn } from '../shell';
import type { AppState } from '../store';
import { PlaybackWatchdog, WATCHDOG_TICK_MS } from './watchdog';

export const PLAYER_STATUS_EVENT = 'player-status';

// Hands every status event, and unless readNow is false the reply of one read now, to take until
// the returned end is called. They come in the order the back end made them, the read's reply
// among the events, so the last one taken is the newest. The window "pip" shows what it takes
// (pause, volume, mute) and keeps nothing of a play; the window "main" stores its events through
// the play engine, which drops those of a play or stop before the latest one.
export function followPlayerStatus(take: (status: PlayerStatus) => void, readNow = true): () => void {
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
  if (readNow) api.playerStatus().then(kept, () => undefined);
  return () => {
    ended = true;
    unlisten?.();
  };
}

// Starts watching the play of the window "main"; the function it returns ends it.
export function watchPlayer(store: StoreApi<AppState>): () => void {
  const watchdog = new PlaybackWatchdog(store);
  let ended = false;
  // An event of a play or stop before the latest one is neither stored nor judged.
  const unfollow = followPlayerStatus((status) => {
    if (store.getState().takeStatusEvent(status)) watchdog.evaluate(status);
  }, false);
  // The first read is a poll like the later ones: kept only for the play it was sent for.
  void store.getState().refreshPlayerStatus().then(() => {
    if (!ended) watchdog.evaluate(store.getState().playerStatus);
  });
  let ticks = 0;
  const timer = setInterval(() => {
    ticks += 1;
    if (ticks % 2 === 0) void store.getState().refreshPlayerStatus();
    watchdog.evaluate(store.getState().playerStatus);
  }, WATCHDOG_TICK_MS);
  return () => {
    ended = true;
    clearInterval(timer);
    unfollow();
  };
}
