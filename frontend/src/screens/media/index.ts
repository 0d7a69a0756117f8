// The page of a picked movie or an opened series.
export { MediaOverlay } from './MediaOverlay';
