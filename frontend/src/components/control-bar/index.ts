// The control bar and the window operations its fullscreen pieces share.
export { ControlBar, type ControlBarProps } from './ControlBar';
export { setWindowFullscreen, windowIsFullscreen } from './WindowButtons';
