import { describe, expect, it } from 'vitest';
import { applyStreamFormat } from './stream-format';

describe('applyStreamFormat', () => {
  it.each([
    ['http://h/live/1.m3u8', 'ts', 'http://h/live/1.ts'],
    ['http://h/live/1.TS?x=1', 'm3u8', 'http://h/live/1.m3u8?x=1'],
    ['http://h/live/1.mp4', 'ts', 'http://h/live/1.mp4'],
    ['http://h/live/1', 'ts', 'http://h/live/1'],
    ['http://h/live/1.ts', 'mkv', 'http://h/live/1.mkv'],
  ])('%s with %s gives %s', (input, format, expected) => {
    expect(applyStreamFormat(input, format)).toBe(expected);
  });
});
