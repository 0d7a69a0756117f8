// The browser of the sections other than home.
export { BrowserScreen } from './BrowserScreen';
