import { describe, expect, it } from 'vitest';
import type { ChannelRow, SeriesRow } from '../api-types';
import { favoriteFromChannel, favoriteFromSeries, favoriteKey } from './favorites';

const movie: ChannelRow = {
  id: 5,
  playlist_id: 2,
  name: 'Film',
  url: 'http://s/movie/u/p/9.mkv',
  logo: 'http://s/poster.jpg',
  group_title: 'Drama',
  tvg_id: 'film.tv',
  content_type: 'movie',
};
const series: SeriesRow = {
  id: 8,
  playlist_id: 2,
  series_id: 1234,
  name: 'Show',
  cover: 'http://s/cover.jpg',
  group_title: null,
};

describe('favourite records', () => {
  it('builds a channel or movie favourite keyed by its URL', () => {
    const input = favoriteFromChannel(movie);
    expect(Object.entries(input)).toEqual([
      ['playlist_id', 2],
      ['content_type', 'movie'],
      ['ref', movie.url],
      ['name', 'Film'],
      ['logo', 'http://s/poster.jpg'],
      ['url', movie.url],
      ['group_title', 'Drama'],
      ['series_id', null],
      ['cover', null],
    ]);
    expect(favoriteKey(input.content_type, input.ref)).toBe(`movie:${movie.url}`);
  });

  it('builds a series favourite keyed by its series id in decimal', () => {
    const input = favoriteFromSeries(series);
    expect(Object.entries(input)).toEqual([
      ['playlist_id', 2],
      ['content_type', 'series'],
      ['ref', '1234'],
      ['name', 'Show'],
      ['logo', 'http://s/cover.jpg'],
      ['url', null],
      ['group_title', null],
      ['series_id', 1234],
      ['cover', 'http://s/cover.jpg'],
    ]);
    expect(favoriteKey('series', input.ref)).toBe('series:1234');
    expect(favoriteKey('series', 1234)).toBe('series:1234');
  });
});
