// Type-level checks, run by the type check (tsc): the `set` a slice is handed takes that slice's
// own fields only. Each line under @ts-expect-error must fail to compile; one that compiles fails
// the type check as an unused directive.
import type { ChannelRow, PlayerStatus } from './api-types';
import type { PlaybackSlice } from './playback';
import { ownSlice, type FieldsOf, type OwnSet } from './slice';
import type { AppState } from './store';

interface Counter {
  count: number;
  label: string | null;
  bump: () => void;
}
type Whole = Counter & { other: number; act: () => void };

// Through ownSlice, as every slice of the store is made.
export const counterSlice = ownSlice<Whole, Counter>((set, get) => ({
  count: 0,
  label: null,
  bump: () => {
    set({ count: get().count + 1 });
    set({ count: 1, label: 'a' });
    set({});
    // @ts-expect-error a field of another slice, written out
    set({ other: 1 });
    // @ts-expect-error beside an own field
    set({ count: 1, other: 1 });
    const foreign = { other: 2 };
    // @ts-expect-error spread in
    set({ count: 1, ...foreign });
    // @ts-expect-error an action, own or not, is not a field
    set({ bump: () => undefined });
    // @ts-expect-error an own field of the wrong type
    set({ count: 'one' });
    // @ts-expect-error a cast to the whole state does not pass either
    set({ other: 1 } as Partial<Whole>);
    // @ts-expect-error nor the whole state itself
    set(get());
  },
}));

// The store's own slices: the playback slice's set cannot write the library's fields.
export function playbackWrites(set: OwnSet<PlaybackSlice>, get: () => AppState, row: ChannelRow, status: PlayerStatus) {
  set({ playerStatus: status, videoMode: 'preview' });
  const own: Partial<FieldsOf<PlaybackSlice>> = { currentChannelId: row.id };
  set(own);
  // @ts-expect-error the browsing slice's field
  set({ selectedChannel: row });
  // @ts-expect-error beside the slice's own
  set({ videoMode: 'off', listMode: 'history' });
  // @ts-expect-error the whole state's fields, cast
  set({ videoMode: 'off', channels: [] } as Partial<AppState>);
  // @ts-expect-error the resume slice's, spread from the state
  set({ ...get(), videoMode: 'off' });
}
