// The detail column of the live browser.
export { DetailPanel } from './DetailPanel';
