// The page's one state store: the library, player and settings slices merged into one flat object,
// created once per document.
import { create } from 'zustand';
import { createLibrarySlice, type LibrarySlice } from './library-slice';
import { createPlayerSlice, type PlayerSlice } from './player-slice';
import { createSettingsSlice, type SettingsSlice } from './settings-slice';

export type AppState = LibrarySlice & PlayerSlice & SettingsSlice;

// The store's state and actions, made fresh: the page's store, and a plain store for tests.
export function createAppStore() {
  return create<AppState>()((...a) => ({
    ...createLibrarySlice(...a),
    ...createPlayerSlice(...a),
    ...createSettingsSlice(...a),
  }));
}

export const useAppStore = createAppStore();

export { PAGE_SIZE, NAV_CONTENT_TYPE, type ListMode, type NavId } from './library-slice';
export type { PlayStatus, VideoMode } from './player-slice';
