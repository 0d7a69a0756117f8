// The poster grid of movies and series.
export { PosterGrid } from './PosterGrid';
