// The page's one state store: the slices merged into one flat object, created once per document.
import { create } from 'zustand';
import { createSettingsSlice, type SettingsSlice } from './settings-slice';

// The library and player slices join here, before the settings, as their screens land.
export type AppState = SettingsSlice;

export const useAppStore = create<AppState>()((...a) => ({
  ...createSettingsSlice(...a),
}));
