import { describe, expect, it } from 'vitest';
import { initials } from './initials';

describe('initials', () => {
  it.each([
    ['Demo TV', 'DT'],
    ['cuenta   xtream  premium', 'CX'],
    ['Única', 'Ú'],
    ['', ''],
    ['   ', ''],
  ])('%o gives %o', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});
