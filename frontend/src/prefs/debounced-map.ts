// A stored JSON map kept in memory and written whole, 1,000 ms after its last change or at unload.
//
// States: unloaded -> clean (first use reads the key once) -> dirty (a change; timer restarted)
// -> clean (the timer or a flush writes the map).
import { isPlainObject, readJson, writeText } from './storage';

export const MAP_WRITE_DELAY_MS = 1_000;
export const MAP_MAX_ENTRIES = 300;

export interface DebouncedMapOptions<V> {
  key: string;
  // The entry read from storage, or null to drop an unreadable one.
  parse: (raw: unknown) => V | null;
  // The entry's time for pruning (ms); entries without one count as 0.
  timeOf: (value: V) => number;
}

export class DebouncedMap<V> {
  private entries: Map<string, V> | null = null;
  private dirty = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly options: DebouncedMapOptions<V>) {}

  private load(): Map<string, V> {
    if (this.entries) return this.entries;
    const entries = new Map<string, V>();
    const stored = readJson(this.options.key);
    if (isPlainObject(stored)) {
      for (const [name, raw] of Object.entries(stored)) {
        const value = this.options.parse(raw);
        if (value !== null) entries.set(name, value);
      }
    }
    this.entries = entries;
    return entries;
  }

  get(name: string): V | undefined {
    return this.load().get(name);
  }

  has(name: string): boolean {
    return this.load().has(name);
  }

  names(): string[] {
    return [...this.load().keys()];
  }

  set(name: string, value: V): void {
    const entries = this.load();
    entries.set(name, value);
    this.prune(entries);
    this.changed();
  }

  delete(name: string): void {
    if (this.load().delete(name)) this.changed();
  }

  // Writes the map when it holds unwritten changes. A failed write is dropped.
  flush(): void {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    if (!this.dirty || !this.entries) return;
    this.dirty = false;
    try {
      writeText(this.options.key, JSON.stringify(Object.fromEntries(this.entries)));
    } catch {
      // The next change writes the map again.
    }
  }

  private changed(): void {
    this.dirty = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flush();
    }, MAP_WRITE_DELAY_MS);
  }

  // Drops the oldest entries beyond the limit; equal times keep their insertion order.
  private prune(entries: Map<string, V>): void {
    const excess = entries.size - MAP_MAX_ENTRIES;
    if (excess <= 0) return;
    const byAge = [...entries].sort(([, a], [, b]) => this.options.timeOf(a) - this.options.timeOf(b));
    for (const [name] of byAge.slice(0, excess)) entries.delete(name);
  }
}
