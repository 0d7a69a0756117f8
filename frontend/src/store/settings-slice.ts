// The user's settings. Only the language so far; the other settings arrive with the settings screen.
import type { StateCreator } from 'zustand';
import { readLanguage, storeLanguage } from '../prefs/settings-prefs';
import type { AppState } from './index';

export interface SettingsSlice {
  language: string;
  setLanguage: (language: string) => void;
}

export const createSettingsSlice: StateCreator<AppState, [], [], SettingsSlice> = (set) => ({
  language: readLanguage(),
  // Storage first: a refused write leaves the store as it was.
  setLanguage: (language) => {
    storeLanguage(language);
    set({ language });
  },
});
