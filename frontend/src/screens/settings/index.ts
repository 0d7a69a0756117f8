// The settings screen of the window "main".
export { SettingsScreen } from './SettingsScreen';
