// The user's settings: each read from storage when the store is made and written back, storage first,
// by the action that changes it.
import { inBackground } from '../background';
import {
  readAutoUpdateHours,
  readHomePreview,
  readLanguage,
  readStreamFormat,
  readTimeFormat,
  storeAutoUpdateHours,
  storeHomePreview,
  storeLanguage,
  storeStreamFormat,
  storeTimeFormat,
} from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';

export interface SettingsSlice {
  homePreviewEnabled: boolean;
  language: string;
  timeFormat: string;
  streamFormat: string;
  autoUpdateHours: number;

  setHomePreviewEnabled: (enabled: boolean) => void;
  setLanguage: (language: string) => void;
  setTimeFormat: (format: string) => void;
  setStreamFormat: (format: string) => void;
  setAutoUpdateHours: (hours: number) => void;
}

export const createSettingsSlice = ownSlice<AppState, SettingsSlice>((set, get) => ({
  homePreviewEnabled: readHomePreview(),
  language: readLanguage(),
  timeFormat: readTimeFormat(),
  streamFormat: readStreamFormat(),
  autoUpdateHours: readAutoUpdateHours(),

  setHomePreviewEnabled: (enabled) => {
    storeHomePreview(enabled);
    set({ homePreviewEnabled: enabled });
    if (!enabled) get().stopHomePreview();
  },
  setLanguage: (language) => {
    storeLanguage(language);
    set({ language });
  },
  setTimeFormat: (format) => {
    storeTimeFormat(format);
    set({ timeFormat: format });
  },
  setStreamFormat: (format) => {
    storeStreamFormat(format);
    set({ streamFormat: format });
  },
  setAutoUpdateHours: (hours) => {
    storeAutoUpdateHours(hours);
    set({ autoUpdateHours: hours });
    inBackground(get().maybeAutoUpdate());
  },
}));
