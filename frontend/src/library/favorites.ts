// Favourite keys and the FavoriteInput records that add_favorite and add_history take.
import type { ChannelRow, FavoriteInput, SeriesRow } from '../api-types';

// "live:<url>", "movie:<url>" or "series:<series id>", the form favorite_keys replies with.
export function favoriteKey(contentType: string, ref: string | number): string {
  return `${contentType}:${ref}`;
}

export function favoriteFromChannel(row: ChannelRow): FavoriteInput {
  return {
    playlist_id: row.playlist_id,
    content_type: row.content_type,
    ref: row.url,
    name: row.name,
    logo: row.logo,
    url: row.url,
    group_title: row.group_title,
    series_id: null,
    cover: null,
  };
}

export function favoriteFromSeries(row: SeriesRow): FavoriteInput {
  return {
    playlist_id: row.playlist_id,
    content_type: 'series',
    ref: String(row.series_id),
    name: row.name,
    logo: row.cover,
    url: null,
    group_title: row.group_title,
    series_id: row.series_id,
    cover: row.cover,
  };
}
