// The home screen of the window "main".
export { HOME_LIVE_REGION_ID, HomeScreen, type HomeScreenProps } from './HomeScreen';
export { useHomePreview } from './use-home-preview';
