// The page entry: mounts PipApp in the window "pip" and App in every other window.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';
import { App } from './App';
import { PipApp } from './screens/pip';
import { getCurrentWindow, installDragRegions } from './shell';

function windowLabel(): string | null {
  try {
    return getCurrentWindow().label;
  } catch {
    return null; // outside the shell: the main root
  }
}

const label = windowLabel();
installDragRegions();

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('the page document has no element "root"');
createRoot(rootElement).render(<StrictMode>{label === 'pip' ? <PipApp /> : <App />}</StrictMode>);
