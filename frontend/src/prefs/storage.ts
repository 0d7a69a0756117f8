// Local storage access for the "iptv." keys: reads never fail, writes report their failure.

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// The stored text, or null when absent or unreadable.
export function readText(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// The stored JSON value, or undefined when absent or not JSON.
export function readJson(key: string): unknown {
  const text = readText(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

// Throws when the storage refuses the write (full, or unavailable).
export function writeText(key: string, value: string): void {
  const store = storage();
  if (!store) throw new Error('local storage is not available');
  store.setItem(key, value);
}

export function removeKey(key: string): void {
  storage()?.removeItem(key);
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}
