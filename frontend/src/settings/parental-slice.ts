// The parental lock: the PIN in its stored form, the locked categories, and whether the lock is
// open for this run. The lists are read again whenever what they leave out changes.
import type { ContentKind } from '../api-types';
import { inBackground } from '../background';
import { toggledName } from '../library/hidden-groups';
import {
  checkParentalPin,
  createPinRecord,
  KEYS,
  readLockedCategories,
  readParentalPin,
  storeLockedCategories,
  storeParentalPin,
  type CategoryLists,
  type ParentalPinRecord,
} from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';

export interface ParentalSlice {
  parentalPin: ParentalPinRecord | null;
  lockedCategories: CategoryLists;
  parentalUnlocked: boolean;

  // The PIN is hashed through WebCrypto, so setting and checking it settle later.
  setParentalPin: (pin: string | null) => Promise<void>;
  toggleLockedCategory: (contentType: ContentKind, name: string) => void;
  verifyParentalPin: (pin: string) => Promise<boolean>;
  relockParental: () => void;
}

export const createParentalSlice = ownSlice<AppState, ParentalSlice>((set, get) => {
  const reloadList = () => inBackground(get().reloadList());

  return {
    parentalPin: readParentalPin(),
    lockedCategories: readLockedCategories(KEYS.lockedCategories),
    parentalUnlocked: false,

    setParentalPin: async (pin) => {
      const record = pin === null ? null : await createPinRecord(pin);
      storeParentalPin(record);
      set({ parentalPin: record, parentalUnlocked: true });
      reloadList();
    },
    toggleLockedCategory: (contentType, name) => {
      const { parentalPin, parentalUnlocked, lockedCategories } = get();
      if (parentalPin !== null && !parentalUnlocked) return;
      const lists = { ...lockedCategories, [contentType]: toggledName(lockedCategories[contentType], name) };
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
  };
});
