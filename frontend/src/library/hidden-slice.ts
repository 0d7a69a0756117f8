// The selected playlist's hidden categories: read when a playlist becomes the selected one, and
// changed by the settings' panel, storage first.
import type { ContentKind } from '../api-types';
import { inBackground } from '../background';
import { hiddenCategoriesOf, readSelectedPlaylistId, storeHiddenCategoriesOf, type CategoryLists } from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { toggledName } from './hidden-groups';

export interface HiddenCategoriesSlice {
  hiddenCategories: CategoryLists;

  // The stored hidden categories of the playlist that is now the selected one.
  showHiddenCategoriesOf: (playlistId: number | null) => void;
  toggleHiddenCategory: (contentType: ContentKind, name: string) => void;
  setHiddenCategories: (contentType: ContentKind, names: string[]) => void;
}

export const createHiddenCategoriesSlice = ownSlice<AppState, HiddenCategoriesSlice>((set, get) => {
  // The new hidden list of one content type for the selected playlist; leavesCategory tells whether
  // the selected category of the type on screen is now hidden.
  const applyHidden = (
    contentType: ContentKind,
    next: string[],
    leavesCategory: (selected: string) => boolean,
  ) => {
    const { selectedPlaylistId, hiddenCategories } = get();
    if (selectedPlaylistId === null) return;
    const lists = { ...hiddenCategories, [contentType]: next };
    storeHiddenCategoriesOf(selectedPlaylistId, lists);
    set({ hiddenCategories: lists });
    const { contentType: onScreen, selectedCategory } = get();
    if (contentType !== onScreen) return;
    if (selectedCategory !== null && leavesCategory(selectedCategory)) get().clearCategory();
    inBackground(get().reloadList());
  };

  return {
    hiddenCategories: hiddenCategoriesOf(readSelectedPlaylistId()),

    showHiddenCategoriesOf: (playlistId) => set({ hiddenCategories: hiddenCategoriesOf(playlistId) }),

    toggleHiddenCategory: (contentType, name) => {
      const next = toggledName(get().hiddenCategories[contentType], name);
      applyHidden(contentType, next, (selected) => selected === name && next.includes(name));
    },
    setHiddenCategories: (contentType, names) => {
      const next = [...names];
      applyHidden(contentType, next, (selected) => next.includes(selected));
    },
  };
});
