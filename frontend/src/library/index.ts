// The library: what the user browses and its rules, as slices of the store and helpers.
export {
  createBrowseSlice,
  NAV_CONTENT_TYPE,
  PAGE_SIZE,
  type BrowseSlice,
  type ListMode,
  type NavId,
} from './browse-slice';
export { createDetailSlice, type DetailSlice } from './detail-slice';
export { createHiddenCategoriesSlice, type HiddenCategoriesSlice } from './hidden-slice';
export { createPlaylistsSlice, type OnImportProgress, type PlaylistsSlice } from './playlists-slice';
