// The page's one state store: the slices of the library, playback and settings merged into one
// flat object, created once per document. Each slice writes only its own fields.
import { create } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import {
  createBrowseSlice,
  createDetailSlice,
  createHiddenCategoriesSlice,
  createPlaylistsSlice,
  type BrowseSlice,
  type DetailSlice,
  type HiddenCategoriesSlice,
  type PlaylistsSlice,
} from '../library';
import {
  createControlsSlice,
  createPipSlice,
  createPlaybackSlice,
  createResumeSlice,
  type ControlsSlice,
  type PipSlice,
  type PlaybackSlice,
  type ResumeSlice,
} from '../playback';
import {
  createParentalSlice,
  createSettingsSlice,
  createUpdateSlice,
  type ParentalSlice,
  type SettingsSlice,
  type UpdateSlice,
} from '../settings';

export type AppState = PlaylistsSlice &
  BrowseSlice &
  DetailSlice &
  HiddenCategoriesSlice &
  PlaybackSlice &
  ResumeSlice &
  ControlsSlice &
  PipSlice &
  SettingsSlice &
  ParentalSlice &
  UpdateSlice;

// The store's state and actions, made fresh: the page's store, and a plain store for tests.
export function createAppStore() {
  return create<AppState>()((...a) => ({
    ...createPlaylistsSlice(...a),
    ...createBrowseSlice(...a),
    ...createDetailSlice(...a),
    ...createHiddenCategoriesSlice(...a),
    ...createPlaybackSlice(...a),
    ...createResumeSlice(...a),
    ...createControlsSlice(...a),
    ...createPipSlice(...a),
    ...createSettingsSlice(...a),
    ...createParentalSlice(...a),
    ...createUpdateSlice(...a),
  }));
}

export const useAppStore = createAppStore();

// Several fields of the store at once, each compared as its own selector would be: the component
// renders again when one of them changes.
export function useAppFields<K extends keyof AppState>(...keys: K[]): Pick<AppState, K> {
  return useAppStore(
    useShallow((s) => Object.fromEntries(keys.map((key) => [key, s[key]])) as Pick<AppState, K>),
  );
}

export { PAGE_SIZE, NAV_CONTENT_TYPE, type ListMode, type NavId } from '../library';
export type { PlayStatus, VideoMode } from '../playback';
