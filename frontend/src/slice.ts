// A slice of the page's store writes its own fields only: its creator is handed a `set` that takes
// the fields the slice declares and no others, while `get` reads the whole state and reaches every
// action. A flow that crosses slices calls the other slice's actions.
import type { StateCreator } from 'zustand';

// The data fields of a slice; its actions are not written.
export type FieldsOf<Slice> = {
  [K in keyof Slice as Slice[K] extends (...args: never[]) => unknown ? never : K]: Slice[K];
};

// Takes some of the slice's own fields. A field of another slice does not compile, whether it is
// written out or spread in.
export type OwnSet<Slice> = <Change extends Partial<FieldsOf<Slice>>>(
  change: Change & Record<Exclude<keyof Change, keyof FieldsOf<Slice>>, never>,
) => void;

export type SliceCreator<State, Slice> = (set: OwnSet<Slice>, get: () => State) => Slice;

export function ownSlice<State extends Slice, Slice>(
  create: SliceCreator<State, Slice>,
): StateCreator<State, [], [], Slice> {
  return (set, get) => {
    // Every field of the slice is a field of the whole state.
    const own = (change: Partial<FieldsOf<Slice>>) => set(change as Partial<State>);
    return create(own, get);
  };
}
