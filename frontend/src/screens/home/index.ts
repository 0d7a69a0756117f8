// The home screen of the window "main".
export { HomeScreen, type HomeScreenProps } from './HomeScreen';
