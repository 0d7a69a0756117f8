// The settings grid's tiles in their order, and the fixed labels of the content types.
import type { ContentKind } from '../../api-types';

export type SettingsTileId =
  | 'hide-live'
  | 'hide-movie'
  | 'hide-series'
  | 'stream'
  | 'time'
  | 'auto-update'
  | 'home-preview'
  | 'proxy'
  | 'parental'
  | 'language';

export type TileIcon =
  | 'tv'
  | 'film'
  | 'clapperboard'
  | 'clock'
  | 'refresh-cw'
  | 'monitor-play'
  | 'globe'
  | 'shield-check'
  | 'languages';

export interface SettingsTile {
  id: SettingsTileId;
  label: string;
  icon: TileIcon;
}

export const SETTINGS_TILES: readonly SettingsTile[] = [
  { id: 'hide-live', label: 'Categorías Live', icon: 'tv' },
  { id: 'hide-movie', label: 'Categorías Películas', icon: 'film' },
  { id: 'hide-series', label: 'Categorías Series', icon: 'clapperboard' },
  { id: 'stream', label: 'Stream Format', icon: 'clapperboard' },
  { id: 'time', label: 'Time Format', icon: 'clock' },
  { id: 'auto-update', label: 'Actualización auto.', icon: 'refresh-cw' },
  { id: 'home-preview', label: 'Preview en Home', icon: 'monitor-play' },
  { id: 'proxy', label: 'Proxy / SOCKS5', icon: 'globe' },
  { id: 'parental', label: 'Parental Control', icon: 'shield-check' },
  { id: 'language', label: 'Idioma', icon: 'languages' },
];

// Shown as they are in both languages.
export const CONTENT_TYPE_LABELS: Readonly<Record<ContentKind, string>> = {
  live: 'Live',
  movie: 'Películas',
  series: 'Series',
};

export const CONTENT_TYPES: readonly ContentKind[] = ['live', 'movie', 'series'];
