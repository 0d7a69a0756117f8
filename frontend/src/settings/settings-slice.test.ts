import { beforeEach, describe, expect, it, vi } from 'vitest';
import { KEYS } from '../prefs';
import { settle } from '../test/deferred';
import { fakeApi, resetFakeApi } from '../test/fake-api';
import { createAppStore } from '../store';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

const stored = (key: string): unknown => JSON.parse(localStorage.getItem(key) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
});

describe('settings', () => {
  it('starts from the defaults without stored values', () => {
    expect(createAppStore().getState()).toMatchObject({
      homePreviewEnabled: true,
      language: 'es',
      timeFormat: '24h',
      streamFormat: 'default',
      hiddenCategories: { live: [], movie: [], series: [] },
      lockedCategories: { live: [], movie: [], series: [] },
      parentalPin: null,
      parentalUnlocked: false,
      autoUpdateHours: 0,
    });
  });

  it('stores each setting before the store changes; a refused write changes nothing', () => {
    const store = createAppStore();
    store.getState().setTimeFormat('12h');
    store.getState().setStreamFormat('m3u8');
    store.getState().setHomePreviewEnabled(false);
    expect(localStorage.getItem(KEYS.timeFormat)).toBe('12h');
    expect(localStorage.getItem(KEYS.streamFormat)).toBe('m3u8');
    expect(localStorage.getItem(KEYS.homePreview)).toBe('0');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    expect(() => store.getState().setLanguage('en')).toThrow('QuotaExceededError');
    expect(store.getState().language).toBe('es');
  });

  it('switching the home preview off stops it only while it shows', async () => {
    const store = createAppStore();
    store.setState({ videoMode: 'preview' });
    store.getState().setHomePreviewEnabled(false);
    expect(fakeApi.stop).not.toHaveBeenCalled();
    store.setState({ videoMode: 'home' });
    store.getState().setHomePreviewEnabled(false);
    await settle();
    expect(fakeApi.stop).toHaveBeenCalledOnce();
    expect(store.getState().videoMode).toBe('off');
  });
});

describe('hidden categories', () => {
  it('changes nothing while no playlist is selected', () => {
    const store = createAppStore();
    store.getState().toggleHiddenCategory('live', 'News');
    expect(store.getState().hiddenCategories.live).toEqual([]);
    expect(localStorage.getItem(KEYS.hiddenCategoriesByList)).toBeNull();
  });

  it('hides the selected category on screen, clears it and reloads; another type reloads nothing', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '3');
    localStorage.setItem(KEYS.hiddenCategoriesByList, 'not json');
    const store = createAppStore();
    store.setState({ selectedCategory: 'News' });
    store.getState().toggleHiddenCategory('live', 'News');
    expect(store.getState()).toMatchObject({ selectedCategory: null, hiddenCategories: { live: ['News'] } });
    expect(stored(KEYS.hiddenCategoriesByList)).toEqual({ 3: { live: ['News'], movie: [], series: [] } });
    await settle();
    expect(fakeApi.listChannels).toHaveBeenCalledOnce();

    store.getState().toggleHiddenCategory('movie', 'Drama');
    store.getState().setHiddenCategories('series', ['A', 'B']);
    await settle();
    expect(fakeApi.listChannels).toHaveBeenCalledOnce();
    expect(store.getState().hiddenCategories).toEqual({ live: ['News'], movie: ['Drama'], series: ['A', 'B'] });

    store.getState().toggleHiddenCategory('live', 'News');
    expect(store.getState().hiddenCategories.live).toEqual([]);
  });
});

describe('parental lock', () => {
  it('creating a PIN leaves the lock open; relocking closes it; the right PIN opens it again', async () => {
    const store = createAppStore();
    await store.getState().setParentalPin('2468');
    expect(store.getState().parentalUnlocked).toBe(true);
    expect(localStorage.getItem(KEYS.parentalPin)).toMatch(/^\$pbkdf2-sha256\$/);
    store.getState().toggleLockedCategory('live', 'Adult');
    expect(stored(KEYS.lockedCategories)).toEqual({ live: ['Adult'], movie: [], series: [] });

    store.getState().relockParental();
    store.getState().toggleLockedCategory('live', 'Kids');
    expect(store.getState().lockedCategories.live).toEqual(['Adult']);

    expect(await store.getState().verifyParentalPin('1111')).toBe(false);
    expect(store.getState().parentalUnlocked).toBe(false);
    fakeApi.listChannels.mockClear();
    expect(await store.getState().verifyParentalPin('2468')).toBe(true);
    expect(store.getState().parentalUnlocked).toBe(true);
    expect(fakeApi.listChannels).toHaveBeenCalled();
  });

  it('accepts a PIN in the older form and keeps it hashed from then on', async () => {
    localStorage.setItem(KEYS.parentalPin, btoa('4821'));
    const store = createAppStore();
    expect(await store.getState().verifyParentalPin('0000')).toBe(false);
    expect(localStorage.getItem(KEYS.parentalPin)).toBe(btoa('4821'));
    expect(await store.getState().verifyParentalPin('4821')).toBe(true);
    expect(store.getState().parentalPin?.form).toBe('hashed');
    expect(localStorage.getItem(KEYS.parentalPin)).toBe(store.getState().parentalPin?.text);
  });

  it('says no to any PIN while none is set, and removing the PIN removes the key', async () => {
    const store = createAppStore();
    expect(await store.getState().verifyParentalPin('1234')).toBe(false);
    await store.getState().setParentalPin('1234');
    await store.getState().setParentalPin(null);
    expect(localStorage.getItem(KEYS.parentalPin)).toBeNull();
    expect(store.getState()).toMatchObject({ parentalPin: null, parentalUnlocked: true });
  });
});

describe('automatic refresh interval', () => {
  it('refreshes at once a playlist without a recorded refresh', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '5');
    const store = createAppStore();
    store.getState().setAutoUpdateHours(6);
    expect(localStorage.getItem(KEYS.autoUpdateHours)).toBe('6');
    await settle();
    expect(fakeApi.refreshPlaylist).toHaveBeenCalledWith(5);
  });
});
