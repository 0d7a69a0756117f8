// What every test of a file starts and ends with: empty storage, a fresh fake api, real timers.
import { afterEach, beforeEach, vi } from 'vitest';
import { resetFakeApi } from './fake-api';

export function freshEachTest(): void {
  beforeEach(() => {
    localStorage.clear();
    resetFakeApi();
  });
  afterEach(() => {
    vi.useRealTimers();
  });
}
