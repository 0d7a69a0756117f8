// The control bar, the buttons, slider and fading the picture-in-picture strip shares with it, and
// the window operations of its fullscreen buttons.
export { MuteButton, PauseButton, BarButton, VolumeSlider } from './BarButton';
export { ControlBar, type ControlBarProps } from './ControlBar';
export { useIdleHide } from './use-idle-hide';
export { setWindowFullscreen, windowIsFullscreen } from './WindowButtons';
