// The settings' slices of the store: the options, the parental lock and the update check.
export { createParentalSlice, type ParentalSlice } from './parental-slice';
export { createSettingsSlice, type SettingsSlice } from './settings-slice';
export { createUpdateSlice, type UpdateSlice } from './update-slice';
