// The root of the window "pip".
export { PipApp } from './screens/pip';
