import { describe, expect, it } from 'vitest';
import {
  hiddenGroups,
  hiddenGroupsFor,
  isHiddenGroup,
  withoutHiddenGroups,
} from './hidden-groups';
import type { CategoryLists } from '../prefs';

const hidden: CategoryLists = { live: ['H'], movie: ['M'], series: [] };
const locked: CategoryLists = { live: ['L'], movie: [], series: ['S'] };

describe('hidden set', () => {
  it.each([
    ['no PIN', false, false, ['H']],
    ['no PIN, unlocked flag left over', false, true, ['H']],
    ['a PIN not yet entered', true, false, ['H', 'L']],
    ['a PIN entered', true, true, ['H']],
  ])('live with %s', (_case, pinSet, unlocked, expected) => {
    expect([...hiddenGroups(hidden, locked, 'live', pinSet, unlocked)]).toEqual(expected);
  });

  it('keeps content types apart and reads the store fields', () => {
    const state = { hiddenCategories: hidden, lockedCategories: locked, parentalPin: {}, parentalUnlocked: false };
    expect([...hiddenGroupsFor(state, 'series')]).toEqual(['S']);
    expect([...hiddenGroupsFor(state, 'movie')]).toEqual(['M']);
    expect([...hiddenGroupsFor({ ...state, parentalPin: null }, 'series')]).toEqual([]);
  });

  it('never hides a row without a group title', () => {
    const set = new Set(['', 'News']);
    expect(isHiddenGroup('News', set)).toBe(true);
    expect(isHiddenGroup('news', set)).toBe(false);
    expect(isHiddenGroup('', set)).toBe(false);
    expect(isHiddenGroup(null, set)).toBe(false);
    const rows = [
      { id: 1, group_title: 'News' },
      { id: 2, group_title: null },
      { id: 3, group_title: '' },
      { id: 4, group_title: 'Sport' },
    ];
    expect(withoutHiddenGroups(rows, set).map((r) => r.id)).toEqual([2, 3, 4]);
  });

  it('gives back the very same list for an empty set', () => {
    const rows = [{ group_title: 'News' }];
    expect(withoutHiddenGroups(rows, new Set())).toBe(rows);
  });
});
