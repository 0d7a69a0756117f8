// The page's persisted preferences: every "iptv." key and the functions that read and write it.
export { KEYS } from './keys';
export * from './library-prefs';
export * from './settings-prefs';
export * from './audio-prefs';
export * from './watch-progress';
export * from './parental-pin';
export { DebouncedMap, MAP_MAX_ENTRIES, MAP_WRITE_DELAY_MS } from './debounced-map';
