// What plays and how: the one owner of the player's commands (set_video_rect aside, which the
// placements of the windows "main" and "pip" send), its slices of the store, its rules, and the
// hooks that act for it in the window "main" (each given the store it works on).
export { createControlsSlice, type ControlsSlice, type TrackKind } from './controls-slice';
export { sendMute, sendPause, sendVolume } from './controls';
export { createPipSlice, type PipSlice } from './pip-slice';
export { PIP_EXIT_EVENT, PIP_READY_EVENT, PIP_STOP_EVENT } from './pip-window';
export {
  FULLSCREEN_BAR_HEIGHT,
  HOME_LIVE_REGION_ID,
  PLACEMENT_RESEND_MS,
  PLACEMENT_TICK_MS,
  PlacementSender,
  TRACKS_PANEL_WIDTH,
  VIDEO_REGION_ID,
  videoRectFor,
  type Rect,
} from './placement';
export { createPlaybackSlice, type PlaybackSlice, type PlayStatus, type VideoMode } from './playback-slice';
export { formatPlaybackTime, trackLabel, trackOptionLabel } from './playback-text';
export { isWatchedShare } from './progress';
export { createResumeSlice, type ResumeSlice } from './resume';
export { followPlayerStatus, watchPlayer } from './status-watch';
export { type PlayView } from './play-engine';
export { isVideoLoading, usePlayView, useVideoLoading } from './video-loading';
export { PlaybackWatch } from './PlaybackWatch';
export { useHomePreview } from './use-home-preview';
export { usePlayerAnswers } from './use-player-answers';
export { watchNowStep, type WatchNowStep } from './watch-now';
