// A play whose status read or event is answered late, and what may come between the sending and
// the answer: the cases of the play engine's guards and of the status watch.
import type { PlayerStatus } from '../api-types';
import { createAppStore } from '../store';
import { channelRows } from './fake-api';
import { installFakeShell } from './fake-shell';

export type Store = ReturnType<typeof createAppStore>;
export const [first, second] = channelRows(2);
// What the player said about the play the read was sent for.
export const old: PlayerStatus = {
  active: true, paused: false, buffering: false, time_pos: 5, duration: 0, seekable: false, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [],
};
export const at = (position: number, duration: number): PlayerStatus => ({ ...old, time_pos: position, duration, seekable: true });

// A store playing the first channel in the preview.
export async function playing(): Promise<Store> {
  const store = createAppStore();
  await store.getState().playChannel(first!);
  return store;
}

// What comes between, and whether the late answer is stored after it.
export const between: Array<[string, boolean, (store: Store) => Promise<void>]> = [
  ['nothing', true, () => Promise.resolve()],
  ['a stop', false, (store) => store.getState().stop()],
  ['a stop and the next play', false, async (store) => {
    await store.getState().stop();
    await store.getState().playChannel(second!);
  }],
  ['another play', false, (store) => store.getState().playChannel(second!)],
  ['a stop and the mode back to "preview" with no new play', false, async (store) => {
    await store.getState().stop();
    store.getState().setVideoMode('preview');
  }],
];

// Installs a shell of the window "main" that answers every call with null; gives what sends the
// page a "player-status" event.
export function statusEvents(): (status: PlayerStatus) => void {
  const shell = installFakeShell('main', 'linux');
  shell.autoReply(() => null);
  return (status) => shell.event('player-status', status);
}
