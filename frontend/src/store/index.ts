// The page's one state store: the slices of the library, playback and settings merged into one
// flat object, created once per document.
import { create } from 'zustand';
import {
  createBrowseSlice,
  createDetailSlice,
  createPlaylistsSlice,
  type BrowseSlice,
  type DetailSlice,
  type PlaylistsSlice,
} from '../library';
import {
  createControlsSlice,
  createPipSlice,
  createPlaybackSlice,
  type ControlsSlice,
  type PipSlice,
  type PlaybackSlice,
} from '../playback';
import { createSettingsSlice, type SettingsSlice } from './settings-slice';

export type AppState = PlaylistsSlice &
  BrowseSlice &
  DetailSlice &
  PlaybackSlice &
  ControlsSlice &
  PipSlice &
  SettingsSlice;

// The store's state and actions, made fresh: the page's store, and a plain store for tests.
export function createAppStore() {
  return create<AppState>()((...a) => ({
    ...createPlaylistsSlice(...a),
    ...createBrowseSlice(...a),
    ...createDetailSlice(...a),
    ...createPlaybackSlice(...a),
    ...createControlsSlice(...a),
    ...createPipSlice(...a),
    ...createSettingsSlice(...a),
  }));
}

export const useAppStore = createAppStore();

export { PAGE_SIZE, NAV_CONTENT_TYPE, type ListMode, type NavId } from '../library';
export type { PlayStatus, VideoMode } from '../playback';
export { useVideoLoading } from './video-loading';
