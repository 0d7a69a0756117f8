// The player chrome the root keeps mounted over both layouts.
export { FullscreenBar } from './FullscreenBar';
export { PipPlaceholder } from './PipPlaceholder';
export { ResumePrompt } from './ResumePrompt';
export { TracksPanel } from './TracksPanel';
export { VideoRectController } from './VideoRectController';
