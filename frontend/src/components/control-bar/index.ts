// The control bar, the pieces the picture-in-picture strip shares with it, and the window
// operations its fullscreen pieces share.
export { MuteButton, PauseButton, BarButton, VolumeSlider } from './BarButton';
export { ControlBar, type ControlBarProps } from './ControlBar';
export { useIdleHide } from './use-idle-hide';
export { setWindowFullscreen, windowIsFullscreen } from './WindowButtons';
