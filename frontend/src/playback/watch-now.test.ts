import { describe, expect, it } from 'vitest';
import { watchNowStep, type WatchNowInput, type WatchNowStep } from './watch-now';

describe('watchNowStep', () => {
  // The selected channel is 7.
  it.each<[string, WatchNowStep, WatchNowInput, boolean]>([
    ['in "pip", its channel selected', 'leave-pip', { videoMode: 'pip', currentChannelId: 7, playStatus: 'playing' }, false],
    ['in "pip", another channel selected', 'leave-pip', { videoMode: 'pip', currentChannelId: 8, playStatus: 'playing' }, false],
    ['its channel playing in the preview', 'enlarge', { videoMode: 'preview', currentChannelId: 7, playStatus: 'playing' }, false],
    ['its channel loading', 'enlarge', { videoMode: 'preview', currentChannelId: 7, playStatus: 'loading' }, false],
    ['its channel failed', 'enlarge', { videoMode: 'preview', currentChannelId: 7, playStatus: 'error' }, false],
    ['its channel stopped', 'play', { videoMode: 'off', currentChannelId: 7, playStatus: 'idle' }, false],
    ['another channel playing', 'play', { videoMode: 'preview', currentChannelId: 8, playStatus: 'playing' }, false],
    ['nothing playing', 'play', { videoMode: 'off', currentChannelId: null, playStatus: 'idle' }, false],
    ['back from "pip" in the preview, another channel selected', 'enlarge', { videoMode: 'preview', currentChannelId: 8, playStatus: 'playing' }, true],
    ['back from "pip" in fullscreen', 'enlarge', { videoMode: 'fullscreen', currentChannelId: 7, playStatus: 'playing' }, true],
    ['back from "pip" after a stop', 'none', { videoMode: 'off', currentChannelId: null, playStatus: 'idle' }, true],
    ['back from "pip" while still in it', 'none', { videoMode: 'pip', currentChannelId: 7, playStatus: 'playing' }, true],
  ])('%s: %s', (_, step, state, afterPip) => {
    expect(watchNowStep(state, 7, afterPip)).toBe(step);
  });
});
