// Stored choices a test starts from.
import { KEYS } from '../prefs';

// The playlist of that id hides these live categories, and nothing else is hidden anywhere.
export const hiddenFor = (id: number, live: string[]) =>
  localStorage.setItem(KEYS.hiddenCategoriesByList, JSON.stringify({ [id]: { live, movie: [], series: [] } }));
