import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { KEYS } from './keys';

type WatchProgress = typeof import('./watch-progress');

// Each test gets the maps fresh, as a newly loaded document would.
async function load(): Promise<WatchProgress> {
  vi.resetModules();
  return import('./watch-progress');
}

const stored = (key: string): unknown => JSON.parse(localStorage.getItem(key) ?? 'null');
const unload = () => window.dispatchEvent(new Event('beforeunload'));

describe('debounced maps', () => {
  let writes: MockInstance<Storage['setItem']>;
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ now: 1_000_000 });
    writes = vi.spyOn(Storage.prototype, 'setItem');
  });
  afterEach(() => {
    // Leave no dirty map behind for a later unload event.
    vi.runOnlyPendingTimers();
    vi.useRealTimers();
  });

  it('writes a burst of changes once, 1,000 ms after the last', async () => {
    const m = await load();
    m.saveResumePosition('u', 10, 100);
    vi.advanceTimersByTime(300);
    m.saveResumePosition('u', 20, 100);
    vi.advanceTimersByTime(300);
    m.saveResumePosition('u', 30, 100);
    vi.advanceTimersByTime(999);
    expect(writes).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(writes).toHaveBeenCalledOnce();
    expect(stored(KEYS.resume)).toEqual({ u: { pos: 30, dur: 100, at: 1_000_600 } });
  });

  it('writes at unload what the timer has not written yet, and only once', async () => {
    const m = await load();
    m.markWatched('w');
    m.saveSeriesProgress(77, 'ep-3', false);
    vi.advanceTimersByTime(200);
    unload();
    expect(stored(KEYS.watched)).toEqual({ w: 1_000_000 });
    expect(stored(KEYS.seriesProgress)).toEqual({ 77: { episodeId: 'ep-3', finished: false, at: 1_000_000 } });
    vi.advanceTimersByTime(5_000);
    unload();
    expect(writes).toHaveBeenCalledTimes(2);
  });

  it('stores nothing for an empty URL or a position of 0 or less', async () => {
    const m = await load();
    m.saveResumePosition('', 10, 100);
    m.saveResumePosition('u', 0, 100);
    m.saveResumePosition('u', -3, 100);
    m.markWatched('');
    m.saveSeriesProgress(null, 'e', true);
    m.clearResumePosition('never stored');
    vi.advanceTimersByTime(2_000);
    unload();
    expect(writes).not.toHaveBeenCalled();
  });

  it('keeps at most 300 entries, dropping the oldest (no time counts as 0)', async () => {
    const resume: Record<string, object> = { undated: { pos: 1, dur: 2 } };
    for (let i = 1; i < 300; i++) resume[`u${i}`] = { pos: 1, dur: 2, at: 500 + i };
    localStorage.setItem(KEYS.resume, JSON.stringify(resume));
    writes.mockClear();
    const m = await load();
    m.saveResumePosition('new', 5, 10);
    expect(m.getResumePosition('undated')).toBe(0);
    m.saveResumePosition('newer', 5, 10);
    expect(m.getResumePosition('u1')).toBe(0);
    expect(m.getResumePosition('u2')).toBe(1);
    vi.advanceTimersByTime(1_000);
    const written = stored(KEYS.resume) as Record<string, unknown>;
    expect(Object.keys(written)).toHaveLength(300);
    expect(written).toHaveProperty('newer');
  });

  it('drops a failed write and writes the map again at the next change', async () => {
    const m = await load();
    writes.mockImplementationOnce(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    m.markWatched('a');
    expect(() => vi.advanceTimersByTime(1_000)).not.toThrow();
    expect(localStorage.getItem(KEYS.watched)).toBeNull();
    m.markWatched('b');
    vi.advanceTimersByTime(1_000);
    expect(stored(KEYS.watched)).toEqual({ a: 1_000_000, b: 1_001_000 });
  });

  it('reads each key once, at first use', async () => {
    localStorage.setItem(KEYS.resume, JSON.stringify({ u: { pos: 40, dur: 80, at: 1 } }));
    const m = await load();
    expect(m.getResumePosition('u')).toBe(40);
    localStorage.setItem(KEYS.resume, JSON.stringify({ u: { pos: 99, dur: 80, at: 1 } }));
    expect(m.getResumePosition('u')).toBe(40);
  });
});

describe('reading progress', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['a watched URL with a resume entry', 'both', 1],
    ['position 50 of 0', 'zeroDur', 0],
    ['position 50 of 100', 'half', 0.5],
    ['a position past the end', 'past', 1],
    ['no entry', 'none', 0],
    ['an empty URL', '', 0],
  ])('watchFraction of %s', async (_case, url, expected) => {
    localStorage.setItem(KEYS.watched, JSON.stringify({ both: 5 }));
    localStorage.setItem(
      KEYS.resume,
      JSON.stringify({
        both: { pos: 10, dur: 100, at: 1 },
        zeroDur: { pos: 50, dur: 0, at: 1 },
        half: { pos: 50, dur: 100, at: 1 },
        past: { pos: 150, dur: 100, at: 1 },
      }),
    );
    const m = await load();
    expect(m.watchFraction(url)).toBe(expected);
  });

  it.each([['not json'], ['[1,2]'], ['null'], ['"text"'], ['{"u": "not an entry"}']])(
    'an unreadable map %s reads as empty',
    async (text) => {
      localStorage.setItem(KEYS.resume, text);
      localStorage.setItem(KEYS.seriesProgress, text);
      const m = await load();
      expect(m.getResumePosition('u')).toBe(0);
      expect(m.getSeriesProgress('u')).toBeNull();
    },
  );

  it('gives a series its stored progress, and nothing for a null id', async () => {
    localStorage.setItem(KEYS.seriesProgress, JSON.stringify({ 12: { episodeId: 'e1', finished: true, at: 3 } }));
    const m = await load();
    expect(m.getSeriesProgress(12)).toEqual({ episodeId: 'e1', finished: true, at: 3 });
    expect(m.getSeriesProgress(null)).toBeNull();
  });
});

// An edit of an Xtream account moves what was kept under its old addresses to its new ones, where
// entries of their own may stand already.
describe('progress moved onto an address that holds its own', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ now: 1_000_000 });
  });
  afterEach(() => {
    vi.runOnlyPendingTimers();
    vi.useRealTimers();
  });

  const from = 'http://x.test/movie/demo/old/1.mp4';
  const to = 'http://x.test/movie/demo/new/1.mp4';
  // The later save may hold the smaller position: the time decides, not how far it got.
  it.each([
    ['at the old address', to, from, 10],
    ['at the new address', from, to, 10],
    ['at the old address, behind the earlier one', to, from, 80],
    ['at the new address, behind the earlier one', from, to, 80],
  ])('keeps the position and the watched mark saved later, here %s', async (_, earlier, later, earlierPos) => {
    const m = await load();
    m.saveResumePosition(earlier, earlierPos, 100);
    m.markWatched(earlier);
    vi.advanceTimersByTime(5_000);
    m.saveResumePosition(later, 20, 100);
    m.markWatched(later);
    m.moveWatchProgress([[from, to]]);
    expect(m.watchProgressAddresses()).toEqual([to]);
    expect(m.getResumePosition(to)).toBe(20);
    expect(stored(KEYS.resume)).toEqual({ [to]: { pos: 20, dur: 100, at: 1_005_000 } });
    expect(stored(KEYS.watched)).toEqual({ [to]: 1_005_000 });
  });
});
