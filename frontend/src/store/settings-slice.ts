// The user's settings: each read from storage when the store is made and written back, storage first,
// by the action that changes it.
import type { StateCreator } from 'zustand';
import type { ContentKind } from '../api-types';
import type { CategoryLists } from '../library/hidden-groups';
import {
  checkParentalPin,
  createPinRecord,
  hiddenCategoriesOf,
  KEYS,
  readAutoUpdateHours,
  readHomePreview,
  readLanguage,
  readLockedCategories,
  readParentalPin,
  readSelectedPlaylistId,
  readStreamFormat,
  readTimeFormat,
  storeAutoUpdateHours,
  storeHiddenCategoriesOf,
  storeHomePreview,
  storeLanguage,
  storeLockedCategories,
  storeParentalPin,
  storeStreamFormat,
  storeTimeFormat,
  type ParentalPinRecord,
} from '../prefs';
import { checkUpdate, downloadAndInstall } from '../shell';
import { inBackground } from '../background';
import type { AppState } from './index';

export interface SettingsSlice {
  homePreviewEnabled: boolean;
  language: string;
  timeFormat: string;
  streamFormat: string;
  // The selected playlist's hidden categories.
  hiddenCategories: CategoryLists;
  parentalPin: ParentalPinRecord | null;
  lockedCategories: CategoryLists;
  parentalUnlocked: boolean;
  autoUpdateHours: number;
  // The update check's line: a text key, or the offered version as the endpoint gives it.
  updateLine: { key: string } | { version: string } | null;
  // Kept here rather than in the screen, so reopening the settings cannot start a second run.
  updateRunning: boolean;

  setHomePreviewEnabled: (enabled: boolean) => void;
  setLanguage: (language: string) => void;
  setTimeFormat: (format: string) => void;
  setStreamFormat: (format: string) => void;
  toggleHiddenCategory: (contentType: ContentKind, name: string) => void;
  setHiddenCategories: (contentType: ContentKind, names: string[]) => void;
  // The PIN is hashed through WebCrypto, so setting and checking it settle later.
  setParentalPin: (pin: string | null) => Promise<void>;
  toggleLockedCategory: (contentType: ContentKind, name: string) => void;
  verifyParentalPin: (pin: string) => Promise<boolean>;
  relockParental: () => void;
  setAutoUpdateHours: (hours: number) => void;
  // Checks for a newer version and has the shell install it; ignored while a run is under way.
  checkForUpdate: () => Promise<void>;
  // A new opening of the update check: it starts with no line, and the outcome of a run started
  // before it is not shown.
  forgetUpdateLine: () => void;
}

function toggled(list: string[], name: string): string[] {
  return list.includes(name) ? list.filter((entry) => entry !== name) : [...list, name];
}

export const createSettingsSlice: StateCreator<AppState, [], [], SettingsSlice> = (set, get) => {
  const reloadList = () => inBackground(get().reloadList());

  // The new hidden list of one content type for the selected playlist; clearSelection tells whether
  // the selected category of the type on screen is now hidden.
  const applyHidden = (
    contentType: ContentKind,
    next: string[],
    clearSelection: (selected: string) => boolean,
  ) => {
    const { selectedPlaylistId, hiddenCategories } = get();
    if (selectedPlaylistId === null) return;
    const lists = { ...hiddenCategories, [contentType]: next };
    storeHiddenCategoriesOf(selectedPlaylistId, lists);
    set({ hiddenCategories: lists });
    const { contentType: onScreen, selectedCategory } = get();
    if (contentType !== onScreen) return;
    if (selectedCategory !== null && clearSelection(selectedCategory)) set({ selectedCategory: null });
    reloadList();
  };

  // Raised by each opening of the update check; a run writes its line only into its own opening.
  let updateOpening = 0;

  return {
    homePreviewEnabled: readHomePreview(),
    language: readLanguage(),
    timeFormat: readTimeFormat(),
    streamFormat: readStreamFormat(),
    hiddenCategories: hiddenCategoriesOf(readSelectedPlaylistId()),
    parentalPin: readParentalPin(),
    lockedCategories: readLockedCategories(KEYS.lockedCategories),
    parentalUnlocked: false,
    autoUpdateHours: readAutoUpdateHours(),
    updateLine: null,
    updateRunning: false,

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

    toggleHiddenCategory: (contentType, name) => {
      const next = toggled(get().hiddenCategories[contentType], name);
      applyHidden(contentType, next, (selected) => selected === name && next.includes(name));
    },
    setHiddenCategories: (contentType, names) => {
      const next = [...names];
      applyHidden(contentType, next, (selected) => next.includes(selected));
    },

    setParentalPin: async (pin) => {
      const record = pin === null ? null : await createPinRecord(pin);
      storeParentalPin(record);
      set({ parentalPin: record, parentalUnlocked: true });
      reloadList();
    },
    toggleLockedCategory: (contentType, name) => {
      const { parentalPin, parentalUnlocked, lockedCategories } = get();
      if (parentalPin !== null && !parentalUnlocked) return;
      const lists = { ...lockedCategories, [contentType]: toggled(lockedCategories[contentType], name) };
      storeLockedCategories(lists);
      set({ lockedCategories: lists });
      if (contentType === get().contentType) reloadList();
    },
    verifyParentalPin: async (pin) => {
      const record = get().parentalPin;
      if (record === null) return false;
      const kept = await checkParentalPin(record, pin);
      if (kept === null) return false;
      set({ parentalPin: kept, parentalUnlocked: true });
      reloadList();
      return true;
    },
    relockParental: () => {
      set({ parentalUnlocked: false });
      reloadList();
    },
    setAutoUpdateHours: (hours) => {
      storeAutoUpdateHours(hours);
      set({ autoUpdateHours: hours });
      inBackground(get().maybeAutoUpdate());
    },
    checkForUpdate: async () => {
      if (get().updateRunning) return;
      const opening = updateOpening;
      const show = (line: SettingsSlice['updateLine']) => {
        if (opening === updateOpening) set({ updateLine: line });
      };
      set({ updateRunning: true, updateLine: null });
      try {
        const offer = await checkUpdate();
        if (offer === null) {
          show({ key: 'settings.upToDate' });
          return;
        }
        show({ version: offer.version });
        await downloadAndInstall(offer);
      } catch {
        show({ key: 'settings.updateFailed' });
      } finally {
        set({ updateRunning: false });
      }
    },
    forgetUpdateLine: () => {
      updateOpening += 1;
      set({ updateLine: null });
    },
  };
};
