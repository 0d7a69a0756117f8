import { describe, expect, it } from 'vitest';
import type { TrackInfo } from '../api-types';
import { formatPlaybackTime, trackLabel, trackOptionLabel } from './playback-text';

const track = (id: number, title: string | null, lang: string | null): TrackInfo => ({
  id, kind: 'audio', title, lang, selected: false,
});

describe('formatPlaybackTime', () => {
  it.each([
    [0, '0:00'], [59.9, '0:59'], [95, '1:35'], [3_600, '1:00:00'], [3_725, '1:02:05'],
    [-4, '0:00'], [Infinity, '0:00'], [NaN, '0:00'],
  ])('%s gives %s', (seconds, text) => {
    expect(formatPlaybackTime(seconds)).toBe(text);
  });
});

describe('track labels', () => {
  it.each([
    { t: track(4, 'English', 'eng'), bar: 'English', panel: 'English · ENG' },
    { t: track(4, null, 'spa'), bar: 'SPA', panel: 'SPA' },
    { t: track(4, '', ''), bar: 'Pista 4', panel: 'Pista 3' },
    { t: track(4, 'Commentary', null), bar: 'Commentary', panel: 'Commentary' },
  ])('$t.title / $t.lang', ({ t, bar, panel }) => {
    expect(trackLabel(t)).toBe(bar);
    expect(trackOptionLabel(t, 2)).toBe(panel);
  });
});
