// The picture-in-picture window as the window "main" opens and closes it, and the events between them.
import { api } from '../api';
import { createWindow, getWindowByLabel, type WindowOptions } from '../shell';

export const PIP_LABEL = 'pip';
export const PIP_WIDTH = 440;
export const PIP_HEIGHT = 300;
export const PIP_MIN_WIDTH = 280;
export const PIP_MIN_HEIGHT = 180;
// How long enterPip waits for "pip-ready" from a page that may never send it.
export const PIP_READY_TIMEOUT_MS = 3_000;

export const PIP_READY_EVENT = 'pip-ready';
export const PIP_EXIT_EVENT = 'pip-exit';
export const PIP_STOP_EVENT = 'pip-stop';

const FALLBACK_AVAIL_WIDTH = 1280;
const FALLBACK_AVAIL_HEIGHT = 720;
const RIGHT_GAP = 24;
const BOTTOM_GAP = 48;

// The options of the window "pip": the lower right corner of the screen's available area.
export function pipWindowOptions(
  availWidth: number | undefined,
  availHeight: number | undefined,
  transparent: boolean,
): WindowOptions {
  const width = availWidth || FALLBACK_AVAIL_WIDTH;
  const height = availHeight || FALLBACK_AVAIL_HEIGHT;
  return {
    url: 'index.html',
    title: 'Lumoracast',
    width: PIP_WIDTH,
    height: PIP_HEIGHT,
    minWidth: PIP_MIN_WIDTH,
    minHeight: PIP_MIN_HEIGHT,
    x: Math.max(0, width - PIP_WIDTH - RIGHT_GAP),
    y: Math.max(0, height - PIP_HEIGHT - BOTTOM_GAP),
    resizable: true,
    decorations: false,
    transparent,
    alwaysOnTop: true,
    skipTaskbar: true,
    shadow: true,
    focus: false,
  };
}

// Makes the window "pip" unless it already exists; fails when the shell cannot make it.
export async function openPipWindow(options: WindowOptions): Promise<void> {
  if (await getWindowByLabel(PIP_LABEL)) return;
  await createWindow(PIP_LABEL, options);
}

// Destroys the window "pip" when it exists (its page cannot refuse); never fails.
export async function destroyPipWindow(): Promise<void> {
  try {
    const pip = await getWindowByLabel(PIP_LABEL);
    await pip?.destroy();
  } catch {
    // no shell, or the window went away meanwhile
  }
}

// The video goes back into the window "main" before the window "pip" is destroyed.
export async function leavePipWindow(): Promise<void> {
  await api.setPip(false).catch(() => undefined);
  await destroyPipWindow();
}
