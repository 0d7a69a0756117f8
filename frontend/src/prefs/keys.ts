// Every local-storage key the page keeps; all begin with "iptv.".
export const KEYS = {
  selectedPlaylistId: 'iptv.selectedPlaylistId',
  lastRefresh: 'iptv.lastRefresh',
  autoUpdateHours: 'iptv.autoUpdateHours',
  hiddenCategoriesByList: 'iptv.hiddenCategoriesByList',
  lockedCategories: 'iptv.lockedCategories',
  parentalPin: 'iptv.parentalPin',
  lastLive: 'iptv.lastLive',
  resume: 'iptv.resume',
  seriesProgress: 'iptv.series_progress',
  watched: 'iptv.watched',
  volume: 'iptv.volume',
  muted: 'iptv.muted',
  homePreview: 'iptv.homePreview',
  language: 'iptv.language',
  timeFormat: 'iptv.timeFormat',
  streamFormat: 'iptv.streamFormat',
} as const;
