import { describe, expect, it } from 'vitest';
import type { EpgEntry } from '../../api-types';
import { formatGuideTime, guideAt, programmeMinutes } from './guide';

const entry = (title: string, start: number, end: number, now = false): EpgEntry => ({
  title, description: '', start, end, now,
});

describe('guide selection', () => {
  it('sorts by start and lets the provider’s flag win over the clock', () => {
    const entries = [entry('C', 300, 400), entry('A', 100, 200), entry('B', 200, 300, true)];
    const view = guideAt(entries, 150);
    expect(view.current?.title).toBe('B');
    expect(view.upcoming.map((e) => e.title)).toEqual(['C']);
    expect(entries.map((e) => e.title)).toEqual(['C', 'A', 'B']);
  });

  it('takes the entry around the clock without a flag, else lists what starts later', () => {
    const entries = [entry('A', 100, 200), entry('B', 200, 300), entry('C', 300, 400)];
    expect(guideAt(entries, 250)).toMatchObject({ current: { title: 'B' }, upcoming: [{ title: 'C' }] });
    const none = guideAt(entries, 50);
    expect(none.current).toBeNull();
    expect(none.upcoming.map((e) => e.title)).toEqual(['A', 'B', 'C']);
    expect(guideAt(entries, 500)).toEqual({ current: null, upcoming: [] });
  });
});

describe('guide texts', () => {
  it.each([
    [0, '—:—'],
    [null, '—:—'],
  ])('formatGuideTime(%o) is %s', (value, expected) => {
    expect(formatGuideTime(value)).toBe(expected);
  });

  it('writes a time as hours and minutes only', () => {
    expect(formatGuideTime(1_700_000_000)).toMatch(/^\d{2}:\d{2}( [AP]M)?$/);
  });

  it.each([
    [90, 2],
    [89, 1],
    [3600, 60],
    [-60, 0],
  ])('a programme of %i s lasts %i min', (length, minutes) => {
    expect(programmeMinutes(entry('x', 1000, 1000 + length))).toBe(minutes);
  });
});
