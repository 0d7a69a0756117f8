// The page of the picture-in-picture window.
export { PipApp } from './PipApp';
