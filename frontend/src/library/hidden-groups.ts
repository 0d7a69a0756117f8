// Which categories the lists leave out: the playlist's hidden ones, and the locked ones while the lock is closed.
import type { ContentKind } from '../api-types';
import type { CategoryLists } from '../prefs';

// The store fields the hidden set is made from.
export interface HiddenGroupsInput {
  hiddenCategories: CategoryLists;
  lockedCategories: CategoryLists;
  parentalPin: unknown;
  parentalUnlocked: boolean;
}

export function hiddenGroups(
  hiddenByType: CategoryLists,
  lockedByType: CategoryLists,
  contentType: ContentKind,
  pinSet: boolean,
  unlocked: boolean,
): Set<string> {
  const hidden = new Set(hiddenByType[contentType]);
  if (pinSet && !unlocked) {
    for (const title of lockedByType[contentType]) hidden.add(title);
  }
  return hidden;
}

export function hiddenGroupsFor(state: HiddenGroupsInput, contentType: ContentKind): Set<string> {
  return hiddenGroups(
    state.hiddenCategories,
    state.lockedCategories,
    contentType,
    state.parentalPin !== null,
    state.parentalUnlocked,
  );
}

export function isHiddenGroup(
  groupTitle: string | null | undefined,
  hiddenSet: ReadonlySet<string>,
): boolean {
  return typeof groupTitle === 'string' && groupTitle !== '' && hiddenSet.has(groupTitle);
}

// Rows without a group title are never hidden; an empty set gives back the very same list.
export function withoutHiddenGroups<T extends { group_title: string | null }>(
  rows: T[],
  hiddenSet: ReadonlySet<string>,
): T[] {
  if (hiddenSet.size === 0) return rows;
  return rows.filter((row) => !isHiddenGroup(row.group_title, hiddenSet));
}

// The list with the name taken out when it holds it, else added at its end.
export function toggledName(list: string[], name: string): string[] {
  return list.includes(name) ? list.filter((entry) => entry !== name) : [...list, name];
}
