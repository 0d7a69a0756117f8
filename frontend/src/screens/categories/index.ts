// The category column of the browser.
export { CategoryPanel } from './CategoryPanel';
