// What "Ver ahora" of the detail column does for the selected channel, step by step.
import type { PlayStatus, VideoMode } from './playback-slice';

// "leave-pip": the video first comes back from the window "pip", whichever channel is selected,
// and the step is asked again with afterPip; "enlarge": fullscreen for what plays; "play": the
// channel starts; "none": nothing is left to enlarge (a stop or a new play came meanwhile).
export type WatchNowStep = 'leave-pip' | 'enlarge' | 'play' | 'none';

export interface WatchNowInput {
  videoMode: VideoMode;
  currentChannelId: number | null;
  playStatus: PlayStatus;
}

export function watchNowStep(s: WatchNowInput, channelId: number, afterPip = false): WatchNowStep {
  if (afterPip) return s.videoMode === 'preview' || s.videoMode === 'fullscreen' ? 'enlarge' : 'none';
  if (s.videoMode === 'pip') return 'leave-pip';
  if (s.currentChannelId === channelId && s.playStatus !== 'idle') return 'enlarge';
  return 'play';
}
